// SPDX-License-Identifier: MIT
#include "ViewerStates.h"

#include <cmath>
#include <cstdlib>

#include <SDL.h>

#include "ExShapes.h"
#include "SdlDrawMngr.h"
#include "UtG2AbstractModel.h"
#include "ViewerWindow.h"

namespace {

// Dragged compares this with each axis by itself.
constexpr int DragThreshold = 3;  // pixels the pointer moves before a press becomes a drag
constexpr SDL_Color BandInside = {90, 160, 255, 255};
constexpr SDL_Color BandTouching = {120, 220, 120, 255};
constexpr SDL_Color Preview = {90, 220, 230, 255};

// The handlers carry pixel positions as unsigned values; a drag outside the window brings
// negative ones, which come back unchanged through the conversion to int.
int Pixel(unsigned int value)
{
    return static_cast<int>(value);
}

// KMOD_SHIFT covers the left and the right key, so either one sets the result.
bool ShiftHeld(unsigned long flags)
{
    return (flags & KMOD_SHIFT) != 0;
}

}  // namespace

// --- ViewerState -------------------------------------------------------------------------

ViewerState::ViewerState(const std::string& name) : UtG2AbstractState(name)
{
}

ViewerState::~ViewerState() = default;

void ViewerState::DrawOverlay(SdlDrawMngr&)
{
}

// Clearing the flag is enough to end a gesture while the button is still held: the move, overlay
// and release handlers test m_Active and then do nothing.
void ViewerState::Cancel()
{
    m_Active = false;
}

// The base handler runs first, since derived states read m_DownPoint right after this call.
bool ViewerState::OnLButtonDown(unsigned int x, unsigned int y, unsigned long flags)
{
    UtG2AbstractState::OnLButtonDown(x, y, flags);
    m_Active = true;
    return true;
}

bool ViewerState::OnMouseMove(unsigned int x, unsigned int y, unsigned long flags)
{
    UtG2AbstractState::OnMouseMove(x, y, flags);
    if (m_Active && m_LButtonDown) {
        if (ViewerWindow* window = Window()) {
            window->RequestRedraw();  // the overlay follows the pointer
        }
    }
    return true;
}

// Cancel is virtual, so a derived state can also drop what it holds itself. Without a gesture
// there is no redraw.
bool ViewerState::OnRButtonDown(unsigned int x, unsigned int y, unsigned long flags)
{
    UtG2AbstractState::OnRButtonDown(x, y, flags);
    if (m_Active) {
        Cancel();
        if (ViewerWindow* window = Window()) {
            window->RequestRedraw();
        }
    }
    return true;
}

// Null when no view was handed over and also when the view is of another type, so one test by the
// caller covers both.
ViewerWindow* ViewerState::Window() const
{
    return dynamic_cast<ViewerWindow*>(m_View);
}

// Without a window the default-constructed point comes back. The release handlers test Window()
// before they use a position.
VrPoint2D<double> ViewerState::World(const VrPoint2D<int>& pixel) const
{
    VrPoint2D<double> world;
    if (ViewerWindow* window = Window()) {
        window->Camera().VCtoNC(pixel, world);
    }
    return world;
}

// Either axis is enough: a move of (3, 0) is a drag, while (2, 2) still counts as a click although
// it is nearly as long.
bool ViewerState::Dragged() const
{
    return std::abs(m_CurrentPoint.x - m_DownPoint.x) >= DragThreshold ||
           std::abs(m_CurrentPoint.y - m_DownPoint.y) >= DragThreshold;
}

// --- SelectState -------------------------------------------------------------------------

SelectState::SelectState() : ViewerState("Select")
{
}

const char* SelectState::Hint() const
{
    return "click picks, drag right selects inside, drag left selects touching, Del deletes";
}

