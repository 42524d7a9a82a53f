// SPDX-License-Identifier: MIT
// Measuring: press, drag and release from one point to another, both snapped to the nearest
// end point within reach; the distance in world units is on the status line while the pointer
// moves and stays there after the release. A click without a drag on a closed shape (a
// rectangle, a circle, a closed polyline) says its area and perimeter. The drawing is not
// changed.
#ifndef QRUTGEOM2D_VIEWER_MEASURESTATE_H
#define QRUTGEOM2D_VIEWER_MEASURESTATE_H

#include "ViewerStates.h"

class MeasureState : public ViewerState
{
public:
    explicit MeasureState(StateHost& host);
    bool OnLButtonDown(unsigned int x, unsigned int y, unsigned long flags) override;
    bool OnMouseMove(unsigned int x, unsigned int y, unsigned long flags) override;
    bool OnLButtonUp(unsigned int x, unsigned int y, unsigned long flags) override;
    void DrawOverlay(SdlDrawMngr& draw) override;
    const char* Hint() const override;

    /// The text of a distance, as the status line shows it.
    static std::string DistanceText(double dx, double dy);

private:
    VrPoint2D<double> Snapped(const VrPoint2D<int>& pixel) const;
    void SayDistance();

    VrPoint2D<double> m_Start;  ///< world position of the press (snapped)
    VrPoint2D<double> m_End;    ///< world position of the pointer (snapped)
};

#endif
