// SPDX-License-Identifier: MIT
#include "SvgShapeWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "UtG2Camera2D.h"

SvgShapeWriter::SvgShapeWriter(UtG2Camera2D& camera, std::ostream& out, std::string pen)
    : m_Camera(camera), m_Out(out), m_Pen(std::move(pen))
{}

std::string SvgShapeWriter::Escaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

SvgShapeWriter::Pixel SvgShapeWriter::At(double x, double y)
{
    Pixel p;
    m_Camera.NCtoVC(x, y, p.x, p.y);
    return p;
}

int SvgShapeWriter::Radius(double x, double y, double radius)
{
    // One zoom serves both axes, so the radius in pixels is the centre-to-rim distance.
    const Pixel c = At(x, y), rim = At(x + std::abs(radius), y);
    return std::abs(rim.x - c.x);
}

void SvgShapeWriter::Visit(const ExSegment& segment)
{
    const Pixel a = At(segment.GetStart().x, segment.GetStart().y);
    const Pixel b = At(segment.GetEnd().x, segment.GetEnd().y);
    m_Out << "  <line x1=\"" << a.x << "\" y1=\"" << a.y << "\" x2=\"" << b.x << "\" y2=\"" << b.y
          << "\" " << m_Pen << "/>\n";
}

void SvgShapeWriter::Visit(const ExRectangle& rectangle)
{
    // A rectangle's corners are its bounding box.
    const ZnMB2DT<float>& box = rectangle.GetBoundingBox();
    const Pixel a = At(box.min.x, box.max.y);  // top-left in the window
    const Pixel b = At(box.max.x, box.min.y);  // bottom-right
    m_Out << "  <rect x=\"" << std::min(a.x, b.x) << "\" y=\"" << std::min(a.y, b.y)
          << "\" width=\"" << std::abs(b.x - a.x) << "\" height=\"" << std::abs(b.y - a.y) << "\" "
          << m_Pen << "/>\n";
}

void SvgShapeWriter::Visit(const ExCircle& circle)
{
    const ZnV2DT<float> centre = circle.GetCentre();
    const Pixel c = At(centre.x, centre.y);
    m_Out << "  <circle cx=\"" << c.x << "\" cy=\"" << c.y << "\" r=\""
          << Radius(centre.x, centre.y, circle.GetRadius()) << "\" " << m_Pen << "/>\n";
}

void SvgShapeWriter::Visit(const ExPolyline& polyline)
{
    if (polyline.GetPoints().empty()) {
        return;
    }
    m_Out << "  <polyline points=\"";
    const char* gap = "";
    for (const ZnV2DT<float>& point : polyline.GetPoints()) {
        const Pixel p = At(point.x, point.y);
        m_Out << gap << p.x << ',' << p.y;
        gap = " ";
    }
    m_Out << "\" " << m_Pen << "/>\n";
}

void SvgShapeWriter::Visit(const ExArc& arc)
{
    // Two SVG arcs, end to middle to end, so that a whole circle can be drawn too. The
    // drawing's counterclockwise stays counterclockwise on screen, which is SVG's negative
    // direction (y runs downward there): sweep flag 0.
    const double sweep = arc.GetSweep();
    const int r = Radius(arc.GetCentre().x, arc.GetCentre().y, arc.GetRadius());
    const ZnV2DT<double> a = arc.PointAt(arc.GetStart());
    const ZnV2DT<double> middle = arc.PointAt(arc.GetStart() + sweep / 2.0);
    const ZnV2DT<double> b = arc.PointAt(arc.GetStart() + sweep);
    const Pixel pa = At(a.x, a.y), pm = At(middle.x, middle.y), pb = At(b.x, b.y);
    m_Out << "  <path d=\"M " << pa.x << ' ' << pa.y << " A " << r << ' ' << r << " 0 0 0 " << pm.x
          << ' ' << pm.y << " A " << r << ' ' << r << " 0 0 0 " << pb.x << ' ' << pb.y << "\" "
          << m_Pen << "/>\n";
}

void SvgShapeWriter::Visit(const ExText& text)
{
    // One zoom serves both axes: the height in pixels is that of a vertical step.
    const ZnV2DT<float> anchor = text.GetAnchor();
    const Pixel a = At(anchor.x, anchor.y);
    const Pixel top = At(anchor.x, anchor.y + text.GetHeight());
    const int size = std::max(1, std::abs(a.y - top.y));
    m_Out << "  <text x=\"" << a.x << "\" y=\"" << a.y << "\" font-size=\"" << size
          << "\" font-family=\"sans-serif\" stroke=\"none\" fill=\"#30343b\"";
    if (text.GetAngle() != 0.0F) {
        // Counterclockwise in the drawing is clockwise-negative on screen.
        m_Out << " transform=\"rotate(" << -text.GetAngle() << ' ' << a.x << ' ' << a.y << ")\"";
    }
    m_Out << '>' << Escaped(text.GetText()) << "</text>\n";
}
