// SPDX-License-Identifier: MIT
#include "ViewerDocument.h"

#include <iterator>
#include <utility>

#include "ExShapes.h"
#include "ModelFile.h"
#include "ViewerScreen.h"

namespace {

// Marks the document as making (or undoing) a change that its history records, so that what
// the model announces meanwhile is known to be accounted for there.
class Recording
{
public:
    // Counts depth instead of setting a flag, so a nested scope that ends does not switch off the
    // outer one. The destructor lowers the count on every way out, such as the early returns of
    // AddShape and Replay.
    explicit Recording(int& depth) : m_Depth(depth) { ++m_Depth; }
    ~Recording() { --m_Depth; }
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

private:
    int& m_Depth;
};

}  // namespace

// Observes the model from the start, since Update is where the changes it announces are counted
// and mark the drawing modified.
ViewerDocument::ViewerDocument(ViewerScreen& screen, std::size_t undoDepth)
    : m_Screen(screen), m_Model(NewViewerModel()), m_Undo(undoDepth)
{
    m_Model->AddListener(this);
}

ViewerDocument::~ViewerDocument()
{
    // The history may hold entities of this model: it goes first.
    m_Undo.Clear();
    // The model is a member and outlives this body, so it must stop announcing to a document that
    // is being torn down.
    m_Model->RemoveListener(this);
}

std::size_t ViewerDocument::Count()
{
    if (m_CountStale) {
        // Counting walks the whole model: once per change, not once per frame.
        m_Count = m_Model->GetAllElements().size();
        m_CountStale = false;
    }
    return m_Count;
}

bool ViewerDocument::AddShape(G2BsEntity* shape)
{
    // Add takes the shape; the model announces the change.
    const Recording recording(m_Recording);
    // The null test comes first, so Add never sees a null pointer. A refused shape is still the
    // document's to delete, and no undo step is made for it.
    if (shape == nullptr || !m_Model->Add(shape)) {
        delete shape;
        return false;
    }
    m_Undo.RecordAdd(*m_Model, {shape});
    return true;
}

std::size_t ViewerDocument::DeleteSelection()
{
    // Copies the pointers out so the selection can be emptied before the removal: it then never
    // names an entity the model no longer holds.
    const std::vector<G2BsEntity*> doomed(m_Selection.begin(), m_Selection.end());
    m_Selection.clear();
    // The history takes the removed entities; undo puts them back in their places.
    const Recording recording(m_Recording);
    const std::size_t deleted = m_Undo.RemoveAndRecord(*m_Model, doomed);
    m_Screen.Say("deleted " + std::to_string(deleted));
    return deleted;
}

std::size_t ViewerDocument::MoveSelection(double dx, double dy)
{
    // Only ExShape entities can be moved; others stay selected but are neither moved nor counted.
    // With none left, no undo step is made.
    std::vector<ExShape*> shapes;
    for (G2BsEntity* entity : m_Selection) {
        if (auto* shape = dynamic_cast<ExShape*>(entity)) {
            shapes.push_back(shape);
        }
    }
    if (shapes.empty()) {
        m_Screen.Say("nothing selected to move");
        return 0;
    }
    ChangeGeometry(shapes, [dx, dy](ExShape& shape) {
        shape.MoveBy(static_cast<float>(dx), static_cast<float>(dy));
    });
    m_Screen.Say("moved " + std::to_string(shapes.size()));
    return shapes.size();
}

void ViewerDocument::ChangeGeometry(const std::vector<ExShape*>& shapes,
                                    const std::function<void(ExShape&)>& change)
{
    const Recording recording(m_Recording);
    std::vector<G2BsEntity*> changed;
    std::vector<std::string> before;
    changed.reserve(shapes.size());
    before.reserve(shapes.size());
    for (ExShape* shape : shapes) {
        // The text has to be taken before the change, as it is the state the step goes back to.
        // Entry i of `before` belongs to entry i of `changed`.
        before.push_back(UndoStack::TextOf(shape));
        change(*shape);
        // The index holds the entity under its old box until told.
        m_Model->Refresh(shape);
        changed.push_back(shape);
    }
    m_Undo.RecordChange(changed, std::move(before));
    GeometryChanged();
}

void ViewerDocument::SetLayerVisible(ExLayer* layer, bool visible)
{
    const Recording recording(m_Recording);
    std::vector<std::string> before = {UndoStack::TextOf(layer)};
    // Same order as in ChangeGeometry: keep the text, change, refresh, record.
    layer->SetVisible(visible);
    m_Model->Refresh(layer);
    m_Undo.RecordChange({layer}, std::move(before), "layer change");
    GeometryChanged();
}

void ViewerDocument::Replace(std::unique_ptr<UtG2IndexedModel> model, bool undoable)
{
    const Recording recording(m_Recording);
    if (undoable) {
        // ExchangeModel swaps, so afterwards `model` is the previous drawing, and that is what the
        // history receives.
        ExchangeModel(model);
        m_Undo.RecordReplace(std::move(model));
    } else {
        // The history is emptied while the old model still exists, because its steps may refer to
        // entities of that model.
        m_Undo.Clear();
        ExchangeModel(model);
        // `model` now holds the previous drawing, deleted here.
    }
}

std::size_t ViewerDocument::Copy()
{
    std::vector<std::unique_ptr<G2BsEntity>> copies;
    // Walks the model and not the selection, whose unordered set has no useful order, so that
    // copies are kept in model order.
    for (G2BsEntity* entity : m_Model->GetAllElements()) {
        if (m_Selection.count(entity) == 0) {
            continue;
        }
        std::unique_ptr<G2BsEntity> copy(entity->Clone());
        if (copy && copy.get() != entity) {
            copies.push_back(std::move(copy));
        }
    }
    // Returning here leaves an earlier clipboard and its paste count as they were.
    if (copies.empty()) {
        m_Screen.Say("nothing selected to copy");
        return 0;
    }
    m_Clipboard = std::move(copies);
    m_Pastes = 0;
    m_Screen.Say("copied " + std::to_string(m_Clipboard.size()));
    return m_Clipboard.size();
}

