// SPDX-License-Identifier: MIT
#include "VrCamera2D.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

namespace {

// Maps integer viewport pixels to and from a double-valued view region, and pans, zooms and
// scrolls that region. The viewport and region setters store their input and recompute
// m_ZoomFactor, the pixels per view unit, which both conversions apply around the centres of the
// two rectangles. Moves, resizes, window zooms and scrolls all end in ReplaceViewRegion, which
// refuses a bad region before changing anything. The bound serves RestoreViewRegion and the scroll
// bar methods; it does not confine the region.
bool IsFinite(double v)
{
    return std::isfinite(v);
}

// Width or height of an int region in double, so that no int subtraction can overflow.
double Extent(int lo, int hi)
{
    return static_cast<double>(hi) - static_cast<double>(lo);
}

// A ratio as float: a finite double beyond the float range would be undefined to convert.
float ToRatio(double v)
{
    // So 1e300 becomes FLT_MAX, while infinity and NaN pass through as they are.
    return static_cast<float>(std::isfinite(v) ? std::clamp(v, -double(FLT_MAX), double(FLT_MAX))
                                               : v);
}

}  // namespace

// One pixel over one view unit gives a zoom of 1.0, so the fields agree without a call to
// UpdateZoomFactor.
VrCamera2D::VrCamera2D()
    : m_Viewport(0, 0, 1, 1), m_ViewRegion(0.0, 0.0, 1.0, 1.0), m_ZoomFactor(1.0), m_BoundXMin(0.0),
      m_BoundYMin(0.0), m_BoundZMin(0.0), m_BoundXMax(1.0), m_BoundYMax(1.0), m_BoundZMax(0.0)
{}

VrCamera2D::VrCamera2D(const VrCamera2D& other) = default;

VrCamera2D& VrCamera2D::operator=(const VrCamera2D& other) = default;

VrCamera2D::~VrCamera2D() = default;

// --- bound ------------------------------------------------------------------------------

bool VrCamera2D::SetViewBound(double xMin, double yMin, double zMin, double xMax, double yMax,
                              double zMax)
{
    // Stored before the check below: a false return still leaves the new bound in place.
    m_BoundXMin = xMin;
    m_BoundYMin = yMin;
    m_BoundZMin = zMin;
    m_BoundXMax = xMax;
    m_BoundYMax = yMax;
    m_BoundZMax = zMax;
    const bool finite = IsFinite(xMin) && IsFinite(yMin) && IsFinite(zMin) && IsFinite(xMax) &&
                        IsFinite(yMax) && IsFinite(zMax);
    // Equal z values pass, which the two-dimensional overloads rely on: they give 0.0 for both.
    return finite && VrRegion2D<double>(xMin, yMin, xMax, yMax).IsValid() && zMin <= zMax;
}

bool VrCamera2D::SetViewBound(const VrRegion2D<double>& bound)
{
    return SetViewBound(bound.xMin, bound.yMin, 0.0, bound.xMax, bound.yMax, 0.0);
}

bool VrCamera2D::SetViewBound(const VrPoint2D<double>& p1, VrPoint2D<double>& p2)
{
    return SetViewBound(p1.x, p1.y, 0.0, p2.x, p2.y, 0.0);
}

bool VrCamera2D::SetViewBound(double xMin, double yMin, double xMax, double yMax)
{
    return SetViewBound(xMin, yMin, 0.0, xMax, yMax, 0.0);
}

void VrCamera2D::GetViewBound(double& xMin, double& yMin, double& zMin, double& xMax, double& yMax,
                              double& zMax)
{
    xMin = m_BoundXMin;
    yMin = m_BoundYMin;
    zMin = m_BoundZMin;
    xMax = m_BoundXMax;
    yMax = m_BoundYMax;
    zMax = m_BoundZMax;
}

VrRegion2D<double> VrCamera2D::GetViewBound()
{
    return VrRegion2D<double>(m_BoundXMin, m_BoundYMin, m_BoundXMax, m_BoundYMax);
}

void VrCamera2D::GetViewBound(double& xMin, double& yMin, double& xMax, double& yMax)
{
    xMin = m_BoundXMin;
    yMin = m_BoundYMin;
    xMax = m_BoundXMax;
    yMax = m_BoundYMax;
}

// --- viewport ---------------------------------------------------------------------------

bool VrCamera2D::SetViewport(const VrRegion2D<int>& viewport)
{
    // Stored first because UpdateZoomFactor reads the member. An invalid viewport stays stored,
    // with the former zoom factor.
    m_Viewport = viewport;
    UpdateZoomFactor();
    return m_Viewport.IsValid();
}

