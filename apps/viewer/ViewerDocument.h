// SPDX-License-Identifier: MIT
// The drawing being edited: the model, the selection, the undo history and whether the
// drawing differs from its file. Every edit goes through here, so that each is one undo step,
// marks the drawing modified and, for a change of geometry, tells the model's index (Refresh)
// in the one place that does it. The document owns the model and observes it; the selection
// holds only entities the model holds. One thread: the window's.
#ifndef QRUTGEOM2D_VIEWER_VIEWERDOCUMENT_H
#define QRUTGEOM2D_VIEWER_VIEWERDOCUMENT_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "UndoStack.h"
#include "UtG2IndexedModel.h"
#include "UtG2Observer.h"

class ExLayer;
class ExShape;
class G2BsEntity;
class ViewerScreen;

class ViewerDocument : public UtG2Observer, public UndoTarget
{
public:
    /// An empty drawing; `undoDepth` bounds the undo history. Messages go to `screen`.
    ViewerDocument(ViewerScreen& screen, std::size_t undoDepth);
    ~ViewerDocument() override;
    ViewerDocument(const ViewerDocument&) = delete;
    ViewerDocument& operator=(const ViewerDocument&) = delete;

    /// Called after the model was exchanged for another (a read, an undo of one), so that the
    /// window hands the new model to its states.
    void OnModelReplaced(std::function<void()> call) { m_Replaced = std::move(call); }

    /// The drawing shown.
    UtG2IndexedModel& Model() { return *m_Model; }
    /// A number that moves with every change of the model's entities (added, removed, changed,
    /// the model replaced), for what is derived from them.
    std::uint64_t Changes() const { return m_Changes; }
    /// Entities in the model, counted once per change.
    std::size_t Count();

    // --- edits, each one undo step -------------------------------------------------------
    /// Adds a shape drawn by the user (the model owns it, or it is deleted when refused).
    bool AddShape(G2BsEntity* shape);
    /// Removes the selected entities; the undo history keeps them. Returns how many.
    std::size_t DeleteSelection();
    /// Moves the selected shapes by (dx, dy) world units. Returns how many moved.
    std::size_t MoveSelection(double dx, double dy);
    /// Changes the geometry of `shapes` with `change`, one undo step named by the history:
    /// the text of each is kept first, the model's index is told of each new box, and the
    /// drawing is marked modified. The only way the viewer changes an entity in place.
    void ChangeGeometry(const std::vector<ExShape*>& shapes, const std::function<void(ExShape&)>& change);
    /// Shows or hides `layer` (a layer entity of the model), one undo step.
    void SetLayerVisible(ExLayer* layer, bool visible);
    /// Takes `model` as the drawing: with `undoable` the drawing before becomes an undo step,
    /// otherwise the history is dropped. The selection is cleared.
    void Replace(std::unique_ptr<UtG2IndexedModel> model, bool undoable);

    /// Keeps copies of the selected entities (in model order) for Paste; later edits of the
    /// drawing do not change them. Returns how many.
    std::size_t Copy();
    /// Adds copies of what Copy kept, each further paste shifted once more by (dx, dy) world
    /// units so that it shows beside the last; one undo step, and the pasted entities become
    /// the selection. Returns how many were added.
    std::size_t Paste(double dx, double dy);

    /// Undoes the last step; false when there is none.
    bool Undo();
    /// Redoes the last undone step; false when there is none.
    bool Redo();

    // --- the selection ---------------------------------------------------------------------
    /// Replaces the selection by `entities`, or adds them with `add`.
    void Select(const std::list<G2BsEntity*>& entities, bool add);
    /// Adds or drops one entity (Shift+click).
    void ToggleSelected(G2BsEntity* entity);
    bool IsSelected(G2BsEntity* entity) const { return m_Selection.count(entity) != 0; }
    /// The selection, for the draw manager.
    const std::unordered_set<G2BsEntity*>& Selection() const { return m_Selection; }

    // --- the drawing against its file --------------------------------------------------------
    /// True when the drawing may differ from its file.
    bool Modified() const { return m_Modified; }
    /// Marks the drawing modified or not (a damaged read is modified; nothing read is not).
    void SetModified(bool modified) { m_Modified = modified; }
    /// The drawing as it is now is the one in its file.
    void MarkSaved();
    /// The drawing can no longer be known to match its file.
    void ForgetSaved();
    /// The undo history's state now, and whether the step that led to `state` is still done.
    std::uint64_t State() const { return m_Undo.State(); }
    bool Holds(std::uint64_t state) const { return m_Undo.Holds(state); }

    // --- the model's observer and the undo history's target ---------------------------------
    void Update(const std::string& message) override;
    UtG2IndexedModel& CurrentModel() override { return *m_Model; }
    void ExchangeModel(std::unique_ptr<UtG2IndexedModel>& model) override;
    void GeometryChanged() override;

private:
    bool Replay(bool undo);
    void DropStaleSelection();

    ViewerScreen& m_Screen;
    std::unique_ptr<UtG2IndexedModel> m_Model;  ///< the drawing; this document observes it
    std::unordered_set<G2BsEntity*> m_Selection;
    std::vector<std::unique_ptr<G2BsEntity>> m_Clipboard;  ///< what Copy kept
    int m_Pastes = 0;                                      ///< pastes since the last Copy
    UndoStack m_Undo;
    std::function<void()> m_Replaced;
    bool m_Modified = false;
    int m_Recording = 0;  ///< inside a change the undo history records, or an undo or redo
    bool m_CountStale = true;
    std::uint64_t m_Changes = 0;
    std::size_t m_Count = 0;
};

#endif
