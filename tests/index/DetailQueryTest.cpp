// SPDX-License-Identifier: MIT
// ForEachAtResolution: every entity the overlap query answers comes alone or lies in a group's
// box, groups are under the resolution and meet the query box, the entities answered alone
// come in model order, and a resolution of 0 answers exactly the overlap query's entities;
// whether the groups' representatives are fetched ahead changes nothing of the answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "IndexTestSupport.h"
#include "UtG2DefaultModel.h"
#include "UtG2IndexedModel.h"

using indextest::Geometry;
using indextest::Ids;
using indextest::TestBox;

namespace {

struct Answer
{
    std::vector<const G2BsEntity*> alone;
    std::vector<std::pair<const G2BsEntity*, ZnMB2DT<float>>> groups;
};

using Representatives = UtG2IndexedModel::Representatives;

Answer Detail(const UtG2IndexedModel& model, const ZnMB2DT<float>& box, float resolution,
              Representatives representatives = Representatives::FetchedAhead)
{
    Answer a;
    model.ForEachAtResolution(box, resolution, representatives,
                              [&a](const G2BsEntity* e, const ZnMB2DT<float>& b, bool isGroup) {
                                  if (isGroup) {
                                      a.groups.emplace_back(e, b);
                                  } else {
                                      EXPECT_EQ(&b, &e->GetBoundingBox());
                                      a.alone.push_back(e);
                                  }
                              });
    return a;
}

// The checks of one query at one resolution against the overlap query's answer.
void ExpectDetailCovers(UtG2IndexedModel& model, const ZnMB2DT<float>& box, float resolution)
{
    SCOPED_TRACE("resolution " + std::to_string(resolution));
    const std::list<G2BsEntity*> want = model.GetElementsOverlapedOn(box);
    const Answer got = Detail(model, box, resolution);
    // Whether the representatives are fetched ahead changes nothing of the answer.
    const Answer unread = Detail(model, box, resolution, Representatives::NotRead);
    EXPECT_EQ(got.alone, unread.alone);
    ASSERT_EQ(got.groups.size(), unread.groups.size());
    for (std::size_t i = 0; i < got.groups.size(); ++i) {
        const ZnMB2DT<float>& a = got.groups[i].second;
        const ZnMB2DT<float>& b = unread.groups[i].second;
        EXPECT_EQ(got.groups[i].first, unread.groups[i].first) << "group " << i;
        EXPECT_TRUE(a.min.x == b.min.x && a.min.y == b.min.y && a.max.x == b.max.x &&
                    a.max.y == b.max.y)
            << "group " << i;
    }
    if (!(resolution > 0.0F)) {
        EXPECT_EQ(Ids(want), Ids(got.alone));
        EXPECT_TRUE(got.groups.empty());
        return;
    }
    // Alone: held, matching, each once, in model order (a subsequence of the list's order).
    const std::set<const G2BsEntity*> wanted(want.begin(), want.end());
    const std::set<const G2BsEntity*> alone(got.alone.begin(), got.alone.end());
    EXPECT_EQ(alone.size(), got.alone.size()) << "an entity answered alone twice";
    auto next = want.begin();
    for (const G2BsEntity* e : got.alone) {
        EXPECT_EQ(wanted.count(e), 1U) << "answered alone but not by the overlap query";
        while (next != want.end() && *next != e) {
            ++next;
        }
        EXPECT_TRUE(next != want.end()) << "alone entities out of model order";
    }
    for (const auto& [representative, b] : got.groups) {
        EXPECT_TRUE(model.Exist(const_cast<G2BsEntity*>(representative)));
        EXPECT_LT(b.max.x - b.min.x, resolution);
        EXPECT_LT(b.max.y - b.min.y, resolution);
        EXPECT_TRUE(box.Overlaps(b, 0.0F)) << "a group beside the query box";
    }
    for (G2BsEntity* e : want) {
        if (alone.count(e) != 0) {
            continue;
        }
        const ZnMB2DT<float>& eb = e->GetBoundingBox();
        const bool small = eb.max.x - eb.min.x < resolution && eb.max.y - eb.min.y < resolution;
        EXPECT_TRUE(small) << "an entity as large as the resolution was not answered alone";
        bool covered = false;
        for (const auto& group : got.groups) {
            covered = covered || group.second.Includes(eb, 0.0F);
        }
        EXPECT_TRUE(covered) << "entity " << indextest::IdOf(e) << " neither alone nor grouped";
    }
}

ZnMB2DT<float> Box(const std::vector<float>& c)
{
    ZnMB2DT<float> box;
    box.Extend(c[0], c[1]);
    box.Extend(c[2], c[3]);
    return box;
}

TEST(IndexedModelDetail, EveryEntityAloneOrInAGroupUnderTheResolution)
{
    ASSERT_TRUE(indextest::RegisterTestBox());
    const int live = TestBox::LiveCount();
    struct Row
    {
        const char* name;
        unsigned seed;
        int entities;
        int odd;       // per thousand inverted, degenerate or not finite boxes
        bool compact;  // packed, or grown by Add with moves, removals and a delta
    };
    const Row rows[] = {
        {"empty", 1, 0, 0, false},
        {"a few", 2, 10, 0, false},
        {"grown by Add", 3, 3000, 0, false},
        {"packed", 4, 3000, 0, true},
        {"odd boxes, grown", 5, 3000, 60, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Geometry g(row.seed, row.odd);
        UtG2IndexedModel model;
        std::vector<TestBox*> held;
        for (int i = 0; i < row.entities; ++i) {
            const std::vector<float> c = g.EntityBox();
            held.push_back(new TestBox(i, c[0], c[1], c[2], c[3]));
            ASSERT_TRUE(model.Add(held.back()));
        }
        if (row.compact) {
            model.Compact();
        } else {
            for (std::size_t i = 0; i < held.size(); i += 7) {  // moved and refreshed
                const std::vector<float> c = g.EntityBox();
                held[i]->SetBox(c[0], c[1], c[2], c[3]);
                EXPECT_TRUE(model.Refresh(held[i]));
            }
            for (std::size_t i = 3; i < held.size(); i += 11) {  // marked removed
                delete model.Remove(held[i]);
            }
        }
        for (int q = 0; q < 40 && !HasFailure(); ++q) {
            const ZnMB2DT<float> box = Box(g.QueryBox());
            for (const float resolution : {0.0F, -1.0F, 0.5F, 4.0F, 30.0F, 400.0F, 1e6F}) {
                ExpectDetailCovers(model, box, resolution);
            }
        }
    }
    EXPECT_EQ(TestBox::LiveCount(), live);
}

// Many tiny entities seen at a coarse resolution: far fewer calls than entities, and the same
// coverage; the whole extent in one call at a resolution beyond it.
TEST(IndexedModelDetail, ACoarseResolutionAnswersGroupsNotEntities)
{
    Geometry g(9);
    UtG2IndexedModel model;
    constexpr int kEntities = 20000;
    for (int i = 0; i < kEntities; ++i) {
        const float x = g.Coordinate() / 10.0F;
        const float y = g.Coordinate() / 10.0F;
        model.Add(new TestBox(i, x, y, x + 0.01F, y + 0.01F));
    }
    ZnMB2DT<float> all;
    all.Extend(-1.0F, -1.0F);
    all.Extend(101.0F, 101.0F);
    for (const bool compacted : {false, true}) {
        SCOPED_TRACE(compacted ? "packed" : "grown by Add");
        if (compacted) {
            model.Compact();
        }
        const Answer coarse = Detail(model, all, 5.0F);
        EXPECT_LT(coarse.alone.size() + coarse.groups.size(), std::size_t{kEntities / 4});
        ExpectDetailCovers(model, all, 5.0F);
        const Answer whole = Detail(model, all, 1000.0F);
        EXPECT_EQ(whole.alone.size() + whole.groups.size(), 1U);
    }
}

// Outlines of tiny consecutive pieces, as a map's borders are, seen at a resolution above
// their pieces but below the index's leaves: the pieces join into runs within and across
// leaves (far fewer calls than entities), with the same coverage for the whole extent and for
// query boxes that cut leaves; and a visit from inside another's callback (the thread's
// scratch taken), or after the scratch was given back from inside one, answers the same.
TEST(IndexedModelDetail, OutlinesOfTinyPiecesJoinIntoRunsAlongTheCurve)
{
    Geometry g(21);
    UtG2IndexedModel model;
    int id = 0;
    for (int outline = 0; outline < 30; ++outline) {
        float x = g.Coordinate() / 10.0F, y = g.Coordinate() / 10.0F;
        for (int piece = 0; piece < 500; ++piece) {
            const float nx = x + static_cast<float>(g.Uniform(-10, 10)) / 200.0F;
            const float ny = y + static_cast<float>(g.Uniform(-10, 10)) / 200.0F;
            model.Add(new TestBox(id++, std::min(x, nx), std::min(y, ny), std::max(x, nx),
                                  std::max(y, ny)));
            x = nx;
            y = ny;
        }
    }
    ZnMB2DT<float> all;
    all.Extend(-10.0F, -10.0F);
    all.Extend(110.0F, 110.0F);
    const ZnMB2DT<float> cut = Box({20.3F, 31.7F, 64.1F, 58.9F});
    for (const bool compacted : {false, true}) {
        SCOPED_TRACE(compacted ? "packed" : "grown by Add");
        if (compacted) {
            model.Compact();
        }
        for (const float resolution : {0.3F, 0.8F}) {
            const Answer whole = Detail(model, all, resolution);
            EXPECT_LT(whole.alone.size() + whole.groups.size(), std::size_t(id / 4));
            ExpectDetailCovers(model, all, resolution);
            ExpectDetailCovers(model, cut, resolution);
        }
        // Nested: the inner visit finds the scratch taken; then the scratch is given back
        // from inside a callback, and the visits go on with fresh vectors.
        const Answer outside = Detail(model, all, 0.3F);
        Answer inside;
        bool once = false;
        model.ForEachAtResolution(cut, 0.3F, [&](const G2BsEntity*, const ZnMB2DT<float>&, bool) {
            if (!once) {
                once = true;
                inside = Detail(model, all, 0.3F);
                UtG2IndexedModel::ReleaseThreadScratch();
            }
        });
        EXPECT_EQ(Ids(inside.alone), Ids(outside.alone));
        EXPECT_EQ(inside.groups.size(), outside.groups.size());
        EXPECT_EQ(Ids(Detail(model, all, 0.3F).alone), Ids(outside.alone));
    }
}

// The visit ends once the callable changes the model or returns false; while the index does not
// answer (a change made past the class) every entity comes alone.
TEST(IndexedModelDetail, StopsAndChangesEndTheVisitAndTheListAnswersAlone)
{
    UtG2IndexedModel model;
    std::vector<TestBox*> held;
    for (int i = 0; i < 500; ++i) {
        const auto x = static_cast<float>(i % 25);
        const auto y = static_cast<float>(i / 25);
        held.push_back(new TestBox(i, x, y, x + 0.5F, y + 0.5F));
        model.Add(held.back());
    }
    ZnMB2DT<float> all;
    all.Extend(-1.0F, -1.0F);
    all.Extend(30.0F, 30.0F);
    for (const float resolution : {0.0F, 3.0F}) {
        int calls = 0;
        model.ForEachAtResolution(
            all, resolution,
            [&calls](const G2BsEntity*, const ZnMB2DT<float>&, bool) { return ++calls < 3; });
        EXPECT_EQ(calls, 3);
        calls = 0;
        model.ForEachAtResolution(all, resolution,
                                  [&](const G2BsEntity*, const ZnMB2DT<float>&, bool) {
                                      ++calls;
                                      model.Refresh(held[0]);
                                  });
        EXPECT_EQ(calls, 1);
    }
    // Past the class: the default model's own Remove; the index stops answering.
    G2BsEntity* gone = model.UtG2DefaultModel::Remove(held[7]);
    ASSERT_EQ(gone, held[7]);
    delete gone;
    const Answer a = Detail(model, all, 3.0F);
    EXPECT_TRUE(a.groups.empty());
    EXPECT_EQ(Ids(a.alone), Ids(model.GetElementsOverlapedOn(all)));
}

}  // namespace

// A model large enough for the coarse summary of runs (made on the first visit at a coarse
// resolution), edited after it was made: removals (the first entity of many runs among them),
// refreshes that move entities far off, adds that go to the delta, Compact. Each visit still
// answers every entity alone or in a group's box, at resolutions below the summary's sizes
// (the walk over every entry) and above them, for the whole extent and for a box that cuts
// blocks.
TEST(IndexedModelDetail, TheCoarseSummaryStaysTrueAfterRemovalsRefreshesAddsAndCompact)
{
    ASSERT_TRUE(indextest::RegisterTestBox());
    const int live = TestBox::LiveCount();
    struct Row
    {
        const char* name;
        void (*edit)(UtG2IndexedModel&, std::vector<TestBox*>&, Geometry&);
    };
    const Row rows[] = {
        {"unchanged", [](UtG2IndexedModel&, std::vector<TestBox*>&, Geometry&) {}},
        {"every third removed",
         [](UtG2IndexedModel& m, std::vector<TestBox*>& held, Geometry&) {
             for (std::size_t i = 0; i < held.size(); i += 3) {
                 delete m.Remove(held[i]);
                 held[i] = nullptr;
             }
         }},
        {"a run of outlines removed whole",
         [](UtG2IndexedModel& m, std::vector<TestBox*>& held, Geometry&) {
             for (std::size_t i = 1000; i < 4000; ++i) {
                 delete m.Remove(held[i]);
                 held[i] = nullptr;
             }
         }},
        {"moved far off and refreshed",
         [](UtG2IndexedModel& m, std::vector<TestBox*>& held, Geometry&) {
             for (std::size_t i = 0; i < held.size(); i += 97) {
                 const auto x = static_cast<float>(i % 50) * 2.0F;
                 held[i]->SetBox(x, 150.0F, x + 0.01F, 150.01F);
                 EXPECT_TRUE(m.Refresh(held[i]));
             }
         }},
        {"added into the delta",
         [](UtG2IndexedModel& m, std::vector<TestBox*>& held, Geometry& g) {
             for (int i = 0; i < 500; ++i) {
                 const float x = g.Coordinate() / 10.0F, y = g.Coordinate() / 10.0F;
                 held.push_back(new TestBox(100000 + i, x, y, x + 0.004F, y + 0.003F));
                 EXPECT_TRUE(m.Add(held.back()));
             }
         }},
        {"added until the delta is folded into a new tree",
         [](UtG2IndexedModel& m, std::vector<TestBox*>& held, Geometry& g) {
             for (int i = 0; i < 3000; ++i) {  // past the delta's budget of an eighth
                 const float x = g.Coordinate() / 10.0F, y = g.Coordinate() / 10.0F;
                 held.push_back(new TestBox(100000 + i, x, y, x + 0.004F, y + 0.003F));
                 EXPECT_TRUE(m.Add(held.back()));
             }
         }},
        {"removed, moved, then compacted",
         [](UtG2IndexedModel& m, std::vector<TestBox*>& held, Geometry&) {
             for (std::size_t i = 0; i < held.size(); i += 5) {
                 delete m.Remove(held[i]);
                 held[i] = nullptr;
             }
             for (std::size_t i = 2; i < held.size(); i += 90) {  // none of those removed
                 held[i]->SetBox(140.0F, 140.0F, 140.02F, 140.02F);
                 EXPECT_TRUE(m.Refresh(held[i]));
             }
             m.Compact();
         }},
    };
    ZnMB2DT<float> all;
    all.Extend(-10.0F, -10.0F);
    all.Extend(160.0F, 160.0F);
    const ZnMB2DT<float> cut = Box({20.3F, 31.7F, 64.1F, 58.9F});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Geometry g(33);
        UtG2IndexedModel model;
        std::vector<TestBox*> held;
        for (int outline = 0; outline < 24; ++outline) {
            float x = g.Coordinate() / 10.0F, y = g.Coordinate() / 10.0F;
            for (int piece = 0; piece < 400; ++piece) {
                const float nx = x + static_cast<float>(g.Uniform(-10, 10)) / 200.0F;
                const float ny = y + static_cast<float>(g.Uniform(-10, 10)) / 200.0F;
                held.push_back(new TestBox(static_cast<int>(held.size()), std::min(x, nx),
                                           std::min(y, ny), std::max(x, nx), std::max(y, ny)));
                ASSERT_TRUE(model.Add(held.back()));
                x = nx;
                y = ny;
            }
        }
        const Answer before = Detail(model, all, 0.8F);  // makes the summary
        EXPECT_LT(before.alone.size() + before.groups.size(), held.size() / 8);
        row.edit(model, held, g);
        for (const float resolution : {0.02F, 0.3F, 0.8F, 3.0F}) {
            ExpectDetailCovers(model, all, resolution);
            ExpectDetailCovers(model, cut, resolution);
        }
    }
    EXPECT_EQ(TestBox::LiveCount(), live);
}
