// SPDX-License-Identifier: MIT
#include "MeasureState.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "ExShape.h"
#include "SdlDrawMngr.h"
#include "ShapeArea.h"
#include "ViewerNavigation.h"

namespace {

// Measures a drawing from mouse events and shows the result on the status line. The press fixes
// both ends, moves pull the far end along, and the release either settles the distance or, when
// the pointer hardly moved, asks for the area of the picked shape. Both ends are kept in world
// coordinates, and the overlay turns them into pixels at each draw.
constexpr SDL_Color Ruler = {255, 220, 90, 255};
constexpr int ClickPixels = 2;  // a release this close to the press is a click

}  // namespace

MeasureState::MeasureState(StateHost& host) : ViewerState(host, "Measure")
{
}

const char* MeasureState::Hint() const
{
    return "drag from one point to another: the distance; click a closed shape: its area";
}

std::string MeasureState::DistanceText(double dx, double dy)
{
    // A dx of 3 and a dy of 4 give "distance 5 (dx 3, dy 4)".
    char text[96];
    std::snprintf(text, sizeof text, "distance %.6g (dx %.6g, dy %.6g)", std::hypot(dx, dy), dx, dy);
    return text;
}

VrPoint2D<double> MeasureState::Snapped(const VrPoint2D<int>& pixel) const
{
    VrPoint2D<double> world;
    // Without an end point to snap to, the plain world position of the pixel is used.
    if (!Window()->SnapToEndPoint(pixel, world)) {
        world = World(pixel);
    }
    return world;
}

void MeasureState::SayDistance()
{
    Window()->Say(DistanceText(m_End.x - m_Start.x, m_End.y - m_Start.y));
}

bool MeasureState::OnLButtonDown(unsigned int x, unsigned int y, unsigned long flags)
{
    ViewerState::OnLButtonDown(x, y, flags);
    // Both ends start equal, so an overlay drawn before the first move has no length.
    m_Start = m_End = Snapped(m_DownPoint);
    return true;
}

bool MeasureState::OnMouseMove(unsigned int x, unsigned int y, unsigned long flags)
{
    ViewerState::OnMouseMove(x, y, flags);
    if (m_Active && m_LButtonDown) {
        m_End = Snapped(m_CurrentPoint);
        SayDistance();  // the length while the pointer moves
    }
    return true;
}

bool MeasureState::OnLButtonUp(unsigned int x, unsigned int y, unsigned long flags)
{
    UtG2AbstractState::OnLButtonUp(x, y, flags);
    if (!m_Active) {
        return false;
    }
    // Cleared before the redraws requested below, so that DrawOverlay no longer paints the ruler.
    m_Active = false;
    // Each axis is tested alone: from (100, 100), a release at (102, 98) is a click and one at
    // (103, 100) a drag.
    if (std::abs(m_CurrentPoint.x - m_DownPoint.x) <= ClickPixels &&
        std::abs(m_CurrentPoint.y - m_DownPoint.y) <= ClickPixels) {
        // A click, not a drag: the area of the shape under the pointer.
        const auto* shape = dynamic_cast<const ExShape*>(Window()->PickAt(m_DownPoint));
        Window()->Say(shape != nullptr ? AreaText(AreaOf(*shape))
                                       : "nothing here: click a closed shape for its area, or drag");
        Window()->RequestRedraw();
        return true;
    }
    m_End = Snapped(m_CurrentPoint);
    SayDistance();
    Window()->RequestRedraw();
    return true;
}

void MeasureState::DrawOverlay(SdlDrawMngr& draw)
{
    if (!m_Active || !m_LButtonDown) {
        return;
    }
    int ax = 0, ay = 0, bx = 0, by = 0;
    Window()->Camera().NCtoVC(m_Start.x, m_Start.y, ax, ay);
    Window()->Camera().NCtoVC(m_End.x, m_End.y, bx, by);
    draw.DrawPixelLine(ax, ay, bx, by, Ruler);
    draw.DrawPixelCircle(ax, ay, 3, Ruler);
    draw.DrawPixelCircle(bx, by, 3, Ruler);
}
