// SPDX-License-Identifier: MIT
// The example axis-aligned rectangle outline, given by two opposite corners.
#ifndef QRUTGEOM2D_SHAPES_EXRECTANGLE_H
#define QRUTGEOM2D_SHAPES_EXRECTANGLE_H

#include <vector>

#include "ExShape.h"

/// The rectangle outline with opposite corners (x1, y1), (x2, y2) in either order.
/// Text: "Rectangle x1 y1 x2 y2 tolerance".
class ExRectangle : public ExShape
{
public:
    /// The rectangle of one point at the origin.
    ExRectangle();
    /// The rectangle with opposite corners (x1, y1), (x2, y2).
    ExRectangle(float x1, float y1, float x2, float y2, float tolerance = 0.5F);

    /// A new heap copy; the caller owns it.
    G2BsEntity* Clone() const override;
    /// Hands the shape to the visitor's Visit for this class.
    void Accept(ExShapeVisitor& visitor) const override { visitor.Visit(*this); }
    /// Writes "Rectangle x1 y1 x2 y2 tolerance".
    void Write(std::ostream& os) override;
    /// Reads the five numbers after the class name; unchanged when they cannot be read.
    void Read(std::istream& is) override;
    /// Distance from (x, y) to the outline (0 on it, positive inside and outside).
    double DistanceTo(double x, double y) const override;
    /// Moves the whole shape by (dx, dy).
    void MoveBy(float dx, float dy) override;
    /// The four corners.
    std::vector<ZnV2DT<float>> GetEndPoints() const override;

    /// Moves the corners and updates the bounding box.
    void Set(float x1, float y1, float x2, float y2);

private:
    void UpdateBox();
    float m_X1, m_Y1, m_X2, m_Y2;
};

#endif
