#include "DemoView.h"

#include <algorithm>
#include <sstream>

bool DemoView::Fit(int width, int height, const VrRegion2D<double>& drawing, double margin)
{
    // The bound is the whole drawing; RestoreViewRegion makes it the view region (zoom to
    // fit), and the camera keeps the zoom in step with the viewport.
    return m_Camera.SetViewport(0, 0, width, height) &&
           m_Camera.SetViewBound(drawing.xMin - margin, drawing.yMin - margin,
                                 drawing.xMax + margin, drawing.yMax + margin) &&
           m_Camera.RestoreViewRegion();
}

ZnV2DT<float> DemoView::ToModel(int px, int py)
{
    double x = 0.0;
    double y = 0.0;
    m_Camera.VCtoNC(px, py, x, y);
    return {static_cast<float>(x), static_cast<float>(y)};
}

bool DemoView::IsSelected(const G2BsEntity* entity) const
{
    return std::find(m_Selection.begin(), m_Selection.end(), entity) != m_Selection.end();
}

std::vector<std::string> DemoView::TakeNotes()
{
    std::vector<std::string> notes;
    notes.swap(m_Notes);
    return notes;
}

std::string RegionText(const VrRegion2D<double>& r)
{
    std::ostringstream text;
    text.precision(5);
    text << "(" << r.xMin << ", " << r.yMin << ")-(" << r.xMax << ", " << r.yMax << ")";
    return text.str();
}
