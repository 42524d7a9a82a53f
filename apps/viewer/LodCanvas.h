// SPDX-License-Identifier: MIT
// Level of detail for one frame: turns world geometry into the pixels a window shows, so that
// what a frame sends to the renderer follows the lit pixels, not the entities or points of the
// drawing. Consecutive points of a polyline that fall in one pixel are merged, pieces wholly
// outside the window are dropped (the chain is broken there, and pieces that cross its edge are
// clipped to it), and a dot is placed only on a pixel nothing earlier lit. A polyline is handed
// on either as pixel chains, for a renderer that draws lines cheaply, or as the pixels of those
// chains that are still dark, for one whose cost is per piece (a software renderer).
// Pixel rule: the camera's (offset truncated toward zero, plus the anchor pixel). No SDL here,
// so that the rules can be tested alone. Not thread-safe; one per draw manager.
#ifndef QRUTGEOM2D_VIEWER_LODCANVAS_H
#define QRUTGEOM2D_VIEWER_LODCANVAS_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "ZnBase/ZnMB2DT.h"
#include "ZnBase/ZnV2DT.h"

/// How world coordinates become pixels: px = anchorX + trunc((x - centerX) * zoom),
/// py = anchorY + trunc((top - y) * zoom); the window covers [left, right) x [upper, lower).
struct LodView
{
    double centerX = 0.0;  ///< world x shown at anchorX
    double top = 0.0;      ///< world y shown at anchorY
    double zoom = 1.0;     ///< pixels per world unit
    int anchorX = 0;
    int anchorY = 0;
    int left = 0, upper = 0, right = 0, lower = 0;  ///< the window's pixels, right/lower excluded
};

class UtG2Camera2D;

/// The camera's pixel rule for the frame, `zoom` being its pixels per world unit.
LodView LodViewOf(UtG2Camera2D& camera, double zoom);

class LodCanvas
{
public:
    /// Starts a frame: no pixel lit. A view with no pixel or no finite zoom lights nothing.
    void BeginFrame(const LodView& view);

    /// Lights the pixel of (x, y); true (and the pixel in px, py) when it was dark and inside
    /// the window, false when it was lit already or lies outside.
    bool LightPoint(double x, double y, int& px, int& py);

    /// Lights every pixel from that of the box's upper-left corner to that of its lower-right
    /// one (the pixels a filled box of those corners covers; for a box under a pixel, the one to
    /// four it meets), appending those that were dark and inside the window to `dots`. A box
    /// with a coordinate that is not finite lights nothing; `Point` as for AppendPolyline.
    template <typename Point>
    void LightBox(const ZnMB2DT<float>& box, std::vector<Point>& dots);

