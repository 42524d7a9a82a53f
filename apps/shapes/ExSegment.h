// SPDX-License-Identifier: MIT
// The example line segment: its two ends, picked near the segment.
#ifndef QRUTGEOM2D_SHAPES_EXSEGMENT_H
#define QRUTGEOM2D_SHAPES_EXSEGMENT_H

#include <vector>

#include "ExTwoCorners.h"

/// The segment from (x1, y1) to (x2, y2). Text: "Segment x1 y1 x2 y2 tolerance".
class ExSegment : public ExTwoCorners<ExSegment>
{
public:
    /// The name its text starts with.
    static constexpr const char* TextName = "Segment";
    /// The segment of one point at the origin.
    ExSegment();
    /// The segment from (x1, y1) to (x2, y2).
    ExSegment(float x1, float y1, float x2, float y2, float tolerance = 0.5F);

    /// Distance from (x, y) to the segment.
    double DistanceTo(double x, double y) const override;
    /// Both ends.
    std::vector<ZnV2DT<float>> GetEndPoints() const override;

private:
    friend class ExTwoCorners<ExSegment>;
    void UpdateBox();
};

#endif
