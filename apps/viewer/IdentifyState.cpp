// SPDX-License-Identifier: MIT
#include "IdentifyState.h"

#include "ExShapes.h"

namespace {

// The kind of a shape, as its text names it; a feature hands over its inner shape.
class KindOf final : public ExShapeVisitor
{
public:
    // This value stays when the entity is no ExShape, because Describe then never calls Accept.
    const char* kind = "entity";
    void Visit(const ExSegment& /*shape*/) override { kind = "Segment"; }
    void Visit(const ExRectangle& /*shape*/) override { kind = "Rectangle"; }
    void Visit(const ExCircle& /*shape*/) override { kind = "Circle"; }
    void Visit(const ExPolyline& /*shape*/) override { kind = "Polyline"; }
    void Visit(const ExArc& /*shape*/) override { kind = "Arc"; }
    void Visit(const ExText& /*shape*/) override { kind = "Text"; }
};

}  // namespace

IdentifyState::IdentifyState(StateHost& host) : ViewerState(host, "Identify") {}

const char* IdentifyState::Hint() const
{
    return "click an entity: its layer and attributes";
}

// Builds the lines from two sources: the kind through the visitor, the rest from the shape's
// properties. A circle on layer "roads" with one attribute gives "Circle", "layer: roads" and
// "width: 4".
std::vector<std::string> IdentifyState::Describe(const G2BsEntity& entity)
{
    const auto* shape = dynamic_cast<const ExShape*>(&entity);
    KindOf kind;
    if (shape != nullptr) {
        shape->Accept(kind);
    }
    std::vector<std::string> lines = {kind.kind};
    // Null covers both an entity that is no shape and a shape without properties; either one gets
    // the short two-line answer.
    const ExProperties* properties = shape != nullptr ? shape->GetProperties() : nullptr;
    if (properties == nullptr) {
        lines.push_back("no layer, no attributes");
        return lines;
    }
    lines.push_back("layer: " +
                    (properties->layer.empty() ? std::string("(none)") : properties->layer));
    for (const auto& attribute : properties->attributes) {
        lines.push_back(attribute.first + ": " + attribute.second);
    }
    return lines;
}

bool IdentifyState::OnLButtonUp(unsigned int x, unsigned int y, unsigned long flags)
{
    UtG2AbstractState::OnLButtonUp(x, y, flags);
    if (!m_Active) {
        return false;
    }
    // Cleared before the pick, so another release does nothing until the state is made active
    // again.
    m_Active = false;
    G2BsEntity* entity = Window()->PickAt(m_CurrentPoint);
    // Called for a null pick as well, since that is how a click on nothing closes the panel.
    Window()->Identify(entity);
    if (entity == nullptr) {
        Window()->Say("nothing here to identify");
    }
    return true;
}
