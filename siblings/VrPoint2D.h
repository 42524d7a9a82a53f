// SPDX-License-Identifier: MIT
// Two-dimensional position of the viewer layer: int for pixels, double for normalised
// (world) coordinates. A plain value.
#ifndef VUZEDUZU_VRPOINT2D_H
#define VUZEDUZU_VRPOINT2D_H

#include "VuZeduzuExport.h"

template <typename T>
class VrPoint2D
{
public:
    T x;  ///< horizontal coordinate
    T y;  ///< vertical coordinate

    /// The origin (0, 0).
    VrPoint2D() : x(T(0)), y(T(0)) {}
    /// Sets x, then y.
    VrPoint2D(const T& x_, const T& y_) : x(x_), y(y_) {}
    /// Copies x and y.
    VrPoint2D(const VrPoint2D&) = default;
    /// Copies x and y; assigning a point to itself changes nothing.
    VrPoint2D& operator=(const VrPoint2D&) = default;
    ~VrPoint2D() = default;

    /// Both coordinates equal.
    bool operator==(const VrPoint2D& other) const { return x == other.x && y == other.y; }
    /// Not operator==.
    bool operator!=(const VrPoint2D& other) const { return !(*this == other); }
};

// MSVC DLLs: the specialisations that exported classes hold as data members are exported
// by the viewer layer (siblings/src/VuZeduzu/ValueInstances.cpp) and imported by its users,
// so those classes keep MSVC's dll-interface rule (no C4251).
#if defined(_MSC_VER) && !defined(VUZEDUZU_STATIC) && !defined(VUZEDUZU_BUILDING)
extern template class VUZEDUZU_API VrPoint2D<int>;
extern template class VUZEDUZU_API VrPoint2D<double>;
#endif

#endif
