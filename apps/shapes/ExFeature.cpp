// SPDX-License-Identifier: MIT
#include "ExFeature.h"

#include <atomic>
#include <limits>
#include <string>
#include <typeinfo>
#include <utility>

#include "BsObjectFactory.h"
#include "UtG2TextForm.h"

ExShape* ExFeature::InnerShape(G2BsEntity* entity)
{
    // The kind of entity last found fit: a text holds features of one or two kinds of shape
    // many times over, and the two casts that tell a kind fit cost a walk of the class chain,
    // comparing type names, for every feature read. Type descriptions live as long as the
    // program; atomic because features are read on several threads at once (constant
    // initialised: no guard to pass).
    static std::atomic<const std::type_info*> fitKind{nullptr};
    if (entity == nullptr) {
        return nullptr;
    }
    const std::type_info* kind = &typeid(*entity);
    if (kind == fitKind.load(std::memory_order_relaxed)) {
        return static_cast<ExShape*>(entity);
    }
    auto* shape = dynamic_cast<ExShape*>(entity);
    if (shape == nullptr || dynamic_cast<ExFeature*>(shape) != nullptr) {
        return nullptr;
    }
    fitKind.store(kind, std::memory_order_relaxed);
    return shape;
}

ExFeature::ExFeature() : ExShape(0.5F), m_Properties(std::make_shared<ExProperties>())
{
    UpdateBox();
}

ExFeature::ExFeature(std::unique_ptr<ExShape> shape, std::shared_ptr<const ExProperties> properties)
    : ExShape(shape != nullptr ? shape->GetTolerance() : 0.5F),
      m_Shape(std::move(shape)),
      m_Properties(properties != nullptr ? std::move(properties) : std::make_shared<ExProperties>())
{
    m_LayerHash = ExLayerHash(m_Properties->layer);
    UpdateBox();
}

ExFeature::ExFeature(const ExFeature& other)
    : ExShape(other),
      m_LayerHash(other.m_LayerHash),
      m_Shape(other.m_Shape != nullptr ? static_cast<ExShape*>(other.m_Shape->Clone()) : nullptr),
      m_Properties(other.m_Properties)
{
}

ExFeature& ExFeature::operator=(const ExFeature& other)
{
    if (this != &other) {
        ExFeature copy(other);
        ExShape::operator=(copy);
        m_Shape = std::move(copy.m_Shape);
        m_Properties = std::move(copy.m_Properties);
        m_LayerHash = copy.m_LayerHash;
    }
    return *this;
}

ExFeature::~ExFeature() = default;

G2BsEntity* ExFeature::Clone() const
{
    return new ExFeature(*this);
}

void ExFeature::Accept(ExShapeVisitor& visitor) const
{
    if (m_Shape != nullptr) {
        m_Shape->Accept(visitor);
    }
}

void ExFeature::Write(std::ostream& os)
{
    os.write("Feature", 7);
    UtG2TextForm::WriteField(os, m_Properties->layer);
    UtG2TextForm::WriteField(os, static_cast<long long>(m_Properties->attributes.size()));
    for (const auto& attribute : m_Properties->attributes) {
        UtG2TextForm::WriteField(os, attribute.first);
        UtG2TextForm::WriteField(os, attribute.second);
    }
    if (m_Shape != nullptr) {
        os.put(' ');
        m_Shape->Write(os);
    }
}

void ExFeature::Read(std::istream& is)
{
    auto properties = std::make_shared<ExProperties>();
    long long count = 0;
    if (!UtG2TextForm::ReadField(is, properties->layer) || !UtG2TextForm::ReadField(is, count)) {
        return;
    }
    if (count < 0) {
        is.setstate(std::ios_base::failbit);
        return;
    }
    // The count is not trusted for the allocation: the pairs grow with what is read.
    for (long long i = 0; i < count; ++i) {
        std::pair<std::string, std::string> attribute;
        if (!UtG2TextForm::ReadField(is, attribute.first) ||
            !UtG2TextForm::ReadField(is, attribute.second)) {
            return;
        }
        properties->attributes.push_back(std::move(attribute));
    }
    std::string name;
    if (!UtG2TextForm::ReadWord(is, name)) {
        return;
    }
    std::unique_ptr<G2BsEntity> entity(static_cast<G2BsEntity*>(BsCreateObjectByClassName(name)));
    ExShape* shape = InnerShape(entity.get());
    if (shape == nullptr) {
        is.setstate(std::ios_base::failbit);  // not a shape, or a feature inside a feature
        return;
    }
    shape->Read(is);
    if (is.fail()) {
        return;
    }
    entity.release();
    m_Shape.reset(shape);
    m_Properties = std::move(properties);
    m_LayerHash = ExLayerHash(m_Properties->layer);
    m_Tolerance = m_Shape->GetTolerance();
    UpdateBox();
}

bool ExFeature::IsPicked(const ZnV2DT<float>& point)
{
    return m_Shape != nullptr && m_Shape->IsPicked(point);
}

double ExFeature::DistanceTo(double x, double y) const
{
    return m_Shape != nullptr ? m_Shape->DistanceTo(x, y) : std::numeric_limits<double>::infinity();
}

void ExFeature::MoveBy(float dx, float dy)
{
    if (m_Shape != nullptr) {
        m_Shape->MoveBy(dx, dy);
        UpdateBox();
    }
}

std::vector<ZnV2DT<float>> ExFeature::GetEndPoints() const
{
    return m_Shape != nullptr ? m_Shape->GetEndPoints() : std::vector<ZnV2DT<float>>();
}

void ExFeature::UpdateBox()
{
    if (m_Shape != nullptr) {
        m_BoundingBox = m_Shape->GetBoundingBox();
    } else {
        EmptyBox(m_BoundingBox);  // no shape: no point
    }
}
