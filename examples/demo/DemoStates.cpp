#include "DemoStates.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>

#include "DemoView.h"
#include "EntityLabels.h"
#include "ExShapes.h"
#include "UtG2AbstractModel.h"

namespace {

// A press and release at most this many pixels apart on each axis make a click.
constexpr int kClickSlop = 3;

std::string Pixel(const VrPoint2D<int>& p)
{
    return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
}

std::string Position(const ZnV2DT<float>& p)
{
    std::ostringstream text;
    text << "(" << p.x << ", " << p.y << ")";
    return text.str();
}

}  // namespace

// --- DemoState -----------------------------------------------------------------------------

DemoView* DemoState::View() const
{
    return dynamic_cast<DemoView*>(m_View);
}

bool DemoState::IsClick() const
{
    return std::abs(m_CurrentPoint.x - m_DownPoint.x) <= kClickSlop &&
           std::abs(m_CurrentPoint.y - m_DownPoint.y) <= kClickSlop;
}

// --- SelectState ---------------------------------------------------------------------------

bool SelectState::OnMouseMove(unsigned int x, unsigned int y, unsigned long flags)
{
    UtG2AbstractState::OnMouseMove(x, y, flags);
    DemoView* view = View();
    if (!m_LButtonDown || view == nullptr || IsClick()) {
        return false;  // nothing to show: no drag under way
    }
    view->Note("rubber band " + Pixel(m_DownPoint) + " to " + Pixel(m_CurrentPoint));
    return true;
}

bool SelectState::OnLButtonUp(unsigned int x, unsigned int y, unsigned long flags)
{
    const bool wasDown = m_LButtonDown;
    UtG2AbstractState::OnLButtonUp(x, y, flags);
    DemoView* view = View();
    if (!wasDown || view == nullptr || m_Model == nullptr) {
        return false;
    }
    if (IsClick()) {
        const ZnV2DT<float> at = view->ToModel(m_CurrentPoint.x, m_CurrentPoint.y);
        G2BsEntity* picked = m_Model->GetElementsPickedBy(at);
        view->Select(picked != nullptr ? std::list<G2BsEntity*>{picked}
                                       : std::list<G2BsEntity*>{});
        view->Note("pick at " + Position(at) + ": " + view->Labels().Describe(picked));
        return true;
    }
    // The rubber band's corners in model coordinates; the box form takes them in any order.
    const ZnV2DT<float> a = view->ToModel(m_DownPoint.x, m_DownPoint.y);
    const ZnV2DT<float> b = view->ToModel(m_CurrentPoint.x, m_CurrentPoint.y);
    const auto inside = m_Model->GetElementsIncludedIn(a.x, a.y, b.x, b.y);
    view->Select(inside);
    view->Note("rubber band " + Position(a) + " to " + Position(b) + " selects " +
               std::to_string(inside.size()) + ": " + view->Labels().DescribeAll(inside));
    return true;
}

// --- SegmentState --------------------------------------------------------------------------

bool SegmentState::OnLButtonDown(unsigned int x, unsigned int y, unsigned long flags)
{
    UtG2AbstractState::OnLButtonDown(x, y, flags);
    if (DemoView* view = View()) {
        view->Note("segment starts at " + Position(view->ToModel(m_DownPoint.x, m_DownPoint.y)));
    }
    return true;
}

bool SegmentState::OnMouseMove(unsigned int x, unsigned int y, unsigned long flags)
{
    UtG2AbstractState::OnMouseMove(x, y, flags);
    DemoView* view = View();
    if (!m_LButtonDown || view == nullptr) {
        return false;
    }
    // A window would draw the rubber line here.
    view->Note("rubber line to " + Position(view->ToModel(m_CurrentPoint.x, m_CurrentPoint.y)));
    return true;
}

bool SegmentState::OnLButtonUp(unsigned int x, unsigned int y, unsigned long flags)
{
    const bool wasDown = m_LButtonDown;
    UtG2AbstractState::OnLButtonUp(x, y, flags);
    DemoView* view = View();
    if (!wasDown || view == nullptr || m_Model == nullptr) {
        return false;
    }
    if (m_CurrentPoint == m_DownPoint) {
        view->Note("released where it started: no segment");
        return false;
    }
    const ZnV2DT<float> a = view->ToModel(m_DownPoint.x, m_DownPoint.y);
    const ZnV2DT<float> b = view->ToModel(m_CurrentPoint.x, m_CurrentPoint.y);
    auto* segment = new ExSegment(a.x, a.y, b.x, b.y, 1.0F);
    // Add(G2BsEntity*) takes ownership when it succeeds; a refused segment stays ours.
    if (!m_Model->Add(segment)) {
        delete segment;
        view->Note("the model refused the segment");
        return false;
    }
    view->Labels().Set(segment, "drawn segment " + std::to_string(++m_Drawn));
    view->Note("added " + view->Labels().Describe(segment));
    return true;
}
