// SPDX-License-Identifier: MIT
// The area and perimeter of a closed shape, for the Measure state: a rectangle, a circle, a
// polyline whose last point is its first (a ring of at least three distinct points; the area of
// a ring that crosses itself is its signed shoelace sum, made positive). Segments, arcs and
// open polylines and texts are not closed. No state.
#ifndef QRUTGEOM2D_VIEWER_SHAPEAREA_H
#define QRUTGEOM2D_VIEWER_SHAPEAREA_H

#include <string>

class ExShape;

/// What a shape encloses.
struct ShapeArea
{
    bool closed = false;  ///< false: no area (area and perimeter are 0)
    double area = 0.0;
    double perimeter = 0.0;
};

/// The area and perimeter of `shape`.
ShapeArea AreaOf(const ExShape& shape);

/// The status line's text for `area`.
std::string AreaText(const ShapeArea& area);

#endif
