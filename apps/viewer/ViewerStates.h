// SPDX-License-Identifier: MIT
// The viewer's mouse-interaction states. The state manager owns them once registered; each
// works on the model that the manager handed it when it became current and on the host that
// made it (the viewer window, through StateHost), and never keeps an entity pointer past the
// gesture that found it.
#ifndef QRUTGEOM2D_VIEWER_VIEWERSTATES_H
#define QRUTGEOM2D_VIEWER_VIEWERSTATES_H

#include <list>
#include <string>

#include "UtG2AbstractState.h"
#include "VrPoint2D.h"

class G2BsEntity;
class SdlDrawMngr;
class ViewerCamera;
template <typename T>
struct ZnMB2DT;

/// What a state may ask of the window besides the model: the camera, picking, the selection,
/// the edits it makes (each one undo step) and the status line. The window implements it and
/// outlives its states.
class StateHost
{
public:
    /// The camera, for pixel and world positions.
    virtual ViewerCamera& Camera() = 0;
    /// The pick tolerance stored in drawn shapes: a few pixels at the current zoom.
    virtual float PickTolerance() const = 0;
    /// The entity nearest to the pixel within a few pixels, or null.
    virtual G2BsEntity* PickAt(const VrPoint2D<int>& pixel) = 0;
    /// The nearest end point within a few pixels of the pixel, in `world`; false when none.
    virtual bool SnapToEndPoint(const VrPoint2D<int>& pixel, VrPoint2D<double>& world) = 0;
    /// Adds a shape drawn by the user (taken, or deleted when refused); true when added.
    virtual bool AddShape(G2BsEntity* shape) = 0;
    /// Replaces the selection by `entities`, or adds them with `add`.
    virtual void Select(const std::list<G2BsEntity*>& entities, bool add) = 0;
    /// Adds or drops one entity.
    virtual void ToggleSelected(G2BsEntity* entity) = 0;
    /// Whether `entity` is selected.
    virtual bool IsSelected(G2BsEntity* entity) const = 0;
    /// Draws the selection shifted by (dx, dy) pixels while a move is dragged.
    virtual void SetDragOffset(int dx, int dy) = 0;
    /// Moves the selection by (dx, dy) world units, one undo step.
    virtual void MoveSelection(double dx, double dy) = 0;
    /// Moves the view so that the world point under `from` comes under `to`.
    virtual void PanPixels(const VrPoint2D<int>& from, const VrPoint2D<int>& to) = 0;
    /// Shows `box` with a margin, centred.
    virtual void ZoomToBox(const ZnMB2DT<float>& box) = 0;
    /// Shows what the pixel rectangle with corners `a` and `b` shows now.
    virtual void ZoomToPixels(const VrPoint2D<int>& a, const VrPoint2D<int>& b) = 0;
    /// Redraw on the next turn of the event loop.
    virtual void RequestRedraw() = 0;
    /// A short message for the status bar.
    virtual void Say(const std::string& message) = 0;
    /// Shows what `entity` is (its layer and attributes) in a panel; null closes the panel.
    virtual void Identify(G2BsEntity* entity) = 0;

protected:
    StateHost() = default;
    StateHost(const StateHost&) = default;
    StateHost& operator=(const StateHost&) = default;
    ~StateHost() = default;
};

/// Common part: the host that made the state, world positions of pixels, an overlay while a
/// gesture runs, and cancelling it.
class ViewerState : public UtG2AbstractState
{
public:
    ~ViewerState() override;
    /// Draws what the gesture in progress shows (rubber band, shape being drawn).
    virtual void DrawOverlay(SdlDrawMngr& draw);
    /// Drops the gesture in progress.
    virtual void Cancel();
    /// One line of help for the status bar.
    virtual const char* Hint() const = 0;

    /// Starts a gesture at the press.
    bool OnLButtonDown(unsigned int x, unsigned int y, unsigned long flags) override;
    /// Redraws while a gesture runs, so that its overlay follows the pointer.
    bool OnMouseMove(unsigned int x, unsigned int y, unsigned long flags) override;
    /// The right button cancels the gesture in progress.
    bool OnRButtonDown(unsigned int x, unsigned int y, unsigned long flags) override;

protected:
    ViewerState(StateHost& host, const std::string& name);
    /// The host this state works for.
    StateHost* Window() const { return &m_Host; }
    /// The world position of a pixel position (the handlers' unsigned coordinates).
    VrPoint2D<double> World(const VrPoint2D<int>& pixel) const;
    /// Whether the pointer moved far enough since the press to count as a drag.
    bool Dragged() const;

    bool m_Active = false;  ///< a gesture started by a press in this state is running

private:
    StateHost& m_Host;
};

/// Click picks, drag selects: left-to-right keeps what lies inside the band, right-to-left
/// also what the band touches. Shift adds to the selection; a double click zooms onto the
/// entity under the pointer.
class SelectState : public ViewerState
{
public:
    explicit SelectState(StateHost& host);
    bool OnLButtonUp(unsigned int x, unsigned int y, unsigned long flags) override;
    bool OnLButtonDblClick(unsigned int x, unsigned int y, unsigned long flags) override;
    void DrawOverlay(SdlDrawMngr& draw) override;
    const char* Hint() const override;
};

/// Press, drag and release: a segment, a rectangle (opposite corners) or a circle (centre,
/// then a point of the outline), added to the model on release.
class ShapeState : public ViewerState
{
public:
    enum class Kind { Segment, Rectangle, Circle };
    ShapeState(StateHost& host, Kind kind);
    bool OnLButtonDown(unsigned int x, unsigned int y, unsigned long flags) override;
    bool OnLButtonUp(unsigned int x, unsigned int y, unsigned long flags) override;
    void DrawOverlay(SdlDrawMngr& draw) override;
    const char* Hint() const override;

    bool OnMouseMove(unsigned int x, unsigned int y, unsigned long flags) override;

private:
    /// The world point for a pixel: the nearest end point within reach, else the pixel's.
    VrPoint2D<double> Snapped(const VrPoint2D<int>& pixel, bool& snapped) const;

    Kind m_Kind;
    VrPoint2D<double> m_Start;  ///< world position of the press (snapped), fixed for the gesture
    bool m_StartSnapped = false;
    VrPoint2D<double> m_End;    ///< world position of the pointer (snapped)
    bool m_EndSnapped = false;
};

/// Press and drag moves the selection (a press on an unselected entity selects it first);
/// the release makes the move, one step of the undo history.
class MoveState : public ViewerState
{
public:
    explicit MoveState(StateHost& host);
    bool OnLButtonDown(unsigned int x, unsigned int y, unsigned long flags) override;
    bool OnMouseMove(unsigned int x, unsigned int y, unsigned long flags) override;
    bool OnLButtonUp(unsigned int x, unsigned int y, unsigned long flags) override;
    void Cancel() override;
    const char* Hint() const override;
};

/// Drag a rectangle: the view zooms to show it.
class ZoomState : public ViewerState
{
public:
    explicit ZoomState(StateHost& host);
    bool OnLButtonUp(unsigned int x, unsigned int y, unsigned long flags) override;
    void DrawOverlay(SdlDrawMngr& draw) override;
    const char* Hint() const override;
};

/// Drag moves the drawing with the pointer.
class PanState : public ViewerState
{
public:
    explicit PanState(StateHost& host);
    bool OnMouseMove(unsigned int x, unsigned int y, unsigned long flags) override;
    bool OnLButtonUp(unsigned int x, unsigned int y, unsigned long flags) override;
    const char* Hint() const override;
};

#endif