    /// Lights the pixels LightBox would for `box`, but hands them over only at TakeMarked: a box
    /// under a pixel costs a few bit writes and no append. Until TakeMarked the pixels are not
    /// lit for the other calls, which may light them again themselves (and TakeMarked then
    /// leaves them out); a larger box, or one not wholly in the window grown by a pixel, goes
    /// through LightBox at once. Shown by LodCanvasTest.MarkedBoxesLightWhatLightBoxLights.
    template <typename Point>
    void MarkBox(const ZnMB2DT<float>& box, std::vector<Point>& dots)
    {
        const double x0 = OffsetX(box.min.x), x1 = OffsetX(box.max.x);
        const double y0 = OffsetY(box.max.y), y1 = OffsetY(box.min.y);  // the upper row first
        // Wholly in the grown window (false for a coordinate that is not finite and for no
        // window, whose bounds are all 0 and m_Marked empty, too).
        if (m_Width > 0 && x0 >= m_XLo && x1 <= m_XHi && y0 >= m_YLo && y1 <= m_YHi &&
            x0 <= x1 && y0 <= y1) {
            // Truncation toward zero, as PixelX and PixelY; columns and rows counted from the
            // grown window's first, so that no bound is checked per pixel.
            const int left = static_cast<int>(x0) - m_MarkLeft;
            const int right = static_cast<int>(x1) - m_MarkLeft;
            const int upper = static_cast<int>(y0) - m_MarkUpper;
            const int lower = static_cast<int>(y1) - m_MarkUpper;
            const int dx = right - left, dy = lower - upper;
            if (dx <= 1 && dy <= 1) {
                // Each row's one or two pixels as one mask, the second spilling into the next
                // word when the first is a word's last bit; with one row, the second row's
                // writes repeat the first's.
                const std::size_t at = static_cast<std::size_t>(upper) * m_MarkStride +
                                       static_cast<std::size_t>(left);
                const std::size_t word = at >> 6U, down = static_cast<std::size_t>(dy) * m_RowWords;
                const unsigned bit = static_cast<unsigned>(at & 63U);
                const std::uint64_t across = static_cast<std::uint64_t>(dx);
                const std::uint64_t mask = (std::uint64_t{1} | (across << 1U)) << bit;
                const std::uint64_t spill = across >> (63U - bit);
                m_Marked[word] |= mask;
                m_Marked[word + down] |= mask;
                if (spill != 0) {  // the two columns lie in two words: rare
                    m_Marked[word + 1] |= spill;
                    m_Marked[word + down + 1] |= spill;
                }
                m_AnyMarked = true;
                return;
            }
        }
        LightBox(box, dots);
    }

    /// Appends the pixels MarkBox marked since BeginFrame or the last TakeMarked that are inside
    /// the window and not lit by another call, each once, row by row, to `dots`; all of them are
    /// lit afterwards and no pixel is marked any more.
    template <typename Point>
    void TakeMarked(std::vector<Point>& dots);

    /// Appends the pixel chains of a polyline: each chain's start index goes to `starts`, its
    /// pixels to `points`; a chain that shrinks to one pixel becomes a dot in `dots` instead,
    /// unless that pixel is lit already. `Point` is any struct with int members x and y.
    /// With `boxes` (one per `chunk` pieces, as ExPolyline::Level has them), chunks whose box
    /// lies outside the window are skipped without looking at their points.
    template <typename Point>
    void AppendPolyline(const std::vector<ZnV2DT<float>>& polyline, std::vector<Point>& points,
                        std::vector<std::size_t>& starts, std::vector<Point>& dots,
                        const std::vector<ZnMB2DT<float>>* boxes = nullptr, std::size_t chunk = 0);

    /// The pixels of the chains AppendPolyline would make of `polyline`, each piece rasterised
    /// from pixel to pixel (Bresenham: max(|dx|, |dy|) + 1 pixels, 8-connected), appended to
    /// `dots` where they were dark; all of them are lit afterwards, so no pixel is sent twice
    /// in a frame. `boxes` and `chunk` as for AppendPolyline.
    template <typename Point>
    void PlotPolyline(const std::vector<ZnV2DT<float>>& polyline, std::vector<Point>& dots,
                      const std::vector<ZnMB2DT<float>>* boxes = nullptr, std::size_t chunk = 0);

