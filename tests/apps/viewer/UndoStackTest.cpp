// SPDX-License-Identifier: MIT
// The viewer's undo history: every edit undone and redone gives back the model's exact text
// (entities, order and every digit); the history keeps at most its depth of steps; the
// entities a step holds outside the model are deleted exactly once, never leaked.
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ExShapes.h"
#include "ModelFile.h"
#include "UndoStack.h"
#include "UtG2IndexedModel.h"

namespace {

// A segment that counts its live instances, so that a test sees every leak and double delete.
class CountedSegment : public ExSegment
{
public:
    CountedSegment(float x1, float y1, float x2, float y2) : ExSegment(x1, y1, x2, y2) { ++Live(); }
    CountedSegment(const CountedSegment& other) : ExSegment(other) { ++Live(); }
    CountedSegment& operator=(const CountedSegment&) = delete;
    ~CountedSegment() override { --Live(); }
    G2BsEntity* Clone() const override { return new CountedSegment(*this); }
    static int& Live()
    {
        static int live = 0;
        return live;
    }
};

class UndoStackTest : public ::testing::Test, public UndoTarget
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(RegisterExampleShapes());
        CountedSegment::Live() = 0;
        m_Model = NewViewerModel();
    }
    void TearDown() override
    {
        m_Stack.reset();
        m_Model.reset();
        EXPECT_EQ(CountedSegment::Live(), 0) << "entities leaked or deleted twice";
    }

    UtG2IndexedModel& CurrentModel() override { return *m_Model; }
    void ExchangeModel(std::unique_ptr<UtG2IndexedModel>& model) override { m_Model.swap(model); }
    void GeometryChanged() override { ++m_GeometryChanges; }

    std::string Text() const
    {
        std::ostringstream out;
        m_Model->Write(out);
        return out.str();
    }
    std::vector<G2BsEntity*> Add(int count, float at)
    {
        std::vector<G2BsEntity*> added;
        for (int i = 0; i < count; ++i) {
            auto* segment = new CountedSegment(at + i, 0.1F * i, at + i + 1.0F / 3, 1.0F / 7);
            EXPECT_TRUE(m_Model->Add(segment));
            added.push_back(segment);
        }
        return added;
    }
    std::vector<G2BsEntity*> At(const std::vector<int>& places) const
    {
        const std::list<G2BsEntity*> all = m_Model->GetAllElements();
        std::vector<G2BsEntity*> picked;
        for (int place : places) {
            auto it = all.begin();
            std::advance(it, place);
            picked.push_back(*it);
        }
        return picked;
    }
    void Move(const std::vector<G2BsEntity*>& entities, float dx, float dy)
    {
        std::vector<std::string> before;
        for (G2BsEntity* entity : entities) {
            before.push_back(UndoStack::TextOf(entity));
            auto* segment = static_cast<ExSegment*>(entity);
            segment->Set(segment->GetStart().x + dx, segment->GetStart().y + dy,
                         segment->GetEnd().x + dx, segment->GetEnd().y + dy);
            m_Model->Refresh(entity);
        }
        m_Stack->RecordChange(entities, std::move(before));
    }

    std::unique_ptr<UtG2IndexedModel> m_Model;
    std::unique_ptr<UndoStack> m_Stack = std::make_unique<UndoStack>(100);
    int m_GeometryChanges = 0;
};

TEST_F(UndoStackTest, EveryEditUndoesAndRedoesToTheExactText)
{
    Add(10, 0.0F);
    m_Stack->Clear();
    std::vector<std::string> states = {Text()};

    struct Edit
    {
        const char* name;
        std::function<void()> run;
    };
    const Edit edits[] = {
        {"delete from the middle and the end",
         [&] {
             EXPECT_EQ(m_Stack->RemoveAndRecord(*m_Model, At({2, 5, 9})), 3U);
         }},
        {"add two", [&] { m_Stack->RecordAdd(*m_Model, Add(2, 100.0F)); }},
        {"move by amounts that do not sum back exactly",
         [&] {
             Move(At({0, 3, 8}), 0.1F, 0.3F);
         }},
        {"delete the first and an added one",
         [&] {
             EXPECT_EQ(m_Stack->RemoveAndRecord(*m_Model, At({0, 7})), 2U);
         }},
        {"delete everything",
         [&] {
             m_Stack->RemoveAndRecord(*m_Model, At({0, 1, 2, 3, 4, 5, 6}));
         }},
    };
    for (const Edit& edit : edits) {
        edit.run();
        states.push_back(Text());
    }
    ASSERT_EQ(m_Stack->UndoCount(), std::size(edits));
    EXPECT_EQ(states.back(), "0\n");

    for (std::size_t i = std::size(edits); i-- > 0;) {
        SCOPED_TRACE(std::string("undo ") + edits[i].name);
        ASSERT_TRUE(m_Stack->Undo(*this));
        EXPECT_EQ(Text(), states[i]);
    }
    EXPECT_FALSE(m_Stack->Undo(*this));
    for (std::size_t i = 0; i < std::size(edits); ++i) {
        SCOPED_TRACE(std::string("redo ") + edits[i].name);
        ASSERT_TRUE(m_Stack->Redo(*this));
        EXPECT_EQ(Text(), states[i + 1]);
    }
    EXPECT_FALSE(m_Stack->Redo(*this));
    EXPECT_EQ(m_GeometryChanges, 2);  // the move, undone and redone
}

