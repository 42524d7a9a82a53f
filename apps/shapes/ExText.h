// SPDX-License-Identifier: MIT
// The example text: a string placed at an anchor point (its baseline's start), with a height
// in world units and an angle in degrees counterclockwise, as CAD text and map labels are.
// Its box and its picking use the rectangle the text covers, estimated from the character
// count (a monospaced width of 0.6 of the height per character; a drawing that measures the
// font may draw it narrower).
// Text: "Text x y height angle <string> tolerance", the string as a UtG2TextForm string field.
#ifndef QRUTGEOM2D_SHAPES_EXTEXT_H
#define QRUTGEOM2D_SHAPES_EXTEXT_H

#include <array>
#include <string>
#include <vector>

#include "ExShape.h"

class ExText : public ExShapeOf<ExText>
{
public:
    /// An empty text at the origin.
    ExText();
    /// `text` anchored at (x, y), `height` world units high, turned by `angle` degrees.
    ExText(float x, float y, float height, float angle, std::string text, float tolerance = 0.5F);

    /// Writes "Text x y height angle <string> tolerance".
    void Write(std::ostream& os) override;
    /// Reads the fields after the class name; unchanged when they cannot be read.
    void Read(std::istream& is) override;
    /// Distance from (x, y) to the rectangle the text covers (0 inside it).
    double DistanceTo(double x, double y) const override;
    /// Moves the anchor by (dx, dy).
    void MoveBy(float dx, float dy) override;
    /// The anchor.
    std::vector<ZnV2DT<float>> GetEndPoints() const override;

    /// Replaces everything and updates the bounding box.
    void Set(float x, float y, float height, float angle, std::string text);
    /// The anchor (the baseline's start).
    ZnV2DT<float> GetAnchor() const { return {m_X, m_Y}; }
    float GetHeight() const { return m_Height; }
    float GetAngle() const { return m_Angle; }
    const std::string& GetText() const { return m_Text; }
    /// The corners of the rectangle the text covers, counterclockwise from the anchor.
    std::array<ZnV2DT<double>, 4> GetCorners() const;

private:
    void UpdateBox();
    float m_X, m_Y, m_Height, m_Angle;
    std::string m_Text;
};

#endif
