// SPDX-License-Identifier: MIT
// Behaviour of the indexed model beyond the default model's: stale bounds after the host moved
// entities, Refresh, the distance query and the pick reach.
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <list>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "IndexTestSupport.h"
#include "UtG2DefaultModel.h"
#include "UtG2IndexedModel.h"
#include "UtG2Observer.h"

using indextest::Geometry;
using indextest::IdOf;
using indextest::Ids;
using indextest::TestBox;

namespace {

// True when `part` is `whole` with some elements left out (order kept).
bool IsOrderedSubset(const std::vector<int>& part, const std::vector<int>& whole)
{
    auto it = whole.begin();
    for (int id : part) {
        it = std::find(it, whole.end(), id);
        if (it == whole.end()) {
            return false;
        }
        ++it;
    }
    return true;
}

// Entities moved without Refresh: the index still holds them under their old boxes. Each
// answer is re-tested against the current boxes, so it may miss a moved entity but never
// holds one that does not match, and removing a moved entity takes out the entry it was
// indexed under, so a later query never meets the deleted entity (ASan would report it).
TEST(IndexedModelStaleBounds, AnswersNeverHoldAnEntityThatDoesNotMatch)
{
    Geometry g(31);
    UtG2DefaultModel oracle;  // the twins of the indexed model's entities
    UtG2IndexedModel idx(1.0F);
    std::map<int, std::pair<TestBox*, TestBox*>> twins;
    for (int i = 0; i < 2000; ++i) {
        const std::vector<float> c = g.EntityBox();
        auto* a = new TestBox(i, c[0], c[1], c[2], c[3], 0.5F);
        auto* b = new TestBox(i, c[0], c[1], c[2], c[3], 0.5F);
        oracle.Add(a);
        idx.Add(b);
        twins[i] = {a, b};
    }
    // Packed now, so that no rebuild (which reads every current box) runs before the queries.
    idx.Compact();
    // Move a third of them elsewhere without Refresh; remove and delete some moved ones.
    for (int i = 0; i < 2000; i += 3) {
        const std::vector<float> c = g.EntityBox();
        twins[i].first->SetBox(c[0], c[1], c[2], c[3]);
        twins[i].second->SetBox(c[0], c[1], c[2], c[3]);
    }
    for (int i = 0; i < 2000; i += 9) {
        EXPECT_EQ(oracle.Remove(twins[i].first), twins[i].first);
        EXPECT_EQ(idx.Remove(twins[i].second), twins[i].second);
        delete twins[i].first;
        delete twins[i].second;
        twins.erase(i);
    }
    auto expectPart = [&idx](const std::list<G2BsEntity*>& got,
                             const std::list<G2BsEntity*>& want) {
        EXPECT_TRUE(IsOrderedSubset(Ids(got), Ids(want)));
        for (G2BsEntity* e : got) {
            EXPECT_TRUE(idx.Exist(e));
        }
    };
    int missed = 0;
    for (int i = 0; i < 200; ++i) {
        const std::vector<float> q = g.QueryBox();
        const std::list<G2BsEntity*> over = idx.GetElementsOverlapedOn(q[0], q[1], q[2], q[3]);
        const std::list<G2BsEntity*> wantOver =
            oracle.GetElementsOverlapedOn(q[0], q[1], q[2], q[3]);
        expectPart(over, wantOver);
        missed += static_cast<int>(wantOver.size() - over.size());
        expectPart(idx.GetElementsIncludedIn(q[0], q[1], q[2], q[3]),
                   oracle.GetElementsIncludedIn(q[0], q[1], q[2], q[3]));
        const float x = g.Coordinate();
        const float y = g.Coordinate();
        G2BsEntity* picked = idx.GetElementsPickedBy(x, y);
        if (picked != nullptr) {
            EXPECT_TRUE(idx.Exist(picked));
            EXPECT_TRUE(picked->IsPicked(ZnV2DT<float>(x, y)));
        }
        for (G2BsEntity* e : idx.GetElementsCloseTo(x, y, 30.0F)) {
            EXPECT_TRUE(idx.Exist(e));
            const ZnMB2DT<float>& b = e->GetBoundingBox();
            EXPECT_TRUE(b.Includes(ZnV2DT<float>(x, y), 30.0F));
        }
    }
    EXPECT_GT(missed, 0) << "the moves should have hidden some entities from the index";

    // Remove by box with stale entries: what comes back matches and is no longer held.
    const std::list<G2BsEntity*> removed = idx.Remove(0.0F, 0.0F, 600.0F, 600.0F);
    EXPECT_TRUE(IsOrderedSubset(Ids(removed), Ids(oracle.GetElementsIncludedIn(0, 0, 600, 600))));
    for (G2BsEntity* e : removed) {
        EXPECT_FALSE(idx.Exist(e));
        const int id = IdOf(e);
        delete oracle.Remove(twins[id].first);
        delete e;
        twins.erase(id);
    }

    // Once every held entity is refreshed, the answers are the default model's again.
    for (G2BsEntity* e : idx.GetAllElements()) {
        EXPECT_TRUE(idx.Refresh(e));
    }
    ASSERT_EQ(Ids(oracle.GetAllElements()), Ids(idx.GetAllElements()));
    for (int i = 0; i < 100; ++i) {
        const std::vector<float> q = g.QueryBox();
        EXPECT_EQ(Ids(oracle.GetElementsOverlapedOn(q[0], q[1], q[2], q[3])),
                  Ids(idx.GetElementsOverlapedOn(q[0], q[1], q[2], q[3])));
        EXPECT_EQ(Ids(oracle.GetElementsIncludedIn(q[0], q[1], q[2], q[3])),
                  Ids(idx.GetElementsIncludedIn(q[0], q[1], q[2], q[3])));
        const float x = g.Coordinate();
        const float y = g.Coordinate();
        EXPECT_EQ(IdOf(oracle.GetElementsPickedBy(x, y)), IdOf(idx.GetElementsPickedBy(x, y)));
    }
    TestBox stranger(-1, 0, 0, 1, 1);
    EXPECT_FALSE(idx.Refresh(&stranger));
    EXPECT_FALSE(idx.Refresh(nullptr));
}

// One entity moved by the host: missed where it went until Refresh, never found where it was,
// and Refresh keeps its place in model order.
TEST(IndexedModelStaleBounds, RefreshFindsAMovedEntityAndKeepsModelOrder)
{
    UtG2IndexedModel idx;
    auto* first = new TestBox(1, 0, 0, 1, 1);
    auto* moved = new TestBox(2, 10, 10, 11, 11);
    auto* last = new TestBox(3, 100, 100, 101, 101);
    idx.Add(first);
    idx.Add(moved);
    idx.Add(last);
    moved->SetBox(100, 100, 102, 102);
    EXPECT_EQ(Ids(idx.GetElementsOverlapedOn(9, 9, 12, 12)), std::vector<int>{});
    EXPECT_EQ(Ids(idx.GetElementsOverlapedOn(99, 99, 103, 103)), std::vector<int>{3});
    EXPECT_EQ(IdOf(idx.GetElementsPickedBy(101.5F, 101.5F)), -3);
    EXPECT_TRUE(idx.Refresh(moved));
    EXPECT_EQ(Ids(idx.GetElementsOverlapedOn(99, 99, 103, 103)), (std::vector<int>{2, 3}));
    EXPECT_EQ(IdOf(idx.GetElementsPickedBy(100.5F, 100.5F)), 2);
    EXPECT_EQ(Ids(idx.GetElementsIncludedIn(0, 0, 200, 200)), (std::vector<int>{1, 2, 3}));
    // Moved into a box and removed by that box without Refresh: it stays held, unharmed.
    first->SetBox(50, 50, 51, 51);
    EXPECT_EQ(Ids(idx.Remove(40.0F, 40.0F, 60.0F, 60.0F)), std::vector<int>{});
    EXPECT_TRUE(idx.Exist(first));
    EXPECT_EQ(idx.Remove(first), first);
    delete first;
    EXPECT_EQ(Ids(idx.GetAllElements()), (std::vector<int>{2, 3}));
}

// The distance query: Euclidean distance to the box, 0 inside or on it, in model order.
TEST(IndexedModelCloseTo, DistanceToTheBoxDecides)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        const char* name;
        float x, y, reach;
        std::vector<int> want;
    };
    // Entities: 1 = (0,0)-(10,10), 2 = (20,0)-(20,0) a point, 3 = (0,0)-(10,10) again,
    // 4 = inverted (30,30)-(25,25), 5 = a NaN corner, 6 = infinitely wide at y 100..101.
    const Row rows[] = {
        {"inside, reach 0", 5, 5, 0, {1, 3}},
        {"on an edge, reach 0", 10, 4, 0, {1, 3}},
        {"diagonal 3-4-5 from a corner, reach 5", 13, 14, 5, {1, 3}},
        {"just short of it", 13, 14, 4.999F, {}},
        {"the point entity at distance 5", 20, 5, 5, {2}},
        {"both sides", 15, 0, 5, {1, 2, 3}},
        {"inverted box, measured outside its farther edges", 27, 27, 5, {4}},
        {"inverted box, too far", 27, 27, 2, {}},
        {"infinitely wide box", 1e30F, 100.5F, 0, {6}},
        {"negative reach", 5, 5, -1, {}},
        {"NaN reach", 5, 5, nan, {}},
        {"NaN point", nan, 5, 100, {}},
        {"infinite reach reaches every box without NaN", 0, 0, inf, {1, 2, 3, 4, 6}},
    };
    UtG2IndexedModel idx;
    idx.Add(new TestBox(1, 0, 0, 10, 10));
    idx.Add(new TestBox(2, 20, 0, 20, 0));
    idx.Add(new TestBox(3, 0, 0, 10, 10));
    idx.Add(new TestBox(4, 30, 30, 25, 25));
    idx.Add(new TestBox(5, 0, nan, 10, 10));
    idx.Add(new TestBox(6, -inf, 100, inf, 101));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Ids(idx.GetElementsCloseTo(ZnV2DT<float>(row.x, row.y), row.reach)), row.want);
        EXPECT_EQ(Ids(idx.GetElementsCloseTo(row.x, row.y, row.reach)), row.want);
    }
    EXPECT_TRUE(UtG2IndexedModel().GetElementsCloseTo(0.0F, 0.0F, 1.0F).empty());
}

