// SPDX-License-Identifier: MIT
// The default model's bookkeeping, Compact and the visitor queries: after long editing
// sessions and after Compact every answer, the order, the text and the announcements are
// those of a model that was never edited; the visitors see exactly the list
// forms' entities; running out of memory in Compact, Add or Remove(box) leaves the model as
// it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <list>
#include <new>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ModelTestSupport.h"
#include "UtG2DefaultModel.h"
#include "support/Boxes.h"
#include "support/FailingAllocator.h"

using modeltest::CountingObserver;
using modeltest::Names;
using modeltest::Probe;
using List = std::list<G2BsEntity*>;

using testsupport::Box;

namespace {

// Everything a host can observe of a model, for before/after comparisons.
struct Snapshot
{
    std::vector<std::string> all;
    std::vector<std::vector<std::string>> over;
    std::vector<std::vector<std::string>> inside;
    std::vector<std::string> picked;
    std::string text;

    bool operator==(const Snapshot& o) const
    {
        return all == o.all && over == o.over && inside == o.inside && picked == o.picked &&
               text == o.text;
    }
};

const std::vector<ZnMB2DT<float>>& Windows()
{
    static const std::vector<ZnMB2DT<float>> windows = {Box(0, 0, 10, 10), Box(5, 5, 30, 12),
                                                        Box(-1, -1, 100, 100), Box(40, 40, 41, 41)};
    return windows;
}

Snapshot Take(UtG2DefaultModel& model)
{
    Snapshot s;
    s.all = Names(model.GetAllElements());
    for (const ZnMB2DT<float>& w : Windows()) {
        s.over.push_back(Names(model.GetElementsOverlapedOn(w)));
        s.inside.push_back(Names(model.GetElementsIncludedIn(w)));
        G2BsEntity* p = model.GetElementsPickedBy(ZnV2DT<float>(w.min.x + 0.5F, w.min.y + 0.5F));
        s.picked.push_back(p == nullptr ? "-" : static_cast<Probe*>(p)->Name());
    }
    std::ostringstream os;
    model.Write(os);
    s.text = os.str();
    return s;
}

// Counts announcements without allocating, so that only the model's own allocations fail.
class TallyObserver : public UtG2Observer
{
public:
    void Update(const std::string& /*message*/) override { ++count; }
    int count = 0;
};

// The default model with the form of Compact that derived models may call, made public.
class OrderOnlyModel : public UtG2DefaultModel
{
public:
    using UtG2DefaultModel::CompactInModelOrder;
};

// The forms of Compact: with the address view, without it, and without it on a model that has
// a view (which it drops).
struct CompactForm
{
    const char* name;
    void (*run)(OrderOnlyModel&);
};

const CompactForm kCompactForms[] = {
    {"Compact", [](OrderOnlyModel& m) { m.Compact(); }},
    {"CompactInModelOrder", [](OrderOnlyModel& m) { m.CompactInModelOrder(); }},
    {"Compact, then CompactInModelOrder",
     [](OrderOnlyModel& m) {
         m.Compact();
         m.CompactInModelOrder();
     }},
};

class CompactVisitTest : public ::testing::Test
{
protected:
    void SetUp() override { m_LiveAtStart = Probe::LiveCount(); }
    void TearDown() override
    {
        alloctest::Disarm();
        EXPECT_EQ(Probe::LiveCount(), m_LiveAtStart) << "leak";
    }

    // A model of `n` probes on a 50 x 50 grid, then `edits` random moves to the end (Remove
    // then Add) and a few removals by box: nodes and table slots no longer follow model order.
    void Build(UtG2DefaultModel& model, int n, int edits, unsigned seed)
    {
        std::mt19937 random(seed);
        std::vector<G2BsEntity*> held;
        for (int i = 0; i < n; ++i) {
            const auto x = static_cast<float>(random() % 50);
            const auto y = static_cast<float>(random() % 50);
            const auto w = static_cast<float>(random() % 4);
            auto* probe = new Probe("p" + std::to_string(i), x, y, x + w, y + w);
            ASSERT_TRUE(model.Add(probe));
            held.push_back(probe);
        }
        for (int k = 0; k < edits && !held.empty(); ++k) {
            G2BsEntity* e = held[random() % held.size()];
            ASSERT_EQ(model.Remove(e), e);
            ASSERT_TRUE(model.Add(e));
        }
        for (int k = 0; k < edits / 50; ++k) {
            const auto x = static_cast<float>(random() % 50);
            for (G2BsEntity* e : model.Remove(Box(x, x, x + 3, x + 3))) {
                delete e;
            }
        }
    }

private:
    int m_LiveAtStart = 0;
};

}  // namespace

