// SPDX-License-Identifier: MIT
#include "ExShapes.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <istream>
#include <limits>
#include <ostream>
#include <utility>

#include "BsObjectFactory.h"
#include "UtG2TextForm.h"

namespace {

template <typename Shape>
G2BsEntity* Create()
{
    return new Shape();
}

// Distance from (px, py) to the segment (ax, ay)-(bx, by), in double precision.
double SegmentDistance(double px, double py, double ax, double ay, double bx, double by)
{
    const double dx = bx - ax;
    const double dy = by - ay;
    const double lengthSq = dx * dx + dy * dy;
    double t = 0.0;
    if (lengthSq > 0.0) {
        t = std::clamp(((px - ax) * dx + (py - ay) * dy) / lengthSq, 0.0, 1.0);
    }
    // The closest point is measured from the nearer end, so both ends come out exact: from a
    // huge end, a + 1 * (b - a) can cancel to a point far from a small end b.
    if (t <= 0.5) {
        return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
    }
    const double s = 1.0 - t;  // exact for t in [0.5, 1]
    return std::hypot(px - (bx - s * dx), py - (by - s * dy));
}

}  // namespace

bool RegisterExampleShapes()
{
    // A second call finds the names taken; that is fine as long as they create our classes.
    BsRegisterClassName("Segment", &Create<ExSegment>);
    BsRegisterClassName("Rectangle", &Create<ExRectangle>);
    BsRegisterClassName("Circle", &Create<ExCircle>);
    BsRegisterClassName("Polyline", &Create<ExPolyline>);
    bool ok = true;
    for (const char* name : {"Segment", "Rectangle", "Circle", "Polyline"}) {
        auto* entity = static_cast<G2BsEntity*>(BsCreateObjectByClassName(name));
        ok = ok && dynamic_cast<ExShape*>(entity) != nullptr;
        delete entity;
    }
    return ok;
}

// --- ExShape -----------------------------------------------------------------------------

bool ExShape::IsPicked(const ZnV2DT<float>& point)
{
    return DistanceTo(point.x, point.y) <= static_cast<double>(m_Tolerance);
}

void ExShape::WriteFields(std::ostream& os, const char* className, const float* values, int count)
{
    os.write(className, static_cast<std::streamsize>(std::strlen(className)));  // never padded
    for (int i = 0; i < count; ++i) {
        UtG2TextForm::WriteField(os, values[i]);
    }
}

bool ExShape::ReadFields(std::istream& is, float* values, int count)
{
    float read[8];
    for (int i = 0; i < count; ++i) {
        if (!UtG2TextForm::ReadField(is, read[i])) {
            return false;
        }
    }
    std::copy(read, read + count, values);
    return true;
}

// --- ExSegment ---------------------------------------------------------------------------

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
    const float values[] = {m_X1, m_Y1, m_X2, m_Y2, m_Tolerance};
    WriteFields(os, "Segment", values, 5);
}

void ExSegment::Read(std::istream& is)
{
    float values[] = {m_X1, m_Y1, m_X2, m_Y2, m_Tolerance};
    if (ReadFields(is, values, 5)) {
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
    m_BoundingBox.Reset();
    m_BoundingBox.Extend(m_X1, m_Y1);
    m_BoundingBox.Extend(m_X2, m_Y2);
}

// --- ExRectangle -------------------------------------------------------------------------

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
    const float values[] = {m_X1, m_Y1, m_X2, m_Y2, m_Tolerance};
    WriteFields(os, "Rectangle", values, 5);
}

