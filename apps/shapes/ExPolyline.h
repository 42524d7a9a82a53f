// SPDX-License-Identifier: MIT
// The example polyline, as maps and drawings hold lines and rings, with levels of detail
// simplified for drawing at a zoom.
#ifndef QRUTGEOM2D_SHAPES_EXPOLYLINE_H
#define QRUTGEOM2D_SHAPES_EXPOLYLINE_H

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "ZnBase/ZnMB2DT.h"

#include "ExShape.h"

/// An open chain of points, as map and drawing files hold them (a closed ring repeats its first
/// point last). Picked within the tolerance of any of its pieces; one point is picked near that
/// point, no point is never picked. Text: "Polyline n x1 y1 ... xn yn tolerance", numbers
/// through UtG2TextForm (shortest text that reads back exactly, locale-free).
class ExPolyline : public ExShapeOf<ExPolyline>
{
public:
    /// The polyline of no point (empty box).
    ExPolyline();
    /// The polyline through `points`, in order.
    explicit ExPolyline(std::vector<ZnV2DT<float>> points, float tolerance = 0.5F);

    /// Writes "Polyline n x1 y1 ... xn yn tolerance".
    void Write(std::ostream& os) override;
    /// Reads the count, the points and the tolerance after the class name. A negative count,
    /// a count the text does not hold or any unreadable number sets failbit and leaves the
    /// polyline unchanged; memory grows only with the points actually read.
    void Read(std::istream& is) override;
    /// Distance from (x, y) to the nearest piece; +infinity for no point.
    double DistanceTo(double x, double y) const override;
    /// Moves the whole shape by (dx, dy).
    void MoveBy(float dx, float dy) override;
    /// The first and the last point (one for a single point, none for none).
    std::vector<ZnV2DT<float>> GetEndPoints() const override;

    /// Replaces the points and updates the bounding box.
    void Set(std::vector<ZnV2DT<float>> points);
    /// The points, in order.
    const std::vector<ZnV2DT<float>>& GetPoints() const { return m_Points; }

    /// The polyline simplified to a tolerance: the kept points are points of the polyline, in
    /// order, and every dropped point lies within the tolerance of the piece between the kept
    /// points around it. Points that are not finite, their neighbours, the first and the last
    /// point, and one point in every 256 are always kept. `boxes[i]` encloses points
    /// i * ChunkPoints to (i + 1) * ChunkPoints (the last chunk ends at the last point), so a
    /// drawing can skip the chunks it does not show.
    struct Level
    {
        std::vector<ZnV2DT<float>> points;
        std::vector<ZnMB2DT<float>> boxes;
    };
    static constexpr std::size_t ChunkPoints = 32;  ///< points per chunk, the shared one aside
    /// The level for a tolerance of 2^exponent units, or the full polyline (with its chunk
    /// boxes) where the level would not halve the points. Built on first use and kept until the
    /// points change; the reference stays valid until then. Not to be called from two threads at
    /// once.
    const Level& GetLevel(int exponent) const;

private:
    void UpdateBox();
    std::vector<ZnV2DT<float>> m_Points;
    // Levels built so far, by exponent; shared with copies (they never change once built).
    mutable std::vector<std::pair<int, std::shared_ptr<const Level>>> m_Levels;
    mutable std::shared_ptr<const Level> m_Full;
};

#endif
