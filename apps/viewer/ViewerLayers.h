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
#include <vector>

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
    /// Rebuilds the rows when `model` is another model or `changes` (ViewerDocument::Changes)
    /// moved since; true when it did.
    bool Update(UtG2DefaultModel& model, std::uint64_t changes);
    /// The layers, declared ones first.
    const std::vector<LayerRow>& Rows() const { return m_Rows; }
    /// The row of the layer `entity` is on; null for an entity on no layer.
    const LayerRow* RowOf(const G2BsEntity* entity) const;
    /// The index in Rows() of the layer `entity` is on; -1 for none.
    int IndexOf(const G2BsEntity* entity) const;
    /// False for an entity of a hidden layer (and for layer entities, which are never drawn).
    bool Shown(const G2BsEntity* entity) const;
    /// True when the drawing holds a text entity (on a layer or not).
    bool HasTexts() const { return m_HasTexts; }
    /// True when any layer is hidden.
    bool AnyHidden() const { return m_AnyHidden; }

private:
    const UtG2DefaultModel* m_Model = nullptr;
    std::uint64_t m_Revision = 0;  ///< the changes count the rows were built at
    std::vector<LayerRow> m_Rows;
    std::unordered_map<std::string, std::size_t> m_Index;  ///< name to row
    bool m_AnyHidden = false;
    bool m_HasTexts = false;
};

#endif