void ExRectangle::Read(std::istream& is)
{
    float values[] = {m_X1, m_Y1, m_X2, m_Y2, m_Tolerance};
    if (ReadFields(is, values, 5)) {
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
    m_BoundingBox.Reset();
    m_BoundingBox.Extend(m_X1, m_Y1);
    m_BoundingBox.Extend(m_X2, m_Y2);
}

// --- ExCircle ----------------------------------------------------------------------------

ExCircle::ExCircle() : ExCircle(0.0F, 0.0F, 0.0F) {}

ExCircle::ExCircle(float cx, float cy, float radius, float tolerance)
    : ExShape(tolerance), m_Cx(cx), m_Cy(cy), m_Radius(radius)
{
    UpdateBox();
}

G2BsEntity* ExCircle::Clone() const
{
    return new ExCircle(*this);
}

void ExCircle::Write(std::ostream& os)
{
    const float values[] = {m_Cx, m_Cy, m_Radius, m_Tolerance};
    WriteFields(os, "Circle", values, 4);
}

void ExCircle::Read(std::istream& is)
{
    float values[] = {m_Cx, m_Cy, m_Radius, m_Tolerance};
    if (ReadFields(is, values, 4)) {
        m_Tolerance = values[3];
        Set(values[0], values[1], values[2]);
    }
}

double ExCircle::DistanceTo(double x, double y) const
{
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
    const float r = std::fabs(m_Radius);
    m_BoundingBox.Reset();
    m_BoundingBox.Extend(m_Cx - r, m_Cy - r);
    m_BoundingBox.Extend(m_Cx + r, m_Cy + r);
}

// --- ExPolyline --------------------------------------------------------------------------

ExPolyline::ExPolyline() : ExShape(0.5F) {}

ExPolyline::ExPolyline(std::vector<ZnV2DT<float>> points, float tolerance)
    : ExShape(tolerance), m_Points(std::move(points))
{
    UpdateBox();
}

G2BsEntity* ExPolyline::Clone() const
{
    return new ExPolyline(*this);
}

void ExPolyline::Write(std::ostream& os)
{
    const std::streamsize width = os.width(0);  // a width left on the stream would pad the name
    os << "Polyline";
    UtG2TextForm::WriteField(os, static_cast<long long>(m_Points.size()));
    for (const ZnV2DT<float>& p : m_Points) {
        UtG2TextForm::WriteField(os, p.x);
        UtG2TextForm::WriteField(os, p.y);
    }
    UtG2TextForm::WriteField(os, m_Tolerance);
    os.width(width);
}

void ExPolyline::Read(std::istream& is)
{
    long long count = 0;
    if (!UtG2TextForm::ReadField(is, count)) {
        return;
    }
    // The count must stand alone: "1.5" is damage, not the count 1 followed by ".5".
    const std::istream::int_type next = is.peek();
    if (next != std::istream::traits_type::eof() &&
        std::isspace(static_cast<unsigned char>(next)) == 0) {
        count = -1;
    }
    if (count < 0) {
        is.setstate(std::ios_base::failbit);
        return;
    }
    // The count is not trusted for the allocation: a damaged or hostile count would reserve
    // gigabytes before the first missing number is noticed. The vector grows with what is read.
    constexpr long long FirstReserve = 1024;
    std::vector<ZnV2DT<float>> points;
    points.reserve(static_cast<std::size_t>(std::min(count, FirstReserve)));
    for (long long i = 0; i < count; ++i) {
        ZnV2DT<float> p(0.0F, 0.0F);
        if (!UtG2TextForm::ReadField(is, p.x) || !UtG2TextForm::ReadField(is, p.y)) {
            return;
        }
        points.push_back(p);
    }
    float tolerance = 0.0F;
    if (!UtG2TextForm::ReadField(is, tolerance)) {
        return;
    }
    m_Tolerance = tolerance;
    Set(std::move(points));
}

double ExPolyline::DistanceTo(double x, double y) const
{
    if (m_Points.empty()) {
        return std::numeric_limits<double>::infinity();
    }
    if (m_Points.size() == 1) {
        return std::hypot(x - m_Points[0].x, y - m_Points[0].y);
    }
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t i = 1; i < m_Points.size(); ++i) {
        const ZnV2DT<float>& a = m_Points[i - 1];
        const ZnV2DT<float>& b = m_Points[i];
        best = std::min(best, SegmentDistance(x, y, a.x, a.y, b.x, b.y));
    }
    return best;
}

void ExPolyline::Set(std::vector<ZnV2DT<float>> points)
{
    m_Points = std::move(points);
    m_Levels.clear();
    m_Full.reset();
    UpdateBox();
}

namespace {

void ChunkBoxes(ExPolyline::Level& level)
{
    const std::vector<ZnV2DT<float>>& p = level.points;
    level.boxes.clear();
    if (p.size() == 1) {
        level.boxes.emplace_back();
        level.boxes.back().Extend(p[0].x, p[0].y);
        return;
    }
    for (std::size_t first = 0; first + 1 < p.size(); first += ExPolyline::ChunkPoints) {
        const std::size_t last = std::min(first + ExPolyline::ChunkPoints, p.size() - 1);
        ZnMB2DT<float> box;
        for (std::size_t i = first; i <= last; ++i) {
            box.Extend(p[i].x, p[i].y);
        }
        level.boxes.push_back(box);
    }
}

}  // namespace

