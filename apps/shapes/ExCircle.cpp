// SPDX-License-Identifier: MIT
#include "ExCircle.h"

#include <array>
#include <cmath>
#include <istream>
#include <ostream>

// Keeps a circle's centre, radius and tolerance; Read and MoveBy go through Set, so the box is
// rebuilt whenever the geometry changes, and a negative radius is stored as given but measured by
// its size.
ExCircle::ExCircle() : ExCircle(0.0F, 0.0F, 0.0F) {}

ExCircle::ExCircle(float cx, float cy, float radius, float tolerance)
    : ExShapeOf(tolerance), m_Cx(cx), m_Cy(cy), m_Radius(radius)
{
    UpdateBox();
}

void ExCircle::Write(std::ostream& os)
{
    const std::array<float, 4> values = {m_Cx, m_Cy, m_Radius, m_Tolerance};
    WriteFields(os, "Circle", values);
}

void ExCircle::Read(std::istream& is)
{
    std::array<float, 4> values = {m_Cx, m_Cy, m_Radius, m_Tolerance};
    if (ReadFields(is, values)) {
        m_Tolerance = values[3];
        Set(values[0], values[1], values[2]);
    }
}

double ExCircle::DistanceTo(double x, double y) const
{
    // With centre (0, 0) and radius -5, the point (3, 4) gives |5 - 5| = 0 and the centre itself
    // gives 5.
    return std::fabs(std::hypot(x - m_Cx, y - m_Cy) - std::fabs(static_cast<double>(m_Radius)));
}

void ExCircle::Set(float cx, float cy, float radius)
{
    m_Cx = cx;
    m_Cy = cy;
    m_Radius = radius;
    UpdateBox();
}

void ExCircle::UpdateBox()
{
    // A centre or radius that is not finite leaves no finite point on the outline.
    const float r = std::fabs(m_Radius);
    // Extend only grows a box, so without this the old place would stay inside it after a move.
    EmptyBox(m_BoundingBox);
    if (std::isfinite(m_Cx) && std::isfinite(m_Cy) && std::isfinite(r)) {
        m_BoundingBox.Extend(m_Cx - r, m_Cy - r);
        m_BoundingBox.Extend(m_Cx + r, m_Cy + r);
    }
}

void ExCircle::MoveBy(float dx, float dy)
{
    Set(m_Cx + dx, m_Cy + dy, m_Radius);
}

std::vector<ZnV2DT<float>> ExCircle::GetEndPoints() const
{
    return {{m_Cx, m_Cy}};
}
