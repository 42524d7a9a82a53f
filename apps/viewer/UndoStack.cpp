// SPDX-License-Identifier: MIT
#include "UndoStack.h"

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <unordered_map>
#include <utility>

#include "G2BsEntity.h"
#include "UtG2IndexedModel.h"

class UndoStack::Step
{
public:
    virtual ~Step() = default;
    virtual void Undo(UndoTarget& target) = 0;
    virtual void Redo(UndoTarget& target) = 0;
    virtual std::string Name() const = 0;
    std::uint64_t stateBefore = 0;  ///< the drawing's state before the step
    std::uint64_t stateAfter = 0;   ///< and after it

protected:
    Step() = default;
    Step(const Step&) = default;
    Step& operator=(const Step&) = default;
};

namespace {

// Whether changing `changed` of a model's `total` entities goes faster past the index: the
// indexed model then notices and builds its index anew in one pass at its next call (about a
// fifth of the time of one insertion or removal per entity), instead of changing it entry by
// entry.
bool PastTheIndex(std::size_t changed, std::size_t total)
{
    return changed > 1000 && changed * 8 > total;
}

// Removes `entity` from the model, past the index when `bulk`; the caller owns it then.
G2BsEntity* TakeFrom(UtG2IndexedModel& model, G2BsEntity* entity, bool bulk)
{
    return bulk ? model.UtG2DefaultModel::Remove(entity) : model.Remove(entity);
}

// Entities that entered or left the model, each with its place in model order when it was
// in the model. Out of the model, the step owns them.
class MembershipStep : public UndoStack::Step
{
public:
    struct Entry
    {
        std::size_t index;  ///< place in model order while in the model
        G2BsEntity* entity;
    };
    MembershipStep(std::vector<Entry> entries, bool added, bool inModel)
        : m_Entries(std::move(entries)), m_Added(added), m_InModel(inModel)
    {
        std::sort(m_Entries.begin(), m_Entries.end(),
                  [](const Entry& a, const Entry& b) { return a.index < b.index; });
    }
    ~MembershipStep() override
    {
        if (!m_InModel) {
            for (const Entry& entry : m_Entries) {
                delete entry.entity;
            }
        }
    }
    MembershipStep(const MembershipStep&) = delete;
    MembershipStep& operator=(const MembershipStep&) = delete;

    void Undo(UndoTarget& target) override { m_Added ? TakeOut(target) : PutBack(target); }
    void Redo(UndoTarget& target) override { m_Added ? PutBack(target) : TakeOut(target); }
    std::string Name() const override
    {
        return std::string(m_Added ? "add" : "delete") + " of " +
               std::to_string(m_Entries.size());
    }

private:
    void TakeOut(UndoTarget& target)
    {
        UtG2IndexedModel& model = target.CurrentModel();
        const bool bulk = PastTheIndex(m_Entries.size(), model.GetAllElements().size());
        for (const Entry& entry : m_Entries) {
            TakeFrom(model, entry.entity, bulk);
        }
        m_InModel = false;
    }

    // Puts every entity back at its place: the entities from the first place on leave the
    // model and come back interleaved with the returning ones, in the recorded order.
    void PutBack(UndoTarget& target)
    {
        UtG2IndexedModel& model = target.CurrentModel();
        if (m_Entries.empty()) {
            m_InModel = true;
            return;
        }
        const std::list<G2BsEntity*> all = model.GetAllElements();
        const std::size_t first = std::min(m_Entries.front().index, all.size());
        const std::size_t moving = all.size() - first + m_Entries.size();
        const bool bulk = PastTheIndex(moving, all.size() + m_Entries.size());
        std::vector<G2BsEntity*> tail;
        auto it = all.begin();
        std::advance(it, static_cast<std::ptrdiff_t>(first));
        for (; it != all.end(); ++it) {
            tail.push_back(TakeFrom(model, *it, bulk));
        }
        auto put = [&model, bulk](G2BsEntity* entity) {
            bulk ? model.UtG2DefaultModel::Add(entity) : model.Add(entity);
        };
        std::size_t next = 0;
        std::size_t place = first;
        for (G2BsEntity* kept : tail) {
            while (next < m_Entries.size() && m_Entries[next].index <= place) {
                put(m_Entries[next++].entity);
                ++place;
            }
            put(kept);
            ++place;
        }
        while (next < m_Entries.size()) {
            put(m_Entries[next++].entity);
        }
        m_InModel = true;
    }

    std::vector<Entry> m_Entries;  ///< sorted by place
    bool m_Added;                  ///< the edit added these entities (else removed them)
    bool m_InModel;                ///< the entities are in the model (else owned here)
};

// Entities whose geometry changed, with their text before and after.
class ChangeStep : public UndoStack::Step
{
public:
    ChangeStep(std::vector<G2BsEntity*> entities, std::vector<std::string> before, std::string what)
        : m_Entities(std::move(entities)), m_Before(std::move(before)), m_What(std::move(what))
    {
        m_After.reserve(m_Entities.size());
        for (G2BsEntity* entity : m_Entities) {
            m_After.push_back(UndoStack::TextOf(entity));
        }
    }
    void Undo(UndoTarget& target) override { Apply(target, m_Before); }
    void Redo(UndoTarget& target) override { Apply(target, m_After); }
    std::string Name() const override
    {
        return m_What + " of " + std::to_string(m_Entities.size());
    }

private:
    void Apply(UndoTarget& target, const std::vector<std::string>& texts)
    {
        UtG2IndexedModel& model = target.CurrentModel();
        for (std::size_t i = 0; i < m_Entities.size() && i < texts.size(); ++i) {
            std::istringstream in(texts[i]);
            std::string className;
            in >> className;  // Write starts with the class name; Read reads what follows
            m_Entities[i]->Read(in);
            model.Refresh(m_Entities[i]);
        }
        target.GeometryChanged();
    }