bool VrCamera2D::SetViewport(const VrPoint2D<int>& p1, VrPoint2D<int>& p2)
{
    return SetViewport(VrRegion2D<int>(p1.x, p1.y, p2.x, p2.y));
}

bool VrCamera2D::SetViewport(int xMin, int yMin, int xMax, int yMax)
{
    return SetViewport(VrRegion2D<int>(xMin, yMin, xMax, yMax));
}

VrRegion2D<int> VrCamera2D::GetViewport()
{
    return m_Viewport;
}

void VrCamera2D::GetViewport(int& xMin, int& yMin, int& xMax, int& yMax)
{
    xMin = m_Viewport.xMin;
    yMin = m_Viewport.yMin;
    xMax = m_Viewport.xMax;
    yMax = m_Viewport.yMax;
}

// --- view region ------------------------------------------------------------------------

bool VrCamera2D::SetViewRegion(const VrRegion2D<double>& region)
{
    // Unlike ReplaceViewRegion, this keeps an invalid region and only reports it by returning
    // false.
    m_ViewRegion = region;
    UpdateZoomFactor();
    return m_ViewRegion.IsValid();
}

bool VrCamera2D::SetViewRegion(const VrPoint2D<double>& p1, VrPoint2D<double>& p2)
{
    return SetViewRegion(VrRegion2D<double>(p1.x, p1.y, p2.x, p2.y));
}

bool VrCamera2D::SetViewRegion(double xMin, double yMin, double xMax, double yMax)
{
    return SetViewRegion(VrRegion2D<double>(xMin, yMin, xMax, yMax));
}

VrRegion2D<double> VrCamera2D::GetViewRegion()
{
    return m_ViewRegion;
}

void VrCamera2D::GetViewRegion(double& xMin, double& yMin, double& xMax, double& yMax)
{
    xMin = m_ViewRegion.xMin;
    yMin = m_ViewRegion.yMin;
    xMax = m_ViewRegion.xMax;
    yMax = m_ViewRegion.yMax;
}

// The result has the viewport's proportions, not the region's. A viewport of 0..200 by 0..100 over
// a region of 0..1 by 0..1, at a zoom of 100, shows -0.5..1.5 by 0..1.
VrRegion2D<double> VrCamera2D::GetRevisedRegion()
{
    // Through the virtual conversions, so the result follows a subclass's anchoring.
    VrRegion2D<double> shown;
    // Pixel y grows downward and view y upward, so the viewport's yMax row yields the lowest view
    // y.
    VCtoNC(m_Viewport.xMin, m_Viewport.yMax, shown.xMin, shown.yMin);
    VCtoNC(m_Viewport.xMax, m_Viewport.yMin, shown.xMax, shown.yMax);
    return shown;
}

// --- changes of the view region ---------------------------------------------------------

bool VrCamera2D::ReplaceViewRegion(const VrRegion2D<double>& region)
{
    const bool finite = IsFinite(region.xMin) && IsFinite(region.yMin) && IsFinite(region.xMax) &&
                        IsFinite(region.yMax);
    // Checked before the assignment, so a refusal leaves region and zoom factor untouched. A sum
    // that overflowed to infinity in a caller is caught here too.
    if (!finite || !region.IsValid()) {
        return false;
    }
    m_ViewRegion = region;
    UpdateZoomFactor();
    return true;
}

bool VrCamera2D::ShiftViewRegion(double dx, double dy)
{
    if (!IsFinite(dx) || !IsFinite(dy)) {
        return false;
    }
    return ReplaceViewRegion(VrRegion2D<double>(m_ViewRegion.xMin + dx, m_ViewRegion.yMin + dy,
                                                m_ViewRegion.xMax + dx, m_ViewRegion.yMax + dy));
}

bool VrCamera2D::ResizeViewRegion(double w, double h)
{
    // A negative size would swap the edges around the centre.
    if (!IsFinite(w) || !IsFinite(h) || w <= 0.0 || h <= 0.0) {
        return false;
    }
    const double cx = m_ViewRegion.GetCenterX();
    const double cy = m_ViewRegion.GetCenterY();
    return ReplaceViewRegion(
        VrRegion2D<double>(cx - w / 2.0, cy - h / 2.0, cx + w / 2.0, cy + h / 2.0));
}

bool VrCamera2D::MoveViewRegion(const VrPoint2D<double>& offset)
{
    return ShiftViewRegion(offset.x, offset.y);
}

bool VrCamera2D::MoveViewRegion(double dx, double dy)
{
    return ShiftViewRegion(dx, dy);
}

