// SPDX-License-Identifier: MIT
// Two-dimensional vector, used by the model as a point (pick positions, box corners).
// A plain value: no heap memory, no virtual operations, copied freely.
#ifndef ZNBASE_ZNV2DT_H
#define ZNBASE_ZNV2DT_H

#include "ZnBaseExport.h"

template <typename T>
struct ZnV2DT
{
    T x;  ///< horizontal coordinate
    T y;  ///< vertical coordinate

    /// Leaves both coordinates unset (a trivial default, as for built-in types).
    ZnV2DT() = default;
    /// Sets x, then y.
    ZnV2DT(T x_, T y_) : x(x_), y(y_) {}
    /// Copies x and y.
    ZnV2DT(const ZnV2DT&) = default;
    /// Copies x and y.
    ZnV2DT& operator=(const ZnV2DT&) = default;
    ~ZnV2DT() = default;

    /// Assigns both coordinates.
    void Set(T x_, T y_)
    {
        x = x_;
        y = y_;
    }
    /// Sets both coordinates to 0.
    void SetZero()
    {
        x = T(0);
        y = T(0);
    }
};

// MSVC DLLs: ReReva exports the float form (G2BsEntity holds a ZnMB2DT<float>;
// siblings/src/ReReva/ValueInstances.cpp), its users import it. (GCC for Windows does not
// export a template's inline members that way; it needs no dll-interface either.)
#if defined(_MSC_VER) && !defined(REREVA_STATIC) && !defined(REREVA_BUILDING)
extern template struct ZNBASE_API ZnV2DT<float>;
#endif

#endif
