// SPDX-License-Identifier: MIT
// The indexed model against the default model: the same seeded operations applied to both
// must give the same lists in the same order, the same "REDRAW" logs (with what observers see
// at each announcement), the same text and the same ownership.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "IndexTestSupport.h"
#include "UtG2DefaultModel.h"
#include "UtG2IndexedModel.h"
#include "VrRegion2D.h"

using indextest::Geometry;
using indextest::IdOf;
using indextest::Ids;
using indextest::Recorder;
using indextest::TestBox;

namespace {

constexpr float kReach = 1.0F;  // every TestBox below is picked within at most this slack

ZnMB2DT<float> RawBox(const std::vector<float>& c)
{
    ZnMB2DT<float> box;
    box.min = ZnV2DT<float>(c[0], c[1]);
    box.max = ZnV2DT<float>(c[2], c[3]);
    box.valid = true;
    return box;
}

// Independent statement of "within Euclidean distance reach of the box".
bool CloseOracle(const ZnMB2DT<float>& b, float x, float y, float reach)
{
    if (!std::isfinite(x) || !std::isfinite(y)) {
        return false;
    }
    if (std::isnan(b.min.x) || std::isnan(b.min.y) || std::isnan(b.max.x) || std::isnan(b.max.y)) {
        return false;
    }
    const double dx = std::max({0.0, double(b.min.x) - x, double(x) - b.max.x});
    const double dy = std::max({0.0, double(b.min.y) - y, double(y) - b.max.y});
    return std::hypot(dx, dy) <= reach;
}

// A default and an indexed model fed the same operations; held[i] pairs the twins.
class Twins
{
public:
    Twins() : refLog(&ref), idxLog(&idx)
    {
        ref.AddListener(&refLog);
        idx.AddListener(&idxLog);
    }

    void AddFresh(Geometry& g)
    {
        const std::vector<float> c = g.EntityBox();
        const float slack = static_cast<float>(g.Uniform(0, 4)) / 4.0F;
        auto* a = new TestBox(m_NextId, c[0], c[1], c[2], c[3], slack);
        auto* b = new TestBox(m_NextId, c[0], c[1], c[2], c[3], slack);
        ++m_NextId;
        ASSERT_TRUE(ref.Add(a));
        ASSERT_TRUE(idx.Add(b));
        held.emplace_back(a, b);
    }

    void Resync()
    {
        held.clear();
        const std::list<G2BsEntity*> a = ref.GetAllElements();
        const std::list<G2BsEntity*> b = idx.GetAllElements();
        ASSERT_EQ(Ids(a), Ids(b));
        auto ib = b.begin();
        for (G2BsEntity* e : a) {
            held.emplace_back(e, *ib++);
        }
    }

    void ExpectSame()
    {
        EXPECT_EQ(Ids(ref.GetAllElements()), Ids(idx.GetAllElements()));
        EXPECT_EQ(refLog.log, idxLog.log);
        std::ostringstream a;
        std::ostringstream b;
        ref.Write(a);
        idx.Write(b);
        EXPECT_EQ(a.str(), b.str());
    }

