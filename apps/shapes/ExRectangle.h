// SPDX-License-Identifier: MIT
// The example axis-aligned rectangle outline, given by two opposite corners.
#ifndef QRUTGEOM2D_SHAPES_EXRECTANGLE_H
#define QRUTGEOM2D_SHAPES_EXRECTANGLE_H

#include <vector>

#include "ExTwoCorners.h"

/// The rectangle outline with opposite corners (x1, y1), (x2, y2) in either order.
/// Text: "Rectangle x1 y1 x2 y2 tolerance".
class ExRectangle : public ExTwoCorners<ExRectangle>
{
public:
    /// The name its text starts with.
    static constexpr const char* TextName = "Rectangle";
    /// The rectangle of one point at the origin.
    ExRectangle();
    /// The rectangle with opposite corners (x1, y1), (x2, y2).
    ExRectangle(float x1, float y1, float x2, float y2, float tolerance = 0.5F);

    /// Distance from (x, y) to the outline (0 on it, positive inside and outside).
    double DistanceTo(double x, double y) const override;
    /// The four corners.
    std::vector<ZnV2DT<float>> GetEndPoints() const override;

private:
    friend class ExTwoCorners<ExRectangle>;
    void UpdateBox();
};

#endif
