// SPDX-License-Identifier: MIT
// Axis-aligned bounding box with tolerance tests. min <= max holds on both axes once a point
// has been set or added; `valid` only records that. The tests never read `valid`: a reset box
// behaves as the degenerate box at the origin.
#ifndef ZNBASE_ZNMB2DT_H
#define ZNBASE_ZNMB2DT_H

#include "ZnBaseExport.h"
#include "ZnV2DT.h"

template <typename T>
struct ZnMB2DT
{
    ZnV2DT<T> min;  ///< corner with the smallest x and y
    ZnV2DT<T> max;  ///< corner with the largest x and y
    bool valid;     ///< false while the box holds no point

    /// An empty box: both corners (0, 0), not valid.
    ZnMB2DT() : min(T(0), T(0)), max(T(0), T(0)), valid(false) {}
    /// Copies min, max and valid.
    ZnMB2DT(const ZnMB2DT&) = default;
    /// Copies min, max and valid.
    ZnMB2DT& operator=(const ZnMB2DT&) = default;
    ~ZnMB2DT() = default;

    /// Back to the empty box.
    void Reset()
    {
        min.SetZero();
        max.SetZero();
        valid = false;
    }

    /// The box of the single point (x, y).
    void SetPoint(T x, T y)
    {
        min.Set(x, y);
        max.Set(x, y);
        valid = true;
    }

    /// Grows the box to hold (x, y); an empty box becomes the box of that point.
    void Extend(T x, T y)
    {
        if (!valid) {
            SetPoint(x, y);
            return;
        }
        // Selects, not branches: which way a point goes is as good as random along an
        // outline, and a mispredicted branch costs more than the comparisons. A point below
        // min leaves max alone, as an `else` would, also for a box whose corners were set
        // the wrong way round by hand.
        const T minX = x < min.x ? x : min.x;
        const T minY = y < min.y ? y : min.y;
        const T maxX = x > max.x ? x : max.x;
        const T maxY = y > max.y ? y : max.y;
        max.x = x < min.x ? max.x : maxX;
        max.y = y < min.y ? max.y : maxY;
        min.x = minX;
        min.y = minY;
    }
    /// Extend(p.x, p.y).
    void Extend(const ZnV2DT<T>& p) { Extend(p.x, p.y); }

    /// True when the boxes overlap by at least `tolerance` on each axis. With 0, touching
    /// edges and corners count; a negative tolerance accepts a gap of up to -tolerance.
    bool Overlaps(const ZnMB2DT<T>& other, T tolerance) const
    {
        // Every comparison is made, without short cuts: a model walk testing many boxes then
        // has no branch to mispredict, which costs more than the comparisons it would skip.
        const bool left = max.x - other.min.x >= tolerance;
        const bool below = max.y - other.min.y >= tolerance;
        const bool right = other.max.x - min.x >= tolerance;
        const bool above = other.max.y - min.y >= tolerance;
        return (static_cast<unsigned>(left) & static_cast<unsigned>(below) &
                static_cast<unsigned>(right) & static_cast<unsigned>(above)) != 0U;
    }

    /// True when the point lies no more than `tolerance` outside any edge (edges count with 0).
    bool Includes(ZnV2DT<T> point, T tolerance) const { return Inside(point, tolerance) != 0U; }

    /// True when both corners of `box` pass the point test.
    bool Includes(ZnMB2DT<T> box, T tolerance) const
    {
        return (Inside(box.min, tolerance) & Inside(box.max, tolerance)) != 0U;
    }

private:
    // 1 when the point passes the test of Includes(point, tolerance), else 0; every
    // comparison is made, as in Overlaps.
    unsigned Inside(ZnV2DT<T> point, T tolerance) const
    {
        return static_cast<unsigned>(min.x - point.x <= tolerance) &
               static_cast<unsigned>(min.y - point.y <= tolerance) &
               static_cast<unsigned>(point.x - max.x <= tolerance) &
               static_cast<unsigned>(point.y - max.y <= tolerance);
    }
};

// MSVC DLLs: ReReva exports the float form (G2BsEntity holds a ZnMB2DT<float>;
// siblings/src/ReReva/ValueInstances.cpp), its users import it. (GCC for Windows does not
// export a template's inline members that way; it needs no dll-interface either.)
#if defined(_MSC_VER) && !defined(REREVA_STATIC) && !defined(REREVA_BUILDING)
extern template struct ZNBASE_API ZnMB2DT<float>;
#endif

#endif
