// SPDX-License-Identifier: MIT
// The visitor queries of both models when the callable changes the model: every kind of change
// ends the visit once that call returns (no freed node is read, no removed entity is handed
// over: ASan checks), every entity handed over is held and passes the query on its box at that
// moment, and both models call the callable exactly as often. Also the forms of the visitor
// queries: const, early exit, and any callable (a function named plainly included).
#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "IndexTestSupport.h"
#include "UtG2DefaultModel.h"
#include "UtG2IndexedModel.h"
#include "support/Boxes.h"

using indextest::IdOf;
using indextest::Ids;
using indextest::TestBox;

using testsupport::Box;

namespace {

const ZnMB2DT<float> kWindow = Box(-1, -1, 20, 20);

enum class Kind
{
    Default,
    Indexed
};

std::unique_ptr<UtG2DefaultModel> Make(Kind kind)
{
    if (kind == Kind::Indexed) {
        return std::make_unique<UtG2IndexedModel>();
    }
    return std::make_unique<UtG2DefaultModel>();
}

// Ten unit boxes along the diagonal, ids 0 to 9, all inside kWindow.
std::vector<TestBox*> Fill(UtG2DefaultModel& model)
{
    std::vector<TestBox*> boxes;
    for (int i = 0; i < 10; ++i) {
        auto* box = new TestBox(i, static_cast<float>(i), static_cast<float>(i),
                                static_cast<float>(i) + 1, static_cast<float>(i) + 1);
        EXPECT_TRUE(model.Add(box));
        boxes.push_back(box);
    }
    return boxes;
}

void DeleteAll(const std::list<G2BsEntity*>& entities)
{
    for (G2BsEntity* e : entities) {
        delete e;
    }
}

int g_PlainCalls = 0;
void CountPlainly(G2BsEntity* /*entity*/)
{
    ++g_PlainCalls;
}
bool StopAtThree(const G2BsEntity* entity)
{
    return IdOf(const_cast<G2BsEntity*>(entity)) != 3;  // NOLINT: reads the id only
}

}  // namespace

