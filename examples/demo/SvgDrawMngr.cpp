// SPDX-License-Identifier: MIT
#include "SvgDrawMngr.h"

#include <algorithm>
#include <fstream>

#include "DemoView.h"
#include "ExShapes.h"
#include "SvgShapeWriter.h"
#include "UtG2AbstractModel.h"

namespace {

// Pen of an entity: dark ink, or red and thicker when selected.
std::string Pen(bool selected)
{
    return selected ? R"(stroke="#d62728" stroke-width="3")"
                    : R"(stroke="#30343b" stroke-width="1.5")";
}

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
        << "\" font-family=\"sans-serif\" font-size=\"13\" fill=\"#555\">" << SvgShapeWriter::Escaped(caption)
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
