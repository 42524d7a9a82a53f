// SPDX-License-Identifier: MIT
#include "ViewerStates.h"

#include <cmath>
#include <cstdlib>

#include <SDL.h>

#include "ExShapes.h"
#include "SdlDrawMngr.h"
#include "UtG2AbstractModel.h"
#include "ViewerNavigation.h"

namespace {

// Turns mouse gestures into requests to the StateHost: selecting, adding a shape, moving, panning
// and zooming. A press sets m_Active, moves update the preview or the view, and the release clears
// m_Active before it acts. A cancelled gesture has m_Active false, so its later release changes
// nothing. The handlers call the base class first and then read m_DownPoint, m_CurrentPoint and
// m_LButtonDown. Those points are pixels; World turns them into drawing coordinates when a request
// needs them.
constexpr int DragThreshold = 3;  // pixels the pointer moves before a press becomes a drag
constexpr SDL_Color BandInside = {90, 160, 255, 255};
constexpr SDL_Color BandTouching = {120, 220, 120, 255};
constexpr SDL_Color Preview = {90, 220, 230, 255};
constexpr SDL_Color SnapMark = {255, 80, 200, 255};

// The handlers carry pixel positions as unsigned values; a drag outside the window brings
// negative ones, which come back unchanged through the conversion to int.
int Pixel(unsigned int value)
{
    return static_cast<int>(value);
}

// `flags` is read as SDL's modifier mask; KMOD_SHIFT covers the left and the right key.
bool ShiftHeld(unsigned long flags)
{
    return (flags & KMOD_SHIFT) != 0;
}

}  // namespace

// --- ViewerState -------------------------------------------------------------------------

ViewerState::ViewerState(StateHost& host, const std::string& name)
    : UtG2AbstractState(name), m_Host(host)
{
}

ViewerState::~ViewerState() = default;

// Draws nothing by default. Pan and Move keep this version, because they show their progress
// through the host instead.
void ViewerState::DrawOverlay(SdlDrawMngr&)
{
}

// Clearing the flag is enough to drop a gesture here, since the release handlers check it. A state
// that has put something on the host, as MoveState does, must override this and take it back.
void ViewerState::Cancel()
{
    m_Active = false;
}

bool ViewerState::OnLButtonDown(unsigned int x, unsigned int y, unsigned long flags)
{
    UtG2AbstractState::OnLButtonDown(x, y, flags);
    m_Active = true;
    return true;
}

bool ViewerState::OnMouseMove(unsigned int x, unsigned int y, unsigned long flags)
{
    UtG2AbstractState::OnMouseMove(x, y, flags);
    // m_Active alone is not enough: the button must still be down, so that plain pointer movement
    // costs no frames.
    if (m_Active && m_LButtonDown) {
        Window()->RequestRedraw();  // the overlay follows the pointer
    }
    return true;
}

bool ViewerState::OnRButtonDown(unsigned int x, unsigned int y, unsigned long flags)
{
    UtG2AbstractState::OnRButtonDown(x, y, flags);
    if (m_Active) {
        // Virtual call: in the Move state it also resets the drag offset.
        Cancel();
        Window()->RequestRedraw();
    }
    return true;
}

VrPoint2D<double> ViewerState::World(const VrPoint2D<int>& pixel) const
{
    VrPoint2D<double> world;
    Window()->Camera().VCtoNC(pixel, world);
    return world;
}

// Measures each axis on its own from the press to the current point: (2, 2) is still a click, (3,
// 0) is a drag. The farthest point reached does not count, so a drag that comes back to its start
// ends as a click.
bool ViewerState::Dragged() const
{
    return std::abs(m_CurrentPoint.x - m_DownPoint.x) >= DragThreshold ||
           std::abs(m_CurrentPoint.y - m_DownPoint.y) >= DragThreshold;
}

// --- SelectState -------------------------------------------------------------------------

SelectState::SelectState(StateHost& host) : ViewerState(host, "Select")
{
}

const char* SelectState::Hint() const
{
    return "click picks, drag right selects inside, drag left touching, Shift adds, Del deletes";
}

