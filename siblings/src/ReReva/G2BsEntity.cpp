// SPDX-License-Identifier: MIT
#include "G2BsEntity.h"

G2BsEntity::~G2BsEntity() = default;

bool G2BsEntity::IsPicked(const ZnV2DT<float>& point)
{
    // Tests the stored box without recomputing it, so a stale box mispicks.
    return m_BoundingBox.Includes(point, 0.0F);
}