TEST(VisitChange, EveryChangeEndsTheVisitAlikeOnBothModels)
{
    ASSERT_TRUE(indextest::RegisterTestBox());
    // What the callable does at its first call; `calls` is how often both models call it.
    struct Row
    {
        const char* name;
        int calls;
        std::function<bool(UtG2DefaultModel& m, G2BsEntity* current,
                           const std::vector<TestBox*>& boxes)>
            change;  // returns what the callable returns (false: stop)
    };
    const auto text = [] {
        UtG2DefaultModel source;
        source.Add(new TestBox(50, 1, 1, 2, 2));
        std::ostringstream os;
        source.Write(os);
        return os.str();
    }();
    const std::vector<Row> rows = {
        {"Add", 1,
         [](UtG2DefaultModel& m, G2BsEntity*, const std::vector<TestBox*>&) {
             return m.Add(new TestBox(99, 2, 2, 3, 3));
         }},
        {"Add(const&) of a clone", 1,
         [](UtG2DefaultModel& m, G2BsEntity*, const std::vector<TestBox*>&) {
             const TestBox model(98, 2, 2, 3, 3);
             return m.Add(static_cast<const G2BsEntity&>(model));
         }},
        {"Remove and delete a later entity", 1,
         [](UtG2DefaultModel& m, G2BsEntity*, const std::vector<TestBox*>& b) {
             delete m.Remove(b[5]);
             return true;
         }},
        {"Remove and delete the current entity", 1,
         [](UtG2DefaultModel& m, G2BsEntity* current, const std::vector<TestBox*>&) {
             delete m.Remove(current);
             return true;
         }},
        {"Remove(box) of everything, deleted", 1,
         [](UtG2DefaultModel& m, G2BsEntity*, const std::vector<TestBox*>&) {
             DeleteAll(m.Remove(kWindow));
             return true;
         }},
        {"Remove through the base class by name", 1,
         [](UtG2DefaultModel& m, G2BsEntity*, const std::vector<TestBox*>& b) {
             delete m.UtG2DefaultModel::Remove(b[7]);
             return true;
         }},
        {"move the current entity and Refresh it", 1,
         [](UtG2DefaultModel& m, G2BsEntity* current, const std::vector<TestBox*>&) {
             static_cast<TestBox*>(current)->SetBox(15, 15, 16, 16);
             return m.Refresh(current);
         }},
        {"Refresh through the abstract model", 1,
         [](UtG2DefaultModel& m, G2BsEntity* current, const std::vector<TestBox*>&) {
             return static_cast<UtG2AbstractModel&>(m).Refresh(current);
         }},
        {"Compact", 1,
         [](UtG2DefaultModel& m, G2BsEntity*, const std::vector<TestBox*>&) {
             m.Compact();
             return true;
         }},
        {"Compact of the base class by name", 1,
         [](UtG2DefaultModel& m, G2BsEntity*, const std::vector<TestBox*>&) {
             m.UtG2DefaultModel::Compact();
             return true;
         }},
        {"Read a new text (deletes every entity)", 1,
         [&text](UtG2DefaultModel& m, G2BsEntity*, const std::vector<TestBox*>&) {
             std::istringstream is(text);
             m.Read(is);
             return true;
         }},
        {"assign another model", 1,
         [](UtG2DefaultModel& m, G2BsEntity*, const std::vector<TestBox*>&) {
             UtG2DefaultModel other;
             other.Add(new TestBox(60, 3, 3, 4, 4));
             m = other;
             return true;
         }},
        {"assign an empty model (clears)", 1,
         [](UtG2DefaultModel& m, G2BsEntity*, const std::vector<TestBox*>&) {
             m = UtG2DefaultModel();
             return true;
         }},
        {"callable returns false", 1,
         [](UtG2DefaultModel&, G2BsEntity*, const std::vector<TestBox*>&) { return false; }},
        // No change of the entities: the visit goes on.
        {"queries, a nested visit, Exist and a pick", 10,
         [](UtG2DefaultModel& m, G2BsEntity* current, const std::vector<TestBox*>&) {
             int inner = 0;
             m.ForEachIncludedIn(kWindow, [&inner](G2BsEntity*) { ++inner; });
             EXPECT_EQ(inner, 10);
             EXPECT_EQ(m.GetElementsOverlapedOn(kWindow).size(), 10U);
             EXPECT_TRUE(m.Exist(current));
             EXPECT_NE(m.GetElementsPickedBy(0.5F, 0.5F), nullptr);
             return true;
         }},
        {"Refresh of an entity the model does not hold", 10,
         [](UtG2DefaultModel& m, G2BsEntity*, const std::vector<TestBox*>&) {
             TestBox stranger(70, 0, 0, 1, 1);
             return !m.Refresh(&stranger) && !m.Refresh(nullptr);
         }},
        {"Remove(box) that removes nothing", 10,
         [](UtG2DefaultModel& m, G2BsEntity*, const std::vector<TestBox*>&) {
             return m.Remove(Box(100, 100, 101, 101)).empty();
         }},
        // A later entity moved away without Refresh: it no longer passes, so it is not handed
        // over, although the index still has it under its old box.
        {"move a later entity away without Refresh", 9,
         [](UtG2DefaultModel&, G2BsEntity*, const std::vector<TestBox*>& b) {
             b[6]->SetBox(500, 500, 501, 501);
             return true;
         }},
    };
    for (const Row& row : rows) {
        for (const Kind kind : {Kind::Default, Kind::Indexed}) {
            for (const bool inside : {false, true}) {
                SCOPED_TRACE(std::string(row.name) +
                             (kind == Kind::Indexed ? ", indexed model" : ", default model") +
                             (inside ? ", ForEachIncludedIn" : ", ForEachOverlapedOn"));
                const int live = TestBox::LiveCount();
                {
                    std::unique_ptr<UtG2DefaultModel> model = Make(kind);
                    const std::vector<TestBox*> boxes = Fill(*model);
                    int calls = 0;
                    auto visit = [&](G2BsEntity* e) {
                        ++calls;
                        // Handed over: held, and passing the query on its box as it is now.
                        EXPECT_TRUE(model->Exist(e)) << "id " << IdOf(e);
                        EXPECT_TRUE(inside ? kWindow.Includes(e->GetBoundingBox(), 0.0F)
                                           : kWindow.Overlaps(e->GetBoundingBox(), 0.0F))
                            << "id " << IdOf(e);
                        return calls == 1 ? row.change(*model, e, boxes) : true;
                    };
                    if (inside) {
                        model->ForEachIncludedIn(kWindow, visit);
                    } else {
                        model->ForEachOverlapedOn(kWindow, visit);
                    }
                    EXPECT_EQ(calls, row.calls);
                    // The model still answers soundly afterwards.
                    const std::list<G2BsEntity*> all = model->GetAllElements();
                    std::list<G2BsEntity*> seen;
                    model->ForEachOverlapedOn(Box(-1e9F, -1e9F, 1e9F, 1e9F),
                                              [&seen](G2BsEntity* e) { seen.push_back(e); });
                    EXPECT_EQ(seen, all);
                }
                EXPECT_EQ(TestBox::LiveCount(), live) << "leak or double delete";
            }
        }
    }
}

// The reproduction on its own: each call moves the entity it is handed and refreshes it. Both
// models call the callable once; without Refresh ending the visit the indexed one went on
// through hits collected before the first call.
TEST(VisitChange, MoveAndRefreshIsCalledOnceOnBothModels)
{
    for (const Kind kind : {Kind::Default, Kind::Indexed}) {
        SCOPED_TRACE(kind == Kind::Indexed ? "indexed" : "default");
        std::unique_ptr<UtG2DefaultModel> model = Make(kind);
        Fill(*model);
        int calls = 0;
        model->ForEachOverlapedOn(kWindow, [&](G2BsEntity* e) {
            ++calls;
            static_cast<TestBox*>(e)->SetBox(2, 2, 3, 3);  // still inside the window
            model->Refresh(e);
        });
        EXPECT_EQ(calls, 1);
    }
}

