// SPDX-License-Identifier: MIT
#include "SvgDrawMngr.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "DemoView.h"
#include "ExShapes.h"
#include "UtG2AbstractModel.h"

namespace {

// Pen of an entity: dark ink, or red and thicker when selected.
std::string Pen(bool selected)
{
    return selected ? R"(stroke="#d62728" stroke-width="3")"
                    : R"(stroke="#30343b" stroke-width="1.5")";
}

// Escapes the few characters SVG text cannot hold as they are.
std::string Escaped(const std::string& text)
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
        default:
            out += c;
        }
    }
    return out;
}


// Writes one shape as SVG: the visitor every kind of shape must have a Visit in.
class SvgShapeWriter final : public ExShapeVisitor
{
public:
    SvgShapeWriter(UtG2Camera2D& camera, std::ostream& out, std::string pen)
        : m_Camera(camera), m_Out(out), m_Pen(std::move(pen))
    {
    }

    void Visit(const ExSegment& segment) override
    {
        const Pixel a = At(segment.GetStart().x, segment.GetStart().y);
        const Pixel b = At(segment.GetEnd().x, segment.GetEnd().y);
        m_Out << "  <line x1=\"" << a.x << "\" y1=\"" << a.y << "\" x2=\"" << b.x << "\" y2=\""
              << b.y << "\" " << m_Pen << "/>\n";
    }
    void Visit(const ExRectangle& rectangle) override
    {
        // A rectangle's corners are its bounding box.
        const ZnMB2DT<float>& box = rectangle.GetBoundingBox();
        const Pixel a = At(box.min.x, box.max.y);  // top-left in the window
        const Pixel b = At(box.max.x, box.min.y);  // bottom-right
        m_Out << "  <rect x=\"" << std::min(a.x, b.x) << "\" y=\"" << std::min(a.y, b.y)
              << "\" width=\"" << std::abs(b.x - a.x) << "\" height=\"" << std::abs(b.y - a.y)
              << "\" " << m_Pen << "/>\n";
    }
    void Visit(const ExCircle& circle) override
    {
        // One zoom serves both axes, so the radius in pixels is the centre-to-rim distance.
        const ZnV2DT<float> centre = circle.GetCentre();
        const double radius = std::abs(static_cast<double>(circle.GetRadius()));
        const Pixel c = At(centre.x, centre.y), rim = At(centre.x + radius, centre.y);
        m_Out << "  <circle cx=\"" << c.x << "\" cy=\"" << c.y << "\" r=\"" << std::abs(rim.x - c.x)
              << "\" " << m_Pen << "/>\n";
    }
    void Visit(const ExPolyline& polyline) override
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
    void Visit(const ExArc& arc) override
    {
        // Two SVG arcs, end to middle to end, so that a whole circle can be drawn too. The
        // drawing's counterclockwise stays counterclockwise on screen, which is SVG's negative
        // direction (y runs downward there): sweep flag 0.
        const double sweep = arc.GetSweep();
        const double radius = std::abs(static_cast<double>(arc.GetRadius()));
        const Pixel c = At(arc.GetCentre().x, arc.GetCentre().y);
        const Pixel rim = At(arc.GetCentre().x + radius, arc.GetCentre().y);
        const int r = std::abs(rim.x - c.x);
        const ZnV2DT<double> a = arc.PointAt(arc.GetStart());
        const ZnV2DT<double> middle = arc.PointAt(arc.GetStart() + sweep / 2.0);
        const ZnV2DT<double> b = arc.PointAt(arc.GetStart() + sweep);
        const Pixel pa = At(a.x, a.y), pm = At(middle.x, middle.y), pb = At(b.x, b.y);
        m_Out << "  <path d=\"M " << pa.x << ' ' << pa.y << " A " << r << ' ' << r << " 0 0 0 "
              << pm.x << ' ' << pm.y << " A " << r << ' ' << r << " 0 0 0 " << pb.x << ' ' << pb.y
              << "\" " << m_Pen << "/>\n";
    }

    void Visit(const ExText& text) override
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

private:
    struct Pixel
    {
        int x = 0, y = 0;
    };
    Pixel At(double x, double y)
    {
        Pixel p;
        m_Camera.NCtoVC(x, y, p.x, p.y);
        return p;
    }

    UtG2Camera2D& m_Camera;
    std::ostream& m_Out;
    std::string m_Pen;
};

}  // namespace

bool SvgDrawMngr::DrawEntity(G2BsEntity* entity)
{
    // Only the example shapes are known here; another host entity is not drawn.
    const auto* shape = dynamic_cast<const ExShape*>(entity);
    if (shape == nullptr) {
        return false;
    }
    SvgShapeWriter writer(m_View.Camera(), m_Body, Pen(m_View.IsSelected(entity)));
    shape->Accept(writer);
    return true;
}

bool SvgDrawMngr::DrawModel(UtG2AbstractModel* model)
{
    if (model == nullptr) {
        return false;
    }
    m_Body.str("");
    m_Drawn = 0;
    // Only what the whole viewport shows: the revised region, not just the view region,
    // which is narrower along one axis when the aspect ratios differ.
    for (G2BsEntity* entity : model->GetElementsOverlapedOn(m_View.Camera().GetRevisedRegion())) {
        m_Drawn += DrawEntity(entity) ? 1 : 0;
    }
    return true;
}

std::string SvgDrawMngr::Svg(const std::string& caption) const
{
    int xMin = 0;
    int yMin = 0;
    int xMax = 0;
    int yMax = 0;
    m_View.Camera().GetViewport(xMin, yMin, xMax, yMax);
    const int width = xMax - xMin;
    const int height = yMax - yMin;
    std::ostringstream svg;
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\""
        << height << "\" viewBox=\"" << xMin << ' ' << yMin << ' ' << width << ' ' << height
        << "\">\n"
        << "  <rect x=\"" << xMin << "\" y=\"" << yMin << "\" width=\"" << width
        << "\" height=\"" << height << "\" fill=\"#fbfaf6\"/>\n"
        << "  <g fill=\"none\" stroke-linecap=\"round\">\n"
        << m_Body.str() << "  </g>\n"
        << "  <text x=\"" << xMin + 8 << "\" y=\"" << yMax - 8
        << "\" font-family=\"sans-serif\" font-size=\"13\" fill=\"#555\">" << Escaped(caption)
        << "</text>\n"
        << "</svg>\n";
    return svg.str();
}

bool SvgDrawMngr::WriteFile(const std::string& path, const std::string& caption) const
{
    std::ofstream file(path, std::ios::binary);
    file << Svg(caption);
    return static_cast<bool>(file);
}
