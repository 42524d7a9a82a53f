// SPDX-License-Identifier: MIT
// What a drawing says about itself rather than draws: a layer's colour and visibility, and the
// drawing's origin. Both are entities of the model so that they travel with its text, but
// neither has a box (no query finds them) nor is drawn or picked.
//   "Layer <name> r g b visible": the layer's colour (0-255 each) and whether it is shown.
//   "Origin x y <srs>": the drawing's coordinates are the source's minus (x, y) (kept as
//   doubles, so that projected coordinates keep their precision in 32-bit shapes), in the
//   coordinate system <srs> (any text GDAL accepts; empty when unknown).
#ifndef QRUTGEOM2D_SHAPES_EXLAYER_H
#define QRUTGEOM2D_SHAPES_EXLAYER_H

#include <string>

#include "ExShape.h"
#include "G2BsEntity.h"

class ExLayer : public G2BsEntity
{
public:
    /// A layer of no name, black, visible.
    ExLayer() { ExShape::EmptyBox(m_BoundingBox); }
    /// The layer `name` in colour (r, g, b), shown or not.
    ExLayer(std::string name, int r, int g, int b, bool visible = true);

    G2BsEntity* Clone() const override { return new ExLayer(*this); }
    /// Writes "Layer <name> r g b visible".
    void Write(std::ostream& os) override;
    /// Reads the fields after the class name; a colour outside 0-255, a visibility other than
    /// 0 or 1, or damaged text sets failbit and leaves the layer as it was.
    void Read(std::istream& is) override;
    /// Never picked: a layer is not drawn.
    bool IsPicked(const ZnV2DT<float>&) override { return false; }

    const std::string& GetName() const { return m_Name; }
    int GetRed() const { return m_Red; }
    int GetGreen() const { return m_Green; }
    int GetBlue() const { return m_Blue; }
    bool IsVisible() const { return m_Visible; }
    void SetVisible(bool visible) { m_Visible = visible; }

private:
    std::string m_Name;
    int m_Red = 0, m_Green = 0, m_Blue = 0;
    bool m_Visible = true;
};

class ExOrigin : public G2BsEntity
{
public:
    /// The origin (0, 0) of no known coordinate system.
    ExOrigin() { ExShape::EmptyBox(m_BoundingBox); }
    /// Coordinates in the drawing are the source's minus (x, y), in `srs`.
    ExOrigin(double x, double y, std::string srs);

    G2BsEntity* Clone() const override { return new ExOrigin(*this); }
    /// Writes "Origin x y <srs>".
    void Write(std::ostream& os) override;
    /// Reads the fields after the class name; unchanged on damaged text (failbit).
    void Read(std::istream& is) override;
    /// Never picked: the origin is not drawn.
    bool IsPicked(const ZnV2DT<float>&) override { return false; }

    double GetX() const { return m_X; }
    double GetY() const { return m_Y; }
    const std::string& GetSrs() const { return m_Srs; }

private:
    double m_X = 0.0, m_Y = 0.0;
    std::string m_Srs;
};

#endif
