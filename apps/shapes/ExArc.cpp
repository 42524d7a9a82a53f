// SPDX-License-Identifier: MIT
#include "ExArc.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <istream>
#include <limits>
#include <ostream>

namespace {

constexpr double Pi = 3.14159265358979323846;

// `degrees` brought into [0, 360).
double Normalised(double degrees)
{
    // std::fmod keeps the sign of its first argument, so a negative angle needs one more turn: -90
    // stays -90 here and becomes 270.
    double d = std::fmod(degrees, 360.0);
    return d < 0.0 ? d + 360.0 : d;
}

}  // namespace

// Both angles are 0, which counts as a full circle, but with radius 0 the box is just the origin.
ExArc::ExArc() : ExArc(0.0F, 0.0F, 0.0F, 0.0F, 0.0F) {}

ExArc::ExArc(float cx, float cy, float radius, float start, float end, float tolerance)
    : ExShapeOf(tolerance), m_Cx(cx), m_Cy(cy), m_Radius(radius), m_Start(start), m_End(end)
{
    UpdateBox();
}

void ExArc::Write(std::ostream& os)
{
    // The order must match the indices Read uses, with the tolerance last.
    const std::array<float, 6> values = {m_Cx, m_Cy, m_Radius, m_Start, m_End, m_Tolerance};
    WriteFields(os, "Arc", values);
}

void ExArc::Read(std::istream& is)
{
    std::array<float, 6> values = {m_Cx, m_Cy, m_Radius, m_Start, m_End, m_Tolerance};
    if (ReadFields(is, values)) {
        // Set takes no tolerance, so it is stored separately; Set then stores the rest and
        // rebuilds the box.
        m_Tolerance = values[5];
        Set(values[0], values[1], values[2], values[3], values[4]);
    }
}

double ExArc::GetSweep() const
{
    const double sweep = Normalised(static_cast<double>(m_End) - m_Start);
    // Equal angles, or angles whole turns apart, mean the full circle, not an empty arc. From 350
    // to 10 the difference -340 gives a sweep of 20.
    return sweep == 0.0 ? 360.0 : sweep;
}

ZnV2DT<double> ExArc::PointAt(double degrees) const
{
    const double r = std::fabs(static_cast<double>(m_Radius));
    const double a = degrees * Pi / 180.0;
    return {m_Cx + r * std::cos(a), m_Cy + r * std::sin(a)};
}

bool ExArc::Covers(double degrees) const
{
    // Measuring from the start angle handles arcs that cross 0. For 350 to 10, angle 0 lies 10
    // into the sweep of 20 and is covered; 180 lies 190 in and is not.
    return Normalised(degrees - m_Start) <= GetSweep();
}

double ExArc::DistanceTo(double x, double y) const
{
    const double r = std::fabs(static_cast<double>(m_Radius));
    const double dx = x - m_Cx, dy = y - m_Cy;
    const double angle = std::atan2(dy, dx) * 180.0 / Pi;
    if (Covers(angle)) {
        return std::fabs(std::hypot(dx, dy) - r);  // the nearest point of the circle is on the arc
    }
    // Outside the arc's angles the nearest point is one of its two ends.
    const ZnV2DT<double> a = PointAt(m_Start), b = PointAt(m_Start + GetSweep());
    return std::min(std::hypot(x - a.x, y - a.y), std::hypot(x - b.x, y - b.y));
}

void ExArc::MoveBy(float dx, float dy)
{
    // Going through Set keeps the bounding box in step with the centre.
    Set(m_Cx + dx, m_Cy + dy, m_Radius, m_Start, m_End);
}

std::vector<ZnV2DT<float>> ExArc::GetEndPoints() const
{
    const ZnV2DT<double> a = PointAt(m_Start), b = PointAt(m_Start + GetSweep());
    return {{static_cast<float>(a.x), static_cast<float>(a.y)},
            {static_cast<float>(b.x), static_cast<float>(b.y)},
            {m_Cx, m_Cy}};
}

void ExArc::Set(float cx, float cy, float radius, float start, float end)
{
    m_Cx = cx;
    m_Cy = cy;
    m_Radius = radius;
    m_Start = start;
    m_End = end;
    UpdateBox();
}

// Rebuilds the box from scratch, so it must run after every change to the centre, radius or
// angles.
void ExArc::UpdateBox()
{
    EmptyBox(m_BoundingBox);
    if (!std::isfinite(m_Cx) || !std::isfinite(m_Cy) || !std::isfinite(m_Radius) ||
        !std::isfinite(m_Start) || !std::isfinite(m_End)) {
        return;  // no finite point on the arc: an empty box
    }
    // The ends, and each quadrant point the arc passes; a point beyond the float range is not
    // a finite point of the shape and is left out (narrowing it would be undefined).
    auto extend = [this](const ZnV2DT<double>& p) {
        constexpr double kMax = std::numeric_limits<float>::max();
        if (std::fabs(p.x) <= kMax && std::fabs(p.y) <= kMax) {
            m_BoundingBox.Extend(static_cast<float>(p.x), static_cast<float>(p.y));
        }
    };
    extend(PointAt(m_Start));
    extend(PointAt(m_Start + GetSweep()));
    // The ends alone can miss the extremes: with radius 10 around the origin, 45 to 135 has both
    // ends at y = 7.07, but the arc reaches y = 10 at 90.
    for (const double quadrant : {0.0, 90.0, 180.0, 270.0}) {
        if (Covers(quadrant)) {
            extend(PointAt(quadrant));
        }
    }
}