// Turns the finished gesture into a selection: a drag asks the model for a region, a click for one
// entity. It returns false without touching the selection when the gesture was cancelled before
// the release.
bool SelectState::OnLButtonUp(unsigned int x, unsigned int y, unsigned long flags)
{
    UtG2AbstractState::OnLButtonUp(x, y, flags);
    ViewerWindow* window = Window();
    if (!m_Active || window == nullptr || m_Model == nullptr) {
        return false;
    }
    m_Active = false;
    const bool add = ShiftHeld(flags);
    if (Dragged()) {
        // Both corners are converted at release, with the camera as it is then.
        const VrPoint2D<double> a = World(m_DownPoint);
        const VrPoint2D<double> b = World(m_CurrentPoint);
        const float x1 = static_cast<float>(a.x), y1 = static_cast<float>(a.y);
        const float x2 = static_cast<float>(b.x), y2 = static_cast<float>(b.y);
        // Left to right keeps what lies wholly inside; right to left also what it touches.
        if (m_CurrentPoint.x >= m_DownPoint.x) {
            // A band drawn straight up or down has equal x values and lands here too.
            window->Select(m_Model->GetElementsIncludedIn(x1, y1, x2, y2), add);
        } else {
            window->Select(m_Model->GetElementsOverlapedOn(x1, y1, x2, y2), add);
        }
    } else {
        const VrPoint2D<double> p = World(m_CurrentPoint);
        G2BsEntity* picked =
            m_Model->GetElementsPickedBy(static_cast<float>(p.x), static_cast<float>(p.y));
        // With Shift a hit toggles that entity and a miss leaves the selection alone. Without
        // Shift a hit replaces the selection and a miss clears it.
        if (add && picked != nullptr) {
            window->ToggleSelected(picked);
        } else if (picked != nullptr) {
            window->Select({picked}, false);
        } else if (!add) {
            window->Select({}, false);
        }
    }
    window->RequestRedraw();
    return true;
}

// The window sends OnLButtonDown for the same press just before this, so a gesture is already
// active. When nothing is under the pointer it stays active, and the release then acts as an
// ordinary click.
bool SelectState::OnLButtonDblClick(unsigned int x, unsigned int y, unsigned long flags)
{
    UtG2AbstractState::OnLButtonDblClick(x, y, flags);
    ViewerWindow* window = Window();
    if (window == nullptr || m_Model == nullptr) {
        return false;
    }
    const VrPoint2D<double> p = World(VrPoint2D<int>(Pixel(x), Pixel(y)));
    G2BsEntity* picked =
        m_Model->GetElementsPickedBy(static_cast<float>(p.x), static_cast<float>(p.y));
    if (picked == nullptr) {
        return false;
    }
    window->ZoomToBox(picked->GetBoundingBox());
    // The release that follows belongs to the double click, not to a new pick: under the new
    // zoom its pixel points elsewhere.
    m_Active = false;
    return true;
}

void SelectState::DrawOverlay(SdlDrawMngr& draw)
{
    if (!m_Active || !m_LButtonDown || !Dragged()) {
        return;
    }
    // The same test as in OnLButtonUp, so the band's look tells which selection the release will
    // make. The two must change together.
    const bool inside = m_CurrentPoint.x >= m_DownPoint.x;
    draw.DrawPixelRect(m_DownPoint.x, m_DownPoint.y, m_CurrentPoint.x, m_CurrentPoint.y,
                       inside ? BandInside : BandTouching, !inside);
}

// --- ShapeState --------------------------------------------------------------------------

namespace {

// These texts double as the names the states are registered under; HandleKey passes the same
// strings to ChangeState. The last return serves a value outside the enumerators.
const char* ShapeName(ShapeState::Kind kind)
{
    switch (kind) {
    case ShapeState::Kind::Segment:
        return "Segment";
    case ShapeState::Kind::Rectangle:
        return "Rectangle";
    case ShapeState::Kind::Circle:
        return "Circle";
    }
    return "Shape";
}

}  // namespace

ShapeState::ShapeState(Kind kind) : ViewerState(ShapeName(kind)), m_Kind(kind)
{
}

const char* ShapeState::Hint() const
{
    switch (m_Kind) {
    case Kind::Segment:
        return "drag from one end to the other";
    case Kind::Rectangle:
        return "drag from corner to corner";
    case Kind::Circle:
        return "drag from the centre to the outline";
    }
    return "";
}

// The start is turned into a world position at the press, so a view change before the release does
// not shift that end of the shape.
bool ShapeState::OnLButtonDown(unsigned int x, unsigned int y, unsigned long flags)
{
    ViewerState::OnLButtonDown(x, y, flags);
    m_Start = World(m_DownPoint);
    return true;
}