bool SelectState::OnLButtonUp(unsigned int x, unsigned int y, unsigned long flags)
{
    UtG2AbstractState::OnLButtonUp(x, y, flags);
    StateHost* window = Window();
    // m_Active is false here after a right-button cancel or a double click that zoomed; such a
    // release must not touch the selection.
    if (!m_Active || m_Model == nullptr) {
        return false;
    }
    m_Active = false;
    const bool add = ShiftHeld(flags);
    if (Dragged()) {
        // The corners are passed on in the order press, release, without sorting.
        const VrPoint2D<double> a = World(m_DownPoint);
        const VrPoint2D<double> b = World(m_CurrentPoint);
        const float x1 = static_cast<float>(a.x), y1 = static_cast<float>(a.y);
        const float x2 = static_cast<float>(b.x), y2 = static_cast<float>(b.y);
        // Left to right keeps what lies wholly inside; right to left also what it touches.
        if (m_CurrentPoint.x >= m_DownPoint.x) {
            window->Select(m_Model->GetElementsIncludedIn(x1, y1, x2, y2), add);
        } else {
            window->Select(m_Model->GetElementsOverlapedOn(x1, y1, x2, y2), add);
        }
    } else {
        G2BsEntity* picked = window->PickAt(m_CurrentPoint);
        // Shift on an entity toggles it, and a plain click makes it the whole selection. A plain
        // click on nothing clears the selection, while Shift on nothing leaves it, so a near miss
        // does not lose a selection built up with Shift.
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

bool SelectState::OnLButtonDblClick(unsigned int x, unsigned int y, unsigned long flags)
{
    UtG2AbstractState::OnLButtonDblClick(x, y, flags);
    StateHost* window = Window();
    if (m_Model == nullptr) {
        return false;
    }
    G2BsEntity* picked = window->PickAt(VrPoint2D<int>(Pixel(x), Pixel(y)));
    // Nothing under the pointer: the view and the gesture flag stay as they are.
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
    // The same test as in OnLButtonUp, so the band's colour tells which rule the release will use;
    // the two must change together. A straight vertical drag has equal x and counts as inside.
    const bool inside = m_CurrentPoint.x >= m_DownPoint.x;
    draw.DrawPixelRect(m_DownPoint.x, m_DownPoint.y, m_CurrentPoint.x, m_CurrentPoint.y,
                       inside ? BandInside : BandTouching, !inside);
}

// --- ShapeState --------------------------------------------------------------------------

namespace {

// Serves both as the state's name and in the "added a ..." message.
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

ShapeState::ShapeState(StateHost& host, Kind kind)
    : ViewerState(host, ShapeName(kind)), m_Kind(kind)
{
}

const char* ShapeState::Hint() const
{
    switch (m_Kind) {
    case Kind::Segment:
        return "drag from one end to the other; ends snap to end points nearby";
    case Kind::Rectangle:
        return "drag from corner to corner; corners snap to end points nearby";
    case Kind::Circle:
        return "drag from the centre to the outline; the centre snaps to end points nearby";
    }
    return "";
}

// `world` starts as the pixel's own position, so that is the result unless the host replaces it
// with an end point.
VrPoint2D<double> ShapeState::Snapped(const VrPoint2D<int>& pixel, bool& snapped) const
{
    VrPoint2D<double> world = World(pixel);
    snapped = false;
    snapped = Window()->SnapToEndPoint(pixel, world);
    return world;
}

bool ShapeState::OnLButtonDown(unsigned int x, unsigned int y, unsigned long flags)
{
    ViewerState::OnLButtonDown(x, y, flags);
    m_Start = Snapped(m_DownPoint, m_StartSnapped);
    // The end starts on the press, so an overlay drawn before the first move shows nothing left
    // from the previous gesture.
    m_End = m_Start;
    m_EndSnapped = m_StartSnapped;
    return true;
}

bool ShapeState::OnMouseMove(unsigned int x, unsigned int y, unsigned long flags)
{
    ViewerState::OnMouseMove(x, y, flags);
    // Kept from the last move so that the move which leaves an end point still asks for a frame.
    const bool before = m_EndSnapped;
    // A circle's outline point does not snap: only its centre does.
    if (m_Kind == Kind::Circle) {
        m_End = World(m_CurrentPoint);
        m_EndSnapped = false;
    } else {
        m_End = Snapped(m_CurrentPoint, m_EndSnapped);
    }
    StateHost* window = Window();
    if (m_EndSnapped || before) {
        window->RequestRedraw();  // the snap mark follows the pointer
    }
    return true;
}

bool ShapeState::OnLButtonUp(unsigned int x, unsigned int y, unsigned long flags)
{
    UtG2AbstractState::OnLButtonUp(x, y, flags);
    StateHost* window = Window();
    if (!m_Active || m_Model == nullptr) {
        return false;
    }
    m_Active = false;
    window->RequestRedraw();
    // Tested after the redraw request, so a preview already on screen goes away even when no shape
    // is made.
    if (!Dragged()) {
        return false;  // a click draws nothing
    }
    // The end is worked out again from the release position instead of taken from m_End, which
    // holds the position of the last move. Snapped also refreshes m_EndSnapped for the message
    // below.
    const VrPoint2D<double> end =
        m_Kind == Kind::Circle ? World(m_CurrentPoint) : Snapped(m_CurrentPoint, m_EndSnapped);
    const float x1 = static_cast<float>(m_Start.x), y1 = static_cast<float>(m_Start.y);
    const float x2 = static_cast<float>(end.x), y2 = static_cast<float>(end.y);
    // Taken at release, so the shape stores the tolerance of the zoom it was drawn at.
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
        // The radius is the distance from the centre to the release point: centre (0, 0) and
        // release (3, 4) give 5.
        shape = new ExCircle(x1, y1, std::hypot(x2 - x1, y2 - y1), tolerance);
        break;
    }
    // The window adds the shape (it owns it from then on) and records the step.
    if (!window->AddShape(shape)) {
        return false;
    }
    window->Say(std::string("added a ") + ShapeName(m_Kind) +
                (m_StartSnapped || m_EndSnapped ? " (snapped)" : ""));
    return true;
}

void ShapeState::DrawOverlay(SdlDrawMngr& draw)
{
    if (!m_Active || !m_LButtonDown) {
        return;
    }
    StateHost* window = Window();
    int ax = 0, ay = 0, bx = 0, by = 0;
    // The ends are kept in world coordinates and converted for each frame, so the preview stays on
    // the same spot of the drawing if the view changes during the drag.
    window->Camera().NCtoVC(m_Start.x, m_Start.y, ax, ay);
    window->Camera().NCtoVC(m_End.x, m_End.y, bx, by);
    switch (m_Kind) {
    case Kind::Segment:
        draw.DrawPixelLine(ax, ay, bx, by, Preview);
        break;
    case Kind::Rectangle:
        draw.DrawPixelRect(ax, ay, bx, by, Preview, false);
        break;
    case Kind::Circle:
        // The radius is measured in pixels between the converted points: 30 across and 40 down
        // give 50. The line after it shows that radius.
        draw.DrawPixelCircle(ax, ay, static_cast<int>(std::hypot(bx - ax, by - ay)), Preview);
        draw.DrawPixelLine(ax, ay, bx, by, Preview);
        break;
    }
    if (m_StartSnapped) {
        // The mark reaches 5 pixels to each side whatever the zoom: around x = 100 it runs from 95
        // to 105.
        draw.DrawPixelRect(ax - 5, ay - 5, ax + 5, ay + 5, SnapMark, false);
    }
    if (m_EndSnapped) {
        draw.DrawPixelRect(bx - 5, by - 5, bx + 5, by + 5, SnapMark, false);
    }
}

// --- PanState ----------------------------------------------------------------------------

PanState::PanState(StateHost& host) : ViewerState(host, "Pan")
{
}

const char* PanState::Hint() const
{
    return "drag moves the view (also the middle button or Space+drag in any state)";
}

bool PanState::OnMouseMove(unsigned int x, unsigned int y, unsigned long flags)
{
    // Saved before the base call, which updates m_CurrentPoint. Each move pans only by the step
    // since the last one: pointer positions 100, 104 and 110 give steps of 4 and 6, not 4 and 10.
    const VrPoint2D<int> previous = m_CurrentPoint;
    UtG2AbstractState::OnMouseMove(x, y, flags);
    if (m_Active && m_LButtonDown && previous != m_CurrentPoint) {
        Window()->PanPixels(previous, m_CurrentPoint);
    }
    return true;
}

bool PanState::OnLButtonUp(unsigned int x, unsigned int y, unsigned long flags)
{
    const VrPoint2D<int> previous = m_CurrentPoint;
    UtG2AbstractState::OnLButtonUp(x, y, flags);
    // The release may lie beyond the last move, so the remaining step is panned here. There is no
    // drag threshold: even one pixel moves the view.
    if (m_Active && previous != m_CurrentPoint) {
        Window()->PanPixels(previous, m_CurrentPoint);
    }
    m_Active = false;
    return true;
}

// --- MoveState ---------------------------------------------------------------------------

MoveState::MoveState(StateHost& host) : ViewerState(host, "Move")
{
}

const char* MoveState::Hint() const
{
    return "drag moves the selection (a press on an entity selects it first)";
}

bool MoveState::OnLButtonDown(unsigned int x, unsigned int y, unsigned long flags)
{
    ViewerState::OnLButtonDown(x, y, flags);
    StateHost* window = Window();
    G2BsEntity* picked = window->PickAt(m_DownPoint);
    // A press on an entity that is already selected leaves the selection alone, so a whole group
    // can be dragged by one of its members. A press on empty space leaves it too, and the drag
    // then moves what was selected before.
    if (picked != nullptr && !window->IsSelected(picked)) {
        window->Select({picked}, ShiftHeld(flags));
    }
    return true;
}

bool MoveState::OnMouseMove(unsigned int x, unsigned int y, unsigned long flags)
{
    ViewerState::OnMouseMove(x, y, flags);
    if (m_Active && m_LButtonDown) {
        // The offset is the whole distance from the press, not a step, so it replaces the previous
        // one. It is set below the drag threshold too.
        Window()->SetDragOffset(m_CurrentPoint.x - m_DownPoint.x, m_CurrentPoint.y - m_DownPoint.y);
    }
    return true;
}

bool MoveState::OnLButtonUp(unsigned int x, unsigned int y, unsigned long flags)
{
    UtG2AbstractState::OnLButtonUp(x, y, flags);
    StateHost* window = Window();
    if (!m_Active) {
        return false;
    }
    m_Active = false;
    // Reset before the click test, because a movement of one or two pixels has already shifted the
    // preview. It also comes before MoveSelection, so the moved entities are not drawn with the
    // offset on top.
    window->SetDragOffset(0, 0);
    if (!Dragged()) {
        return false;
    }
    // Both pixels are converted under the same view, and the difference is the shift in world
    // units.
    const VrPoint2D<double> a = World(m_DownPoint);
    const VrPoint2D<double> b = World(m_CurrentPoint);
    window->MoveSelection(b.x - a.x, b.y - a.y);
    return true;
}

// Without the reset the selection would stay drawn at its shifted place after the cancel, though
// nothing was moved.
void MoveState::Cancel()
{
    ViewerState::Cancel();
    Window()->SetDragOffset(0, 0);
}

// --- ZoomState ---------------------------------------------------------------------------

ZoomState::ZoomState(StateHost& host) : ViewerState(host, "Zoom")
{
}

const char* ZoomState::Hint() const
{
    return "drag a rectangle to zoom to it";
}

bool ZoomState::OnLButtonUp(unsigned int x, unsigned int y, unsigned long flags)
{
    UtG2AbstractState::OnLButtonUp(x, y, flags);
    StateHost* window = Window();
    if (!m_Active) {
        return false;
    }
    m_Active = false;
    // Asked for before the click test, so a band drawn earlier in the gesture is removed even if
    // the pointer came back to its start.
    window->RequestRedraw();
    if (!Dragged()) {
        return false;
    }
    window->ZoomToPixels(m_DownPoint, m_CurrentPoint);
    return true;
}

void ZoomState::DrawOverlay(SdlDrawMngr& draw)
{
    // The same drag test as on release, so no band appears for a movement that would not zoom.
    if (m_Active && m_LButtonDown && Dragged()) {
        draw.DrawPixelRect(m_DownPoint.x, m_DownPoint.y, m_CurrentPoint.x, m_CurrentPoint.y,
                           BandInside, true);
    }
}
