// SPDX-License-Identifier: MIT
// Writes the example shapes as SVG elements in window pixels: every point is placed through a
// camera's NCtoVC, so the picture is what a window with that camera paints. Shared by every
// program that draws a view to SVG (the demo's draw manager, the viewer's export of its view).
// It owns nothing; one thread at a time per object.
#ifndef QRUTGEOM2D_SVG_SVGSHAPEWRITER_H
#define QRUTGEOM2D_SVG_SVGSHAPEWRITER_H

#include <ostream>
#include <string>

#include "ExShapes.h"

class UtG2Camera2D;

class SvgShapeWriter final : public ExShapeVisitor
{
public:
    /// Writes to `out` through `camera` (both must outlive the writer); `pen` is the attributes
    /// each element gets (`stroke="#30343b" stroke-width="1.5"`).
    SvgShapeWriter(UtG2Camera2D& camera, std::ostream& out, std::string pen);

    /// Changes the attributes the next elements get.
    void SetPen(std::string pen) { m_Pen = std::move(pen); }

    /// One element per shape (an empty polyline writes nothing).
    void Visit(const ExSegment& segment) override;
    void Visit(const ExRectangle& rectangle) override;
    void Visit(const ExCircle& circle) override;
    void Visit(const ExPolyline& polyline) override;
    void Visit(const ExArc& arc) override;
    void Visit(const ExText& text) override;

    /// `text` with the characters SVG text and attributes cannot hold as they are escaped.
    static std::string Escaped(const std::string& text);

private:
    struct Pixel
    {
        int x = 0, y = 0;
    };
    Pixel At(double x, double y);
    int Radius(double x, double y, double radius);

    UtG2Camera2D& m_Camera;
    std::ostream& m_Out;
    std::string m_Pen;
};

#endif
