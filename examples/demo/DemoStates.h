// SPDX-License-Identifier: MIT
// The demo's mouse-interaction states, each a small subclass of UtG2AbstractState that
// overrides only the handlers it needs. A state works on the model and the view its manager
// handed it (neither owned) and reports what it did through DemoView::Note.
#ifndef QRUTGEOM2D_DEMO_DEMOSTATES_H
#define QRUTGEOM2D_DEMO_DEMOSTATES_H

#include "UtG2AbstractState.h"

class DemoView;

/// Common part: reaches the demo's view behind the state's view pointer.
class DemoState : public UtG2AbstractState
{
protected:
    explicit DemoState(const char* name) : UtG2AbstractState(name) {}
    /// The view as the demo's own class, or null when none was handed over.
    DemoView* View() const;
    /// Whether the press and the release lie so close that they make a click, not a drag.
    bool IsClick() const;
};

/// "Select": a click picks the entity under the mouse, a drag selects every entity inside
/// the rubber band. Both replace the selection; a click on empty floor clears it.
class SelectState : public DemoState
{
public:
    SelectState() : DemoState("Select") {}
    bool OnLButtonUp(unsigned int x, unsigned int y, unsigned long flags) override;
    bool OnMouseMove(unsigned int x, unsigned int y, unsigned long flags) override;
};

/// "DrawSegment": press at one end, drag, release at the other end; the release adds a new
/// ExSegment to the model (which owns it). A release on the press point adds nothing.
class SegmentState : public DemoState
{
public:
    SegmentState() : DemoState("DrawSegment") {}
    bool OnLButtonDown(unsigned int x, unsigned int y, unsigned long flags) override;
    bool OnLButtonUp(unsigned int x, unsigned int y, unsigned long flags) override;
    bool OnMouseMove(unsigned int x, unsigned int y, unsigned long flags) override;

private:
    int m_Drawn = 0;  ///< segments added so far, for their labels
};

/// "Pan": dragging moves the view so that the drawing follows the mouse (through the
/// camera's MoveView); the model is not touched.
class PanState : public DemoState
{
public:
    PanState() : DemoState("Pan") {}
    bool OnMouseMove(unsigned int x, unsigned int y, unsigned long flags) override;
    bool OnLButtonUp(unsigned int x, unsigned int y, unsigned long flags) override;
};

/// "Zoom": a left click zooms in one step (twice the scale); the model point under the mouse
/// stays under it.
class ZoomState : public DemoState
{
public:
    ZoomState() : DemoState("Zoom") {}
    bool OnLButtonUp(unsigned int x, unsigned int y, unsigned long flags) override;

private:
    /// Scales the view region by `scale` about the region's centre, then pans back so that
    /// the pixel (x, y) shows the same model point as before.
    bool ZoomAbout(int x, int y, double scale);
};

#endif
