// SPDX-License-Identifier: MIT
// The example circular arc: a centre, a radius, and the angles where it starts and ends, in
// degrees counterclockwise from the x axis (the way a DXF ARC and a CAD user give it). It runs
// counterclockwise from the start to the end angle; equal angles (or a sweep of 360) make the
// whole circle. Its box is the tight box of the arc: its ends and the quadrant points it
// passes.
#ifndef QRUTGEOM2D_SHAPES_EXARC_H
#define QRUTGEOM2D_SHAPES_EXARC_H

#include <vector>

#include "ExShape.h"

/// The arc of centre (cx, cy), radius |r|, from angle `start` to angle `end` (degrees,
/// counterclockwise). Text: "Arc cx cy r start end tolerance".
class ExArc : public ExShapeOf<ExArc>
{
public:
    /// The arc of radius 0 at the origin.
    ExArc();
    /// The arc of centre (cx, cy) and radius |radius| from `start` to `end` degrees.
    ExArc(float cx, float cy, float radius, float start, float end, float tolerance = 0.5F);

    /// Writes "Arc cx cy r start end tolerance".
    void Write(std::ostream& os) override;
    /// Reads the six numbers after the class name; unchanged when they cannot be read.
    void Read(std::istream& is) override;
    /// Distance from (x, y) to the arc.
    double DistanceTo(double x, double y) const override;
    /// Moves the whole shape by (dx, dy).
    void MoveBy(float dx, float dy) override;
    /// Both ends of the arc, then its centre.
    std::vector<ZnV2DT<float>> GetEndPoints() const override;

    /// Moves and resizes the arc and updates the bounding box.
    void Set(float cx, float cy, float radius, float start, float end);
    /// (cx, cy).
    ZnV2DT<float> GetCentre() const { return {m_Cx, m_Cy}; }
    /// The radius as given (its sign kept; |radius| is drawn).
    float GetRadius() const { return m_Radius; }
    /// The start angle, in degrees, as given.
    float GetStart() const { return m_Start; }
    /// The end angle, in degrees, as given.
    float GetEnd() const { return m_End; }
    /// The counterclockwise sweep from the start to the end, in degrees: in (0, 360].
    double GetSweep() const;
    /// The point of the arc's circle at `degrees`.
    ZnV2DT<double> PointAt(double degrees) const;

private:
    void UpdateBox();
    bool Covers(double degrees) const;
    float m_Cx, m_Cy, m_Radius, m_Start, m_End;
};

#endif
