// SPDX-License-Identifier: MIT
#include "ExRectangle.h"

#include <algorithm>
#include <cmath>

// Measures, bounds and lists the corners of an axis-aligned rectangle; each method works from all
// four corner combinations, so the two given corners need no sorting.
ExRectangle::ExRectangle() : ExRectangle(0.0F, 0.0F, 0.0F, 0.0F) {}

ExRectangle::ExRectangle(float x1, float y1, float x2, float y2, float tolerance)
    : ExTwoCorners(x1, y1, x2, y2, tolerance)
{
    UpdateBox();
}

double ExRectangle::DistanceTo(double x, double y) const
{
    // For corners (0, 0) and (10, 4), the inside point (2, 1) is 1, 8, 3 and 2 from the four
    // sides, so the result is 1.
    const double d1 = SegmentDistance(x, y, m_X1, m_Y1, m_X2, m_Y1);
    const double d2 = SegmentDistance(x, y, m_X2, m_Y1, m_X2, m_Y2);
    const double d3 = SegmentDistance(x, y, m_X2, m_Y2, m_X1, m_Y2);
    const double d4 = SegmentDistance(x, y, m_X1, m_Y2, m_X1, m_Y1);
    return std::min(std::min(d1, d2), std::min(d3, d4));
}

void ExRectangle::UpdateBox()
{
    // The four corners: with one coordinate not finite, the two corners without it remain.
    EmptyBox(m_BoundingBox);
    ExtendFinite(m_BoundingBox, m_X1, m_Y1);
    ExtendFinite(m_BoundingBox, m_X2, m_Y1);
    ExtendFinite(m_BoundingBox, m_X2, m_Y2);
    ExtendFinite(m_BoundingBox, m_X1, m_Y2);
}

std::vector<ZnV2DT<float>> ExRectangle::GetEndPoints() const
{
    // Listed round the outline, so neighbours in the list share a side.
    return {{m_X1, m_Y1}, {m_X2, m_Y1}, {m_X2, m_Y2}, {m_X1, m_Y2}};
}