    UtG2DefaultModel ref;
    UtG2IndexedModel idx{kReach};
    Recorder refLog;
    Recorder idxLog;
    std::vector<std::pair<G2BsEntity*, G2BsEntity*>> held;

private:
    int m_NextId = 0;
};

// Every query in every form on both models, `count` times.
void ExpectSameQueries(UtG2DefaultModel& ref, UtG2IndexedModel& idx, Geometry& g, int count)
{
    const std::list<G2BsEntity*> all = ref.GetAllElements();
    for (int i = 0; i < count; ++i) {
        const std::vector<float> q = g.QueryBox();
        SCOPED_TRACE("query " + std::to_string(q[0]) + " " + std::to_string(q[1]) + " " +
                     std::to_string(q[2]) + " " + std::to_string(q[3]));
        const ZnMB2DT<float> raw = RawBox(q);  // may be inverted: the forms must agree anyway
        EXPECT_EQ(Ids(ref.GetElementsOverlapedOn(raw)), Ids(idx.GetElementsOverlapedOn(raw)));
        EXPECT_EQ(Ids(ref.GetElementsIncludedIn(raw)), Ids(idx.GetElementsIncludedIn(raw)));
        EXPECT_EQ(Ids(ref.GetElementsOverlapedOn(q[0], q[1], q[2], q[3])),
                  Ids(idx.GetElementsOverlapedOn(q[0], q[1], q[2], q[3])));
        EXPECT_EQ(Ids(ref.GetElementsIncludedIn(q[2], q[3], q[0], q[1])),
                  Ids(idx.GetElementsIncludedIn(q[2], q[3], q[0], q[1])));
        // The visitor forms see the list forms' entities in the same order, on both models.
        for (UtG2DefaultModel* m : {static_cast<UtG2DefaultModel*>(&ref), static_cast<UtG2DefaultModel*>(&idx)}) {
            std::list<G2BsEntity*> over;
            std::list<G2BsEntity*> inside;
            m->ForEachOverlapedOn(raw, [&over](G2BsEntity* e) { over.push_back(e); });
            m->ForEachIncludedIn(raw, [&inside](G2BsEntity* e) { inside.push_back(e); });
            EXPECT_EQ(Ids(ref.GetElementsOverlapedOn(raw)), Ids(over));
            EXPECT_EQ(Ids(ref.GetElementsIncludedIn(raw)), Ids(inside));
        }
        // At resolution 0 the level-of-detail visit answers the overlap query's entities.
        std::list<G2BsEntity*> detail;
        idx.ForEachAtResolution(raw, 0.0F, [&detail](const G2BsEntity* e, const ZnMB2DT<float>&, bool) {
            detail.push_back(const_cast<G2BsEntity*>(e));
        });
        EXPECT_EQ(Ids(ref.GetElementsOverlapedOn(raw)), Ids(detail));
        const VrRegion2D<double> region(q[0], q[1], q[2], q[3]);
        EXPECT_EQ(Ids(ref.GetElementsOverlapedOn(region)), Ids(idx.GetElementsOverlapedOn(region)));
        EXPECT_EQ(Ids(ref.GetElementsIncludedIn(region)), Ids(idx.GetElementsIncludedIn(region)));

        // Pick on a random point, then on a corner of a held box and just beside it.
        std::vector<ZnV2DT<float>> points{{g.Coordinate(), g.Coordinate()}};
        if (!all.empty()) {
            auto it = all.begin();
            std::advance(it, g.Uniform(0, static_cast<int>(all.size()) - 1));
            const ZnMB2DT<float>& b = (*it)->GetBoundingBox();
            points.emplace_back(b.max.x, b.min.y);
            points.emplace_back(b.min.x - 0.75F, b.max.y + 0.25F);
        }
        for (const ZnV2DT<float>& p : points) {
            EXPECT_EQ(IdOf(ref.GetElementsPickedBy(p)), IdOf(idx.GetElementsPickedBy(p)));
            EXPECT_EQ(IdOf(ref.GetElementsPickedBy(p.x, p.y)),
                      IdOf(idx.GetElementsPickedBy(p.x, p.y)));
            const float reach = static_cast<float>(g.Uniform(0, 160)) / 4.0F;
            std::vector<G2BsEntity*> close;
            for (G2BsEntity* e : all) {
                if (CloseOracle(e->GetBoundingBox(), p.x, p.y, reach)) {
                    close.push_back(e);
                }
            }
            EXPECT_EQ(Ids(close), Ids(idx.GetElementsCloseTo(p, reach)));
            EXPECT_EQ(Ids(close), Ids(idx.GetElementsCloseTo(p.x, p.y, reach)));
            EXPECT_TRUE(ref.GetElementsCloseTo(p, reach).empty());
        }
    }
}

void DeleteAll(const std::list<G2BsEntity*>& entities)
{
    for (G2BsEntity* e : entities) {
        delete e;
    }
}

TEST(IndexedModelDifferential, RandomContentsAnswerEveryQueryAlike)
{
    ASSERT_TRUE(indextest::RegisterTestBox());
    const int live = TestBox::LiveCount();
    struct Row {
        const char* name;
        unsigned seed;
        int entities;
        int odd;  // per thousand inverted, degenerate or not finite boxes
    };
    const Row rows[] = {
        {"empty", 1, 0, 0},
        {"one", 2, 1, 0},
        {"a few", 3, 12, 0},
        {"many, ordinary boxes", 4, 3000, 0},
        {"many, odd boxes among them", 5, 3000, 60},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Geometry g(row.seed, row.odd);
        Twins twins;
        for (int i = 0; i < row.entities; ++i) {
            twins.AddFresh(g);
        }
        twins.ExpectSame();
        ExpectSameQueries(twins.ref, twins.idx, g, 60);
    }
    EXPECT_EQ(TestBox::LiveCount(), live);
}

TEST(IndexedModelDifferential, RandomOperationSequencesKeepBothModelsAlike)
{
    ASSERT_TRUE(indextest::RegisterTestBox());
    const int live = TestBox::LiveCount();
    for (unsigned seed : {11U, 12U, 13U, 14U}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Geometry g(seed, 40);
        Twins t;
        for (int i = 0; i < 300; ++i) {
            t.AddFresh(g);
        }
        for (int step = 0; step < 400 && !HasFailure(); ++step) {
            const int op = g.Uniform(0, 13);
            SCOPED_TRACE("step " + std::to_string(step) + " op " + std::to_string(op));
            switch (op) {
            case 0:
            case 1:
                t.AddFresh(g);
                break;
            case 2: {  // a held pointer again, and null: refused by both, nothing announced
                if (!t.held.empty()) {
                    const auto& pair = t.held[g.Uniform(0, int(t.held.size()) - 1)];
                    EXPECT_FALSE(t.ref.Add(pair.first));
                    EXPECT_FALSE(t.idx.Add(pair.second));
                }
                EXPECT_FALSE(t.ref.Add(static_cast<G2BsEntity*>(nullptr)));
                EXPECT_FALSE(t.idx.Add(static_cast<G2BsEntity*>(nullptr)));
                break;
            }
            case 3: {  // a clone of a caller's entity
                const std::vector<float> c = g.EntityBox();
                const TestBox original(9000 + step, c[0], c[1], c[2], c[3], 0.5F);
                EXPECT_TRUE(t.ref.Add(original));
                EXPECT_TRUE(t.idx.Add(original));
                t.Resync();
                break;
            }
            case 4: {  // by pointer, held and not held
                if (!t.held.empty()) {
                    const std::size_t k = g.Uniform(0, int(t.held.size()) - 1);
                    const auto pair = t.held[k];
                    EXPECT_EQ(t.ref.Remove(pair.first), pair.first);
                    EXPECT_EQ(t.idx.Remove(pair.second), pair.second);
                    EXPECT_EQ(t.idx.Remove(pair.second), nullptr);
                    EXPECT_FALSE(t.idx.Exist(pair.second));
                    delete pair.first;
                    delete pair.second;
                    t.held.erase(t.held.begin() + static_cast<std::ptrdiff_t>(k));
                }
                TestBox stranger(-5, 1, 1, 2, 2);
                EXPECT_EQ(t.idx.Remove(&stranger), nullptr);
                break;
            }
            case 5: {  // by box, in the box form and the float form
                const std::vector<float> q = g.QueryBox();
                const bool raw = g.Chance(500);  // may be inverted; the float form orders it
                const std::list<G2BsEntity*> a =
                    raw ? t.ref.Remove(RawBox(q)) : t.ref.Remove(q[0], q[1], q[2], q[3]);
                const std::list<G2BsEntity*> b =
                    raw ? t.idx.Remove(RawBox(q)) : t.idx.Remove(q[0], q[1], q[2], q[3]);
                EXPECT_EQ(Ids(a), Ids(b));
                for (G2BsEntity* e : b) {
                    EXPECT_FALSE(t.idx.Exist(e));
                }
                DeleteAll(a);
                DeleteAll(b);
                t.Resync();
                break;
            }
            case 6:
            case 7: {  // the host moves a few entities and tells the indexed model
                for (int m = 0; m < 5 && !t.held.empty(); ++m) {
                    const auto& pair = t.held[g.Uniform(0, int(t.held.size()) - 1)];
                    const std::vector<float> c = g.EntityBox();
                    static_cast<TestBox*>(pair.first)->SetBox(c[0], c[1], c[2], c[3]);
                    static_cast<TestBox*>(pair.second)->SetBox(c[0], c[1], c[2], c[3]);
                    EXPECT_TRUE(t.idx.Refresh(pair.second));
                }
                break;
            }
            case 8: {  // text round trip into both models
                std::ostringstream a;
                std::ostringstream b;
                t.ref.Write(a);
                t.idx.Write(b);
                ASSERT_EQ(a.str(), b.str());
                std::istringstream ia(a.str());
                std::istringstream ib(b.str());
                t.ref.Read(ia);
                t.idx.Read(ib);
                EXPECT_EQ(ia.fail(), ib.fail());
                t.Resync();
                break;
            }
            case 9: {  // copies answer alike, then are assigned back
                UtG2DefaultModel refCopy(t.ref);
                UtG2IndexedModel idxCopy(t.idx);
                ExpectSameQueries(refCopy, idxCopy, g, 3);
                const std::vector<float> q = g.QueryBox();
                DeleteAll(refCopy.Remove(RawBox(q)));
                DeleteAll(idxCopy.Remove(RawBox(q)));
                t.ref = refCopy;
                t.idx = idxCopy;
                t.Resync();
                break;
            }
            case 10: {  // either model or both re-lay their nodes: nothing observable changes
                const int which = g.Uniform(0, 2);
                if (which != 1) {
                    t.ref.Compact();
                }
                if (which != 0) {
                    t.idx.Compact();
                }
                ExpectSameQueries(t.ref, t.idx, g, 2);
                break;
            }
            default:
                ExpectSameQueries(t.ref, t.idx, g, 2);
                break;
            }
            t.ExpectSame();
        }
        ExpectSameQueries(t.ref, t.idx, g, 30);
    }
    EXPECT_EQ(TestBox::LiveCount(), live);
}

// The index's own life cycle: a packed build, then a delta of adds and refreshes (one entity
// refreshed several times, a box turned infinite and back), marked removals, each run up to
// and past the point where the index is built anew, then Compact. After each phase every
// query in every form answers as the default model does.
TEST(IndexedModelDifferential, DeltaMarksAndRebuildsAnswerAlike)
{
    ASSERT_TRUE(indextest::RegisterTestBox());
    const int live = TestBox::LiveCount();
    Geometry g(21, 20);
    Twins t;
    for (int i = 0; i < 1200; ++i) {
        t.AddFresh(g);
    }
    t.ref.Compact();
    t.idx.Compact();
    ExpectSameQueries(t.ref, t.idx, g, 10);
    auto move = [&](std::size_t k, const std::vector<float>& c) {
        static_cast<TestBox*>(t.held[k].first)->SetBox(c[0], c[1], c[2], c[3]);
        static_cast<TestBox*>(t.held[k].second)->SetBox(c[0], c[1], c[2], c[3]);
        EXPECT_TRUE(t.idx.Refresh(t.held[k].second));
    };
    struct Phase
    {
        const char* name;
        int adds;
        int refreshes;
        int removals;
    };
    // 1200 packed: a new build comes after 64 + 300 changes.
    const Phase phases[] = {
        {"a few adds", 20, 0, 0},
        {"refreshes, below a rebuild", 0, 200, 0},
        {"removals past a rebuild", 0, 0, 300},
        {"adds past a rebuild", 500, 0, 0},
        {"everything at once", 200, 200, 200},
    };
    const float inf = std::numeric_limits<float>::infinity();
    for (const Phase& phase : phases) {
        SCOPED_TRACE(phase.name);
        for (int i = 0; i < phase.adds; ++i) {
            t.AddFresh(g);
        }
        for (int i = 0; i < phase.refreshes && !t.held.empty(); ++i) {
            const auto k = static_cast<std::size_t>(g.Uniform(0, int(t.held.size()) - 1));
            move(k, g.EntityBox());
            if (i % 10 == 0) {  // moved again at once, then out to infinity and back
                move(k, g.EntityBox());
                move(k, {0.0F, 0.0F, inf, 5.0F});
                ExpectSameQueries(t.ref, t.idx, g, 1);
                move(k, g.EntityBox());
            }
        }
        for (int i = 0; i < phase.removals && !t.held.empty(); ++i) {
            const auto k = static_cast<std::size_t>(g.Uniform(0, int(t.held.size()) - 1));
            const auto pair = t.held[k];
            EXPECT_EQ(t.ref.Remove(pair.first), pair.first);
            EXPECT_EQ(t.idx.Remove(pair.second), pair.second);
            delete pair.first;
            delete pair.second;
            t.held.erase(t.held.begin() + static_cast<std::ptrdiff_t>(k));
            if (i % 50 == 0) {  // a removed pointer given back: a new stamp, the old one marked
                const std::vector<float> c = g.EntityBox();
                auto* a = new TestBox(50000 + i, c[0], c[1], c[2], c[3]);
                auto* b = new TestBox(50000 + i, c[0], c[1], c[2], c[3]);
                ASSERT_TRUE(t.ref.Add(a));
                ASSERT_TRUE(t.idx.Add(b));
                EXPECT_EQ(t.idx.Remove(b), b);
                EXPECT_TRUE(t.idx.Add(b));
                EXPECT_EQ(t.ref.Remove(a), a);
                EXPECT_TRUE(t.ref.Add(a));
                t.held.emplace_back(a, b);
            }
        }
        t.ExpectSame();
        ExpectSameQueries(t.ref, t.idx, g, 20);
    }
    t.ref.Compact();
    t.idx.Compact();
    ExpectSameQueries(t.ref, t.idx, g, 20);
    t.ExpectSame();
    t.held.clear();
    EXPECT_EQ(TestBox::LiveCount(), live + 2 * static_cast<int>(t.ref.GetAllElements().size()));
}

// Entities removed and given back over and over, from models of a few to a few hundred:
// every give-back takes a new stamp, so the stamps outgrow the ones the entity table was first
// sized for, its graves pile up, and removals and adds reach folds and rebuilds in every mix.
TEST(IndexedModelDifferential, RemovedAndGivenBackOverAndOver)
{
    ASSERT_TRUE(indextest::RegisterTestBox());
    const int live = TestBox::LiveCount();
    const struct
    {
        int entities;
        int rounds;
        int batch;  // removed before the batch is given back
    } rows[] = {{1, 300, 1}, {3, 300, 2}, {40, 400, 1}, {300, 60, 100}};
    for (const auto& row : rows) {
        SCOPED_TRACE("entities " + std::to_string(row.entities) + ", batch " + std::to_string(row.batch));
        Geometry g(31 + row.entities, 20);
        Twins t;
        for (int i = 0; i < row.entities; ++i) {
            t.AddFresh(g);
        }
        for (int round = 0; round < row.rounds; ++round) {
            std::vector<std::pair<G2BsEntity*, G2BsEntity*>> out;
            for (int i = 0; i < row.batch && !t.held.empty(); ++i) {
                const auto k = static_cast<std::size_t>(g.Uniform(0, int(t.held.size()) - 1));
                out.push_back(t.held[k]);
                t.held.erase(t.held.begin() + static_cast<std::ptrdiff_t>(k));
                ASSERT_EQ(t.ref.Remove(out.back().first), out.back().first);
                ASSERT_EQ(t.idx.Remove(out.back().second), out.back().second);
                EXPECT_EQ(t.idx.Remove(out.back().second), nullptr);  // no longer held
            }
            for (const auto& pair : out) {
                ASSERT_TRUE(t.ref.Add(pair.first));
                ASSERT_TRUE(t.idx.Add(pair.second));
                t.held.push_back(pair);
            }
            if (round % 20 == 0) {
                ExpectSameQueries(t.ref, t.idx, g, 2);
            }
        }
        t.ExpectSame();
        ExpectSameQueries(t.ref, t.idx, g, 10);
        for (const auto& pair : t.held) {  // every entity still found, once
            ASSERT_EQ(t.idx.Remove(pair.second), pair.second);
            EXPECT_EQ(t.idx.Remove(pair.second), nullptr);
            delete pair.second;
        }
        EXPECT_TRUE(t.idx.GetAllElements().empty());
        t.held.clear();
    }
    EXPECT_EQ(TestBox::LiveCount(), live);
}

// Damaged text reads alike: same entities kept, same announcements, same failbit.
TEST(IndexedModelDifferential, DamagedTextReadsAlike)
{
    ASSERT_TRUE(indextest::RegisterTestBox());
    const int live = TestBox::LiveCount();
    struct Row {
        const char* name;
        const char* text;
    };
    const Row rows[] = {
        {"empty text", ""},
        {"zero", "0\n"},
        {"negative count", "-3\n"},
        {"two good records", "2\nIndexTestBox 1 0 0 4 4 0 \nIndexTestBox 2 3 3 9 9 0.5 \n"},
        {"CRLF and extra blanks", "2\r\n  IndexTestBox 1 0 0 4 4 0 \r\n\r\nIndexTestBox 2 3 3 9 9 0 \r\n"},
        {"truncated record", "2\nIndexTestBox 1 0 0 4 4 0 \nIndexTestBox 2 3 3"},
        {"unknown class", "3\nIndexTestBox 1 0 0 4 4 0 \nNoSuchShape 1 2 \nIndexTestBox 3 1 1 2 2 0 \n"},
        {"huge count, short text", "2000000000\nIndexTestBox 1 0 0 4 4 0 \n"},
        {"count is not a number", "many\nIndexTestBox 1 0 0 4 4 0 \n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Geometry g(21);
        Twins t;
        for (int i = 0; i < 20; ++i) {
            t.AddFresh(g);
        }
        std::istringstream a(row.text);
        std::istringstream b(row.text);
        t.ref.Read(a);
        t.idx.Read(b);
        EXPECT_EQ(a.fail(), b.fail());
        t.ExpectSame();
        ExpectSameQueries(t.ref, t.idx, g, 5);
        // The model keeps working after the read: its index was built.
        t.AddFresh(g);
        t.ExpectSame();
        EXPECT_EQ(Ids(t.ref.GetElementsOverlapedOn(-1e9F, -1e9F, 1e9F, 1e9F)),
                  Ids(t.idx.GetElementsOverlapedOn(-1e9F, -1e9F, 1e9F, 1e9F)));
    }
    EXPECT_EQ(TestBox::LiveCount(), live);
}

// Observers that change the model while it announces: what they see and do is the same in
// both models, during Read too, where the index is built only at the end.
TEST(IndexedModelDifferential, ObserversThatQueryAndEditDuringAnnouncements)
{
    ASSERT_TRUE(indextest::RegisterTestBox());
    const int live = TestBox::LiveCount();

    class Editor : public UtG2Observer
    {
    public:
        explicit Editor(UtG2DefaultModel* model) : m_Model(model) {}
        void Update(const std::string&) override
        {
            ++m_Calls;
            std::string line;
            for (int id : Ids(m_Model->GetElementsIncludedIn(0.0F, 0.0F, 10.0F, 10.0F))) {
                line += " " + std::to_string(id);
            }
            line += " picked " + std::to_string(IdOf(m_Model->GetElementsPickedBy(2.0F, 2.0F)));
            log.push_back(line);
            // Every third announcement, take out the first entity inside (0,0)-(3,3).
            if (m_Calls % 3 == 0) {
                const std::list<G2BsEntity*> inside = m_Model->GetElementsIncludedIn(0, 0, 3, 3);
                if (!inside.empty()) {
                    delete m_Model->Remove(inside.front());
                }
            }
        }
        std::vector<std::string> log;

    private:
        UtG2DefaultModel* m_Model;
        int m_Calls = 0;
    };

    std::ostringstream text;
    {
        UtG2DefaultModel source;
        for (int i = 0; i < 12; ++i) {
            source.Add(new TestBox(i, float(i % 3), float(i % 2), float(i % 3) + 1.5F, 2.5F));
        }
        source.Write(text);
    }
    UtG2DefaultModel ref;
    UtG2IndexedModel idx(kReach);
    Editor refEditor(&ref);
    Editor idxEditor(&idx);
    ref.AddListener(&refEditor);
    idx.AddListener(&idxEditor);
    std::istringstream a(text.str());
    std::istringstream b(text.str());
    ref.Read(a);
    idx.Read(b);
    EXPECT_EQ(refEditor.log, idxEditor.log);
    EXPECT_EQ(Ids(ref.GetAllElements()), Ids(idx.GetAllElements()));
    for (int i = 0; i < 6; ++i) {
        ref.Add(new TestBox(100 + i, 1, 1, 2, 2));
        idx.Add(new TestBox(100 + i, 1, 1, 2, 2));
    }
    EXPECT_EQ(refEditor.log, idxEditor.log);
    EXPECT_EQ(Ids(ref.GetElementsOverlapedOn(0, 0, 10, 10)),
              Ids(idx.GetElementsOverlapedOn(0, 0, 10, 10)));
    ref.RemoveListener(&refEditor);
    idx.RemoveListener(&idxEditor);
    EXPECT_EQ(TestBox::LiveCount(), live + 2 * static_cast<int>(ref.GetAllElements().size()));
}

// A derived model's Add decides every insertion, Read's and Add(const&)'s included: models
// that refuse odd ids answer alike whether they derive from the default or the indexed one.
TEST(IndexedModelDifferential, DerivedAddControlsEveryInsertion)
{
    ASSERT_TRUE(indextest::RegisterTestBox());
    const int live = TestBox::LiveCount();
    auto evenOnly = [](G2BsEntity* entity) { return entity != nullptr && IdOf(entity) % 2 == 0; };
    struct RefusingDefault : UtG2DefaultModel {
        using UtG2DefaultModel::Add;
        bool (*accept)(G2BsEntity*) = nullptr;
        bool Add(G2BsEntity* entity) override
        {
            return accept(entity) && UtG2DefaultModel::Add(entity);
        }
    };
    struct RefusingIndexed : UtG2IndexedModel {
        using UtG2IndexedModel::Add;
        bool (*accept)(G2BsEntity*) = nullptr;
        bool Add(G2BsEntity* entity) override
        {
            return accept(entity) && UtG2IndexedModel::Add(entity);
        }
    };
    RefusingDefault ref;
    RefusingIndexed idx;
    ref.accept = evenOnly;
    idx.accept = evenOnly;
    Recorder refLog(&ref);
    Recorder idxLog(&idx);
    ref.AddListener(&refLog);
    idx.AddListener(&idxLog);

    std::ostringstream text;
    {
        UtG2DefaultModel source;
        for (int i = 0; i < 40; ++i) {
            source.Add(new TestBox(i, 10.0F * float(i), 300, 10.0F * float(i) + 15, 320));
        }
        source.Write(text);
    }
    std::istringstream a(text.str());
    std::istringstream b(text.str());
    ref.Read(a);
    idx.Read(b);
    for (int i = 40; i < 46; ++i) {
        const TestBox box(i, 250, 250, 260, 260);
        EXPECT_EQ(ref.Add(box), idx.Add(box));
        for (UtG2DefaultModel* model : {static_cast<UtG2DefaultModel*>(&ref),
                                        static_cast<UtG2DefaultModel*>(&idx)}) {
            auto* owned = new TestBox(i + 100, 240, 240, 250, 250);
            const bool stored = model->Add(owned);
            EXPECT_EQ(stored, i % 2 == 0);
            delete (stored ? model->Remove(owned) : owned);  // a refused entity stays ours
        }
    }
    EXPECT_EQ(refLog.log, idxLog.log);
    EXPECT_EQ(Ids(ref.GetAllElements()), Ids(idx.GetAllElements()));
    EXPECT_EQ(Ids(ref.GetElementsOverlapedOn(0, 0, 1000, 1000)),
              Ids(idx.GetElementsOverlapedOn(0, 0, 1000, 1000)));
    EXPECT_EQ(TestBox::LiveCount(), live + 2 * static_cast<int>(ref.GetAllElements().size()));
}

}  // namespace
