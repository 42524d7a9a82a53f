// SPDX-License-Identifier: MIT
// The example line segment: its two ends, picked near the segment.
#ifndef QRUTGEOM2D_SHAPES_EXSEGMENT_H
#define QRUTGEOM2D_SHAPES_EXSEGMENT_H

#include <vector>

#include "ExShape.h"

/// The segment from (x1, y1) to (x2, y2). Text: "Segment x1 y1 x2 y2 tolerance".
class ExSegment : public ExShape
{
public:
    /// The segment of one point at the origin.
    ExSegment();
    /// The segment from (x1, y1) to (x2, y2).
    ExSegment(float x1, float y1, float x2, float y2, float tolerance = 0.5F);

    /// A new heap copy; the caller owns it.
    G2BsEntity* Clone() const override;
    /// Hands the shape to the visitor's Visit for this class.
    void Accept(ExShapeVisitor& visitor) const override { visitor.Visit(*this); }
    /// Writes "Segment x1 y1 x2 y2 tolerance".
    void Write(std::ostream& os) override;
    /// Reads the five numbers after the class name; unchanged when they cannot be read.
    void Read(std::istream& is) override;
    /// Distance from (x, y) to the segment.
    double DistanceTo(double x, double y) const override;
    /// Moves the whole shape by (dx, dy).
    void MoveBy(float dx, float dy) override;
    /// Both ends.
    std::vector<ZnV2DT<float>> GetEndPoints() const override;

    /// Moves both ends and updates the bounding box.
    void Set(float x1, float y1, float x2, float y2);
    /// (x1, y1).
    ZnV2DT<float> GetStart() const { return {m_X1, m_Y1}; }
    /// (x2, y2).
    ZnV2DT<float> GetEnd() const { return {m_X2, m_Y2}; }

private:
    void UpdateBox();
    float m_X1, m_Y1, m_X2, m_Y2;
};

#endif
