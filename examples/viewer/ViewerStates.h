// SPDX-License-Identifier: MIT
// The viewer's mouse-interaction states. The state manager owns them once registered; each
// works on the model and the view (the viewer window) that the manager handed it when it
// became current, and never keeps an entity pointer past the gesture that found it.
#ifndef QRUTGEOM2D_VIEWER_VIEWERSTATES_H
#define QRUTGEOM2D_VIEWER_VIEWERSTATES_H

#include <string>

#include "UtG2AbstractState.h"
#include "VrPoint2D.h"

class SdlDrawMngr;
class ViewerWindow;

/// Common part: the window behind m_View, world positions of pixels, an overlay while a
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
    explicit ViewerState(const std::string& name);
    /// The window this state works on; null before the manager handed over a view.
    ViewerWindow* Window() const;
    /// The world position of a pixel position (the handlers' unsigned coordinates).
    VrPoint2D<double> World(const VrPoint2D<int>& pixel) const;
    /// Whether the pointer moved far enough since the press to count as a drag.
    bool Dragged() const;

    bool m_Active = false;  ///< a gesture started by a press in this state is running
};

/// Click picks, drag selects: left-to-right keeps what lies inside the band, right-to-left
/// also what the band touches. Shift adds to the selection; a double click zooms onto the
/// entity under the pointer.
class SelectState : public ViewerState
{
public:
    SelectState();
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
    explicit ShapeState(Kind kind);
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
    MoveState();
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
    ZoomState();
    bool OnLButtonUp(unsigned int x, unsigned int y, unsigned long flags) override;
    void DrawOverlay(SdlDrawMngr& draw) override;
    const char* Hint() const override;
};

/// Drag moves the drawing with the pointer.
class PanState : public ViewerState
{
public:
    PanState();
    bool OnMouseMove(unsigned int x, unsigned int y, unsigned long flags) override;
    bool OnLButtonUp(unsigned int x, unsigned int y, unsigned long flags) override;
    const char* Hint() const override;
};

#endif
