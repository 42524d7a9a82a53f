// SPDX-License-Identifier: MIT
// MSVC DLL: the float value types that G2BsEntity holds, exported with their inline members
// so that G2BsEntity keeps MSVC's dll-interface rule (no C4251). Each is instantiated here
// before anything else uses it: an export attribute is taken only by the first instantiation.
#include "ZnBase/ZnV2DT.h"
#if defined(_MSC_VER) && !defined(REREVA_STATIC)
template struct ZNBASE_API ZnV2DT<float>;
#endif

#include "ZnBase/ZnMB2DT.h"
#if defined(_MSC_VER) && !defined(REREVA_STATIC)
template struct ZNBASE_API ZnMB2DT<float>;
#endif