// Picking asks only the entities whose box grown by the reach holds the point, in model
// order, and stops at the first that accepts it.
TEST(IndexedModelPick, ReachBoundsTheCandidatesAndModelOrderDecides)
{
    struct Row {
        const char* name;
        float reach;
        float x, y;
        int want;
    };
    // Entities: 1 = (0,0)-(4,4) slack 2, 2 = (3,3)-(8,8) slack 0, 3 = (0,0)-(4,4) slack 0.
    const Row rows[] = {
        {"inside two, the earlier wins", 0, 3.5F, 3.5F, 1},
        {"inside the later only", 0, 6, 6, 2},
        {"within the slack and the reach", 2, 5, 0, 1},
        {"within the slack but beyond the reach: not asked", 1, 5.5F, 0, -3},
        {"negative reach counts as 0", -3, 5, 0, -3},
        {"NaN reach counts as 0", std::numeric_limits<float>::quiet_NaN(), 4, 4, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        UtG2IndexedModel idx(row.reach);
        auto* a = new TestBox(1, 0, 0, 4, 4, 2.0F);
        auto* b = new TestBox(2, 3, 3, 8, 8);
        auto* c = new TestBox(3, 0, 0, 4, 4);
        idx.Add(a);
        idx.Add(b);
        idx.Add(c);
        EXPECT_GE(idx.GetPickReach(), 0.0F);
        EXPECT_EQ(IdOf(idx.GetElementsPickedBy(row.x, row.y)), row.want);
        EXPECT_EQ(c->PickCalls(), 0) << "the entity after the first hit is never asked";
        // Copies keep the reach.
        UtG2IndexedModel copy(idx);
        EXPECT_EQ(IdOf(copy.GetElementsPickedBy(row.x, row.y)), row.want);
        UtG2IndexedModel assigned(100.0F);
        assigned = idx;
        EXPECT_EQ(IdOf(assigned.GetElementsPickedBy(row.x, row.y)), row.want);
    }
}

}  // namespace