TEST_F(UndoStackTest, UndoOfDeletingAHundredThousandEntitiesRestoresThemInOrder)
{
    Add(100000, 0.0F);
    const std::string before = Text();
    std::vector<G2BsEntity*> all;
    for (G2BsEntity* entity : m_Model->GetAllElements()) {
        all.push_back(entity);
    }
    EXPECT_EQ(m_Stack->RemoveAndRecord(*m_Model, all), all.size());
    EXPECT_TRUE(m_Model->GetAllElements().empty());
    EXPECT_EQ(CountedSegment::Live(), 100000) << "the stack keeps the removed entities";
    ASSERT_TRUE(m_Stack->Undo(*this));
    EXPECT_EQ(Text(), before);
    // The index answers for the restored entities, not only the list.
    EXPECT_EQ(m_Model->GetElementsOverlapedOn(-1.0F, -1.0F, 1e6F, 1e6F).size(), 100000U);
}

TEST_F(UndoStackTest, DepthBoundsTheStepsAndDroppedStepsDeleteWhatTheyOwn)
{
    m_Stack->SetDepth(3);
    for (int i = 0; i < 5; ++i) {
        m_Stack->RecordAdd(*m_Model, Add(1, 10.0F * i));
    }
    EXPECT_EQ(m_Stack->UndoCount(), 3U);
    const std::vector<G2BsEntity*> doomed = At({0, 1});
    m_Stack->RemoveAndRecord(*m_Model, doomed);  // pushes out the oldest add
    EXPECT_EQ(m_Stack->UndoCount(), 3U);
    EXPECT_EQ(CountedSegment::Live(), 5);

    // Undo the delete and two adds; the undone adds' entities now belong to the stack.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(m_Stack->Undo(*this));
    }
    EXPECT_FALSE(m_Stack->Undo(*this)) << "more steps kept than the depth";
    EXPECT_EQ(m_Model->GetAllElements().size(), 3U);
    EXPECT_EQ(CountedSegment::Live(), 5);

    // A new edit drops the redo steps: the two undone adds' entities are deleted now.
    m_Stack->RecordAdd(*m_Model, Add(1, 99.0F));
    EXPECT_EQ(m_Stack->RedoCount(), 0U);
    EXPECT_EQ(CountedSegment::Live(), 4);

    // Depth 0: an edit is final at once; a delete deletes.
    m_Stack->SetDepth(0);
    EXPECT_EQ(m_Stack->UndoCount(), 0U);
    m_Stack->RemoveAndRecord(*m_Model, At({0}));
    EXPECT_EQ(CountedSegment::Live(), 3);
    EXPECT_FALSE(m_Stack->Undo(*this));
}

TEST_F(UndoStackTest, TheSavedStateIsKnownWhenTheHistoryComesBackToIt)
{
    // Each row: a history from a drawing just saved (after one earlier step), and whether the
    // drawing is then known to be the saved one. U = undo, R = redo, A = add a segment,
    // C = clear, F = a change the history did not see, M = saved again here.
    struct Row
    {
        const char* steps;
        std::size_t depth;
        bool atSaved;
    };
    const Row rows[] = {
        {"", 100, true},     {"A", 100, false},   {"AU", 100, true},
        {"AAUU", 100, true}, {"AUR", 100, false}, {"U", 100, false},  // before the save
        {"UR", 100, true},                                            // and back
        {"AUA", 100, false},                                          // a new branch
        {"AUAU", 100, true},                     // back at the fork, which is the saved drawing
        {"UA", 100, false},                      // the redo to the saved drawing is gone
        {"UAU", 100, false}, {"A", 0, false},    // nothing kept: the edit is final
        {"AA", 1, false},    {"AAU", 1, false},  // the step back to the saved drawing fell off the
                                                 // history
        {"C", 100, false},   {"AUF", 100, false}, {"FAU", 100, false},
        {"FM", 100, true},   {"AMU", 100, false}, {"AMUR", 100, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.steps);
        m_Stack = std::make_unique<UndoStack>(row.depth);
        m_Stack->RecordAdd(*m_Model, Add(1, 0.0F));
        m_Stack->MarkSaved();
        for (const char* c = row.steps; *c != '\0'; ++c) {
            switch (*c) {
            case 'U':
                m_Stack->Undo(*this);
                break;
            case 'R':
                m_Stack->Redo(*this);
                break;
            case 'A':
                m_Stack->RecordAdd(*m_Model, Add(1, 50.0F));
                break;
            case 'C':
                m_Stack->Clear();
                break;
            case 'F':
                m_Stack->ForgetSaved();
                break;
            default:
                m_Stack->MarkSaved();
                break;
            }
        }
        EXPECT_EQ(m_Stack->AtSaved(), row.atSaved);
        m_Stack.reset();
        m_Model = NewViewerModel();
    }
}

TEST_F(UndoStackTest, ReplacingTheWholeModelUndoesAndRedoes)
{
    Add(3, 0.0F);
    const std::string original = Text();
    auto read = NewViewerModel();
    read->Add(new CountedSegment(7, 7, 8, 8));
    m_Model.swap(read);
    m_Stack->RecordReplace(std::move(read));
    const std::string replaced = Text();

    m_Stack->RecordAdd(*m_Model, Add(1, 50.0F));
    ASSERT_TRUE(m_Stack->Undo(*this));
    ASSERT_TRUE(m_Stack->Undo(*this));
    EXPECT_EQ(Text(), original);
    // An edit of the earlier model while the read model waits to be redone.
    m_Stack->RemoveAndRecord(*m_Model, At({1}));
    EXPECT_EQ(m_Stack->RedoCount(), 0U);
    ASSERT_TRUE(m_Stack->Undo(*this));
    EXPECT_EQ(Text(), original);
    EXPECT_NE(replaced, original);
    EXPECT_EQ(CountedSegment::Live(), 3) << "the dropped read model was not deleted";
}

}  // namespace
