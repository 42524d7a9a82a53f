// SPDX-License-Identifier: MIT
// A plain flat packed index, written here as a peer: the boxes sorted along a Hilbert curve
// of their centres, then grouped 16 at a time into parent nodes, level by level, up to one
// root. Every level is a structure of four float arrays (min x, min y, max x, max y) and the
// levels lie one after another, so the children of node j of a level are entries
// 16 j .. 16 j + 15 of the level below and the boxes under a node are one range of the
// bottom level. A node whose box the window contains hands out its whole range untested.
// Built once; it cannot be changed (no insertion, no removal).
#ifndef QRUTGEOM2D_BENCH_FLATINDEX_H
#define QRUTGEOM2D_BENCH_FLATINDEX_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "BenchCommon.h"

namespace bench {

class FlatPackedIndex
{
public:
    static constexpr std::size_t kNodeSize = 16;

    /// The index of `boxes`; an item's id is its place in `boxes`.
    explicit FlatPackedIndex(const std::vector<Box>& boxes)
    {
        const std::size_t n = boxes.size();
        float minX = 0;
        float minY = 0;
        float maxX = 0;
        float maxY = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const Box& b = boxes[i];
            minX = i == 0 ? b.min.x : std::min(minX, b.min.x);
            minY = i == 0 ? b.min.y : std::min(minY, b.min.y);
            maxX = i == 0 ? b.max.x : std::max(maxX, b.max.x);
            maxY = i == 0 ? b.max.y : std::max(maxY, b.max.y);
        }
        const double sx = maxX > minX ? 65535.0 / (static_cast<double>(maxX) - minX) : 0.0;
        const double sy = maxY > minY ? 65535.0 / (static_cast<double>(maxY) - minY) : 0.0;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> order(n);
        for (std::size_t i = 0; i < n; ++i) {
            const Box& b = boxes[i];
            const double cx = (static_cast<double>(b.min.x) + b.max.x) / 2.0 - minX;
            const double cy = (static_cast<double>(b.min.y) + b.max.y) / 2.0 - minY;
            order[i] = {
                Hilbert(static_cast<std::uint32_t>(cx * sx), static_cast<std::uint32_t>(cy * sy)),
                static_cast<std::uint32_t>(i)};
        }
        std::sort(order.begin(), order.end());
        std::size_t total = n;
        for (std::size_t count = n; count > 1;) {
            count = (count + kNodeSize - 1) / kNodeSize;
            total += count;
        }
        m_X0.reserve(total);
        m_Y0.reserve(total);
        m_X1.reserve(total);
        m_Y1.reserve(total);
        m_Ids.reserve(n);
        for (const auto& [h, id] : order) {
            const Box& b = boxes[id];
            Push(b.min.x, b.min.y, b.max.x, b.max.y);
            m_Ids.push_back(id);
        }
        m_Levels.push_back({0, n});
        while (m_Levels.back().count > 1) {
            const Level below = m_Levels.back();
            const std::size_t start = m_X0.size();
            for (std::size_t c = 0; c < below.count; c += kNodeSize) {
                const std::size_t end = std::min(c + kNodeSize, below.count);
                float x0 = m_X0[below.start + c];
                float y0 = m_Y0[below.start + c];
                float x1 = m_X1[below.start + c];
                float y1 = m_Y1[below.start + c];
                for (std::size_t k = below.start + c + 1; k < below.start + end; ++k) {
                    x0 = std::min(x0, m_X0[k]);
                    y0 = std::min(y0, m_Y0[k]);
                    x1 = std::max(x1, m_X1[k]);
                    y1 = std::max(y1, m_Y1[k]);
                }
                Push(x0, y0, x1, y1);
            }
            m_Levels.push_back({start, m_X0.size() - start});
        }
    }

