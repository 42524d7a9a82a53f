// SPDX-License-Identifier: MIT
// MSVC DLL: the point and region types that exported classes hold, exported with their
// inline members so that those classes keep MSVC's dll-interface rule (no C4251). Each is
// instantiated here before anything else uses it: an export attribute is taken only by the
// first instantiation.
#include "VrPoint2D.h"
#if defined(_MSC_VER) && !defined(VUZEDUZU_STATIC)
template class VUZEDUZU_API VrPoint2D<int>;
template class VUZEDUZU_API VrPoint2D<double>;
#endif

#include "VrRegion2D.h"
#if defined(_MSC_VER) && !defined(VUZEDUZU_STATIC)
template class VUZEDUZU_API VrRegion2D<int>;
template class VUZEDUZU_API VrRegion2D<double>;
#endif
