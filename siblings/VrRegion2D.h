// SPDX-License-Identifier: MIT
// Axis-aligned rectangle of the viewer layer. For a pixel viewport yMin is the top row (pixel
// y grows downward); for a region in normalised coordinates yMin is the bottom edge (y grows
// upward). Nothing here puts a region in order: one whose minimum is not below its maximum on
// either axis is simply not valid.
#ifndef VUZEDUZU_VRREGION2D_H
#define VUZEDUZU_VRREGION2D_H

#include <cmath>
#include <type_traits>

#include "VuZeduzuExport.h"

template <typename T>
class VrRegion2D
{
public:
    T xMin;  ///< left edge
    T yMin;  ///< the smaller y
    T xMax;  ///< right edge
    T yMax;  ///< the larger y

    /// Four zeros (not valid).
    VrRegion2D() : xMin(T(0)), yMin(T(0)), xMax(T(0)), yMax(T(0)) {}
    /// Stores the four values exactly as given, never reordered.
    VrRegion2D(T xMin_, T yMin_, T xMax_, T yMax_)
        : xMin(xMin_), yMin(yMin_), xMax(xMax_), yMax(yMax_)
    {}
    /// Copies the four values.
    VrRegion2D(const VrRegion2D&) = default;
    /// Copies the four values.
    VrRegion2D& operator=(const VrRegion2D&) = default;
    ~VrRegion2D() = default;

    /// (xMin + xMax) / 2; for integers the division truncates toward zero. For floating
    /// types a sum beyond the type's range is not formed: the centre of two finite edges is
    /// then xMin / 2 + xMax / 2, finite; whenever the sum is finite the result is (sum) / 2.
    T GetCenterX() const { return Center(xMin, xMax); }
    /// (yMin + yMax) / 2, with the same rule as GetCenterX.
    T GetCenterY() const { return Center(yMin, yMax); }
    /// xMax - xMin (negative for a region whose edges are the wrong way round).
    T GetWidth() const { return xMax - xMin; }
    /// yMax - yMin.
    T GetHeight() const { return yMax - yMin; }
    /// True when xMin < xMax and yMin < yMax, both strict.
    bool IsValid() const { return xMin < xMax && yMin < yMax; }

    /// Field by field.
    bool operator==(const VrRegion2D& o) const
    {
        return xMin == o.xMin && yMin == o.yMin && xMax == o.xMax && yMax == o.yMax;
    }
    /// Not operator==.
    bool operator!=(const VrRegion2D& o) const { return !(*this == o); }

private:
    static T Center(T lo, T hi)
    {
        if constexpr (std::is_integral_v<T>) {
            return (lo + hi) / 2;
        } else {
            const T sum = lo + hi;
            // An infinite sum of two finite edges is an overflow: halve them first instead.
            if (std::isfinite(sum) || !std::isfinite(lo) || !std::isfinite(hi)) {
                return sum / T(2);
            }
            return lo / T(2) + hi / T(2);
        }
    }
};

// MSVC DLLs: the specialisations that exported classes hold as data members are exported
// by the viewer layer (siblings/src/VuZeduzu/ValueInstances.cpp) and imported by its users,
// so those classes keep MSVC's dll-interface rule (no C4251).
#if defined(_MSC_VER) && !defined(VUZEDUZU_STATIC) && !defined(VUZEDUZU_BUILDING)
extern template class VUZEDUZU_API VrRegion2D<int>;
extern template class VUZEDUZU_API VrRegion2D<double>;
#endif

#endif
