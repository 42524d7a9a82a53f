// SPDX-License-Identifier: MIT
#include "ViewerLayers.h"

#include <unordered_map>
#include <utility>
#include <vector>

#include "EntityKinds.h"
#include "ExShapes.h"
#include "UtG2DefaultModel.h"

namespace {

const std::string* LayerName(const G2BsEntity* entity)
{
    const auto* shape = dynamic_cast<const ExShape*>(entity);
    const ExProperties* properties = shape != nullptr ? shape->GetProperties() : nullptr;
    return properties != nullptr && !properties->layer.empty() ? &properties->layer : nullptr;
}

}  // namespace

ViewerLayers::ViewerLayers() : m_Hash(ExLayerHash) {}

bool ViewerLayers::Update(UtG2DefaultModel& model, std::uint64_t changes)
{
    if (&model == m_Model && changes == m_Revision) {
        return false;
    }
    m_Model = &model;
    m_Revision = changes;
    m_Rows.clear();
    m_Index.clear();
    // The layers features name, in the order first named, with their counts: each feature's
    // properties are read once, here, while the declared layers are gathered.
    std::unordered_map<std::string, std::size_t> namedIndex;
    std::vector<std::pair<const std::string*, std::size_t>> named;
    m_HasTexts = false;
    EntityKinds kinds;
    for (G2BsEntity* entity : model.GetAllElements()) {
        const KindFacts kind = kinds.Of(*entity);
        if (kind.layer) {
            auto* layer = static_cast<ExLayer*>(entity);
            if (m_Index.emplace(layer->GetName(), m_Rows.size()).second) {
                m_Rows.push_back({layer->GetName(), layer->GetRed(), layer->GetGreen(),
                                  layer->GetBlue(), layer->IsVisible(), layer, 0});
            }
            continue;
        }
        if (!m_HasTexts) {
            const G2BsEntity* shape =
                kind.feature ? static_cast<const ExFeature*>(entity)->GetShape() : entity;
            m_HasTexts = shape != nullptr && kinds.Of(*shape).text;
        }
        const ExProperties* properties =
            kind.shape ? static_cast<const ExShape*>(entity)->GetProperties() : nullptr;
        if (properties != nullptr && !properties->layer.empty()) {
            const auto found = namedIndex.emplace(properties->layer, named.size());
            if (found.second) {
                named.emplace_back(&properties->layer, 0);
            }
            ++named[found.first->second].second;
        }
    }
    for (const auto& [name, count] : named) {
        auto found = m_Index.find(*name);
        if (found == m_Index.end()) {
            found = m_Index.emplace(*name, m_Rows.size()).first;
            LayerRow row;
            row.name = *name;
            m_Rows.push_back(row);
        }
        m_Rows[found->second].features += count;
    }
    m_AnyHidden = false;
    std::size_t slots = 2;
    while (slots < 2 * m_Rows.size()) {
        slots *= 2;
    }
    m_RowOfHash.assign(slots, {0, -1});
    for (std::size_t i = 0; i < m_Rows.size(); ++i) {
        m_AnyHidden = m_AnyHidden || !m_Rows[i].visible;
        const std::uint64_t hash = m_Hash(m_Rows[i].name);
        auto& slot = m_RowOfHash[SlotOf(hash)];
        slot.second = slot.first == hash ? kShared : static_cast<int>(i);
        slot.first = hash;
    }
    return true;
}

std::size_t ViewerLayers::SlotOf(std::uint64_t hash) const
{
    const std::size_t mask = m_RowOfHash.size() - 1;
    std::size_t at = static_cast<std::size_t>(hash >> 32U) & mask;
    while (m_RowOfHash[at].first != 0 && m_RowOfHash[at].first != hash) {
        at = (at + 1) & mask;
    }
    return at;
}

int ViewerLayers::IndexOf(const G2BsEntity* entity) const
{
    if (m_Rows.empty()) {
        return -1;
    }
    // Drawing asks this for every entity and group it draws: the shape's own hash of its layer
    // spares a read of its properties (a cache miss each on a large drawing) and a hash of the
    // name. Every layer a feature names is a row, so a hash that only one row's name has is
    // that row.
    const ExShape* shape = m_Shapes.Of(entity);
    if (shape == nullptr) {
        return -1;
    }
    const std::uint64_t hash = shape->GetLayerHash();
    if (hash == 0) {
        return -1;
    }
    const int row = m_RowOfHash[SlotOf(hash)].second;  // -1 in a free slot
    if (row != kShared) {
        return row;
    }
    const std::string* name = LayerName(entity);
    if (name == nullptr) {
        return -1;
    }
    const auto found = m_Index.find(*name);
    return found == m_Index.end() ? -1 : static_cast<int>(found->second);
}

const LayerRow* ViewerLayers::RowOf(const G2BsEntity* entity) const
{
    const int index = IndexOf(entity);
    return index < 0 ? nullptr : &m_Rows[static_cast<std::size_t>(index)];
}

bool ViewerLayers::Shown(const G2BsEntity* entity) const
{
    if (!m_AnyHidden) {
        return true;
    }
    const LayerRow* row = RowOf(entity);
    return row == nullptr || row->visible;
}