TEST_F(CompactVisitTest, CompactAfterEditingChangesNothingObservable)
{
    struct Row
    {
        const char* name;
        int n;
        int edits;
        unsigned seed;
    };
    const Row rows[] = {
        {"empty model", 0, 0, 1},
        {"one entity", 1, 3, 2},
        {"fresh, no edits", 300, 0, 3},
        {"long session: every entity moved about once", 2000, 2000, 4},
        {"more moves than entities, the array grown several times", 5000, 12000, 5},
    };
    for (const Row& row : rows) {
        for (const CompactForm& form : kCompactForms) {
            SCOPED_TRACE(row.name);
            SCOPED_TRACE(form.name);
            OrderOnlyModel model;
            Build(model, row.n, row.edits, row.seed);
            CountingObserver observer;
            model.AddListener(&observer);
            const Snapshot before = Take(model);
            const List order = model.GetAllElements();

            form.run(model);
            EXPECT_TRUE(Take(model) == before);
            EXPECT_EQ(model.GetAllElements(), order) << "the same entities, not copies";
            for (G2BsEntity* e : order) {
                ASSERT_TRUE(model.Exist(e));
            }
            form.run(model);  // twice in a row: still the same
            EXPECT_TRUE(Take(model) == before);
            EXPECT_TRUE(observer.messages.empty()) << "Compact announced something";

            // The model keeps working on its new nodes: removals, additions, box removal.
            List expected = order;
            if (!order.empty()) {
                G2BsEntity* first = order.front();
                ASSERT_EQ(model.Remove(first), first);
                expected.pop_front();
                ASSERT_TRUE(model.Add(first));
                expected.push_back(first);
            }
            auto* extra = new Probe("extra", 1, 1, 2, 2);
            ASSERT_TRUE(model.Add(extra));
            expected.push_back(extra);
            EXPECT_EQ(model.GetAllElements(), expected);
            const List gone = model.Remove(Box(-1, -1, 100, 100));
            EXPECT_EQ(gone, expected) << "Remove(box) hands back in model order";
            EXPECT_TRUE(model.GetAllElements().empty());
            for (G2BsEntity* e : gone) {
                delete e;
            }
            model.RemoveListener(&observer);
        }
    }
}

TEST_F(CompactVisitTest, VisitorsSeeExactlyTheListForms)
{
    UtG2DefaultModel model;
    Build(model, 1500, 1500, 9);
    for (const ZnMB2DT<float>& w : Windows()) {
        List over;
        List inside;
        model.ForEachOverlapedOn(w, [&over](G2BsEntity* e) { over.push_back(e); });
        model.ForEachIncludedIn(w, [&inside](G2BsEntity* e) { inside.push_back(e); });
        EXPECT_EQ(over, model.GetElementsOverlapedOn(w));
        EXPECT_EQ(inside, model.GetElementsIncludedIn(w));
    }
    // A const callable works too, and an empty model visits nothing.
    int calls = 0;
    const auto count = [&calls](G2BsEntity*) { ++calls; };
    UtG2DefaultModel empty;
    empty.ForEachOverlapedOn(Box(-1e30F, -1e30F, 1e30F, 1e30F), count);
    EXPECT_EQ(calls, 0);
    for (G2BsEntity* e : model.Remove(Box(-1, -1, 100, 100))) {
        delete e;
    }
}

