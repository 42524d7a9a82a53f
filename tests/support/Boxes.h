// SPDX-License-Identifier: MIT
// A valid box from its corners, for tests that query windows.
#ifndef QRUTGEOM2D_TESTS_SUPPORT_BOXES_H
#define QRUTGEOM2D_TESTS_SUPPORT_BOXES_H

#include "ZnBase/ZnMB2DT.h"

namespace testsupport {

/// The valid box from (x1, y1) to (x2, y2), taken as given (min first).
inline ZnMB2DT<float> Box(float x1, float y1, float x2, float y2)
{
    ZnMB2DT<float> box;
    box.min = ZnV2DT<float>(x1, y1);
    box.max = ZnV2DT<float>(x2, y2);
    box.valid = true;
    return box;
}

}  // namespace testsupport

#endif