    /// Calls `f(id)` for every box that overlaps `w` (edges included) or, with `inside`, that
    /// `w` contains; in index order (not id order).
    template <typename F>
    void Query(const Box& w, bool inside, F&& f) const
    {
        if (m_Ids.empty()) {
            return;
        }
        // (level, node) pairs still to visit; a level-0 entry is one box.
        std::pair<std::size_t, std::size_t> stack[64 * kNodeSize];
        std::size_t top = 0;
        stack[top++] = {m_Levels.size() - 1, 0};
        while (top > 0) {
            const auto [level, node] = stack[--top];
            const std::size_t at = m_Levels[level].start + node;
            if (level == 0) {
                if (inside ? Contains(w, at) : Overlaps(w, at)) {
                    f(m_Ids[at]);
                }
                continue;
            }
            if (!Overlaps(w, at)) {
                continue;
            }
            if (Contains(w, at)) {
                // Every box under this node: one range of the bottom level.
                std::size_t span = 1;
                for (std::size_t l = 0; l < level; ++l) {
                    span *= kNodeSize;
                }
                const std::size_t first = node * span;
                const std::size_t last = std::min(first + span, m_Levels[0].count);
                for (std::size_t i = first; i < last; ++i) {
                    f(m_Ids[i]);
                }
                continue;
            }
            const Level& below = m_Levels[level - 1];
            const std::size_t first = node * kNodeSize;
            const std::size_t last = std::min(first + kNodeSize, below.count);
            if (level == 1) {
                // The boxes themselves: tested here, in order, without the stack.
                for (std::size_t i = first; i < last; ++i) {
                    if (inside ? Contains(w, i) : Overlaps(w, i)) {
                        f(m_Ids[i]);
                    }
                }
                continue;
            }
            for (std::size_t c = last; c-- > first;) {
                stack[top++] = {level - 1, c};
            }
        }
    }

    /// Heap bytes the index holds.
    std::size_t Bytes() const
    {
        return 4 * m_X0.capacity() * sizeof(float) + m_Ids.capacity() * sizeof(std::uint32_t) +
               m_Levels.capacity() * sizeof(Level);
    }

private:
    struct Level
    {
        std::size_t start;
        std::size_t count;
    };

    void Push(float x0, float y0, float x1, float y1)
    {
        m_X0.push_back(x0);
        m_Y0.push_back(y0);
        m_X1.push_back(x1);
        m_Y1.push_back(y1);
    }
    bool Overlaps(const Box& w, std::size_t i) const
    {
        return m_X1[i] >= w.min.x && m_Y1[i] >= w.min.y && w.max.x >= m_X0[i] && w.max.y >= m_Y0[i];
    }
    bool Contains(const Box& w, std::size_t i) const
    {
        return m_X0[i] >= w.min.x && m_Y0[i] >= w.min.y && m_X1[i] <= w.max.x && m_Y1[i] <= w.max.y;
    }

    // Position of (x, y), each below 2^16, along the Hilbert curve over the 2^16 square.
    static std::uint32_t Hilbert(std::uint32_t x, std::uint32_t y)
    {
        std::uint32_t d = 0;
        for (std::uint32_t s = 1U << 15; s > 0; s >>= 1) {
            const std::uint32_t rx = (x & s) != 0 ? 1U : 0U;
            const std::uint32_t ry = (y & s) != 0 ? 1U : 0U;
            d += s * s * ((3 * rx) ^ ry);
            if (ry == 0) {
                if (rx == 1) {
                    x = s - 1 - (x & (s - 1));
                    y = s - 1 - (y & (s - 1));
                } else {
                    x &= s - 1;
                    y &= s - 1;
                }
                std::swap(x, y);
            } else {
                x &= s - 1;
                y &= s - 1;
            }
        }
        return d;
    }

    std::vector<float> m_X0, m_Y0, m_X1, m_Y1;
    std::vector<std::uint32_t> m_Ids;  ///< the id of each bottom-level entry
    std::vector<Level> m_Levels;       ///< bottom level first
};

}  // namespace bench

#endif