// Rotation leaves the camera unchanged and reports false, here as in the overload below and in
// RotateView.
bool VrCamera2D::RotateViewRegion(const VrPoint2D<double>& /*angles*/)
{
    return false;
}

bool VrCamera2D::RotateViewRegion(double /*ax*/, double /*ay*/)
{
    return false;
}

// A factor above 1 enlarges the region about its centre, so the content looks smaller: a width of
// 4 centred on 2 (0..4) scaled by 0.5 becomes 1..3. A product that overflows is refused by
// ResizeViewRegion.
bool VrCamera2D::ScaleViewRegion(double s)
{
    if (!IsFinite(s) || s <= 0.0) {
        return false;
    }
    return ResizeViewRegion(m_ViewRegion.GetWidth() * s, m_ViewRegion.GetHeight() * s);
}

bool VrCamera2D::RestoreViewRegion()
{
    // A bound with bad x or y values may have been stored by SetViewBound; it is refused here and
    // the region stays.
    return ReplaceViewRegion(GetViewBound());
}

bool VrCamera2D::SetView(int x1, int y1, int x2, int y2)
{
    if (x1 == x2 || y1 == y2) {
        return false;
    }
    // Bottom-left pixel corner to (xMin, yMin), top-right to (xMax, yMax).
    VrRegion2D<double> window;
    VCtoNC(std::min(x1, x2), std::max(y1, y2), window.xMin, window.yMin);
    VCtoNC(std::max(x1, x2), std::min(y1, y2), window.xMax, window.yMax);
    // Only now may the region change: both corners had to be converted with the old region and
    // zoom factor.
    return ReplaceViewRegion(window);
}

bool VrCamera2D::MoveView(int dx, int dy)
{
    // The normalised distance between pixel (0, 0) and pixel (dx, dy), taken through the
    // conversions; the region moves against the drag so the content follows the mouse.
    double x0 = 0.0;
    double y0 = 0.0;
    double x1 = 0.0;
    double y1 = 0.0;
    VCtoNC(0, 0, x0, y0);
    VCtoNC(dx, dy, x1, y1);
    // At a zoom of 2, a drag of (10, 10) shifts the region by (-5, +5); the signs differ because
    // pixel rows count downward.
    return ShiftViewRegion(x0 - x1, y0 - y1);
}

bool VrCamera2D::RotateView(int /*dx*/, int /*dy*/)
{
    return false;
}

// --- conversions: centre on centre, on both axes -----------------------------------------

bool VrCamera2D::VCtoNC(const VrPoint2D<int>& vc, VrPoint2D<double>& nc)
{
    // The qualified name bypasses virtual dispatch, so a subclass with another anchoring has to
    // override this form as well as the four-argument one.
    return VrCamera2D::VCtoNC(vc.x, vc.y, nc.x, nc.y);
}

bool VrCamera2D::VCtoNC(int px, int py, double& nx, double& ny)
{
    const int vcx = CenterOf(m_Viewport.xMin, m_Viewport.xMax);
    const int vcy = CenterOf(m_Viewport.yMin, m_Viewport.yMax);
    // Both results come from the state before the call, even if an output is a field of it.
    const double x = m_ViewRegion.GetCenterX() + Extent(vcx, px) / m_ZoomFactor;
    // Operands are swapped against the x line to flip the axis. With centres (100, 50) and (0.5,
    // 0.5) and a zoom of 100, pixel (150, 0) gives (1.0, 1.0).
    const double y = m_ViewRegion.GetCenterY() + Extent(py, vcy) / m_ZoomFactor;
    nx = x;
    ny = y;
    return true;
}

bool VrCamera2D::NCtoVC(const VrPoint2D<double>& nc, VrPoint2D<int>& vc)
{
    return VrCamera2D::NCtoVC(nc.x, nc.y, vc.x, vc.y);
}

// Inverse of VCtoNC up to rounding: with the same centres and zoom, (1.0, 1.0) gives pixel (150,
// 0).
bool VrCamera2D::NCtoVC(double nx, double ny, int& px, int& py)
{
    const int vcx = CenterOf(m_Viewport.xMin, m_Viewport.xMax);
    const int vcy = CenterOf(m_Viewport.yMin, m_Viewport.yMax);
    const int x = ToPixel((nx - m_ViewRegion.GetCenterX()) * m_ZoomFactor, vcx);
    const int y = ToPixel((m_ViewRegion.GetCenterY() - ny) * m_ZoomFactor, vcy);
    px = x;
    py = y;
    return true;
}

// --- scroll bars ------------------------------------------------------------------------