bool ShapeState::OnLButtonUp(unsigned int x, unsigned int y, unsigned long flags)
{
    UtG2AbstractState::OnLButtonUp(x, y, flags);
    ViewerWindow* window = Window();
    if (!m_Active || window == nullptr || m_Model == nullptr) {
        return false;
    }
    m_Active = false;
    // Asked for before the click test, so that the preview disappears even when no shape is made.
    window->RequestRedraw();
    if (!Dragged()) {
        return false;  // a click draws nothing
    }
    const VrPoint2D<double> end = World(m_CurrentPoint);
    const float x1 = static_cast<float>(m_Start.x), y1 = static_cast<float>(m_Start.y);
    const float x2 = static_cast<float>(end.x), y2 = static_cast<float>(end.y);
    // The reach is fixed in world units at the current zoom: 4 pixels at zoom 2 give the shape a
    // tolerance of 2.
    const float tolerance = window->PickTolerance();
    G2BsEntity* shape = nullptr;
    switch (m_Kind) {
    case Kind::Segment:
        shape = new ExSegment(x1, y1, x2, y2, tolerance);
        break;
    case Kind::Rectangle:
        shape = new ExRectangle(x1, y1, x2, y2, tolerance);
        break;
    case Kind::Circle:
        // The radius is the length of the drag: from (0, 0) to (3, 4) it is 5.
        shape = new ExCircle(x1, y1, std::hypot(x2 - x1, y2 - y1), tolerance);
        break;
    }
    // Add takes the shape; the model announces the change and the window redraws.
    if (!m_Model->Add(shape)) {
        // A refused shape still belongs to this function, so it is freed here.
        delete shape;
        return false;
    }
    window->Say(std::string("added a ") + ShapeName(m_Kind));
    return true;
}

// Drawn in pixels from the press to the pointer, without the drag threshold, so the preview shows
// before the gesture is long enough to add a shape.
void ShapeState::DrawOverlay(SdlDrawMngr& draw)
{
    if (!m_Active || !m_LButtonDown) {
        return;
    }
    const VrPoint2D<int>& a = m_DownPoint;
    const VrPoint2D<int>& b = m_CurrentPoint;
    switch (m_Kind) {
    case Kind::Segment:
        draw.DrawPixelLine(a.x, a.y, b.x, b.y, Preview);
        break;
    case Kind::Rectangle:
        draw.DrawPixelRect(a.x, a.y, b.x, b.y, Preview, false);
        break;
    case Kind::Circle:
        // The pixel radius is cut to a whole number: a drag of (3, 3) is 4.24 long and is drawn
        // with radius 4. The added circle takes its radius from world positions instead.
        draw.DrawPixelCircle(a.x, a.y, static_cast<int>(std::hypot(b.x - a.x, b.y - a.y)), Preview);
        draw.DrawPixelLine(a.x, a.y, b.x, b.y, Preview);
        break;
    }
}

// --- PanState ----------------------------------------------------------------------------

PanState::PanState() : ViewerState("Pan")
{
}

const char* PanState::Hint() const
{
    return "drag moves the drawing";
}

// The old point is saved before the base handler replaces m_CurrentPoint. Each move pans by the
// last step, not by the distance from the press, so the steps add up to the whole drag.
bool PanState::OnMouseMove(unsigned int x, unsigned int y, unsigned long flags)
{
    const VrPoint2D<int> previous = m_CurrentPoint;
    UtG2AbstractState::OnMouseMove(x, y, flags);
    if (m_Active && m_LButtonDown && previous != m_CurrentPoint) {
        Window()->PanPixels(previous, m_CurrentPoint);
    }
    return true;
}

// The release may carry a position that no move event reported; this pans the remaining stretch
// before the gesture ends.
bool PanState::OnLButtonUp(unsigned int x, unsigned int y, unsigned long flags)
{
    const VrPoint2D<int> previous = m_CurrentPoint;
    UtG2AbstractState::OnLButtonUp(x, y, flags);
    if (m_Active && previous != m_CurrentPoint) {
        Window()->PanPixels(previous, m_CurrentPoint);
    }
    m_Active = false;
    return true;
}
