// SPDX-License-Identifier: MIT
#include "ExSegment.h"

#include <cmath>

// Measures and bounds a line segment between two stored ends, building its box from whichever ends
// are finite.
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
    // The box ExtendFinite gives for both ends in turn, in one step for the common case.
    const bool first = std::isfinite(m_X1) && std::isfinite(m_Y1);
    const bool second = std::isfinite(m_X2) && std::isfinite(m_Y2);
    if (first && second) {
        // Ends (5, 1) and (2, 3) give min (2, 1) and max (5, 3).
        m_BoundingBox.min.Set(m_X2 < m_X1 ? m_X2 : m_X1, m_Y2 < m_Y1 ? m_Y2 : m_Y1);
        m_BoundingBox.max.Set(m_X2 > m_X1 ? m_X2 : m_X1, m_Y2 > m_Y1 ? m_Y2 : m_Y1);
        // The corners are written directly, so a box emptied earlier has to be marked valid here.
        m_BoundingBox.valid = true;
        return;
    }
    // With one finite end the box is that single point; with none it stays empty.
    EmptyBox(m_BoundingBox);
    ExtendFinite(m_BoundingBox, m_X1, m_Y1);
    ExtendFinite(m_BoundingBox, m_X2, m_Y2);
}

std::vector<ZnV2DT<float>> ExSegment::GetEndPoints() const
{
    return {{m_X1, m_Y1}, {m_X2, m_Y2}};
}
