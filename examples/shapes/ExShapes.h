// SPDX-License-Identifier: MIT
// Example host entities shared by the demo, the viewer, the tests, the benchmarks and the
// fuzzers: a line segment, an axis-aligned rectangle, a circle and a polyline. Each keeps its
// bounding box up to date, is picked within a tolerance of its outline, and has a text form
// "<ClassName> <numbers...>" whose numbers go through UtG2TextForm: the shortest text that reads
// back to the same float (infinities and NaN too), written and read the same under any locale
// and flags, which stay as found. Text of earlier versions (9 significant digits) reads the same.
#ifndef QRUTGEOM2D_EXAMPLES_EXSHAPES_H
#define QRUTGEOM2D_EXAMPLES_EXSHAPES_H

#include <iosfwd>
#include <memory>
#include <utility>
#include <vector>

#include "G2BsEntity.h"

/// Registers "Segment", "Rectangle", "Circle" and "Polyline" with the entity factory. Safe to
/// call more than once; true when all four names map to these classes afterwards.
bool RegisterExampleShapes();

/// Common part of the example shapes: the pick tolerance, a distance to the outline.
class ExShape : public G2BsEntity
{
public:
    /// True when the point lies within the tolerance of the outline.
    bool IsPicked(const ZnV2DT<float>& point) override;
    /// Distance from the point to the outline, in model units.
    virtual double DistanceTo(double x, double y) const = 0;
    /// Moves the whole shape by (dx, dy) and updates the bounding box.
    virtual void MoveBy(float dx, float dy) = 0;
    /// The points a drawing snaps to and shows as handles: ends, corners, a centre.
    virtual std::vector<ZnV2DT<float>> GetEndPoints() const = 0;

    /// The pick reach around the outline.
    float GetTolerance() const { return m_Tolerance; }
    /// Sets the pick reach; the bounding box does not change.
    void SetTolerance(float tolerance) { m_Tolerance = tolerance; }

protected:
    explicit ExShape(float tolerance) : m_Tolerance(tolerance) {}

    /// Writes the class name and the values, each as " " and its shortest round-trip text.
    static void WriteFields(std::ostream& os, const char* className, const float* values,
                            int count);
    /// Reads `count` floats through UtG2TextForm (as in the classic locale, whatever the
    /// stream's settings); on failure `values` is left unchanged.
    static bool ReadFields(std::istream& is, float* values, int count);

    float m_Tolerance;  ///< pick reach around the outline
};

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

/// The circle of centre (cx, cy) and radius |r|. Text: "Circle cx cy r tolerance".
class ExCircle : public ExShape
{
public:
    /// The circle of radius 0 at the origin.
    ExCircle();
    /// The circle of centre (cx, cy) and radius |radius|.
    ExCircle(float cx, float cy, float radius, float tolerance = 0.5F);

    /// A new heap copy; the caller owns it.
    G2BsEntity* Clone() const override;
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

/// An open chain of points, as map and drawing files hold them (a closed ring repeats its first
/// point last). Picked within the tolerance of any of its pieces; one point is picked near that
/// point, no point is never picked. Text: "Polyline n x1 y1 ... xn yn tolerance", numbers
/// through UtG2TextForm (shortest text that reads back exactly, locale-free).
class ExPolyline : public ExShape
{
public:
    /// The polyline of no point (invalid box).
    ExPolyline();
    /// The polyline through `points`, in order.
    explicit ExPolyline(std::vector<ZnV2DT<float>> points, float tolerance = 0.5F);

    /// A new heap copy; the caller owns it.
    G2BsEntity* Clone() const override;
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