// Changes made past the indexed model, through UtG2DefaultModel's members: an assignment
// through a base reference deletes every entity the index held, and qualified calls add and
// remove without the index seeing them. Before the model compared its index with the default
// model's revision, the next query re-tested deleted entities (ASan: heap-use-after-free) and
// missed added ones. Now each such change is noticed at the next call and the index rebuilt.
TEST(IndexedModelBypass, ChangesPastTheIndexAreNoticedAtTheNextCall)
{
    UtG2IndexedModel idx(0.5F);
    for (int i = 0; i < 50; ++i) {
        idx.Add(new TestBox(i, float(i), 0.0F, float(i) + 0.5F, 1.0F));
    }
    UtG2DefaultModel replacement;
    replacement.Add(new TestBox(100, 3.0F, 0.0F, 3.5F, 1.0F));
    replacement.Add(new TestBox(101, 60.0F, 0.0F, 61.0F, 1.0F));

    UtG2DefaultModel& base = idx;
    base = replacement;  // the base's assignment: the 50 indexed entities are deleted
    EXPECT_EQ(Ids(idx.GetElementsOverlapedOn(0.0F, 0.0F, 100.0F, 1.0F)), (std::vector<int>{100, 101}));
    EXPECT_EQ(IdOf(idx.GetElementsPickedBy(60.5F, 0.5F)), 101);

    auto* added = new TestBox(102, 10.0F, 0.0F, 11.0F, 1.0F);
    idx.UtG2DefaultModel::Add(added);
    EXPECT_EQ(Ids(idx.GetElementsIncludedIn(9.0F, -1.0F, 12.0F, 2.0F)), (std::vector<int>{102}));

    G2BsEntity* first = idx.GetAllElements().front();
    delete idx.UtG2DefaultModel::Remove(first);
    EXPECT_EQ(Ids(idx.GetElementsOverlapedOn(0.0F, 0.0F, 100.0F, 1.0F)), (std::vector<int>{101, 102}));
    EXPECT_EQ(Ids(idx.GetElementsCloseTo(3.2F, 0.5F, 1.0F)), std::vector<int>{});
    EXPECT_TRUE(idx.Refresh(added));
    EXPECT_EQ(Ids(idx.Remove(ZnMB2DT<float>())), std::vector<int>{});
}

