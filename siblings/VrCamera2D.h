// SPDX-License-Identifier: MIT
// Camera base of the viewer layer: the viewport (int pixels, y down), the view region
// (normalised coordinates, y up), the bound of the whole drawing and one zoom factor (pixels
// per normalised unit, both axes). Every change of the viewport or the view region ends in a
// virtual UpdateZoomFactor, and every pixel-based operation maps through the virtual
// conversions, so a subclass that anchors the mapping differently is followed throughout.
#ifndef VUZEDUZU_VRCAMERA2D_H
#define VUZEDUZU_VRCAMERA2D_H

#include "VrPoint2D.h"
#include "VrRegion2D.h"
#include "VuZeduzuExport.h"

class VUZEDUZU_API VrCamera2D
{
public:
    /// Viewport (0, 0, 1, 1), view region and bound (0, 0, 1, 1) with z in [0, 0], zoom 1.0.
    VrCamera2D();
    /// Copies the whole state: viewport, view region, bound and zoom factor.
    VrCamera2D(const VrCamera2D& other);
    /// Assigns the whole state; returns this camera.
    VrCamera2D& operator=(const VrCamera2D& other);
    /// Releases the camera state.
    virtual ~VrCamera2D();

    // --- bound of the whole drawing (never changes the view region or the zoom). -----
    // --- Stored as given; true when all values are finite, x and y form a valid region
    // --- and zMin <= zMax.
    /// Stores (xMin, yMin, zMin, xMax, yMax, zMax).
    virtual bool SetViewBound(double xMin, double yMin, double zMin, double xMax, double yMax,
                              double zMax);
    /// Stores the region as the x/y extent with z in [0, 0].
    virtual bool SetViewBound(const VrRegion2D<double>& bound);
    /// Stores min = (p1.x, p1.y), max = (p2.x, p2.y), z in [0, 0]; p2 is not changed.
    virtual bool SetViewBound(const VrPoint2D<double>& p1, VrPoint2D<double>& p2);
    /// Stores (xMin, yMin, xMax, yMax) with z in [0, 0].
    virtual bool SetViewBound(double xMin, double yMin, double xMax, double yMax);
    /// The stored bound in the order (xMin, yMin, zMin, xMax, yMax, zMax).
    virtual void GetViewBound(double& xMin, double& yMin, double& zMin, double& xMax, double& yMax,
                              double& zMax);
    /// The stored x/y extent of the bound.
    virtual VrRegion2D<double> GetViewBound();
    /// The stored x/y extent in the order (xMin, yMin, xMax, yMax).
    virtual void GetViewBound(double& xMin, double& yMin, double& xMax, double& yMax);

    // --- viewport: stored as given, then UpdateZoomFactor; true when it is valid ------
    /// Stores the viewport (yMin is the top pixel row) and updates the zoom.
    virtual bool SetViewport(const VrRegion2D<int>& viewport);
    /// Stores (p1.x, p1.y, p2.x, p2.y): p1 the top-left, p2 the bottom-right corner.
    virtual bool SetViewport(const VrPoint2D<int>& p1, VrPoint2D<int>& p2);
    /// Stores (xMin, yMin, xMax, yMax) in pixels.
    virtual bool SetViewport(int xMin, int yMin, int xMax, int yMax);
    /// The viewport as last stored.
    virtual VrRegion2D<int> GetViewport();
    /// The viewport as last stored, in the order (xMin, yMin, xMax, yMax).
    virtual void GetViewport(int& xMin, int& yMin, int& xMax, int& yMax);

    // --- view region: stored as given, then UpdateZoomFactor; true when it is valid ---
    /// Stores the view region (yMax is its top edge) and updates the zoom.
    virtual bool SetViewRegion(const VrRegion2D<double>& region);
    /// Stores (p1.x, p1.y, p2.x, p2.y): p1 the bottom-left, p2 the top-right corner.
    virtual bool SetViewRegion(const VrPoint2D<double>& p1, VrPoint2D<double>& p2);
    /// Stores (xMin, yMin, xMax, yMax) in normalised coordinates.
    virtual bool SetViewRegion(double xMin, double yMin, double xMax, double yMax);
    /// The view region as last stored.
    virtual VrRegion2D<double> GetViewRegion();
    /// The view region as last stored, in the order (xMin, yMin, xMax, yMax).
    virtual void GetViewRegion(double& xMin, double& yMin, double& xMax, double& yMax);
    /// What the whole viewport shows: VCtoNC of its bottom-left and top-right pixel corners.
    /// Wider or taller than the view region when the aspect ratios differ.
    virtual VrRegion2D<double> GetRevisedRegion();