bool VrCamera2D::GetHorizontalRatio(float& pos, float& size)
{
    const double width = m_BoundXMax - m_BoundXMin;
    // An empty, reversed or non-finite width is refused before the division, leaving pos and size
    // unwritten.
    if (!IsFinite(width) || !(width > 0.0)) {
        return false;
    }
    const VrRegion2D<double> shown = GetRevisedRegion();
    // With a bound of 0..10 and 2..7 shown, pos is 0.2 and size 0.5. Neither is limited to 0..1:
    // pos is negative when the view starts left of the bound.
    pos = ToRatio((shown.xMin - m_BoundXMin) / width);
    size = ToRatio(shown.GetWidth() / width);
    return true;
}

bool VrCamera2D::GetVerticalRatio(float& pos, float& size)
{
    const double height = m_BoundYMax - m_BoundYMin;
    if (!IsFinite(height) || !(height > 0.0)) {
        return false;
    }
    const VrRegion2D<double> shown = GetRevisedRegion();
    // Measured from the top down: with a bound of 0..10 and a shown top of 8, pos is 0.2.
    pos = ToRatio((m_BoundYMax - shown.yMax) / height);
    size = ToRatio(shown.GetHeight() / height);
    return true;
}

bool VrCamera2D::ScrollHorizontally(float pos)
{
    const double width = m_BoundXMax - m_BoundXMin;
    if (!IsFinite(pos) || !IsFinite(width) || !(width > 0.0)) {
        return false;
    }
    const double wantedLeft = m_BoundXMin + static_cast<double>(pos) * width;
    // The shift is taken from the shown left edge, not from m_ViewRegion.xMin, which can differ
    // when the viewport is relatively wider. This makes pos match what GetHorizontalRatio reports.
    return ShiftViewRegion(wantedLeft - GetRevisedRegion().xMin, 0.0);
}

bool VrCamera2D::ScrollVertically(float pos)
{
    const double height = m_BoundYMax - m_BoundYMin;
    if (!IsFinite(pos) || !IsFinite(height) || !(height > 0.0)) {
        return false;
    }
    // Position 0 puts the top of the bound at the top of the view; larger values move the view
    // down.
    const double wantedTop = m_BoundYMax - static_cast<double>(pos) * height;
    return ShiftViewRegion(0.0, wantedTop - GetRevisedRegion().yMax);
}

// --- protected --------------------------------------------------------------------------

bool VrCamera2D::UpdateZoomFactor()
{
    // With either rectangle invalid, the previous zoom factor stays in use.
    if (!m_Viewport.IsValid()) {
        return false;
    }
    if (!m_ViewRegion.IsValid()) {
        return false;
    }
    const double byWidth = Extent(m_Viewport.xMin, m_Viewport.xMax) / m_ViewRegion.GetWidth();
    const double byHeight = Extent(m_Viewport.yMin, m_Viewport.yMax) / m_ViewRegion.GetHeight();
    // The smaller ratio fits the whole region on both axes: 200 and 100 pixels over a 1 by 1
    // region give 100, and the spare width shows more of the surroundings.
    double zoom = std::min(byWidth, byHeight);
    CheckLimit(zoom);
    m_ZoomFactor = zoom;
    return true;
}

void VrCamera2D::CheckLimit(double& v)
{
    // Tested first, because both comparisons below are false for NaN and would let it through.
    if (std::isnan(v)) {
        v = 1.0;
    } else if (v < kMinLimit) {
        v = kMinLimit;
    } else if (v > kMaxLimit) {
        v = kMaxLimit;
    }
}

int VrCamera2D::ToPixel(double offset, int anchor)
{
    // NaN has no pixel, so the anchor stands in for it.
    if (std::isnan(offset)) {
        return anchor;
    }
    // trunc(offset) is a whole number, so the sum is exact wherever it can still fit an int.
    const double pixel = std::trunc(offset) + static_cast<double>(anchor);
    // Clamped while still a double, since converting an out-of-range value to int is undefined;
    // infinities end here too.
    if (pixel >= static_cast<double>(INT_MAX)) {
        return INT_MAX;
    }
    if (pixel <= static_cast<double>(INT_MIN)) {
        return INT_MIN;
    }
    return static_cast<int>(pixel);
}

// Summed in long long so that large coordinates cannot overflow. Halves go toward zero: 0..5 gives
// 2 and -5..0 gives -2. Both conversions use this same centre, so they agree on the anchor.
int VrCamera2D::CenterOf(int lo, int hi)
{
    return static_cast<int>((static_cast<long long>(lo) + static_cast<long long>(hi)) / 2);
}
