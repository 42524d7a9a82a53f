// SPDX-License-Identifier: MIT
// Test helpers for the camera: a subclass that opens the protected members to the tests, and
// a snapshot of everything a host can observe of a camera.
#ifndef QRUTGEOM2D_TESTS_CAMERAPROBE_H
#define QRUTGEOM2D_TESTS_CAMERAPROBE_H

#include <ostream>

#include "UtG2Camera2D.h"

class ProbeCamera : public UtG2Camera2D
{
public:
    using UtG2Camera2D::UpdateZoomFactor;
    using VrCamera2D::CheckLimit;
    using VrCamera2D::kMaxLimit;
    using VrCamera2D::kMinLimit;

    // Writes the regions directly, bypassing the setters and so the zoom update.
    void Put(const VrRegion2D<int>& viewport, const VrRegion2D<double>& region)
    {
        m_Viewport = viewport;
        m_ViewRegion = region;
    }
    void PutViewport(const VrRegion2D<int>& viewport) { m_Viewport = viewport; }
    void PutViewRegion(const VrRegion2D<double>& region) { m_ViewRegion = region; }
    double Zoom() const { return m_ZoomFactor; }
};

// Everything observable through the public interface; the two converted pixels carry the
// zoom factor.
struct CameraSnapshot
{
    VrRegion2D<int> viewport;
    VrRegion2D<double> region;
    double bound[6];
    VrPoint2D<double> ncOfOrigin;
    VrPoint2D<double> ncOfFar;

    explicit CameraSnapshot(VrCamera2D& c)
        : viewport(c.GetViewport()), region(c.GetViewRegion()), bound{}
    {
        c.GetViewBound(bound[0], bound[1], bound[2], bound[3], bound[4], bound[5]);
        c.VCtoNC(VrPoint2D<int>(0, 0), ncOfOrigin);
        c.VCtoNC(VrPoint2D<int>(1000, 1000), ncOfFar);
    }

    bool operator==(const CameraSnapshot& o) const
    {
        for (int i = 0; i < 6; ++i) {
            if (bound[i] != o.bound[i]) {
                return false;
            }
        }
        return viewport == o.viewport && region == o.region && ncOfOrigin == o.ncOfOrigin &&
               ncOfFar == o.ncOfFar;
    }
};

inline std::ostream& operator<<(std::ostream& os, const CameraSnapshot& s)
{
    return os << "viewport (" << s.viewport.xMin << ", " << s.viewport.yMin << ", "
              << s.viewport.xMax << ", " << s.viewport.yMax << ") region (" << s.region.xMin
              << ", " << s.region.yMin << ", " << s.region.xMax << ", " << s.region.yMax
              << ") bound (" << s.bound[0] << ", " << s.bound[1] << ", " << s.bound[2] << ", "
              << s.bound[3] << ", " << s.bound[4] << ", " << s.bound[5] << ") nc(0,0) ("
              << s.ncOfOrigin.x << ", " << s.ncOfOrigin.y << ") nc(1000,1000) ("
              << s.ncOfFar.x << ", " << s.ncOfFar.y << ")";
}

inline std::ostream& operator<<(std::ostream& os, const VrRegion2D<double>& r)
{
    return os << "(" << r.xMin << ", " << r.yMin << ", " << r.xMax << ", " << r.yMax << ")";
}

// A camera that converts straight into its own fields: the x result lands where the y result
// is measured from, which shows whether both results come from the state before the call.
template <typename Camera>
class ConvertIntoOwnFields : public Camera
{
public:
    // The x result goes to the view region's top edge.
    double PixelIntoTopEdge(int px, int py)
    {
        double ny = 0.0;
        this->VCtoNC(px, py, this->m_ViewRegion.yMax, ny);
        return ny;
    }
    // The x result goes to the viewport's top row.
    int WorldIntoTopRow(double nx, double ny)
    {
        int py = 0;
        this->NCtoVC(nx, ny, this->m_Viewport.yMin, py);
        return py;
    }
};

#endif
