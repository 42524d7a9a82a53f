// SPDX-License-Identifier: MIT
// The example circle outline: a centre and a radius.
#ifndef QRUTGEOM2D_SHAPES_EXCIRCLE_H
#define QRUTGEOM2D_SHAPES_EXCIRCLE_H

#include <vector>

#include "ExShape.h"

/// The circle of centre (cx, cy) and radius |r|. Text: "Circle cx cy r tolerance".
class ExCircle : public ExShapeOf<ExCircle>
{
public:
    /// The circle of radius 0 at the origin.
    ExCircle();
    /// The circle of centre (cx, cy) and radius |radius|.
    ExCircle(float cx, float cy, float radius, float tolerance = 0.5F);

    /// Writes "Circle cx cy r tolerance".
    void Write(std::ostream& os) override;
    /// Reads the four numbers after the class name; unchanged when they cannot be read.
    void Read(std::istream& is) override;
    /// Distance from (x, y) to the outline.
    double DistanceTo(double x, double y) const override;
    /// Moves the whole shape by (dx, dy).
    void MoveBy(float dx, float dy) override;
    /// The centre.
    std::vector<ZnV2DT<float>> GetEndPoints() const override;

    /// Moves and resizes the circle and updates the bounding box.
    void Set(float cx, float cy, float radius);
    /// (cx, cy).
    ZnV2DT<float> GetCentre() const { return {m_Cx, m_Cy}; }
    /// The radius as given (its sign kept).
    float GetRadius() const { return m_Radius; }

private:
    void UpdateBox();
    float m_Cx, m_Cy, m_Radius;
};

#endif
