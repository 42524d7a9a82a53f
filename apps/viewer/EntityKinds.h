// SPDX-License-Identifier: MIT
// What the viewer needs to know of each entity's kind, found by casting once a kind: a drawing
// holds a few kinds, and a cast walks the class chain comparing type names, for every entity of
// a large drawing at every frame or change of it. EntityKinds, one per pass over a whole drawing
// (its layers, its labels); ShapeCast, for a hot path that asks one entity after another.
// Neither is thread-safe: one thread each.
#ifndef QRUTGEOM2D_VIEWER_ENTITYKINDS_H
#define QRUTGEOM2D_VIEWER_ENTITYKINDS_H

#include <typeinfo>
#include <utility>
#include <vector>

#include "ExShapes.h"

/// What a kind of entity is, of the example shapes' classes.
struct KindFacts
{
    bool layer = false;    ///< an ExLayer
    bool feature = false;  ///< an ExFeature
    bool text = false;     ///< an ExText
    bool shape = false;    ///< an ExShape (features and texts too)
};

class EntityKinds
{
public:
    /// The facts of `entity`'s kind.
    KindFacts Of(const G2BsEntity& entity)
    {
        const std::type_info* type = &typeid(entity);
        for (const auto& known : m_Known) {
            if (known.first == type) {
                return known.second;
            }
        }
        KindFacts facts;
        facts.layer = dynamic_cast<const ExLayer*>(&entity) != nullptr;
        facts.feature = dynamic_cast<const ExFeature*>(&entity) != nullptr;
        facts.text = dynamic_cast<const ExText*>(&entity) != nullptr;
        facts.shape = dynamic_cast<const ExShape*>(&entity) != nullptr;
        m_Known.emplace_back(type, facts);
        return facts;
    }

private:
    std::vector<std::pair<const std::type_info*, KindFacts>> m_Known;
};

/// `entity` as the example shape it is, or null for any other entity (and for null); the kind
/// last found to be a shape is taken as one without a cast, often the kind of the entity before.
class ShapeCast
{
public:
    const ExShape* Of(const G2BsEntity* entity)
    {
        if (entity == nullptr) {
            return nullptr;
        }
        const std::type_info* kind = &typeid(*entity);
        if (kind == m_Kind) {
            return static_cast<const ExShape*>(entity);
        }
        const auto* shape = dynamic_cast<const ExShape*>(entity);
        if (shape != nullptr) {
            m_Kind = kind;
        }
        return shape;
    }

private:
    const std::type_info* m_Kind = nullptr;  ///< the kind last found to be a shape
};

#endif
