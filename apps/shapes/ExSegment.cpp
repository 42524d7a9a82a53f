// SPDX-License-Identifier: MIT
#include "ExSegment.h"

ExSegment::ExSegment() : ExSegment(0.0F, 0.0F, 0.0F, 0.0F) {}

ExSegment::ExSegment(float x1, float y1, float x2, float y2, float tolerance)
    : ExTwoCorners(x1, y1, x2, y2, tolerance)
{
    UpdateBox();
}

double ExSegment::DistanceTo(double x, double y) const
{
    return SegmentDistance(x, y, m_X1, m_Y1, m_X2, m_Y2);
}

void ExSegment::UpdateBox()
{
    EmptyBox(m_BoundingBox);
    ExtendFinite(m_BoundingBox, m_X1, m_Y1);
    ExtendFinite(m_BoundingBox, m_X2, m_Y2);
}

std::vector<ZnV2DT<float>> ExSegment::GetEndPoints() const
{
    return {{m_X1, m_Y1}, {m_X2, m_Y2}};
}