    std::vector<G2BsEntity*> m_Entities;  ///< in the model; not owned
    std::vector<std::string> m_Before;
    std::vector<std::string> m_After;
    std::string m_What;  ///< what the change was, for its name
};

// The whole model replaced: the step holds the model not shown.
class ReplaceStep : public UndoStack::Step
{
public:
    explicit ReplaceStep(std::unique_ptr<UtG2IndexedModel> other) : m_Other(std::move(other)) {}
    void Undo(UndoTarget& target) override { target.ExchangeModel(m_Other); }
    void Redo(UndoTarget& target) override { target.ExchangeModel(m_Other); }
    std::string Name() const override { return "read of the file"; }

private:
    std::unique_ptr<UtG2IndexedModel> m_Other;
};

}  // namespace

UndoStack::UndoStack(std::size_t depth) : m_Depth(depth)
{
}

UndoStack::~UndoStack()
{
    Clear();
}

void UndoStack::SetDepth(std::size_t depth)
{
    m_Depth = depth;
    while (m_Done.size() > m_Depth) {
        m_Done.pop_front();
    }
}

void UndoStack::Clear()
{
    // Newest first: a step may hold entities of a model that an older step holds.
    while (!m_Undone.empty()) {
        m_Undone.pop_back();
    }
    while (!m_Done.empty()) {
        m_Done.pop_back();
    }
    m_State = ++m_LastState;  // no step leads back to any earlier state
}

void UndoStack::MarkSaved()
{
    m_Saved = m_State;
    m_HaveSaved = true;
}

void UndoStack::ForgetSaved()
{
    m_HaveSaved = false;
}

void UndoStack::Push(std::unique_ptr<Step> step)
{
    // The edit is made already: the drawing is in a new state even if the step cannot be kept.
    step->stateBefore = m_State;
    step->stateAfter = ++m_LastState;
    m_State = step->stateAfter;
    while (!m_Undone.empty()) {
        m_Undone.pop_back();
    }
    m_Done.push_back(std::move(step));
    while (m_Done.size() > m_Depth) {
        m_Done.pop_front();
    }
}

void UndoStack::RecordAdd(UtG2IndexedModel& model, const std::vector<G2BsEntity*>& entities)
{
    const std::size_t size = model.GetAllElements().size();
    std::vector<MembershipStep::Entry> entries;
    for (std::size_t i = 0; i < entities.size(); ++i) {
        entries.push_back({size - entities.size() + i, entities[i]});
    }
    Push(std::make_unique<MembershipStep>(std::move(entries), true, true));
}

std::size_t UndoStack::RemoveAndRecord(UtG2IndexedModel& model,
                                       const std::vector<G2BsEntity*>& entities)
{
    std::unordered_map<G2BsEntity*, bool> wanted;
    for (G2BsEntity* entity : entities) {
        wanted.emplace(entity, false);
    }
    std::vector<MembershipStep::Entry> entries;
    std::size_t index = 0;
    for (G2BsEntity* entity : model.GetAllElements()) {
        auto it = wanted.find(entity);
        if (it != wanted.end() && !it->second) {
            it->second = true;
            entries.push_back({index, entity});
        }
        ++index;
    }
    const bool bulk = PastTheIndex(entries.size(), index);
    for (const MembershipStep::Entry& entry : entries) {
        TakeFrom(model, entry.entity, bulk);
    }
    const std::size_t removed = entries.size();
    if (removed > 0) {
        Push(std::make_unique<MembershipStep>(std::move(entries), false, false));
    }
    return removed;
}

void UndoStack::RecordChange(const std::vector<G2BsEntity*>& entities,
                             std::vector<std::string> before, const std::string& what)
{
    Push(std::make_unique<ChangeStep>(entities, std::move(before), what));
}

void UndoStack::RecordReplace(std::unique_ptr<UtG2IndexedModel> previous)
{
    Push(std::make_unique<ReplaceStep>(std::move(previous)));
}

bool UndoStack::Undo(UndoTarget& target)
{
    return Replay(m_Done, m_Undone, target, true);
}

bool UndoStack::Redo(UndoTarget& target)
{
    return Replay(m_Undone, m_Done, target, false);
}

bool UndoStack::Replay(std::deque<std::unique_ptr<Step>>& from,
                       std::deque<std::unique_ptr<Step>>& to, UndoTarget& target, bool undo)
{
    if (from.empty()) {
        return false;
    }
    std::unique_ptr<Step> step = std::move(from.back());
    from.pop_back();
    try {
        if (undo) {
            step->Undo(target);
        } else {
            step->Redo(target);
        }
    } catch (...) {
        m_HaveSaved = false;  // part of the step may be done: no state is known any more
        throw;
    }
    m_State = undo ? step->stateBefore : step->stateAfter;
    to.push_back(std::move(step));
    return true;
}

std::string UndoStack::NextUndoName() const
{
    return m_Done.empty() ? std::string() : m_Done.back()->Name();
}

std::string UndoStack::NextRedoName() const
{
    return m_Undone.empty() ? std::string() : m_Undone.back()->Name();
}

std::string UndoStack::TextOf(G2BsEntity* entity)
{
    std::ostringstream out;
    entity->Write(out);
    return out.str();
}

bool UndoStack::Holds(std::uint64_t state) const
{
    return std::any_of(m_Done.begin(), m_Done.end(), [state](const std::unique_ptr<Step>& step) {
        return step->stateAfter == state;
    });
}
