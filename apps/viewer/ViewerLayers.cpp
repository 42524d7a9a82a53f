// SPDX-License-Identifier: MIT
#include "ViewerLayers.h"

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

bool ViewerLayers::Update(UtG2DefaultModel& model, std::uint64_t changes)
{
    if (&model == m_Model && changes == m_Revision) {
        return false;
    }
    m_Model = &model;
    m_Revision = changes;
    m_Rows.clear();
    m_Index.clear();
    std::vector<const std::string*> named;
    m_HasTexts = false;
    for (G2BsEntity* entity : model.GetAllElements()) {
        if (auto* layer = dynamic_cast<ExLayer*>(entity)) {
            if (m_Index.emplace(layer->GetName(), m_Rows.size()).second) {
                m_Rows.push_back({layer->GetName(), layer->GetRed(), layer->GetGreen(),
                                  layer->GetBlue(), layer->IsVisible(), layer, 0});
            }
            continue;
        }
        const auto* feature = dynamic_cast<const ExFeature*>(entity);
        const G2BsEntity* shape = feature != nullptr ? feature->GetShape() : entity;
        m_HasTexts = m_HasTexts || dynamic_cast<const ExText*>(shape) != nullptr;
        if (const std::string* name = LayerName(entity)) {
            named.push_back(name);
        }
    }
    for (const std::string* name : named) {
        auto found = m_Index.find(*name);
        if (found == m_Index.end()) {
            found = m_Index.emplace(*name, m_Rows.size()).first;
            LayerRow row;
            row.name = *name;
            m_Rows.push_back(row);
        }
        ++m_Rows[found->second].features;
    }
    m_AnyHidden = false;
    for (const LayerRow& row : m_Rows) {
        m_AnyHidden = m_AnyHidden || !row.visible;
    }
    return true;
}

int ViewerLayers::IndexOf(const G2BsEntity* entity) const
{
    if (m_Rows.empty()) {
        return -1;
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
