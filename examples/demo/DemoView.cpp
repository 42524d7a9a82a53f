// SPDX-License-Identifier: MIT
#include "DemoView.h"

#include <algorithm>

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
