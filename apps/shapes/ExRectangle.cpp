// SPDX-License-Identifier: MIT
#include "ExRectangle.h"

#include <array>
#include <algorithm>
#include <cmath>
#include <istream>
#include <ostream>

ExRectangle::ExRectangle() : ExRectangle(0.0F, 0.0F, 0.0F, 0.0F) {}

ExRectangle::ExRectangle(float x1, float y1, float x2, float y2, float tolerance)
    : ExShape(tolerance), m_X1(x1), m_Y1(y1), m_X2(x2), m_Y2(y2)
{
    UpdateBox();
}

G2BsEntity* ExRectangle::Clone() const
{
    return new ExRectangle(*this);
}

void ExRectangle::Write(std::ostream& os)
{
    const std::array<float, 5> values = {m_X1, m_Y1, m_X2, m_Y2, m_Tolerance};
    WriteFields(os, "Rectangle", values);
}

void ExRectangle::Read(std::istream& is)
{
    std::array<float, 5> values = {m_X1, m_Y1, m_X2, m_Y2, m_Tolerance};
    if (ReadFields(is, values)) {
        m_Tolerance = values[4];
        Set(values[0], values[1], values[2], values[3]);
    }
}

double ExRectangle::DistanceTo(double x, double y) const
{
    const double d1 = SegmentDistance(x, y, m_X1, m_Y1, m_X2, m_Y1);
    const double d2 = SegmentDistance(x, y, m_X2, m_Y1, m_X2, m_Y2);
    const double d3 = SegmentDistance(x, y, m_X2, m_Y2, m_X1, m_Y2);
    const double d4 = SegmentDistance(x, y, m_X1, m_Y2, m_X1, m_Y1);
    return std::min(std::min(d1, d2), std::min(d3, d4));
}

void ExRectangle::Set(float x1, float y1, float x2, float y2)
{
    m_X1 = x1;
    m_Y1 = y1;
    m_X2 = x2;
    m_Y2 = y2;
    UpdateBox();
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

void ExRectangle::MoveBy(float dx, float dy)
{
    Set(m_X1 + dx, m_Y1 + dy, m_X2 + dx, m_Y2 + dy);
}

std::vector<ZnV2DT<float>> ExRectangle::GetEndPoints() const
{
    return {{m_X1, m_Y1}, {m_X2, m_Y1}, {m_X2, m_Y2}, {m_X1, m_Y2}};
}
