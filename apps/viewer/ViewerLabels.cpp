// SPDX-License-Identifier: MIT
#include "ViewerLabels.h"

#include <algorithm>
#include <unordered_map>

#include "EntityKinds.h"
#include "ExShapes.h"
#include "UtG2DefaultModel.h"
#include "ViewerLayers.h"

namespace {

// The layer and the attributes, one string: the parts of one source feature share it.
std::string FeatureKey(const ExProperties& properties)
{
    // The NUL before each name and value keeps the parts apart: without it, name "ab" with value
    // "c" and name "a" with value "bc" would give the same key. Attributes go in as stored, so the
    // same ones in another order make another key.
    std::string key = properties.layer;
    for (const auto& [name, value] : properties.attributes) {
        key += '\0';
        key += name;
        key += '\0';
        key += value;
    }
    return key;
}

double Extent(const LabelCandidate& c)
{
    // The longer side of the box, so 30 by 5 counts as 30. Widening before the subtraction keeps
    // it from being rounded to float.
    return std::max(static_cast<double>(c.xMax) - c.xMin, static_cast<double>(c.yMax) - c.yMin);
}

}  // namespace

bool ViewerLabels::Update(UtG2DefaultModel& model, std::uint64_t changes,
                          const std::string& attribute, const ViewerLayers& layers)
{
    // The layers are not compared here, so the caller brings them up to date first. Returning
    // early also keeps the widths already measured in the candidates.
    if (m_Built && &model == m_Model && changes == m_Revision && attribute == m_Attribute) {
        return false;
    }
    // Gathered aside and taken at the end: a throw (out of memory) leaves the candidates as
    // they were, to be gathered again next time.
    std::vector<LabelCandidate> candidates;
    std::vector<LabelCandidate> features;
    // Holds indices into `features`, which stay valid when that vector grows.
    std::unordered_map<std::string, std::size_t> byKey;  // a source feature's candidate
    EntityKinds kinds;
    for (G2BsEntity* entity : model.GetAllElements()) {
        const KindFacts kind = kinds.Of(*entity);
        if (!kind.shape) {
            continue;  // layers, the origin, a host's own entities
        }
        const auto* shape = static_cast<const ExShape*>(entity);
        const ExShape* inner =
            kind.feature ? static_cast<const ExFeature*>(shape)->GetShape() : shape;
        const ZnMB2DT<float>& box = shape->GetBoundingBox();
        LabelCandidate c;
        c.xMin = box.min.x;
        c.yMin = box.min.y;
        c.xMax = box.max.x;
        c.yMax = box.max.y;
        c.layer = layers.IndexOf(entity);
        const ExText* text = nullptr;
        if (inner != nullptr && kinds.Of(*inner).text) {
            text = static_cast<const ExText*>(inner);
        }
        if (text != nullptr) {
            // An empty text is dropped outright; it does not fall back to the attribute.
            if (text->GetText().empty()) {
                continue;
            }
            c.text = text->GetText();
            c.isText = true;
            c.x = text->GetAnchor().x;
            c.y = text->GetAnchor().y;
            c.height = text->GetHeight();
            c.angle = text->GetAngle();
            candidates.push_back(std::move(c));
            continue;
        }
        const ExProperties* properties = shape->GetProperties();
        const std::string* value =
            attribute.empty() || properties == nullptr ? nullptr : properties->Find(attribute);
        if (value == nullptr || value->empty()) {
            continue;
        }
        // `features.size()` is the index the push below gives a new key; for a known key emplace
        // changes nothing and returns the earlier index.
        const auto [found, added] = byKey.emplace(FeatureKey(*properties), features.size());
        if (added) {
            c.text = *value;
            // Only a strictly larger part replaces the one held, in the same slot: of parts 10, 40
            // and 40 long, the second stays.
            features.push_back(std::move(c));
        } else if (Extent(c) > Extent(features[found->second])) {
            c.text = *value;
            features[found->second] = std::move(c);
        }
    }
    // Stable, so features of equal extent keep the order in which their first parts were met.
    std::stable_sort(
        features.begin(), features.end(),
        [](const LabelCandidate& a, const LabelCandidate& b) { return Extent(a) > Extent(b); });
    candidates.insert(candidates.end(), std::make_move_iterator(features.begin()),
                      std::make_move_iterator(features.end()));
    std::string kept = attribute;
    // The attribute was copied above because a copy can throw; from here on nothing does, so the
    // members change together.
    m_Candidates.swap(candidates);
    m_Attribute.swap(kept);
    m_Model = &model;
    m_Revision = changes;
    m_Built = true;
    return true;
}
