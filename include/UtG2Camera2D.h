// SPDX-License-Identifier: MIT
// The library's 2D camera: converts window pixels (int, x right, y down) to normalised
// coordinates (double, x right, y up) and back, with one zoom factor in pixels per normalised
// unit on both axes. Horizontally the viewport's integer centre column meets the view region's
// centre; vertically the viewport's top row meets the view region's top edge (yMax). Pixels
// are whole numbers on that grid, not areas: VCtoNC maps (px, py) to the normalised point at
// that grid position, and NCtoVC truncates the offset from the centre column and the top row
// toward zero, so a point a fraction of a pixel left of the centre column lands on the centre
// column (the left half of the window maps one column nearer the centre than flooring would).
// All state lives in VrCamera2D. Threads: the conversions only read the camera and may run on
// many threads at once while no thread changes it (tests/threads); every setter needs
// exclusive access. It calls no host code beyond its own virtual members.
#ifndef QRUTGEOM2D_UTG2CAMERA2D_H
#define QRUTGEOM2D_UTG2CAMERA2D_H

#include "UtG2Export.h"
#include "VrCamera2D.h"
#include "VrPoint2D.h"
#include "VrRegion2D.h"

class UTG2_API UtG2Camera2D : public VrCamera2D
{
public:
    /// The base's initial camera.
    UtG2Camera2D();
    /// Copies the whole camera state through the base.
    UtG2Camera2D(const UtG2Camera2D& other);
    /// Assigns the whole camera state through the base; returns this camera.
    UtG2Camera2D& operator=(const UtG2Camera2D& other);
    /// Destroys the base's state; nothing of its own.
    ~UtG2Camera2D() override;

    /// nx = wcx + (px - vcx) / zoom, ny = (vtop - py) / zoom + wtop; always true.
    bool VCtoNC(const VrPoint2D<int>& vc, VrPoint2D<double>& nc) override;
    /// Pixel (px, py) to normalised (nx, ny), as the point form; always true.
    bool VCtoNC(int px, int py, double& nx, double& ny) override;
    /// px = trunc((nx - wcx) * zoom) + vcx, py = trunc((wtop - ny) * zoom) + vtop, clamped to
    /// the int range; a NaN coordinate lands on the centre column or the top row. Always true.
    bool NCtoVC(const VrPoint2D<double>& nc, VrPoint2D<int>& vc) override;
    /// Normalised (nx, ny) to pixel (px, py), as the point form; always true.
    bool NCtoVC(double nx, double ny, int& px, int& py) override;

protected:
    /// False, nothing changed, for an invalid viewport (tested first) or view region;
    /// otherwise r = (Wv / Hv) / (Wr / Hr) limited, zoom = r > 1 ? Wv / (Wr * r) : (Hv * r) / Hr,
    /// limited, and true.
    bool UpdateZoomFactor() override;
};

#endif
