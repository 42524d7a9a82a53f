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

}  // namespace

bool SvgDrawMngr::DrawEntity(G2BsEntity* entity)
{
    if (entity == nullptr) {
        return false;
    }
    UtG2Camera2D& camera = m_View.Camera();
    const std::string pen = Pen(m_View.IsSelected(entity));
    int x1 = 0;
    int y1 = 0;
    int x2 = 0;
    int y2 = 0;
    if (auto* segment = dynamic_cast<ExSegment*>(entity)) {
        camera.NCtoVC(segment->GetStart().x, segment->GetStart().y, x1, y1);
        camera.NCtoVC(segment->GetEnd().x, segment->GetEnd().y, x2, y2);
        m_Body << "  <line x1=\"" << x1 << "\" y1=\"" << y1 << "\" x2=\"" << x2 << "\" y2=\""
               << y2 << "\" " << pen << "/>\n";
        return true;
    }
    if (auto* rectangle = dynamic_cast<ExRectangle*>(entity)) {
        // A rectangle's corners are its bounding box.
        const ZnMB2DT<float>& box = rectangle->GetBoundingBox();
        camera.NCtoVC(box.min.x, box.max.y, x1, y1);  // top-left in the window
        camera.NCtoVC(box.max.x, box.min.y, x2, y2);  // bottom-right
        m_Body << "  <rect x=\"" << std::min(x1, x2) << "\" y=\"" << std::min(y1, y2)
               << "\" width=\"" << std::abs(x2 - x1) << "\" height=\"" << std::abs(y2 - y1)
               << "\" " << pen << "/>\n";
        return true;
    }
    if (auto* circle = dynamic_cast<ExCircle*>(entity)) {
        // One zoom serves both axes, so the radius in pixels is the centre-to-rim distance.
        const ZnV2DT<float> centre = circle->GetCentre();
        const double radius = std::abs(static_cast<double>(circle->GetRadius()));
        camera.NCtoVC(centre.x, centre.y, x1, y1);
        camera.NCtoVC(centre.x + radius, centre.y, x2, y2);
        m_Body << "  <circle cx=\"" << x1 << "\" cy=\"" << y1 << "\" r=\"" << std::abs(x2 - x1)
               << "\" " << pen << "/>\n";
        return true;
    }
    return false;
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
