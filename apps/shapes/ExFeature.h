// SPDX-License-Identifier: MIT
// A shape of a map or CAD source with its layer and attributes: it owns an inner shape of the
// list and answers for it (box, picking, moving, end points; a visitor is handed the inner
// shape, so every draw manager draws it as that shape). Plain shapes stay plain: what a file
// without features holds reads, writes and costs exactly as before.
// Text: "Feature <layer> <n> <name> <value> ... <inner shape's text>", the layer, names and
// values as string fields of UtG2TextForm.
#ifndef QRUTGEOM2D_SHAPES_EXFEATURE_H
#define QRUTGEOM2D_SHAPES_EXFEATURE_H

#include <cstdint>
#include <memory>
#include <vector>

#include "ExShape.h"

class ExFeature : public ExShape
{
public:
    /// A feature of no shape (an empty box), as the factory makes it before Read.
    ExFeature();
    /// `shape` (taken; not null, not a feature) with `properties`.
    ExFeature(std::unique_ptr<ExShape> shape, std::shared_ptr<const ExProperties> properties);
    /// A copy with a copy of the inner shape; the properties are shared.
    ExFeature(const ExFeature& other);
    ExFeature& operator=(const ExFeature& other);
    ~ExFeature() override;

    /// A new heap copy; the caller owns it.
    G2BsEntity* Clone() const override;
    /// Hands the inner shape to the visitor.
    void Accept(ExShapeVisitor& visitor) const override;
    /// Writes "Feature", the layer, the attributes, then the inner shape's text.
    void Write(std::ostream& os) override;
    /// Reads what Write writes after the class name. Text that is not a feature (no layer, a
    /// negative count, an unknown inner class, a feature inside a feature, a damaged inner
    /// shape) sets failbit and leaves the feature as it was.
    void Read(std::istream& is) override;
    /// As the inner shape.
    bool IsPicked(const ZnV2DT<float>& point) override;
    /// As the inner shape; +infinity without one.
    double DistanceTo(double x, double y) const override;
    /// Moves the inner shape.
    void MoveBy(float dx, float dy) override;
    /// The inner shape's.
    std::vector<ZnV2DT<float>> GetEndPoints() const override;
    /// The layer and attributes, shared by copies and never changed while the feature holds
    /// them (a new layer is a new ExProperties).
    const ExProperties* GetProperties() const override { return m_Properties.get(); }
    /// ExLayerHash of the layer, kept since the properties were set: no read of them.
    std::uint64_t GetLayerHash() const override { return m_LayerHash; }

    /// The inner shape; null for a feature of no shape.
    const ExShape* GetShape() const { return m_Shape.get(); }

private:
    /// `entity` as a shape a feature may hold (a shape, not a feature); null otherwise.
    static ExShape* InnerShape(G2BsEntity* entity);
    void UpdateBox();
    /// ExLayerHash(m_Properties->layer). First, next to the box, so that drawing by layer finds
    /// it on the cache line it reads anyway.
    std::uint64_t m_LayerHash = 0;
    std::unique_ptr<ExShape> m_Shape;
    std::shared_ptr<const ExProperties> m_Properties;
};

#endif