    // --- changes of the view region. Each returns false and changes nothing when an
    // --- argument is out of range or the result would not be a valid region; otherwise
    // --- it stores the result, calls UpdateZoomFactor and returns true.
    /// Gives the view region width w and height h about its centre; w, h > 0 and finite.
    virtual bool ResizeViewRegion(double w, double h);
    /// Pans the view region by the normalised offset (offset.x, offset.y).
    virtual bool MoveViewRegion(const VrPoint2D<double>& offset);
    /// Pans the view region by the normalised offset (dx, dy); both finite.
    virtual bool MoveViewRegion(double dx, double dy);
    /// Rotation has no meaning for this axis-aligned camera: false, nothing changes.
    virtual bool RotateViewRegion(const VrPoint2D<double>& angles);
    /// Rotation has no meaning for this axis-aligned camera: false, nothing changes.
    virtual bool RotateViewRegion(double ax, double ay);
    /// Multiplies the region's size by s about its centre: s > 1 zooms out, s < 1 zooms in;
    /// false for s <= 0 or a non-finite s.
    virtual bool ScaleViewRegion(double s);
    /// Zoom to fit: the view region becomes the bound's x/y extent; false for an empty bound.
    virtual bool RestoreViewRegion();
    /// Zoom window: the view region becomes what the pixel rectangle with corners (x1, y1),
    /// (x2, y2), in any order, shows now; false when x1 == x2 or y1 == y2.
    virtual bool SetView(int x1, int y1, int x2, int y2);
    /// Pans by pixels so that the content follows the mouse: dragging by (dx, dy) moves the
    /// view region by (-dx, +dy) / zoom, so the point under the cursor stays under it.
    virtual bool MoveView(int dx, int dy);
    /// Rotation has no meaning for this axis-aligned camera: false, nothing changes.
    virtual bool RotateView(int dx, int dy);

    // --- conversions. Pixels are grid positions; offsets from the anchor truncate toward 0. --
    /// Pixel to normalised, both centres matched; always true. Subclasses anchor their own way.
    virtual bool VCtoNC(const VrPoint2D<int>& vc, VrPoint2D<double>& nc);
    /// Pixel (px, py) to normalised (nx, ny); always true.
    virtual bool VCtoNC(int px, int py, double& nx, double& ny);
    /// Normalised to pixel, offsets truncated toward zero and clamped to int; always true.
    virtual bool NCtoVC(const VrPoint2D<double>& nc, VrPoint2D<int>& vc);
    /// Normalised (nx, ny) to pixel (px, py); always true.
    virtual bool NCtoVC(double nx, double ny, int& px, int& py);

    // --- scroll bars: ratios of what the viewport shows (GetRevisedRegion) to the bound -
    /// pos = (shown.xMin - bound.xMin) / bound width, size = shown width / bound width;
    /// false, outputs untouched, when the bound's x extent is empty or not finite.
    virtual bool GetHorizontalRatio(float& pos, float& size);
    /// pos = (bound.yMax - shown.yMax) / bound height (0 at the top), size = shown height /
    /// bound height; false, outputs untouched, when the bound's y extent is empty.
    virtual bool GetVerticalRatio(float& pos, float& size);
    /// Pans horizontally so that GetHorizontalRatio's pos becomes pos (not clamped);
    /// false for a non-finite pos or an empty bound.
    virtual bool ScrollHorizontally(float pos);
    /// Pans vertically so that GetVerticalRatio's pos becomes pos (not clamped);
    /// false for a non-finite pos or an empty bound.
    virtual bool ScrollVertically(float pos);

protected:
    /// Recomputes m_ZoomFactor; false, nothing changed, when the viewport (tested first) or
    /// the view region is not valid. Here: the largest zoom at which the region fits.
    virtual bool UpdateZoomFactor();

    /// Keeps v in [kMinLimit, kMaxLimit]: values inside are unchanged, smaller ones (zero and
    /// negatives, -inf included) become kMinLimit, larger ones (+inf) kMaxLimit, NaN 1.0.
    void CheckLimit(double& v);

    /// anchor + trunc(offset), clamped to the int range; a NaN offset gives anchor.
    static int ToPixel(double offset, int anchor);
    /// (lo + hi) / 2 truncated toward zero, as VrRegion2D<int>::GetCenterX, without overflow.
    static int CenterOf(int lo, int hi);

    static constexpr double kMinLimit = 1e-9;  ///< smallest value CheckLimit leaves
    static constexpr double kMaxLimit = 1e9;   ///< largest value CheckLimit leaves

    VrRegion2D<int> m_Viewport;       ///< window pixels; yMin is the top row
    VrRegion2D<double> m_ViewRegion;  ///< normalised; yMax is the top edge
    double m_ZoomFactor;              ///< pixels per normalised unit, both axes
    double m_BoundXMin;               ///< bound of the whole drawing, as stored: least x
    double m_BoundYMin;               ///< least y of the bound
    double m_BoundZMin;               ///< least z of the bound (stored and returned only)
    double m_BoundXMax;               ///< greatest x of the bound
    double m_BoundYMax;               ///< greatest y of the bound
    double m_BoundZMax;               ///< greatest z of the bound (stored and returned only)

private:
    // Validates, stores and updates the zoom: the common tail of every region change.
    bool ReplaceViewRegion(const VrRegion2D<double>& region);
    // Pans the view region by (dx, dy) normalised units.
    bool ShiftViewRegion(double dx, double dy);
};

#endif
