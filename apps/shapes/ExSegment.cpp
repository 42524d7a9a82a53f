// SPDX-License-Identifier: MIT
#include "ExSegment.h"

#include <array>
#include <istream>
#include <ostream>

ExSegment::ExSegment() : ExSegment(0.0F, 0.0F, 0.0F, 0.0F) {}

ExSegment::ExSegment(float x1, float y1, float x2, float y2, float tolerance)
    : ExShape(tolerance), m_X1(x1), m_Y1(y1), m_X2(x2), m_Y2(y2)
{
    UpdateBox();
}

G2BsEntity* ExSegment::Clone() const
{
    return new ExSegment(*this);
}

void ExSegment::Write(std::ostream& os)
{
    const std::array<float, 5> values = {m_X1, m_Y1, m_X2, m_Y2, m_Tolerance};
    WriteFields(os, "Segment", values);
}

void ExSegment::Read(std::istream& is)
{
    std::array<float, 5> values = {m_X1, m_Y1, m_X2, m_Y2, m_Tolerance};
    if (ReadFields(is, values)) {
        m_Tolerance = values[4];
        Set(values[0], values[1], values[2], values[3]);
    }
}

double ExSegment::DistanceTo(double x, double y) const
{
    return SegmentDistance(x, y, m_X1, m_Y1, m_X2, m_Y2);
}

void ExSegment::Set(float x1, float y1, float x2, float y2)
{
    m_X1 = x1;
    m_Y1 = y1;
    m_X2 = x2;
    m_Y2 = y2;
    UpdateBox();
}

void ExSegment::UpdateBox()
{
    EmptyBox(m_BoundingBox);
    ExtendFinite(m_BoundingBox, m_X1, m_Y1);
    ExtendFinite(m_BoundingBox, m_X2, m_Y2);
}

void ExSegment::MoveBy(float dx, float dy)
{
    Set(m_X1 + dx, m_Y1 + dy, m_X2 + dx, m_Y2 + dy);
}

std::vector<ZnV2DT<float>> ExSegment::GetEndPoints() const
{
    return {{m_X1, m_Y1}, {m_X2, m_Y2}};
}