// Changes made past the index from inside the model's own announcement. The change scope used
// to mark the index in step when the outer Add ended, without looking at what the observers
// did meanwhile: an observer that removed an entity by UtG2DefaultModel::Remove and deleted it
// left it in the index, and the next query handed it out (ASan: heap-use-after-free).
TEST(IndexedModelBypass, ChangesPastTheIndexInsideAnAnnouncementAreNoticed)
{
    struct Row
    {
        const char* name;
        bool nestedOwnChange;  // the observer also makes a change of the indexed model after
    };
    const Row rows[] = {{"qualified remove only", false}, {"then an own Add", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        UtG2IndexedModel idx;
        auto* victim = new TestBox(1, 0.0F, 0.0F, 1.0F, 1.0F);
        idx.Add(victim);
        struct Bypass : UtG2Observer
        {
            UtG2IndexedModel* model = nullptr;
            G2BsEntity* victim = nullptr;
            bool nested = false;
            void Update(const std::string&) override
            {
                if (victim != nullptr) {
                    delete model->UtG2DefaultModel::Remove(std::exchange(victim, nullptr));
                    if (nested) {
                        model->Add(new TestBox(3, 5.0F, 0.0F, 6.0F, 1.0F));
                    }
                }
            }
        } bypass;
        bypass.model = &idx;
        bypass.victim = victim;
        bypass.nested = row.nestedOwnChange;
        idx.AddListener(&bypass);
        idx.Add(new TestBox(2, 2.0F, 0.0F, 3.0F, 1.0F));
        const std::vector<int> expected =
            row.nestedOwnChange ? std::vector<int>{2, 3} : std::vector<int>{2};
        EXPECT_EQ(Ids(idx.GetElementsOverlapedOn(-1.0F, -1.0F, 10.0F, 2.0F)), expected);
        EXPECT_EQ(idx.GetElementsPickedBy(0.5F, 0.5F), nullptr);
        EXPECT_EQ(Ids(idx.GetElementsCloseTo(0.5F, 0.5F, 0.1F)), std::vector<int>{});
        idx.RemoveListener(&bypass);
        const std::list<G2BsEntity*> removed = idx.Remove(-1.0F, -1.0F, 10.0F, 2.0F);
        EXPECT_EQ(Ids(removed), expected);
        EXPECT_TRUE(idx.GetAllElements().empty());
        for (G2BsEntity* entity : removed) {
            delete entity;
        }
    }
}

// Answers with many hits are put in model order by a radix sort on the order stamps, few by a
// comparison sort. Entities piled on one spot are removed and re-added in a shuffled order, so
// the tree returns them far from model order; with churn the stamps run past 2^16, so that
// more than the low byte differs between them.
TEST(IndexedModelManyHits, AnswersKeepModelOrderOnEitherSideOfTheSortSwitch)
{
    struct Row
    {
        const char* name;
        int entities;
        int churn;  // additions and removals of a spare entity before the pile is built
    };
    const Row rows[] = {
        {"few hits", 100, 0},
        {"just below the switch", 127, 0},
        {"at the switch", 128, 0},
        {"many hits", 1500, 0},
        {"many hits, stamps past 2^16", 700, 70000},
    };
    const int live = TestBox::LiveCount();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        UtG2DefaultModel ref;
        UtG2IndexedModel idx(0.5F);
        for (int i = 0; i < row.churn; ++i) {
            auto* spare = new TestBox(-1, 0.0F, 0.0F, 1.0F, 1.0F, 0.5F);
            idx.Add(spare);
            delete idx.Remove(spare);
        }
        std::vector<std::pair<TestBox*, TestBox*>> pile;
        for (int i = 0; i < row.entities; ++i) {
            const float x = static_cast<float>(i % 37);
            const float y = static_cast<float>(i % 23);
            pile.emplace_back(new TestBox(i, x, y, x + 2.0F, y + 3.0F, 0.5F),
                              new TestBox(i, x, y, x + 2.0F, y + 3.0F, 0.5F));
            ref.Add(pile.back().first);
            idx.Add(pile.back().second);
        }
        Geometry g(41);
        for (int i = 0; i < row.entities; ++i) {
            std::swap(pile[static_cast<std::size_t>(i)],
                      pile[static_cast<std::size_t>(g.Uniform(0, row.entities - 1))]);
        }
        for (std::size_t i = 0; i < pile.size(); i += 2) {
            ref.Add(ref.Remove(pile[i].first));
            idx.Add(idx.Remove(pile[i].second));
        }
        const float windows[][4] = {{-1, -1, 50, 50}, {0, 0, 10, 10}, {5, 5, 6, 6}};
        for (const auto& w : windows) {
            EXPECT_EQ(Ids(idx.GetElementsOverlapedOn(w[0], w[1], w[2], w[3])),
                      Ids(ref.GetElementsOverlapedOn(w[0], w[1], w[2], w[3])));
            EXPECT_EQ(Ids(idx.GetElementsIncludedIn(w[0], w[1], w[2], w[3])),
                      Ids(ref.GetElementsIncludedIn(w[0], w[1], w[2], w[3])));
        }
        EXPECT_EQ(Ids(idx.GetElementsOverlapedOn(-1, -1, 50, 50)).size(),
                  static_cast<std::size_t>(row.entities));
    }
    EXPECT_EQ(TestBox::LiveCount(), live);
}