    /// The exponent of the largest power of two (in world units) no wider than a pixel.
    int PixelExponent() const { return m_PixelExponent; }

private:
    // Offsets from the anchors, in pixels, before truncation.
    double OffsetX(double x) const { return (x - m_View.centerX) * m_View.zoom; }
    double OffsetY(double y) const { return (m_View.top - y) * m_View.zoom; }
    // Which sides of the window (grown by a pixel) an offset lies beyond: 1 left, 2 right,
    // 4 above, 8 below; 0 inside. Only for finite offsets.
    unsigned Outcode(double ox, double oy) const;
    template <typename Point>
    static Point MakePoint(int x, int y)
    {
        Point p;
        p.x = x;
        p.y = y;
        return p;
    }
    // A dot at the pixel of `point` when that pixel was dark.
    template <typename Point>
    void LightDot(const ZnV2DT<float>& point, std::vector<Point>& dots)
    {
        int px = 0, py = 0;
        if (LightPoint(point.x, point.y, px, py)) {
            dots.push_back(MakePoint<Point>(px, py));
        }
    }
    // Walks a polyline (not of one point) as chains of offsets: start(ox, oy) opens a chain,
    // to(ox, oy) extends it, end() closes it. Pieces off screen, chunks whose box is off screen
    // and points that are not finite break the chain; pieces across the edge are clipped.
    template <typename Start, typename To, typename End>
    void Walk(const std::vector<ZnV2DT<float>>& polyline, const std::vector<ZnMB2DT<float>>* boxes,
              std::size_t chunk, Start start, To to, End end);
    // Clips the piece a-b to the grown window; false when nothing of it is left.
    bool Clip(double& ax, double& ay, double& bx, double& by) const;
    bool Light(int px, int py)
    {
        const int x = px - m_View.left, y = py - m_View.upper;
        if (x < 0 || y < 0 || x >= m_Width || y >= m_Height) {
            return false;
        }
        const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(m_Width) +
                               static_cast<std::size_t>(x);
        std::uint64_t& word = m_Lit[at >> 6U];
        const std::uint64_t bit = std::uint64_t{1} << (at & 63U);
        const bool dark = (word & bit) == 0;
        word |= bit;
        return dark;
    }
    // True when the world box reaches into the grown window.
    bool Shows(const ZnMB2DT<float>& box) const
    {
        return box.max.x >= m_WorldXLo && box.min.x <= m_WorldXHi && box.max.y >= m_WorldYLo &&
               box.min.y <= m_WorldYHi;
    }
    int PixelX(double ox) const { return m_View.anchorX + static_cast<int>(std::trunc(ox)); }
    int PixelY(double oy) const { return m_View.anchorY + static_cast<int>(std::trunc(oy)); }

    LodView m_View;
    double m_XLo = 0.0, m_XHi = 0.0, m_YLo = 0.0, m_YHi = 0.0;  ///< grown window, as offsets
    double m_WorldXLo = 0.0, m_WorldXHi = 0.0, m_WorldYLo = 0.0, m_WorldYHi = 0.0;
    int m_PixelExponent = 0;
    int m_Width = 0, m_Height = 0;
    std::vector<std::uint64_t> m_Lit;  ///< one bit per window pixel, row by row: small enough
                                       ///< to stay in the cache while a frame is drawn
    // MarkBox's pixels: one bit per pixel of the window grown by a pixel on each side (the
    // pixels of offsets in the grown window), rows m_MarkStride bits apart, a whole number of
    // words (m_RowWords), and a word of padding; column 0 is pixel m_View.left - 1, row 0
    // pixel m_View.upper - 1.
    std::vector<std::uint64_t> m_Marked;
    std::size_t m_MarkStride = 0, m_RowWords = 0;
    int m_MarkLeft = 0, m_MarkUpper = 0;  ///< offsets' truncations that give column / row 0
    bool m_AnyMarked = false;
};

template <typename Point>
void LodCanvas::TakeMarked(std::vector<Point>& dots)
{
    if (!m_AnyMarked) {
        return;
    }
    m_AnyMarked = false;
    const std::size_t rowWords = m_RowWords;
    for (std::size_t w = 0; w < m_Marked.size(); ++w) {
        std::uint64_t bits = m_Marked[w];
        if (bits == 0) {
            continue;
        }
        m_Marked[w] = 0;
        const int row = static_cast<int>(w / rowWords);
        const int base = static_cast<int>((w % rowWords) * 64U);
        const int py = m_View.upper - 1 + row;
        while (bits != 0) {
#if defined(__GNUC__) || defined(__clang__)
            const int bit = __builtin_ctzll(bits);
#else
            int bit = 0;
            while (((bits >> bit) & 1U) == 0) {
                ++bit;
            }
#endif
            bits &= bits - 1;
            const int px = m_View.left - 1 + base + bit;
            if (Light(px, py)) {  // false beyond the window and where lit already
                dots.push_back(MakePoint<Point>(px, py));
            }
        }
    }
}

