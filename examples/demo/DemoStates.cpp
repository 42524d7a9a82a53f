// SPDX-License-Identifier: MIT
#include "DemoStates.h"

#include <cstdlib>
#include <sstream>
#include <string>

#include "DemoReport.h"
#include "DemoView.h"
#include "EntityLabels.h"
#include "ExShapes.h"
#include "UtG2AbstractModel.h"

namespace {

// A press and release at most this many pixels apart on each axis make a click.
constexpr int kClickSlop = 3;

// Window pixels are whole numbers, so std::to_string gives them exactly, as in "(120, 80)".
std::string Pixel(const VrPoint2D<int>& p)
{
    return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
}

// Goes through a stream because its default format drops trailing zeros: 65 prints as "65", where
// std::to_string on a float would give "65.000000".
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
    // The cast gives null both for a missing view and for a view of another class, so each handler
    // tests the result before using it.
    return dynamic_cast<DemoView*>(m_View);
}

// Compares the two axes separately, limits included: a press at (100, 50) released at (103, 47) is
// a click, at (104, 50) a drag. Handlers call the base version first, so that m_CurrentPoint
// already holds the new event's position.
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
    // Only a progress note, in raw pixels; the selection stays as it was until the button is
    // released.
    view->Note("rubber band " + Pixel(m_DownPoint) + " to " + Pixel(m_CurrentPoint));
    return true;
}

bool SelectState::OnLButtonUp(unsigned int x, unsigned int y, unsigned long flags)
{
    // Saved before the base handler processes the release, because the test below asks whether the
    // button was down when the event arrived.
    const bool wasDown = m_LButtonDown;
    UtG2AbstractState::OnLButtonUp(x, y, flags);
    DemoView* view = View();
    if (!wasDown || view == nullptr || m_Model == nullptr) {
        return false;
    }
    if (IsClick()) {
        // The pick uses the release pixel, which may lie up to kClickSlop pixels from the press on
        // each axis.
        const ZnV2DT<float> at = view->ToModel(m_CurrentPoint.x, m_CurrentPoint.y);
        G2BsEntity* picked = m_Model->GetElementsPickedBy(at);
        // A miss passes an empty list, which clears the selection. Both arms spell out the list
        // type because a conditional expression needs a common type.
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
    // The base call comes first because the note below reads m_DownPoint for this press.
    UtG2AbstractState::OnLButtonDown(x, y, flags);
    if (DemoView* view = View()) {
        view->Note("segment starts at " + Position(view->ToModel(m_DownPoint.x, m_DownPoint.y)));
    }
    return true;
}

bool SegmentState::OnMouseMove(unsigned int x, unsigned int y, unsigned long flags)
{
    // There is no IsClick test here, unlike in SelectState: even a one-pixel move reports the
    // line, in step with the exact comparison made on release.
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
    // Only the very same pixel counts as no segment. A press at (10, 10) released at (11, 10)
    // still adds a short one, although IsClick would call that a click.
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
    // Labelled only after the model accepted the segment, so the label map never keeps a pointer
    // to the one deleted above. The counter rises here too, so refused segments leave no gap in
    // the numbers.
    view->Labels().Set(segment, "drawn segment " + std::to_string(++m_Drawn));
    view->Note("added " + view->Labels().Describe(segment));
    return true;
}

// --- PanState ------------------------------------------------------------------------------

bool PanState::OnMouseMove(unsigned int x, unsigned int y, unsigned long flags)
{
    // Copied before the base handler replaces m_CurrentPoint; the step is the difference between
    // the two. Going from (200, 100) to (210, 95) gives dx = 10 and dy = -5.
    const VrPoint2D<int> last = m_CurrentPoint;
    UtG2AbstractState::OnMouseMove(x, y, flags);
    DemoView* view = View();
    if (!m_LButtonDown || view == nullptr) {
        return false;
    }
    const int dx = m_CurrentPoint.x - last.x;
    const int dy = m_CurrentPoint.y - last.y;
    // A zero step never reaches the camera, and a move the camera turns down leaves no note.
    if ((dx == 0 && dy == 0) || !view->Camera().MoveView(dx, dy)) {
        return false;
    }
    view->Note("view moved by (" + std::to_string(dx) + ", " + std::to_string(dy) +
               ") px; it shows " + RegionText(view->Camera().GetRevisedRegion()));
    return true;
}

bool PanState::OnLButtonUp(unsigned int x, unsigned int y, unsigned long flags)
{
    // A release is the last move of the drag.
    const bool moved = OnMouseMove(x, y, flags);
    // Must follow OnMouseMove, which does nothing unless m_LButtonDown is still set and which
    // measures its step from the previous m_CurrentPoint.
    UtG2AbstractState::OnLButtonUp(x, y, flags);
    return moved;
}

// --- ZoomState -----------------------------------------------------------------------------

bool ZoomState::ZoomAbout(int x, int y, double scale)
{
    DemoView* view = View();
    if (view == nullptr) {
        return false;
    }
    UtG2Camera2D& camera = view->Camera();
    double bx = 0.0;
    double by = 0.0;
    // Taken before the scaling: (bx, by) is the model point that has to end up under the pixel
    // again.
    camera.VCtoNC(x, y, bx, by);
    if (!camera.ScaleViewRegion(scale)) {
        return false;
    }
    double ax = 0.0;
    double ay = 0.0;
    camera.VCtoNC(x, y, ax, ay);
    // Along one axis, with a region 0..200 and a pixel a quarter of the way across, bx is 50.
    // Scaling by 0.5 about the centre gives 50..150, where that pixel shows ax = 75. Moving by 50
    // - 75 = -25 gives 25..125, and the pixel shows 50 again.
    camera.MoveViewRegion(bx - ax, by - ay);
    // The factor applies to the region, not to the drawing: below 1 less of the model fills the
    // window, so it appears larger.
    view->Note(std::string(scale < 1.0 ? "zoomed in" : "zoomed out") + " about " +
               Position({static_cast<float>(bx), static_cast<float>(by)}) + "; it shows " +
               RegionText(camera.GetRevisedRegion()));
    return true;
}

bool ZoomState::OnLButtonUp(unsigned int x, unsigned int y, unsigned long flags)
{
    UtG2AbstractState::OnLButtonUp(x, y, flags);
    // A drag fails IsClick and leaves the camera alone. Halving the region doubles the drawing's
    // scale.
    return IsClick() && ZoomAbout(m_CurrentPoint.x, m_CurrentPoint.y, 0.5);
}