// A grid of 64 x 64 boxes, packed by Compact, then some moved half a cell and some across the
// grid, each refreshed, so that many leaves hold delta entries beside the tree entries the moved
// boxes left behind. Windows from one leaf to the whole grid: past the leaves whose lines are
// asked for ahead, past the delta chains walked side by side, and over whole nodes inside the
// window (holding boxes that moved in from outside it); every form answers as the default model.
TEST(IndexedModelManyLeaves, WindowsOverRefreshedEntitiesAnswerAsTheDefaultModel)
{
    const int live = TestBox::LiveCount();
    {
        UtG2DefaultModel ref;
        UtG2IndexedModel idx(0.5F);
        std::vector<std::pair<TestBox*, TestBox*>> twins;
        Geometry g(7);
        std::vector<int> cells(64 * 64);
        for (int i = 0; i < 64 * 64; ++i) {
            cells[static_cast<std::size_t>(i)] = i;
        }
        for (int i = 64 * 64 - 1; i > 0; --i) {  // model order unlike the grid's
            std::swap(cells[static_cast<std::size_t>(i)],
                      cells[static_cast<std::size_t>(g.Uniform(0, i))]);
        }
        for (int id = 0; id < 64 * 64; ++id) {
            const int cell = cells[static_cast<std::size_t>(id)];
            const auto x = static_cast<float>(cell % 64);
            const auto y = static_cast<float>(cell / 64);
            twins.emplace_back(new TestBox(id, x, y, x + 0.75F, y + 0.75F, 0.5F),
                               new TestBox(id, x, y, x + 0.75F, y + 0.75F, 0.5F));
            ASSERT_TRUE(ref.Add(twins.back().first));
            ASSERT_TRUE(idx.Add(twins.back().second));
        }
        idx.Compact();
        // Every eleventh moved half a cell, every seventeenth in the left half to the right
        // half: fewer Refresh calls than fold the delta into the tree.
        auto move = [&](std::size_t i, float dx) {
            for (TestBox* b : {twins[i].first, twins[i].second}) {
                const ZnMB2DT<float>& was = b->GetBoundingBox();
                b->SetBox(was.min.x + dx, was.min.y, was.max.x + dx, was.max.y);
            }
            EXPECT_TRUE(ref.Refresh(twins[i].first));
            EXPECT_TRUE(idx.Refresh(twins[i].second));
        };
        for (std::size_t i = 0; i < twins.size(); ++i) {
            if (i % 11 == 0) {
                move(i, 0.5F);
            }
            if (i % 17 == 0 && twins[i].first->GetBoundingBox().min.x < 31.0F) {
                move(i, 32.25F);
            }
        }
        struct Row
        {
            const char* name;
            float x0, y0, x1, y1;
        };
        const Row rows[] = {
            {"one cell", 10.1F, 20.1F, 10.6F, 20.6F},
            {"a few leaves", 3.0F, 3.0F, 9.0F, 9.0F},
            {"past the leaves asked for ahead", 0.0F, 0.0F, 17.5F, 13.25F},
            {"past the chains walked side by side", 5.0F, 2.0F, 47.5F, 40.0F},
            {"whole nodes inside", -1.0F, -1.0F, 40.0F, 65.0F},
            {"whole nodes inside, boxes moved into them", 31.9F, -1.0F, 66.0F, 66.0F},
            {"everything", -1.0F, -1.0F, 66.0F, 66.0F},
            {"edges touching cells", 32.0F, 16.0F, 32.0F, 48.75F},
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            ZnMB2DT<float> w;
            w.min = ZnV2DT<float>(row.x0, row.y0);
            w.max = ZnV2DT<float>(row.x1, row.y1);
            w.valid = true;
            const std::vector<int> over = Ids(ref.GetElementsOverlapedOn(w));
            const std::vector<int> inside = Ids(ref.GetElementsIncludedIn(w));
            EXPECT_FALSE(over.empty());
            EXPECT_EQ(Ids(idx.GetElementsOverlapedOn(w)), over);
            EXPECT_EQ(Ids(idx.GetElementsIncludedIn(w)), inside);
            std::list<G2BsEntity*> visitedOver;
            std::list<G2BsEntity*> visitedInside;
            idx.ForEachOverlapedOn(w, [&visitedOver](G2BsEntity* e) { visitedOver.push_back(e); });
            idx.ForEachIncludedIn(w,
                                  [&visitedInside](G2BsEntity* e) { visitedInside.push_back(e); });
            EXPECT_EQ(Ids(visitedOver), over);
            EXPECT_EQ(Ids(visitedInside), inside);
        }
    }
    EXPECT_EQ(TestBox::LiveCount(), live);
}