namespace {

bool Finite(const ZnV2DT<float>& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// Marks in `keep` the points of points[first..last] (both ends kept already, both finite) that
// the line must pass through so that no other point lies farther than `tolerance` from it:
// the farthest point of a stretch is kept while it lies beyond the tolerance, and the stretch
// is split there. The stack holds at most two stretches per level of splitting.
void KeepBeyond(const std::vector<ZnV2DT<float>>& points, std::size_t first, std::size_t last,
                double tolerance, std::vector<char>& keep, std::vector<std::size_t>& stack)
{
    stack.clear();
    stack.push_back(first);
    stack.push_back(last);
    while (!stack.empty()) {
        const std::size_t b = stack.back();
        stack.pop_back();
        const std::size_t a = stack.back();
        stack.pop_back();
        double farthest = tolerance;
        std::size_t split = a;
        for (std::size_t i = a + 1; i < b; ++i) {
            const double d = SegmentDistance(points[i].x, points[i].y, points[a].x, points[a].y,
                                             points[b].x, points[b].y);
            if (d > farthest) {
                farthest = d;
                split = i;
            }
        }
        if (split != a) {
            keep[split] = 1;
            stack.push_back(a);
            stack.push_back(split);
            stack.push_back(split);
            stack.push_back(b);
        }
    }
}

}  // namespace

const ExPolyline::Level& ExPolyline::GetLevel(int exponent) const
{
    for (const auto& level : m_Levels) {
        if (level.first == exponent) {
            return *level.second;
        }
    }
    if (!m_Full) {
        auto full = std::make_shared<Level>();
        full->points = m_Points;
        ChunkBoxes(*full);
        m_Full = std::move(full);
    }
    // Simplified in stretches of at most StretchPoints points, whose ends are always kept, as
    // are points that are not finite and their neighbours (a drawing breaks the line there):
    // the work stays within StretchPoints times the number of points whatever their shape,
    // and the ends kept in excess fall in one pixel with their neighbours when drawn.
    constexpr std::size_t StretchPoints = 256;
    const double tolerance = std::ldexp(1.0, exponent);
    const std::size_t n = m_Points.size();
    std::vector<char> keep(n, 0);
    std::vector<std::size_t> stack;
    std::size_t first = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const bool finite = Finite(m_Points[i]);
        const bool end = i == 0 || i + 1 == n || !finite || !Finite(m_Points[i + 1]) ||
                         !Finite(m_Points[i - 1]) || i - first == StretchPoints;
        if (!end) {
            continue;
        }
        keep[i] = 1;
        if (finite && i > first + 1 && Finite(m_Points[first])) {
            KeepBeyond(m_Points, first, i, tolerance, keep, stack);
        }
        first = i;
    }
    auto level = std::make_shared<Level>();
    for (std::size_t i = 0; i < n; ++i) {
        if (keep[i] != 0) {
            level->points.push_back(m_Points[i]);
        }
    }
    // A level that keeps more than half the points saves too little to be worth its memory.
    std::shared_ptr<const Level> chosen = m_Full;
    if (level->points.size() * 2 <= n) {
        ChunkBoxes(*level);
        chosen = std::move(level);
    }
    m_Levels.emplace_back(exponent, chosen);
    return *chosen;
}

void ExPolyline::UpdateBox()
{
    m_BoundingBox.Reset();
    for (const ZnV2DT<float>& p : m_Points) {
        m_BoundingBox.Extend(p.x, p.y);
    }
}

// --- moving and end points ----------------------------------------------------------------

void ExSegment::MoveBy(float dx, float dy)
{
    Set(m_X1 + dx, m_Y1 + dy, m_X2 + dx, m_Y2 + dy);
}

std::vector<ZnV2DT<float>> ExSegment::GetEndPoints() const
{
    return {{m_X1, m_Y1}, {m_X2, m_Y2}};
}

void ExRectangle::MoveBy(float dx, float dy)
{
    Set(m_X1 + dx, m_Y1 + dy, m_X2 + dx, m_Y2 + dy);
}

std::vector<ZnV2DT<float>> ExRectangle::GetEndPoints() const
{
    return {{m_X1, m_Y1}, {m_X2, m_Y1}, {m_X2, m_Y2}, {m_X1, m_Y2}};
}

void ExCircle::MoveBy(float dx, float dy)
{
    Set(m_Cx + dx, m_Cy + dy, m_Radius);
}

std::vector<ZnV2DT<float>> ExCircle::GetEndPoints() const
{
    return {{m_Cx, m_Cy}};
}

void ExPolyline::MoveBy(float dx, float dy)
{
    std::vector<ZnV2DT<float>> points = m_Points;
    for (ZnV2DT<float>& point : points) {
        point.x += dx;
        point.y += dy;
    }
    Set(std::move(points));  // drops the drawing levels of the old place
}

std::vector<ZnV2DT<float>> ExPolyline::GetEndPoints() const
{
    if (m_Points.empty()) {
        return {};
    }
    if (m_Points.size() == 1) {
        return {m_Points.front()};
    }
    return {m_Points.front(), m_Points.back()};
}
