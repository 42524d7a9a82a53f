// SPDX-License-Identifier: MIT
// The base of the example host entities that the viewer, the importer, the exporter, the demo,
// the tests, the benchmarks and the fuzzers share: a pick tolerance, a distance to the outline,
// end points to snap to, and a visitor that hands each shape to the code that knows its kind
// (every draw manager and exporter implements ExShapeVisitor, so one that lacks a shape does
// not compile). Each shape keeps its bounding box up to date and has a text form
// "<ClassName> <numbers...>" whose numbers go through UtG2TextForm: the shortest text that reads
// back to the same float (infinities and NaN too), written and read the same under any locale
// and flags, which stay as found. Text of earlier versions (9 significant digits) reads the same.
// Boxes: a shape's box encloses its finite points (a point with a coordinate that is not finite
// is left out, wherever it stands); a shape with no finite point has an empty box: `valid`
// false and NaN corners, which no box query and no pick of either model matches. The chunk
// boxes of a polyline's levels follow the same rule.
// The shapes are listed once, in CMakeLists.txt (QRUTGEOM2D_SHAPES): ExShapeList.h is made
// from that list.
#ifndef QRUTGEOM2D_SHAPES_EXSHAPE_H
#define QRUTGEOM2D_SHAPES_EXSHAPE_H

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <limits>
#include <istream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "ExShapeList.h"
#include "G2BsEntity.h"
#include "UtG2TextForm.h"

#define QRUTGEOM2D_DECLARE_SHAPE(Class, Name) class Class;
EX_SHAPE_LIST(QRUTGEOM2D_DECLARE_SHAPE)
#undef QRUTGEOM2D_DECLARE_SHAPE

/// Code that does something for each kind of shape: one Visit per shape of the list.
class ExShapeVisitor
{
public:
#define QRUTGEOM2D_VISIT_SHAPE(Class, Name) virtual void Visit(const Class& shape) = 0;
    EX_SHAPE_LIST(QRUTGEOM2D_VISIT_SHAPE)
#undef QRUTGEOM2D_VISIT_SHAPE

protected:
    ExShapeVisitor() = default;
    ExShapeVisitor(const ExShapeVisitor&) = default;
    ExShapeVisitor& operator=(const ExShapeVisitor&) = default;
    ~ExShapeVisitor() = default;
};

/// What a map or CAD feature carries besides its geometry: the layer it belongs to and its
/// attributes, as name and value texts in the source's order. Shared, never changed once made.
struct ExProperties
{
    std::string layer;                                            ///< empty: no layer
    std::vector<std::pair<std::string, std::string>> attributes;  ///< name, value

    /// The value of the attribute `name`, or null when there is none.
    const std::string* Find(const std::string& name) const
    {
        for (const auto& attribute : attributes) {
            if (attribute.first == name) {
                return &attribute.second;
            }
        }
        return nullptr;
    }
};

/// A 64-bit hash of a layer's name (FNV-1a), never 0 for a name and 0 for none (the empty
/// name): what a shape keeps of its layer (ExShape::GetLayerHash), so that a drawing that colours
/// by layer reads the shape alone, not its properties, for each one it draws.
inline std::uint64_t ExLayerHash(const std::string& layer)
{
    if (layer.empty()) {
        return 0;
    }
    std::uint64_t hash = 0xCBF29CE484222325ULL;
    for (const char c : layer) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3ULL;
    }
    return hash != 0 ? hash : 1;
}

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
    /// Hands the shape to the visitor's Visit for its class.
    virtual void Accept(ExShapeVisitor& visitor) const = 0;
    /// The layer and attributes of the shape; null for a plain shape (an ExFeature has them).
    virtual const ExProperties* GetProperties() const { return nullptr; }
    /// ExLayerHash of the shape's layer (0 for none). This one hashes GetProperties()'s layer;
    /// ExFeature keeps it, computed once when its properties are set.
    virtual std::uint64_t GetLayerHash() const
    {
        const ExProperties* properties = GetProperties();
        return properties != nullptr ? ExLayerHash(properties->layer) : 0;
    }

    /// The pick reach around the outline.
    float GetTolerance() const { return m_Tolerance; }
    /// Sets the pick reach; the bounding box does not change.
    void SetTolerance(float tolerance) { m_Tolerance = tolerance; }

    /// Distance from (px, py) to the segment (ax, ay)-(bx, by), in double precision, exact at
    /// both ends.
    static double SegmentDistance(double px, double py, double ax, double ay, double bx, double by);
    /// Empties `box`: no point (`valid` false) and NaN corners, so that no box test of either
    /// model and no pick matches it (a reset box would act as the point at the origin).
    static void EmptyBox(ZnMB2DT<float>& box)
    {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        box.min.Set(nan, nan);
        box.max.Set(nan, nan);
        box.valid = false;
    }
    /// Extends `box` by (x, y) when both are finite; a point that is not finite is left out.
    static void ExtendFinite(ZnMB2DT<float>& box, float x, float y)
    {
        if (std::isfinite(x) && std::isfinite(y)) {
            box.Extend(x, y);
        }
    }

protected:
    explicit ExShape(float tolerance) : m_Tolerance(tolerance) {}

    /// Writes the class name and the values, each as " " and its shortest round-trip text.
    template <std::size_t N>
    static void WriteFields(std::ostream& os, const char* className, const std::array<float, N>& values)
    {
        os.write(className, static_cast<std::streamsize>(std::strlen(className)));  // never padded
        for (const float value : values) {
            UtG2TextForm::WriteField(os, value);
        }
    }
    /// Reads as many floats as `values` holds through UtG2TextForm (as in the classic locale,
    /// whatever the stream's settings); on failure `values` is left unchanged.
    template <std::size_t N>
    static bool ReadFields(std::istream& is, std::array<float, N>& values)
    {
        std::array<float, N> read{};
        if (!UtG2TextForm::ReadFields(is, read.data(), N)) {
            return false;
        }
        values = read;
        return true;
    }

    float m_Tolerance;  ///< pick reach around the outline
};

/// The base of each shape class of the list: the copy and the visit, once for all of them.
template <typename Shape>
class ExShapeOf : public ExShape
{
public:
    /// A new heap copy; the caller owns it.
    G2BsEntity* Clone() const override { return new Shape(static_cast<const Shape&>(*this)); }
    /// Hands the shape to the visitor's Visit for its class.
    void Accept(ExShapeVisitor& visitor) const override { visitor.Visit(static_cast<const Shape&>(*this)); }

protected:
    explicit ExShapeOf(float tolerance) : ExShape(tolerance) {}
};

#endif
