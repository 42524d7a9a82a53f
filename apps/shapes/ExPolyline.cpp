// SPDX-License-Identifier: MIT
#include "ExPolyline.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <istream>
#include <limits>
#include <ostream>
#include <utility>

#include "UtG2TextForm.h"

ExPolyline::ExPolyline() : ExShapeOf(0.5F)
{
    UpdateBox();
}

ExPolyline::ExPolyline(std::vector<ZnV2DT<float>> points, float tolerance)
    : ExShapeOf(tolerance), m_Points(std::move(points))
{
    UpdateBox();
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
        ExShape::EmptyBox(level.boxes.back());
        ExShape::ExtendFinite(level.boxes.back(), p[0].x, p[0].y);
        return;
    }
    for (std::size_t first = 0; first + 1 < p.size(); first += ExPolyline::ChunkPoints) {
        const std::size_t last = std::min(first + ExPolyline::ChunkPoints, p.size() - 1);
        ZnMB2DT<float> box;
        ExShape::EmptyBox(box);
        for (std::size_t i = first; i <= last; ++i) {
            ExShape::ExtendFinite(box, p[i].x, p[i].y);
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
            const double d = ExShape::SegmentDistance(points[i].x, points[i].y, points[a].x, points[a].y,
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
    EmptyBox(m_BoundingBox);
    for (const ZnV2DT<float>& p : m_Points) {
        ExtendFinite(m_BoundingBox, p.x, p.y);
    }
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
