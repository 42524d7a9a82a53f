// SPDX-License-Identifier: MIT
// The viewer's undo and redo history. Each step records an edit after it was made: entities
// added or removed (with their places in model order, so that undoing a delete puts them back
// where they were), entities whose geometry changed (their text before and after, so that
// undo restores every digit), or the whole model replaced by a Read. A step that holds
// entities outside the model owns them and deletes them when it is dropped; entities inside
// the model stay the model's. At most `depth` steps are kept: the oldest go first.
#ifndef QRUTGEOM2D_VIEWER_UNDOSTACK_H
#define QRUTGEOM2D_VIEWER_UNDOSTACK_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

class G2BsEntity;
class UtG2IndexedModel;

/// What a step works on: the model shown, and a way to exchange it for another.
class UndoTarget
{
public:
    /// The model the edits are made on.
    virtual UtG2IndexedModel& CurrentModel() = 0;
    /// Makes `model` the model shown and hands the previous one back in it.
    virtual void ExchangeModel(std::unique_ptr<UtG2IndexedModel>& model) = 0;
    /// Called after a step changed the geometry of entities without the model announcing it.
    virtual void GeometryChanged() = 0;

protected:
    UndoTarget() = default;
    UndoTarget(const UndoTarget&) = default;
    UndoTarget& operator=(const UndoTarget&) = default;
    ~UndoTarget() = default;
};

class UndoStack
{
public:
    /// Keeps at most `depth` steps (0 keeps none: every edit is final).
    explicit UndoStack(std::size_t depth = 100);
    ~UndoStack();
    UndoStack(const UndoStack&) = delete;
    UndoStack& operator=(const UndoStack&) = delete;

    /// Changes the bound, dropping the oldest steps beyond it.
    void SetDepth(std::size_t depth);
    std::size_t GetDepth() const { return m_Depth; }
    /// Drops every step (and the entities and models they own).
    void Clear();

    // --- recording: call after the edit, with the model as it is now --------------------
    /// `entities` were just added to `model` (at its end); the model owns them.
    void RecordAdd(UtG2IndexedModel& model, const std::vector<G2BsEntity*>& entities);
    /// Removes `entities` from `model` and records that; the stack owns them from now on.
    /// Entities the model does not hold are skipped. Returns how many were removed.
    std::size_t RemoveAndRecord(UtG2IndexedModel& model, const std::vector<G2BsEntity*>& entities);
    /// Geometry of entities changed: `before[i]` is the text of `entities[i]` (its Write)
    /// before the change; their text now is taken from the entities.
    /// `what` names the change in NextUndoName ("move of 3").
    void RecordChange(const std::vector<G2BsEntity*>& entities, std::vector<std::string> before,
                      const std::string& what = "move");
    /// The whole model was replaced; the stack keeps `previous` (the model shown before).
    void RecordReplace(std::unique_ptr<UtG2IndexedModel> previous);

    // --- undo and redo ----------------------------------------------------------------
    /// Undoes the latest step; false when there is none.
    bool Undo(UndoTarget& target);
    /// Redoes the latest undone step; false when there is none.
    bool Redo(UndoTarget& target);
    std::size_t UndoCount() const { return m_Done.size(); }
    std::size_t RedoCount() const { return m_Undone.size(); }
    /// A few words for the status bar: what the next Undo (or Redo) would do.
    std::string NextUndoName() const;
    std::string NextRedoName() const;

    // --- the drawing the file holds ------------------------------------------------------
    /// The drawing as it is now is the one in its file (after a save or a clean read).
    void MarkSaved();
    /// The drawing can no longer be known to match its file (a damaged read, or a change the
    /// stack did not record), until the next MarkSaved.
    void ForgetSaved();
    /// True when the drawing is, step for step, the one of the last MarkSaved: every step
    /// recorded since was undone, or every step undone since was redone. A step that fell off
    /// the bottom of the history, or Clear, means the way back is gone.
    bool AtSaved() const { return m_HaveSaved && m_State == m_Saved; }

    /// The number of the drawing's state now (each recorded step leads to a new one).
    std::uint64_t State() const { return m_State; }
    /// True when the step that led to `state` is among the steps done, so the drawing now
    /// still holds what that step made (a later step may have changed part of it).
    bool Holds(std::uint64_t state) const;

    /// The text of an entity (its Write), for RecordChange.
    static std::string TextOf(G2BsEntity* entity);

    class Step;

private:
    void Push(std::unique_ptr<Step> step);
    // Takes the latest step of `from`, undoes or redoes it, and puts it on `to`.
    bool Replay(std::deque<std::unique_ptr<Step>>& from, std::deque<std::unique_ptr<Step>>& to,
                UndoTarget& target, bool undo);

    std::size_t m_Depth;
    // Each recorded step leads from one numbered state of the drawing to a new one; undo and
    // redo move between them, so the saved state is recognised when the history comes back.
    std::uint64_t m_State = 0;
    std::uint64_t m_LastState = 0;
    std::uint64_t m_Saved = 0;
    bool m_HaveSaved = true;
    std::deque<std::unique_ptr<Step>> m_Done;    ///< oldest first
    std::deque<std::unique_ptr<Step>> m_Undone;  ///< the next Redo last
};

#endif