// After each change made through the indexed model the index answers again at once (the list
// walk would ask the first entity too): a pick near the last entity asks only that one.
// Compact moves the default model's revision on; it used to leave the list answering.
TEST(IndexedModelIndexAnswers, AfterEveryOwnChange)
{
    indextest::RegisterTestBox();
    struct Row
    {
        const char* name;
        std::function<void(UtG2IndexedModel&)> change;
    };
    const auto fill = [](UtG2DefaultModel& m) {
        for (int i = 0; i < 20; ++i) {
            m.Add(new TestBox(i, float(i), 0.0F, float(i) + 0.5F, 1.0F));
        }
    };
    const Row rows[] = {
        {"Compact", [](UtG2IndexedModel& m) { m.Compact(); }},
        {"Refresh", [](UtG2IndexedModel& m) { m.Refresh(m.GetAllElements().back()); }},
        {"Refresh through the abstract model",
         [](UtG2IndexedModel& m) {
             static_cast<UtG2AbstractModel&>(m).Refresh(m.GetAllElements().front());
         }},
        {"assignment",
         [&fill](UtG2IndexedModel& m) {
             UtG2IndexedModel other;
             fill(other);
             m = other;
         }},
        {"assignment through a base reference",
         [&fill](UtG2IndexedModel& m) {
             UtG2DefaultModel other;
             fill(other);
             static_cast<UtG2DefaultModel&>(m) = other;
         }},
        {"Read",
         [&fill](UtG2IndexedModel& m) {
             UtG2DefaultModel other;
             fill(other);
             std::stringstream text;
             other.Write(text);
             m.Read(text);
         }},
        {"Remove and Add",
         [](UtG2IndexedModel& m) {
             G2BsEntity* e = m.Remove(m.GetAllElements().back());
             m.Add(e);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        UtG2IndexedModel idx;
        fill(idx);
        row.change(idx);
        const std::list<G2BsEntity*> all = idx.GetAllElements();
        ASSERT_EQ(all.size(), 20U);
        EXPECT_EQ(IdOf(idx.GetElementsPickedBy(19.25F, 0.5F)), 19);
        EXPECT_EQ(static_cast<TestBox*>(all.front())->PickCalls(), 0) << "the list answered";
    }
}

namespace {


}  // namespace

// A model edited over and over keeps its size: each fold of the delta drops the entries that
// a Refresh or a removal left behind, so the index holds about one entry per entity however
// long the session. Measured with the C library's heap figures; skipped where a tool replaces
// the allocator.
TEST(IndexedModelEditing, LongSessionsKeepTheIndexSize)
{
    {
        const std::size_t before = indextest::HeapBytesInUse();
        std::vector<char> block(std::size_t{1} << 20, 1);
        if (indextest::HeapBytesInUse() < before + block.size()) {
            GTEST_SKIP() << "the heap figures do not follow this allocator (a tool replaced it)";
        }
    }
    struct Row
    {
        const char* name;
        void (*edit)(UtG2IndexedModel&, TestBox*, int round);
    };
    const Row rows[] = {
        {"Refresh in place", [](UtG2IndexedModel& m, TestBox* e, int) { m.Refresh(e); }},
        {"moved, then Refresh",
         [](UtG2IndexedModel& m, TestBox* e, int round) {
             const ZnMB2DT<float>& b = e->GetBoundingBox();
             const float step = round % 2 == 0 ? 0.25F : -0.25F;
             e->SetBox(b.min.x + step, b.min.y, b.max.x + step, b.max.y);
             m.Refresh(e);
         }},
        {"Remove and Add back", [](UtG2IndexedModel& m, TestBox* e, int) { m.Add(m.Remove(e)); }},
    };
    constexpr int kEntities = 20000;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        UtG2IndexedModel model;
        std::vector<TestBox*> held;
        for (int i = 0; i < kEntities; ++i) {
            const auto x = static_cast<float>(i % 200);
            const auto y = static_cast<float>(i / 200);
            held.push_back(new TestBox(i, x, y, x + 0.5F, y + 0.5F));
            model.Add(held.back());
        }
        auto session = [&](int round) {
            for (TestBox* e : held) {
                row.edit(model, e, round);
            }
        };
        session(0);
        session(1);
        const std::size_t settled = indextest::HeapBytesInUse();
        for (int round = 2; round < 12; ++round) {
            session(round);
        }
        // Ten more rounds of edits of every entity: a fold that kept the old entries would
        // hold ten times as many (some 200 bytes an entity more).
        EXPECT_LT(indextest::HeapBytesInUse(), settled + std::size_t{kEntities} * 40);
        EXPECT_EQ(model.GetElementsOverlapedOn(-1, -1, 300, 300).size(),
                  static_cast<std::size_t>(kEntities));
    }
}