std::size_t ViewerDocument::Paste(double dx, double dy)
{
    if (m_Clipboard.empty()) {
        m_Screen.Say("nothing to paste: Ctrl+C copies the selection");
        return 0;
    }
    // Raised before use, so the first paste is already shifted: with dx = 10 the first lands 10 to
    // the right of the copied place, the second 20. Copy sets the count back to 0.
    ++m_Pastes;
    const auto shiftX = static_cast<float>(dx * m_Pastes), shiftY = static_cast<float>(dy * m_Pastes);
    std::vector<G2BsEntity*> added;
    {
        const Recording recording(m_Recording);
        for (const std::unique_ptr<G2BsEntity>& kept : m_Clipboard) {
            std::unique_ptr<G2BsEntity> copy(kept->Clone());
            if (!copy || copy.get() == kept.get()) {
                continue;
            }
            // Entities that are not an ExShape are pasted without a shift.
            if (auto* shape = dynamic_cast<ExShape*>(copy.get())) {
                shape->MoveBy(shiftX, shiftY);
            }
            // Add takes the entity only when it returns true.
            if (m_Model->Add(copy.get())) {
                added.push_back(copy.release());
            }
        }
        // All pasted entities form one step; when the model refuses every copy, none is recorded.
        if (!added.empty()) {
            m_Undo.RecordAdd(*m_Model, added);
        }
    }
    m_Selection.clear();
    m_Selection.insert(added.begin(), added.end());
    m_Screen.Say("pasted " + std::to_string(added.size()));
    m_Screen.RequestRedraw();
    return added.size();
}

bool ViewerDocument::Undo()
{
    return Replay(true);
}

bool ViewerDocument::Redo()
{
    return Replay(false);
}

bool ViewerDocument::Replay(bool undo)
{
    // The name is read before the step runs, because afterwards the next undo or redo is a
    // different one.
    const std::string name = undo ? m_Undo.NextUndoName() : m_Undo.NextRedoName();
    {
        const Recording recording(m_Recording);
        if (!(undo ? m_Undo.Undo(*this) : m_Undo.Redo(*this))) {
            m_Screen.Say(undo ? "nothing to undo" : "nothing to redo");
            return false;
        }
    }
    DropStaleSelection();
    // Has to follow the replay: Update, ExchangeModel and GeometryChanged set the flag to true
    // while the step runs.
    m_Modified = !m_Undo.AtSaved();  // back where the file is, or not
    m_Screen.Say((undo ? "undid " : "redid ") + name);
    return true;
}

void ViewerDocument::Select(const std::list<G2BsEntity*>& entities, bool add)
{
    if (!add) {
        m_Selection.clear();
    }
    m_Selection.insert(entities.begin(), entities.end());
    m_Screen.Say("selected " + std::to_string(m_Selection.size()));
}

void ViewerDocument::ToggleSelected(G2BsEntity* entity)
{
    // erase returns 0 when the entity was not selected, which makes this one lookup both the test
    // and the removal.
    if (m_Selection.erase(entity) == 0) {
        m_Selection.insert(entity);
    }
    m_Screen.Say("selected " + std::to_string(m_Selection.size()));
}

void ViewerDocument::MarkSaved()
{
    // The flag answers for now; the mark in the history lets a later Replay find out whether it is
    // back at the saved state.
    m_Modified = false;
    m_Undo.MarkSaved();
}

void ViewerDocument::ForgetSaved()
{
    // Leaves m_Modified alone; only the history's saved mark goes.
    m_Undo.ForgetSaved();
}

void ViewerDocument::DropStaleSelection()
{
    // An undo or redo can take selected entities out of the model. erase returns the next
    // iterator, so the loop goes on without using the erased one.
    for (auto it = m_Selection.begin(); it != m_Selection.end();) {
        it = m_Model->Exist(*it) ? std::next(it) : m_Selection.erase(it);
    }
    m_Screen.RequestRedraw();
}

void ViewerDocument::Update(const std::string& message)
{
    // Other messages are ignored. During an undo or redo the modified flag set here is
    // provisional, since Replay settles it at the end.
    if (message == "REDRAW") {
        ++m_Changes;
        m_Screen.RequestRedraw();
        m_Modified = true;
        m_CountStale = true;
        if (m_Recording == 0) {
            // A change the history did not record: no undo can be known to reach the file.
            m_Undo.ForgetSaved();
        }
    }
}

void ViewerDocument::ExchangeModel(std::unique_ptr<UtG2IndexedModel>& model)
{
    // The selected pointers belong to the outgoing model, so they go before the swap. `model` must
    // not be null; on return it holds the outgoing model, which the caller keeps or deletes.
    m_Selection.clear();
    m_Model->RemoveListener(this);
    model->AddListener(this);
    m_Model.swap(model);
    ++m_Changes;
    m_Modified = true;
    m_CountStale = true;
    m_Screen.RequestRedraw();
    // Called last, so the callback already finds the new model, an empty selection and a raised
    // change number.
    if (m_Replaced) {
        m_Replaced();
    }
}

void ViewerDocument::GeometryChanged()
{
    // The count is not marked stale, since a change in place neither adds nor removes entities.
    ++m_Changes;
    m_Modified = true;
    m_Screen.RequestRedraw();
}
