// SPDX-License-Identifier: MIT
// The demo's draw manager: renders what the window shows as an SVG picture of the viewport's
// size. It asks the model only for the entities that overlap the region the whole viewport
// shows, and places every point through the camera's NCtoVC, so the picture is exactly what a
// window would paint. Selected entities are drawn highlighted.
// It owns nothing: the view (with its camera and selection) and the labels belong to the host.
#ifndef QRUTGEOM2D_DEMO_SVGDRAWMNGR_H
#define QRUTGEOM2D_DEMO_SVGDRAWMNGR_H

#include <sstream>
#include <string>

#include "UtG2DrawMngr.h"

class DemoView;

class SvgDrawMngr : public UtG2DrawMngr
{
public:
    /// Draws for `view` (not owned; it must outlive the draw manager).
    explicit SvgDrawMngr(DemoView& view) : m_View(view) {}
    ~SvgDrawMngr() override = default;

    /// Appends the entity's outline to the picture; false for a class it cannot draw.
    bool DrawEntity(G2BsEntity* entity) override;
    /// Starts a new picture and draws the entities the viewport shows; false for null.
    bool DrawModel(UtG2AbstractModel* model) override;

    /// Entities drawn by the last DrawModel.
    int Drawn() const { return m_Drawn; }
    /// The finished picture of the last DrawModel, with `caption` printed at its foot.
    std::string Svg(const std::string& caption) const;
    /// Writes Svg(caption) to `path`; false when the file cannot be written.
    bool WriteFile(const std::string& path, const std::string& caption) const;

private:
    DemoView& m_View;
    std::ostringstream m_Body;  ///< the drawn elements of the current picture
    int m_Drawn = 0;
};

#endif
