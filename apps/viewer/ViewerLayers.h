// SPDX-License-Identifier: MIT
// The layers of the drawing shown, for the layer panel, the drawing and picking: every layer
// entity (ExLayer) in model order, then every layer a feature names that no layer entity
// declares (drawn in plain ink, shown). Rebuilt when the model changes (the document's count
// of changes moves), so it is never out of step with the entities. An entity of a hidden layer is
// neither drawn nor picked nor selected; an entity on no layer is always shown. One thread: the
// window's.
#ifndef QRUTGEOM2D_VIEWER_VIEWERLAYERS_H
#define QRUTGEOM2D_VIEWER_VIEWERLAYERS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "EntityKinds.h"

class ExLayer;
class G2BsEntity;
class UtG2DefaultModel;

/// One layer as the panel lists it.
struct LayerRow
{
    std::string name;
    int red = 214, green = 220, blue = 228;  ///< plain ink for a layer no entity declares
    bool visible = true;
    ExLayer* entity = nullptr;  ///< the layer entity; null when only features name it
    std::size_t features = 0;   ///< entities on the layer
};

class ViewerLayers
{
public:
    /// The hash of a layer's name that shapes keep (ExShape::GetLayerHash): ExLayerHash. Never 0
    /// for a name (0 is "no layer").
    using LayerHash = std::uint64_t (*)(const std::string& layer);
    ViewerLayers();
    /// With another hash, which the drawing's shapes must keep too (the tests make names share
    /// one this way).
    explicit ViewerLayers(LayerHash hash) : m_Hash(hash) {}

    /// Rebuilds the rows when `model` is another model or `changes` (ViewerDocument::Changes)
    /// moved since; true when it did.
    bool Update(UtG2DefaultModel& model, std::uint64_t changes);
    /// The layers, declared ones first.
    const std::vector<LayerRow>& Rows() const { return m_Rows; }
    /// The row of the layer `entity` is on; null for an entity on no layer.
    const LayerRow* RowOf(const G2BsEntity* entity) const;
    /// The index in Rows() of the layer `entity` is on; -1 for none. Reads the entity alone (its
    /// kind and ExShape::GetLayerHash), not its properties, unless two layers' names share a hash.
    int IndexOf(const G2BsEntity* entity) const;
    /// False for an entity of a hidden layer (and for layer entities, which are never drawn).
    bool Shown(const G2BsEntity* entity) const;
    /// True when the drawing holds a text entity (on a layer or not).
    bool HasTexts() const { return m_HasTexts; }
    /// True when any layer is hidden.
    bool AnyHidden() const { return m_AnyHidden; }

private:
    LayerHash m_Hash;
    const UtG2DefaultModel* m_Model = nullptr;
    std::uint64_t m_Revision = 0;  ///< the changes count the rows were built at
    std::vector<LayerRow> m_Rows;
    std::unordered_map<std::string, std::size_t> m_Index;  ///< name to row
    /// The hash of each row's name and its row (kShared where names share a hash), open
    /// addressing over a power of two of slots at most half full; a hash of 0 marks a free slot.
    std::vector<std::pair<std::uint64_t, int>> m_RowOfHash;
    static constexpr int kShared = -2;
    /// The slot of `hash` in m_RowOfHash: its own, or the free one where it would go.
    std::size_t SlotOf(std::uint64_t hash) const;
    /// The entities IndexOf is asked about, as shapes (one thread, see above).
    mutable ShapeCast m_Shapes;
    bool m_AnyHidden = false;
    bool m_HasTexts = false;
};

#endif