TEST(VisitChange, ConstFormsEarlyExitAndAnyCallable)
{
    for (const Kind kind : {Kind::Default, Kind::Indexed}) {
        SCOPED_TRACE(kind == Kind::Indexed ? "indexed" : "default");
        std::unique_ptr<UtG2DefaultModel> model = Make(kind);
        Fill(*model);
        const UtG2DefaultModel& reader = *model;
        const std::list<G2BsEntity*> expected = model->GetElementsIncludedIn(Box(2, 2, 6, 6));

        // Const forms hand const entities, the same ones in the same order.
        std::list<G2BsEntity*> seen;
        reader.ForEachIncludedIn(Box(2, 2, 6, 6), [&seen](const G2BsEntity* e) {
            seen.push_back(const_cast<G2BsEntity*>(e));  // NOLINT: compared only
        });
        EXPECT_EQ(seen, expected);
        int overlapping = 0;
        reader.ForEachOverlapedOn(Box(2, 2, 6, 6),
                                  [&overlapping](const G2BsEntity*) { ++overlapping; });
        EXPECT_EQ(overlapping, 6);  // ids 1 to 6 touch or overlap the window

        // Early exit: the callable returns false at id 3 (a plain function, const form).
        seen.clear();
        reader.ForEachOverlapedOn(kWindow, StopAtThree);
        int upToThree = 0;
        model->ForEachOverlapedOn(kWindow, [&upToThree](G2BsEntity* e) {
            ++upToThree;
            return IdOf(e) != 3;
        });
        EXPECT_EQ(upToThree, 4);

        // A function named plainly, its address, a std::function, a mutable object.
        g_PlainCalls = 0;
        model->ForEachOverlapedOn(kWindow, CountPlainly);
        model->ForEachIncludedIn(kWindow, &CountPlainly);
        EXPECT_EQ(g_PlainCalls, 20);
        std::function<void(G2BsEntity*)> wrapped = [](G2BsEntity*) { ++g_PlainCalls; };
        model->ForEachOverlapedOn(kWindow, wrapped);
        EXPECT_EQ(g_PlainCalls, 30);
        struct Counter
        {
            int n = 0;
            void operator()(G2BsEntity*) { ++n; }
        } counter;
        model->ForEachOverlapedOn(kWindow, counter);
        EXPECT_EQ(counter.n, 10);
        model->ForEachOverlapedOn(kWindow, Counter{});  // a temporary lives through the visit
    }
}

// Assignment stores through the virtual Add whatever reference it goes through, so a model
// derived from the indexed one sees every entity; copy construction says it does not.
TEST(VisitChange, AssignmentThroughABaseReferenceGoesThroughTheDerivedAdd)
{
    class CountingModel : public UtG2IndexedModel
    {
    public:
        using UtG2IndexedModel::Add;
        bool Add(G2BsEntity* entity) override
        {
            ++adds;
            return UtG2IndexedModel::Add(entity);
        }
        int adds = 0;
    };
    UtG2DefaultModel source;
    Fill(source);

    CountingModel target;
    target.Add(new TestBox(40, 0, 0, 1, 1));
    target.adds = 0;
    indextest::Recorder heard(&target);
    target.AddListener(&heard);
    UtG2DefaultModel& base = target;
    base = source;
    EXPECT_EQ(target.adds, 10) << "every clone went through the derived Add";
    EXPECT_TRUE(heard.log.empty()) << "assignment announces nothing";
    EXPECT_EQ(Ids(target.GetAllElements()), Ids(source.GetAllElements()));
    EXPECT_EQ(Ids(target.GetElementsOverlapedOn(Box(2, 2, 3, 3))), (std::vector<int>{1, 2, 3}));

    // Through the indexed model's own assignment too.
    CountingModel other;
    other.Add(new TestBox(41, 5, 5, 6, 6));
    other.adds = 0;
    static_cast<UtG2IndexedModel&>(other) = static_cast<const UtG2IndexedModel&>(target);
    EXPECT_EQ(other.adds, 10);
    EXPECT_EQ(Ids(other.GetElementsIncludedIn(Box(0, 0, 2, 2))), (std::vector<int>{0, 1}));

    // A derived Add that refuses some entities: those clones are deleted, the rest stored.
    class Picky : public UtG2DefaultModel
    {
    public:
        using UtG2DefaultModel::Add;
        bool Add(G2BsEntity* entity) override
        {
            return IdOf(entity) % 2 == 0 && UtG2DefaultModel::Add(entity);
        }
    };
    const int live = TestBox::LiveCount();
    {
        Picky picky;
        static_cast<UtG2DefaultModel&>(picky) = source;
        EXPECT_EQ(Ids(picky.GetAllElements()), (std::vector<int>{0, 2, 4, 6, 8}));
    }
    EXPECT_EQ(TestBox::LiveCount(), live);
    target.RemoveListener(&heard);
}
