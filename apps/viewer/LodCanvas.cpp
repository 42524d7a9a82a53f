// SPDX-License-Identifier: MIT
#include "LodCanvas.h"

#include <algorithm>

#include "UtG2Camera2D.h"

LodView LodViewOf(UtG2Camera2D& camera, double zoom)
{
    // Read off the viewport and the region as the camera's own conversions use them.
    const VrRegion2D<int> viewport = camera.GetViewport();
    const VrRegion2D<double> region = camera.GetViewRegion();
    LodView view;
    view.centerX = region.GetCenterX();
    view.top = region.yMax;
    view.zoom = zoom;
    view.anchorX = static_cast<int>((static_cast<long long>(viewport.xMin) + viewport.xMax) / 2);
    view.anchorY = viewport.yMin;
    view.left = viewport.xMin;
    view.upper = viewport.yMin;
    view.right = viewport.xMax;
    view.lower = viewport.yMax;
    return view;
}

void LodCanvas::BeginFrame(const LodView& view)
{
    m_View = view;
    m_Width = std::max(0, view.right - view.left);
    m_Height = std::max(0, view.lower - view.upper);
    if (!std::isfinite(view.zoom) || !(view.zoom > 0.0) || m_Height == 0) {
        m_Width = 0;
    }
    m_Lit.assign((static_cast<std::size_t>(m_Width) * static_cast<std::size_t>(m_Height) + 63) / 64,
                 0);
    // The window as offsets from the anchors, grown by a pixel so that clipped ends land just
    // outside it and a line leaving the window is not cut short of the edge.
    m_XLo = static_cast<double>(view.left) - view.anchorX - 1.0;
    m_XHi = static_cast<double>(view.right) - view.anchorX + 1.0;
    m_YLo = static_cast<double>(view.upper) - view.anchorY - 1.0;
    m_YHi = static_cast<double>(view.lower) - view.anchorY + 1.0;
    m_Marked.clear();
    m_AnyMarked = false;
    if (m_Width > 0) {
        // Pixels left - 1 .. right + 1 and upper - 1 .. lower + 1: trunc of offsets in the
        // grown window.
        m_MarkStride = (static_cast<std::size_t>(m_Width) + 3U + 63U) / 64U * 64U;
        m_RowWords = m_MarkStride / 64U;
        m_Marked.assign(m_RowWords * (static_cast<std::size_t>(m_Height) + 3U) + 1U, 0);
        m_MarkLeft = view.left - view.anchorX - 1;
        m_MarkUpper = view.upper - view.anchorY - 1;
        // The same window in world units (a pixel more on each side), for chunk boxes.
        m_WorldXLo = view.centerX + (m_XLo - 1.0) / view.zoom;
        m_WorldXHi = view.centerX + (m_XHi + 1.0) / view.zoom;
        m_WorldYLo = view.top - (m_YHi + 1.0) / view.zoom;
        m_WorldYHi = view.top - (m_YLo - 1.0) / view.zoom;
        m_PixelExponent = std::ilogb(1.0 / view.zoom);
        if (std::ldexp(1.0, m_PixelExponent) > 1.0 / view.zoom) {
            --m_PixelExponent;
        }
    }
}

bool LodCanvas::LightPoint(double x, double y, int& px, int& py)
{
    if (m_Width <= 0) {
        return false;
    }
    const double ox = OffsetX(x), oy = OffsetY(y);
    if (!std::isfinite(ox) || !std::isfinite(oy) || Outcode(ox, oy) != 0) {
        return false;
    }
    px = PixelX(ox);
    py = PixelY(oy);
    return Light(px, py);
}

unsigned LodCanvas::Outcode(double ox, double oy) const
{
    unsigned code = 0;
    code |= ox < m_XLo ? 1U : 0U;
    code |= ox > m_XHi ? 2U : 0U;
    code |= oy < m_YLo ? 4U : 0U;
    code |= oy > m_YHi ? 8U : 0U;
    return code;
}

bool LodCanvas::Clip(double& ax, double& ay, double& bx, double& by) const
{
    // Each end beyond the window moves along the piece to the side it lies beyond, the moved
    // coordinate set to that side exactly: no cancellation, even for ends a world away.
    unsigned codeA = Outcode(ax, ay), codeB = Outcode(bx, by);
    for (int round = 0; round < 8; ++round) {
        if ((codeA | codeB) == 0) {
            return true;
        }
        if ((codeA & codeB) != 0) {
            return false;
        }
        const bool moveA = codeA != 0;
        double& x = moveA ? ax : bx;
        double& y = moveA ? ay : by;
        const double ox = moveA ? bx : ax, oy = moveA ? by : ay;
        const unsigned code = moveA ? codeA : codeB;
        if ((code & 3U) != 0) {
            const double side = (code & 1U) != 0 ? m_XLo : m_XHi;
            y = y + (oy - y) * ((side - x) / (ox - x));
            x = side;
        } else {
            const double side = (code & 4U) != 0 ? m_YLo : m_YHi;
            x = x + (ox - x) * ((side - y) / (oy - y));
            y = side;
        }
        (moveA ? codeA : codeB) = Outcode(x, y);
    }
    return (codeA | codeB) == 0;
}