// A callable that changes the model ends the visit after that call (the nodes it would walk
// next may be gone); one that throws leaves the visit with the model as it was; queries from
// inside the callable are answered.
TEST_F(CompactVisitTest, VisitorThatChangesQueriesOrThrows)
{
    UtG2DefaultModel model;
    std::vector<Probe*> probes;
    for (int i = 0; i < 6; ++i) {
        probes.push_back(new Probe("v" + std::to_string(i), 0, 0, 1, 1));
        ASSERT_TRUE(model.Add(probes.back()));
    }
    const ZnMB2DT<float> all = Box(-1, -1, 2, 2);

    // Removes (and deletes) the entity after the current one: the visit stops there.
    std::vector<std::string> seen;
    G2BsEntity* removed = nullptr;
    model.ForEachOverlapedOn(all, [&](G2BsEntity* e) {
        seen.push_back(static_cast<Probe*>(e)->Name());
        if (seen.size() == 2) {
            removed = model.Remove(probes[2]);
            delete removed;
        }
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"v0", "v1"}));
    EXPECT_EQ(removed, probes[2]);

    // Queries from inside the callable.
    std::size_t inner = 0;
    model.ForEachIncludedIn(
        all, [&](G2BsEntity*) { inner += model.GetElementsOverlapedOn(all).size(); });
    EXPECT_EQ(inner, 5U * 5U);

    // A throwing callable: the exception reaches the caller, the model is unchanged.
    const List before = model.GetAllElements();
    int calls = 0;
    EXPECT_THROW(model.ForEachOverlapedOn(all,
                                          [&](G2BsEntity*) {
                                              if (++calls == 3) {
                                                  throw std::runtime_error("host");
                                              }
                                          }),
                 std::runtime_error);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(model.GetAllElements(), before);
}

// Every allocation of Compact, Add and Remove(box) in turn fails once: the operation throws
// std::bad_alloc and the model is exactly as before (same answers, same nodes usable), or
// the operation completes as if nothing failed.
TEST_F(CompactVisitTest, OutOfMemoryLeavesTheModelAsItWas)
{
    // Under valgrind the tool's operator new takes the place of the test's: nothing can fail.
    alloctest::ArmFailure(1);
    bool injected = false;
    try {
        ::operator delete(::operator new(sizeof(int)));
    } catch (const std::bad_alloc&) {
        injected = true;
    }
    alloctest::Disarm();
    if (!injected) {
        GTEST_SKIP() << "the allocation functions are replaced by the tool running this test";
    }
    struct Row
    {
        const char* name;
        int op;  // 0 Compact, 1 Add, 2 Remove(box), 3 CompactInModelOrder
        int n;   // entities before, and moves of them to the end
        int edits;
    };
    const Row rows[] = {
        {"Compact after edits", 0, 40, 60},
        {"Add that grows the pointer table", 1, 13, 0},
        {"Add that grows the array", 1, 16, 0},
        {"Remove(box) after edits", 2, 40, 60},
        {"CompactInModelOrder after edits", 3, 40, 60},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        int failures = 0;
        for (long k = 1;; ++k) {
            SCOPED_TRACE("failing allocation " + std::to_string(k));
            OrderOnlyModel model;
            Build(model, row.n, row.edits, 11);
            if (row.op == 3) {
                model.Compact();  // a view for the form without one to drop
            }
            TallyObserver observer;
            model.AddListener(&observer);
            const Snapshot before = Take(model);
            auto* probe = new Probe("new", 3, 3, 4, 4);
            bool threw = false;
            List removed;
            alloctest::ArmFailure(k);
            try {
                switch (row.op) {
                case 0:
                    model.Compact();
                    break;
                case 1:
                    model.Add(probe);
                    break;
                case 3:
                    model.CompactInModelOrder();
                    break;
                default:
                    removed = model.Remove(Box(0, 0, 25, 25));
                    break;
                }
            } catch (const std::bad_alloc&) {
                threw = true;
            }
            const bool armedLeft = !alloctest::Disarm();
            if (threw) {
                ++failures;
                EXPECT_TRUE(Take(model) == before);
                EXPECT_FALSE(model.Exist(probe));
                EXPECT_EQ(observer.count, 0);
                delete probe;
            } else {
                if (row.op != 1) {
                    delete probe;
                }
                for (G2BsEntity* e : removed) {
                    delete e;
                }
            }
            // The model still works after the failure.
            auto* after = new Probe("after", 1, 1, 2, 2);
            ASSERT_TRUE(model.Add(after));
            EXPECT_EQ(model.GetAllElements().back(), after);
            model.RemoveListener(&observer);
            for (G2BsEntity* e : model.Remove(Box(-1, -1, 100, 100))) {
                delete e;
            }
            if (!threw && armedLeft) {
                break;  // no allocation number k happened: every one has been failed once
            }
            ASSERT_LT(k, 10000);
        }
        EXPECT_GT(failures, 0) << "no allocation of the operation was failed";
    }
}