template <typename Start, typename To, typename End>
void LodCanvas::Walk(const std::vector<ZnV2DT<float>>& polyline,
                     const std::vector<ZnMB2DT<float>>* boxes, std::size_t chunk, Start start,
                     To to, End end)
{
    bool open = false;
    auto close = [&]() {
        if (open) {
            open = false;
            end();
        }
    };
    double px = 0.0, py = 0.0;
    unsigned previous = 0;
    bool havePrevious = false;
    const bool chunked = boxes != nullptr && chunk > 0 && !boxes->empty();
    const std::size_t none = static_cast<std::size_t>(-1);
    std::size_t nextChunk = chunked ? 0 : none;  // the first point of the next chunk
    for (std::size_t i = 0; i < polyline.size(); ++i) {
        // The first point of a chunk is also the last of the chunk before: the piece into it
        // is drawn before a chunk off screen is skipped.
        bool skipChunk = false;
        if (i == nextChunk) {
            const std::size_t c = i / chunk;
            nextChunk = c + 1 < boxes->size() ? i + chunk : none;
            skipChunk = i + 1 < polyline.size() && !Shows((*boxes)[c]);
        }
        auto skip = [&]() {
            if (skipChunk) {
                close();  // nothing of this chunk is on screen: on to its last point
                havePrevious = false;
                i = std::min(i + chunk, polyline.size() - 1) - 1;
            }
        };
        const ZnV2DT<float>& point = polyline[i];
        const double ox = OffsetX(point.x), oy = OffsetY(point.y);
        if (!std::isfinite(ox) || !std::isfinite(oy)) {
            close();  // no piece can be drawn to or from a point that is not finite
            havePrevious = false;
            skip();
            continue;
        }
        const unsigned code = Outcode(ox, oy);
        if (havePrevious) {
            if ((previous & code) != 0) {
                close();  // the piece lies wholly beyond one side
            } else if ((previous | code) == 0) {
                if (!open) {
                    open = true;
                    start(px, py);
                }
                to(ox, oy);
            } else {
                double ax = px, ay = py, bx = ox, by = oy;
                if (Clip(ax, ay, bx, by)) {
                    if (!open) {
                        open = true;
                        start(ax, ay);
                    }
                    to(bx, by);
                    if (code != 0) {
                        close();  // the chain left the window
                    }
                } else {
                    close();
                }
            }
        }
        px = ox;
        py = oy;
        previous = code;
        havePrevious = true;
        skip();
    }
    close();
}

template <typename Point>
void LodCanvas::LightBox(const ZnMB2DT<float>& box, std::vector<Point>& dots)
{
    if (m_Width <= 0) {
        return;
    }
    double x0 = OffsetX(box.min.x), x1 = OffsetX(box.max.x);
    double y0 = OffsetY(box.max.y), y1 = OffsetY(box.min.y);  // the upper row first
    if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1)) {
        return;
    }
    if (x1 < x0) {
        std::swap(x0, x1);
    }
    if (y1 < y0) {
        std::swap(y0, y1);
    }
    if (x1 < m_XLo || x0 > m_XHi || y1 < m_YLo || y0 > m_YHi) {
        return;  // beyond the window
    }
    // Clamped to the grown window, so that the loops stay within it whatever the box, and
    // the conversion (truncating toward zero, as PixelX does) stays within int.
    const int left = m_View.anchorX + static_cast<int>(std::max(x0, m_XLo));
    const int right = m_View.anchorX + static_cast<int>(std::min(x1, m_XHi));
    const int upper = m_View.anchorY + static_cast<int>(std::max(y0, m_YLo));
    const int lower = m_View.anchorY + static_cast<int>(std::min(y1, m_YHi));
    if (right < left || lower < upper) {
        return;
    }
    // A box under a pixel meets at most two columns and two rows: its pixels are written in
    // place and kept when they were dark, without a branch on each (whether one was is as
    // likely as not, a branch mispredicted half the time).
    if (right - left <= 1 && lower - upper <= 1) {
        std::array<Point, 4> out;
        std::size_t kept = 0;
        for (int y = upper; y <= lower; ++y) {
            for (int x = left; x <= right; ++x) {
                out[kept] = MakePoint<Point>(x, y);
                kept += Light(x, y) ? 1U : 0U;
            }
        }
        dots.insert(dots.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(kept));
        return;
    }
    for (int y = upper; y <= lower; ++y) {
        for (int x = left; x <= right; ++x) {
            if (Light(x, y)) {
                dots.push_back(MakePoint<Point>(x, y));
            }
        }
    }
}

