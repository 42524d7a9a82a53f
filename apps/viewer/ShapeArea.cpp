// SPDX-License-Identifier: MIT
#include "ShapeArea.h"

#include <cmath>
#include <cstdio>

#include "ExShapes.h"

namespace {

// AreaOf hands an AreaVisitor to the shape, whose Accept picks the Visit for its kind, and then
// reads the visitor's result. Kinds with an empty Visit leave that result at its default, not
// closed, which AreaText turns into a hint instead of numbers.
constexpr double Pi = 3.14159265358979323846;

class AreaVisitor final : public ExShapeVisitor
{
public:
    ShapeArea result;

    void Visit(const ExSegment& /*segment*/) override {}
    void Visit(const ExArc& /*arc*/) override {}
    void Visit(const ExText& /*text*/) override {}
    void Visit(const ExRectangle& rectangle) override
    {
        const ZnMB2DT<float>& box = rectangle.GetBoundingBox();
        // Widened to double before subtracting, so the difference is not rounded to float.
        const double w = static_cast<double>(box.max.x) - box.min.x;
        const double h = static_cast<double>(box.max.y) - box.min.y;
        result = {true, std::abs(w * h), 2.0 * (std::abs(w) + std::abs(h))};
    }
    void Visit(const ExCircle& circle) override
    {
        const double r = std::abs(static_cast<double>(circle.GetRadius()));
        result = {true, Pi * r * r, 2.0 * Pi * r};
    }
    void Visit(const ExPolyline& polyline) override
    {
        const auto& points = polyline.GetPoints();
        // A triangle takes four points, its first repeated last. The ends are compared exactly, so
        // a nearly closed polyline counts as open.
        if (points.size() < 4 || points.front().x != points.back().x ||
            points.front().y != points.back().y) {
            return;
        }
        double twice = 0.0, length = 0.0;
        for (std::size_t i = 0; i + 1 < points.size(); ++i) {
            const double ax = points[i].x, ay = points[i].y;
            const double bx = points[i + 1].x, by = points[i + 1].y;
            // Each edge adds its cross product, twice a signed triangle area. The ring (0,0),
            // (4,0), (4,3), (0,3), (0,0) sums to 24, so area 12; the opposite direction gives -24,
            // hence the abs.
            twice += ax * by - bx * ay;
            length += std::hypot(bx - ax, by - ay);
        }
        result = {true, std::abs(twice) / 2.0, length};
    }
};

}  // namespace

ShapeArea AreaOf(const ExShape& shape)
{
    AreaVisitor visitor;
    shape.Accept(visitor);
    return visitor.result;
}

std::string AreaText(const ShapeArea& area)
{
    if (!area.closed) {
        return "not a closed shape: no area (drag to measure a distance)";
    }
    char text[96];
    std::snprintf(text, sizeof text, "area %.6g, perimeter %.6g", area.area, area.perimeter);
    return text;
}