template <typename Point>
void LodCanvas::AppendPolyline(const std::vector<ZnV2DT<float>>& polyline,
                               std::vector<Point>& points, std::vector<std::size_t>& starts,
                               std::vector<Point>& dots, const std::vector<ZnMB2DT<float>>* boxes,
                               std::size_t chunk)
{
    if (m_Width <= 0) {
        return;
    }
    if (polyline.size() == 1) {
        LightDot(polyline[0], dots);
        return;
    }
    std::size_t chain = points.size();  // start of the chain being built
    bool firstNew = false;              // the chain's first pixel was dark before it
    auto emit = [&](double ox, double oy) {
        const int px = PixelX(ox), py = PixelY(oy);
        if (points.size() > chain && points.back().x == px && points.back().y == py) {
            return;  // same pixel as the chain's last point
        }
        const bool first = points.size() == chain;
        points.push_back(MakePoint<Point>(px, py));
        const bool lit = Light(px, py);
        if (first) {
            firstNew = lit;
        }
    };
    auto start = [&](double ox, double oy) {
        chain = points.size();
        emit(ox, oy);
    };
    auto end = [&]() {
        if (points.size() - chain >= 2) {
            starts.push_back(chain);
        } else if (points.size() - chain == 1) {
            // A chain inside one pixel is a dot, placed only when no one lit that pixel before.
            if (firstNew) {
                dots.push_back(points.back());
            }
            points.pop_back();
        }
        chain = points.size();
    };
    Walk(polyline, boxes, chunk, start, emit, end);
}

template <typename Point>
void LodCanvas::PlotPolyline(const std::vector<ZnV2DT<float>>& polyline, std::vector<Point>& dots,
                             const std::vector<ZnMB2DT<float>>* boxes, std::size_t chunk)
{
    if (m_Width <= 0) {
        return;
    }
    if (polyline.size() == 1) {
        LightDot(polyline[0], dots);
        return;
    }
    int lastX = 0, lastY = 0;  // the chain's last pixel, plotted already
    auto plot = [&](int x, int y) {
        if (Light(x, y)) {
            dots.push_back(MakePoint<Point>(x, y));
        }
    };
    auto start = [&](double ox, double oy) {
        lastX = PixelX(ox);
        lastY = PixelY(oy);
        plot(lastX, lastY);
    };
    auto to = [&](double ox, double oy) {
        // Chains stay within a pixel of the window, so the steps are bounded by its size.
        const int x1 = PixelX(ox), y1 = PixelY(oy);
        const int dx = std::abs(x1 - lastX), dy = -std::abs(y1 - lastY);
        const int sx = lastX < x1 ? 1 : -1, sy = lastY < y1 ? 1 : -1;
        int err = dx + dy;
        int x = lastX, y = lastY;
        while (x != x1 || y != y1) {
            const int twice = 2 * err;
            if (twice >= dy) {
                err += dy;
                x += sx;
            }
            if (twice <= dx) {
                err += dx;
                y += sy;
            }
            plot(x, y);
        }
        lastX = x1;
        lastY = y1;
    };
    Walk(polyline, boxes, chunk, start, to, [] {});
}

#endif
