// SPDX-License-Identifier: MIT
// Allocation-failure testing: every operation of both models and of the state manager runs
// with the k-th allocation failing, for k = 1, 2, ... until it completes without reaching the
// failing one. After each failure the object must be whole (its answers agree with a walk of
// its own entities, every entity is held once and alive), nothing may leak (counted here, and
// by LeakSanitizer in the sanitizer build), and the operation must either have taken effect as
// in a run without failure or have left everything as it was; Read, which deletes before it
// reads, must keep a prefix of the text's entities, still announce, and never take running out
// of memory for bad text (std::bad_alloc comes out, or the whole text was read). The class
// names are long enough to allocate, and one text is long enough for an index three levels
// high. The number of failure
// points each operation covered is printed (docs/reliability.md records the figures).
//
// Regression: when the indexed model's tree insert succeeded and its key table's insert then
// ran out of memory, the tree kept an entry with no key, and a later query read freed memory.
// Regression: with a 38-character class name and the 1st, 6th or 8th allocation failing, Read
// returned normally with badbit and failbit set and 0 to 2 entities kept: out of memory
// reported as bad text (the text reader kept the std::bad_alloc as badbit).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <list>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "BsObjectFactory.h"
#include "G2BsEntity.h"
#include "UtG2AbstractState.h"
#include "UtG2DefaultModel.h"
#include "UtG2DefaultStateMngr.h"
#include "UtG2IndexedModel.h"
#include "UtG2Observer.h"
#include "UtG2TextForm.h"
#include "support/FailingAllocator.h"

using alloctest::ArmFailure;
using alloctest::Disarm;
using alloctest::FailuresCanBeInjected;

namespace {

// A class name long enough that the string holding it allocates (32 characters and more).
constexpr char kTileName[] = "AllocationFailureTestTileWithALongName";
constexpr char kStreamTileName[] = "AllocationFailureTestTileReadThroughExtractors";

// "<kTileName> id x y": a 2 x 2 square at (x, y), counted while alive.
class Tile : public G2BsEntity
{
public:
    Tile() : Tile(-1, 0, 0) {}
    Tile(int id, float x, float y) : m_Id(id)
    {
        Place(x, y);
        ++Live();
    }
    Tile(const Tile& other) : G2BsEntity(other), m_Id(other.m_Id + 1000) { ++Live(); }
    Tile& operator=(const Tile&) = delete;
    ~Tile() override { --Live(); }
    static int& Live()
    {
        static int live = 0;
        return live;
    }
    G2BsEntity* Clone() const override { return new Tile(*this); }
    void Write(std::ostream& os) override
    {
        os.write(kTileName, sizeof kTileName - 1);
        UtG2TextForm::WriteField(os, static_cast<long long>(m_Id));
        UtG2TextForm::WriteField(os, m_BoundingBox.min.x);
        UtG2TextForm::WriteField(os, m_BoundingBox.min.y);
    }
    void Read(std::istream& is) override
    {
        int id = 0;
        float x = 0;
        float y = 0;
        if (UtG2TextForm::ReadField(is, id) && UtG2TextForm::ReadField(is, x) &&
            UtG2TextForm::ReadField(is, y)) {
            m_Id = id;
            Place(x, y);
        }
    }
    void Place(float x, float y)
    {
        m_BoundingBox.min = ZnV2DT<float>(x, y);
        m_BoundingBox.max = ZnV2DT<float>(x + 2, y + 2);
        m_BoundingBox.valid = true;
    }
    int Id() const { return m_Id; }
    void Renumber(int id) { m_Id = id; }

private:
    int m_Id;
};

// The same tile, written and read through the stream's own `<<` and `>>` (which allocate
// inside the extractor, where the standard library catches what is thrown).
class StreamTile : public Tile
{
public:
    StreamTile() = default;
    StreamTile(int id, float x, float y) : Tile(id, x, y) {}
    G2BsEntity* Clone() const override { return new StreamTile(*this); }
    void Write(std::ostream& os) override
    {
        os << kStreamTileName << ' ' << Id() << ' ' << m_BoundingBox.min.x << ' '
           << m_BoundingBox.min.y;
    }
    void Read(std::istream& is) override
    {
        int id = 0;
        float x = 0;
        float y = 0;
        if (is >> id >> x >> y) {
            Renumber(id);
            Place(x, y);
        }
    }
};

const bool kRegistered =
    BsRegisterClassName(kTileName, [] { return static_cast<G2BsEntity*>(new Tile); }) &&
    BsRegisterClassName(kStreamTileName, [] { return static_cast<G2BsEntity*>(new StreamTile); });

// Counts messages; allocates nothing, so it never fails itself.
class Counter : public UtG2Observer
{
public:
    void Update(const std::string&) override { ++heard; }
    int heard = 0;
};

enum class Kind
{
    Default,
    Indexed
};

std::unique_ptr<UtG2DefaultModel> MakeModel(Kind kind, int count, int firstId, Counter* counter,
                                            bool streamTiles = false)
{
    std::unique_ptr<UtG2DefaultModel> model;
    if (kind == Kind::Indexed) {
        model = std::make_unique<UtG2IndexedModel>(0.5F);
    } else {
        model = std::make_unique<UtG2DefaultModel>();
    }
    for (int i = 0; i < count; ++i) {
        const float x = static_cast<float>((i * 7) % 13);
        const float y = static_cast<float>(i % 5);
        model->Add(streamTiles ? new StreamTile(firstId + i, x, y) : new Tile(firstId + i, x, y));
    }
    if (counter != nullptr) {
        model->AddListener(counter);
    }
    return model;
}

std::string Ids(const std::list<G2BsEntity*>& entities)
{
    std::string ids;
    for (G2BsEntity* entity : entities) {
        ids += entity == nullptr ? std::string("null ")
                                 : std::to_string(static_cast<Tile*>(entity)->Id()) + " ";
    }
    return ids;
}

// The model as a host sees it: each entity's id and box, in model order.
std::string Describe(UtG2DefaultModel& model)
{
    std::ostringstream text;
    model.Write(text);
    return text.str();
}

const ZnMB2DT<float>& Window(int i)
{
    static const std::vector<ZnMB2DT<float>> windows = [] {
        std::vector<ZnMB2DT<float>> boxes;
        for (const auto& c : std::vector<std::vector<float>>{
                 {0, 0, 4, 4}, {3, 1, 9, 6}, {-10, -10, 30, 30}, {5, 0, 5, 8}, {12, 4, 13, 5}}) {
            ZnMB2DT<float> box;
            box.Extend(ZnV2DT<float>(c[0], c[1]));
            box.Extend(ZnV2DT<float>(c[2], c[3]));
            boxes.push_back(box);
        }
        return boxes;
    }();
    return windows[static_cast<std::size_t>(i)];
}
constexpr int kWindows = 5;

// The model is whole: its answers agree with a walk of its own entities, each held once.
void ExpectWhole(UtG2DefaultModel& model)
{
    const std::list<G2BsEntity*> all = model.GetAllElements();
    std::vector<G2BsEntity*> sorted(all.begin(), all.end());
    std::sort(sorted.begin(), sorted.end());
    EXPECT_TRUE(std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end()) << "held twice";
    for (G2BsEntity* entity : all) {
        EXPECT_TRUE(model.Exist(entity));
    }
    for (int w = 0; w < kWindows; ++w) {
        const ZnMB2DT<float>& box = Window(w);
        std::list<G2BsEntity*> overlaps;
        std::list<G2BsEntity*> inside;
        for (G2BsEntity* entity : all) {
            if (box.Overlaps(entity->GetBoundingBox(), 0.0F)) {
                overlaps.push_back(entity);
            }
            if (box.Includes(entity->GetBoundingBox(), 0.0F)) {
                inside.push_back(entity);
            }
        }
        EXPECT_EQ(Ids(model.GetElementsOverlapedOn(box)), Ids(overlaps)) << "window " << w;
        EXPECT_EQ(Ids(model.GetElementsIncludedIn(box)), Ids(inside)) << "window " << w;
        const ZnV2DT<float> point(box.min.x + 1.0F, box.min.y + 1.0F);
        G2BsEntity* first = nullptr;
        for (G2BsEntity* entity : all) {
            if (entity->IsPicked(point)) {
                first = entity;
                break;
            }
        }
        EXPECT_EQ(model.GetElementsPickedBy(point), first) << "window " << w;
    }
}

// What one operation works with: made before the allocator is armed, so that only the
// library's own allocations are failed.
struct Work
{
    Kind kind = Kind::Default;
    std::unique_ptr<UtG2DefaultModel> model;
    std::unique_ptr<UtG2DefaultModel> other;  ///< a source, or a copy the operation makes
    Counter counter;
    Tile* pending = nullptr;        ///< an entity the caller holds
    bool pendingIsCallers = false;  ///< Add of a reference: the argument stays the caller's
    G2BsEntity* target = nullptr;   ///< an entity of the model the operation names
    std::list<G2BsEntity*> list;    ///< a list the operation answers
    G2BsEntity* one = nullptr;      ///< an entity the operation answers
    bool owned = false;             ///< the answered entities are the caller's now
    bool flag = false;
    std::unique_ptr<std::istringstream> in;
    std::unique_ptr<std::ostringstream> out;
};

struct Operation
{
    const char* name;
    std::function<void(Work&)> prepare;
    std::function<void(Work&)> run;
    bool indexedOnly = false;
    bool readsText = false;  ///< Read: deletes first, keeps a prefix of the text
    /// Model sizes to run at: Add at every size up to 48, so that each growth of the list's
    /// pool, the pointer tables and the tree's nodes meets a failure.
    bool everySize = false;
};

std::string ResultOf(Work& w)
{
    std::string r = Ids(w.list) + "| " +
                    (w.one ? std::to_string(static_cast<Tile*>(w.one)->Id()) : "-") + " | " +
                    (w.flag ? "true" : "false");
    if (w.out) {
        r += " | " + w.out->str();
    }
    return r;
}

// Hands back to the caller, and deletes, what the operation gave the caller.
void Dispose(Work& w)
{
    if (w.pending != nullptr && (w.pendingIsCallers || !w.model->Exist(w.pending))) {
        delete w.pending;
    }
    w.pending = nullptr;
    if (w.owned) {
        for (G2BsEntity* entity : w.list) {
            delete entity;
        }
        delete w.one;
    }
    w.list.clear();
    w.one = nullptr;
}

int Held(UtG2DefaultModel* model)
{
    return model == nullptr ? 0 : static_cast<int>(model->GetAllElements().size());
}

constexpr int kEntities = 12;

std::unique_ptr<Work> Prepare(Kind kind, const Operation& op, int size)
{
    auto w = std::make_unique<Work>();
    w->kind = kind;
    w->model = MakeModel(kind, size, 0, &w->counter);
    const std::list<G2BsEntity*> all = w->model->GetAllElements();
    w->target = all.empty() ? nullptr : *std::next(all.begin(), std::min(5, size - 1));
    op.prepare(*w);
    return w;
}

// Runs `op` on a model of `size` entities with every allocation failing in turn; returns the
// failure points covered.
int CoverEveryFailurePoint(Kind kind, const Operation& op, int size)
{
    std::string reference;
    std::string referenceAfter;
    {
        std::unique_ptr<Work> w = Prepare(kind, op, size);
        op.run(*w);
        reference = ResultOf(*w);
        referenceAfter = Describe(*w->model);
        Dispose(*w);
    }
    EXPECT_EQ(Tile::Live(), 0);
    for (long k = 1;; ++k) {
        SCOPED_TRACE("allocation " + std::to_string(k) + " fails");
        std::unique_ptr<Work> w = Prepare(kind, op, size);
        const std::string before = Describe(*w->model);
        const int heardBefore = w->counter.heard;
        bool threw = false;
        ArmFailure(k);
        try {
            op.run(*w);
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        const bool reached = Disarm();

        ExpectWhole(*w->model);
        if (w->other) {
            ExpectWhole(*w->other);
        }
        const std::string after = Describe(*w->model);
        if (op.readsText) {
            // Deleted first, then a prefix of the text read, and the final announcement made.
            const std::string records = after.substr(after.find('\n'));
            EXPECT_EQ(referenceAfter.find(records.substr(0, records.size())),
                      referenceAfter.find('\n'))
                << after;
            EXPECT_EQ(w->counter.heard - heardBefore, Held(w->model.get()) + 1);
            // Out of memory is never taken for bad text: either std::bad_alloc came out, or
            // the failure was absorbed (the indexed model's index, a cache, is dropped and
            // the queries walk the list) and the whole text was read.
            if (reached && !threw) {
                EXPECT_EQ(after, referenceAfter) << "out of memory reported as bad text";
                EXPECT_FALSE(w->in->fail()) << "out of memory reported as bad text";
            }
        } else if (!reached) {
            EXPECT_FALSE(threw);
            EXPECT_EQ(ResultOf(*w), reference);
            EXPECT_EQ(after, referenceAfter);
        } else if (threw) {
            EXPECT_EQ(after, before) << "a failed operation changed the model";
        } else if (w->out && w->out->bad()) {
            // Write into a stream that ran out of memory: the stream says so, the model stays.
            EXPECT_EQ(after, before);
        } else {
            EXPECT_EQ(after, referenceAfter) << "the failure was absorbed, so it took effect";
            EXPECT_EQ(ResultOf(*w), reference);
        }
        // Every held entity can still be removed, and is then answered by no query (a model
        // that lost track of an entity in a failure would keep answering it).
        for (G2BsEntity* entity : w->model->GetAllElements()) {
            EXPECT_EQ(w->model->Remove(entity), entity);
            EXPECT_FALSE(w->model->Exist(entity));
            const std::list<G2BsEntity*> hits =
                w->model->GetElementsOverlapedOn(entity->GetBoundingBox());
            EXPECT_TRUE(std::find(hits.begin(), hits.end(), entity) == hits.end())
                << "removed but answered";
            EXPECT_TRUE(w->model->Add(entity));
        }
        Dispose(*w);
        // Every entity alive is held by exactly one model.
        EXPECT_EQ(Tile::Live(), Held(w->model.get()) + Held(w->other.get()));
        w.reset();
        EXPECT_EQ(Tile::Live(), 0) << "leaked entities";
        if (!reached || ::testing::Test::HasFailure()) {
            return static_cast<int>(k - 1);
        }
    }
}

template <typename Model>
Model& As(Work& w)
{
    return static_cast<Model&>(*w.model);
}

// Moves and refreshes the model's entities in turn, 80 times (the first one far away with
// `farOff`); the flag holds whether every Refresh found its entity.
void RefreshMany(Work& w, bool farOff)
{
    const std::list<G2BsEntity*> all = w.model->GetAllElements();
    if (all.empty()) {
        return;
    }
    auto next = all.begin();
    w.flag = true;
    for (int i = 0; i < 80; ++i) {
        auto* tile = static_cast<Tile*>(*next);
        const bool far = farOff && i == 0;  // in the delta when it is folded in
        tile->Place(far ? 500.0F : static_cast<float>((i * 5) % 13), static_cast<float>(i % 5));
        w.flag = As<UtG2IndexedModel>(w).Refresh(tile) && w.flag;
        if (++next == all.end()) {
            next = all.begin();
        }
    }
}

// The text of a model of `count` entities, for Read to read.
std::function<void(Work&)> ReadSource(int count, bool streamTiles)
{
    return [count, streamTiles](Work& w) {
        std::unique_ptr<UtG2DefaultModel> source =
            MakeModel(w.kind, count, 500, nullptr, streamTiles);
        w.in = std::make_unique<std::istringstream>(Describe(*source));
    };
}

// Enough entities that the indexed model's packed tree is three levels high (16 entries a
// node: more than 256 entities).
constexpr int kDeep = 300;

// Edits a model so that its bookkeeping has every part a long session gives it: 300 more
// entities, half of them removed from the middle (holes in its array of entities), Compact (the
// address view), then some removed again (holes in the view) and some added (after the view).
void EditAndCompact(Work& w)
{
    std::vector<G2BsEntity*> added;
    for (int i = 0; i < kDeep; ++i) {
        auto* tile =
            new Tile(1000 + i, static_cast<float>((i * 11) % 17), static_cast<float>(i % 7));
        w.model->Add(tile);
        added.push_back(tile);
    }
    for (int i = 0; i < kDeep; i += 2) {
        delete w.model->Remove(added[static_cast<std::size_t>(i)]);
    }
    w.model->Compact();
    for (int i = 1; i < kDeep; i += 6) {
        delete w.model->Remove(added[static_cast<std::size_t>(i)]);
    }
    for (int i = 0; i < 20; ++i) {
        w.model->Add(new Tile(2000 + i, static_cast<float>(i % 9), static_cast<float>(i % 4)));
    }
}

// The box that holds every tile of EditAndCompact: more hits than a list query sorts by
// comparison.
const ZnMB2DT<float>& Everything()
{
    static const ZnMB2DT<float> box = [] {
        ZnMB2DT<float> b;
        b.Extend(ZnV2DT<float>(-1, -1));
        b.Extend(ZnV2DT<float>(40, 40));
        return b;
    }();
    return box;
}

std::vector<Operation> ModelOperations()
{
    auto none = [](Work&) {};
    auto copyModel = [](Work& w) {
        if (w.kind == Kind::Indexed) {
            w.other = std::make_unique<UtG2IndexedModel>(As<UtG2IndexedModel>(w));
        } else {
            w.other = std::make_unique<UtG2DefaultModel>(*w.model);
        }
    };
    auto visitOverlaps = [](Work& w) {
        G2BsEntity* last = nullptr;
        w.model->ForEachOverlapedOn(Window(1), [&last](G2BsEntity* e) { last = e; });
        w.one = last;
    };
    auto newTile = [](Work& w) { w.pending = new Tile(99, 3.0F, 3.0F); };
    return {
        {"Add(G2BsEntity*)", newTile, [](Work& w) { w.flag = w.model->Add(w.pending); }, false,
         false, true},
        // A Remove first, so that the indexed model's entity table is in use and takes the new
        // entity at once (its growth meets a failure too).
        {"Add(G2BsEntity*) after a Remove",
         [](Work& w) {
             w.model->Add(w.model->Remove(w.target));
             w.pending = new Tile(99, 3.0F, 3.0F);
         },
         [](Work& w) { w.flag = w.model->Add(w.pending); }, false, false, true},
        // Adds after a packed build until the next one folds the delta in (65 delta entries
        // pass the budget of a tree of 12): merged with nothing removed or refreshed since.
        {"Add(G2BsEntity*) past a fold",
         [](Work& w) {
             w.model->Compact();
             for (int i = 0; i < 65; ++i) {
                 const auto x = static_cast<float>(i % 13);
                 w.model->Add(new Tile(100 + i, x, static_cast<float>(i % 5)));
             }
             w.pending = new Tile(99, 3.0F, 3.0F);
         },
         [](Work& w) { w.flag = w.model->Add(w.pending); }},
        {"Add(const G2BsEntity&)",
         [](Work& w) {
             w.pending = new Tile(99, 3.0F, 3.0F);
             w.pendingIsCallers = true;
         },
         [](Work& w) { w.flag = w.model->Add(static_cast<const G2BsEntity&>(*w.pending)); }, false,
         false, true},
        {"Remove(G2BsEntity*)", [](Work& w) { w.owned = true; },
         [](Work& w) { w.one = w.model->Remove(w.target); }, false, false, true},
        {"Remove(box)", [](Work& w) { w.owned = true; },
         [](Work& w) { w.list = w.model->Remove(Window(1)); }, false, false, true},
        {"Read (20 entities)", ReadSource(20, false), [](Work& w) { w.model->Read(*w.in); }, false,
         true},
        {"Read (300 entities: an index three levels high)", ReadSource(kDeep, false),
         [](Work& w) { w.model->Read(*w.in); }, false, true},
        // From 512 entities the pointer table takes Read's batch sorted, with buffers of its
        // own that may fail too (then the batch goes in grouped, or one by one).
        {"Read (600 entities: the batch sorted into the table)", ReadSource(600, false),
         [](Work& w) { w.model->Read(*w.in); }, false, true},
        {"Read (20 entities read through >>)", ReadSource(20, true),
         [](Work& w) { w.model->Read(*w.in); }, false, true},
        {"Write", [](Work& w) { w.out = std::make_unique<std::ostringstream>(); },
         [](Work& w) { w.model->Write(*w.out); }},
        {"copy construction", none, copyModel},
        {"assignment", [](Work& w) { w.other = MakeModel(w.kind, 7, 300, nullptr); },
         [](Work& w) {
             if (w.kind == Kind::Indexed) {
                 As<UtG2IndexedModel>(w) = static_cast<UtG2IndexedModel&>(*w.other);
             } else {
                 *w.model = *w.other;
             }
         }},
        {"Refresh",
         [](Work& w) {
             if (w.target != nullptr) {
                 static_cast<Tile*>(w.target)->Place(20.0F, 20.0F);
             }
         },
         [](Work& w) {
             if (w.target != nullptr) {
                 w.flag = As<UtG2IndexedModel>(w).Refresh(w.target);
             }
         },
         true, false, true},
        // Enough refreshes after a packed build for the index to fold its delta in: by merging
        // when the moved boxes stay on its grid, by packing anew when one moves far off it.
        {"Refresh past a fold, merged", [](Work& w) { w.model->Compact(); },
         [](Work& w) { RefreshMany(w, false); }, true},
        {"Refresh past a fold, packed anew", [](Work& w) { w.model->Compact(); },
         [](Work& w) { RefreshMany(w, true); }, true},
        {"GetAllElements", none, [](Work& w) { w.list = w.model->GetAllElements(); }},
        {"GetElementsOverlapedOn", none,
         [](Work& w) { w.list = w.model->GetElementsOverlapedOn(Window(1)); }},
        {"GetElementsIncludedIn", none,
         [](Work& w) { w.list = w.model->GetElementsIncludedIn(Window(2)); }},
        {"GetElementsPickedBy", none,
         [](Work& w) { w.one = w.model->GetElementsPickedBy(ZnV2DT<float>(4.0F, 1.0F)); }},
        {"GetElementsCloseTo", none,
         [](Work& w) { w.list = w.model->GetElementsCloseTo(ZnV2DT<float>(4.0F, 1.0F), 3.0F); }},
        {"Exist", none, [](Work& w) { w.flag = w.model->Exist(w.target); }},
        {"Compact", none, [](Work& w) { w.model->Compact(); }, false, false, true},
        {"GetElementsOverlapedOn after editing and Compact", EditAndCompact,
         [](Work& w) { w.list = w.model->GetElementsOverlapedOn(Everything()); }},
        {"GetElementsIncludedIn after editing and Compact", EditAndCompact,
         [](Work& w) { w.list = w.model->GetElementsIncludedIn(Window(1)); }},
        {"Remove(box) after editing and Compact",
         [](Work& w) {
             EditAndCompact(w);
             w.owned = true;
         },
         [](Work& w) { w.list = w.model->Remove(Everything()); }},
        {"Remove(G2BsEntity*) that squeezes out the holes",
         [](Work& w) {
             // Removals from the middle until one more hole passes half of the array.
             std::vector<G2BsEntity*> added;
             for (int i = 0; i < kDeep; ++i) {
                 auto* tile = new Tile(1000 + i, static_cast<float>(i % 17), 1.0F);
                 w.model->Add(tile);
                 added.push_back(tile);
             }
             const auto slots = static_cast<std::size_t>(Held(w.model.get()));
             for (std::size_t i = 0; 2 * i < slots; ++i) {
                 delete w.model->Remove(added[i]);
             }
             w.owned = true;
         },
         [](Work& w) { w.one = w.model->Remove(w.target); }},
        {"Compact after editing and Compact", EditAndCompact, [](Work& w) { w.model->Compact(); }},
        {"ForEachOverlapedOn after editing and Compact", EditAndCompact, visitOverlaps},
        {"copy construction after editing and Compact", EditAndCompact, copyModel},
        {"ForEachOverlapedOn", none, visitOverlaps},
        {"ForEachIncludedIn", none,
         [](Work& w) {
             G2BsEntity* last = nullptr;
             w.model->ForEachIncludedIn(Window(2), [&last](G2BsEntity* e) { last = e; });
             w.one = last;
         }},
    };
}

TEST(AllocationFailure, EveryModelOperationLeavesAWholeModel)
{
    ASSERT_TRUE(kRegistered);
    if (!FailuresCanBeInjected()) {
        GTEST_SKIP() << "the allocation functions are replaced by the tool running this test";
    }
    int total = 0;
    for (const Kind kind : {Kind::Default, Kind::Indexed}) {
        const char* kindName = kind == Kind::Default ? "UtG2DefaultModel" : "UtG2IndexedModel";
        for (const Operation& op : ModelOperations()) {
            if (op.indexedOnly && kind != Kind::Indexed) {
                continue;
            }
            SCOPED_TRACE(std::string(kindName) + "::" + op.name);
            int points = 0;
            for (int size = op.everySize ? 0 : kEntities; size <= (op.everySize ? 48 : kEntities);
                 ++size) {
                SCOPED_TRACE("model of " + std::to_string(size));
                points += CoverEveryFailurePoint(kind, op, size);
                if (::testing::Test::HasFailure()) {
                    break;
                }
            }
            std::cout << "[ failure points ] " << kindName << "::" << op.name << ": " << points
                      << "\n";
            total += points;
            if (::testing::Test::HasFailure()) {
                return;
            }
        }
    }
    std::cout << "[ failure points ] models, total: " << total << "\n";
}

// The indexed model's first visit at a coarse resolution makes a summary of its index, read by
// the visits after it. With the k-th allocation from the start of that visit failing, the visit
// still answers in full (the summary is given up and the walk reads every entry), the model
// stays whole, and the next visits (which make the summary) answer in full.
TEST(AllocationFailure, TheDetailVisitAnswersWhenItsSummaryCannotBeMade)
{
    ASSERT_TRUE(kRegistered);
    if (!FailuresCanBeInjected()) {
        GTEST_SKIP() << "the allocation functions are replaced by the tool running this test";
    }
    static constexpr float kResolution = 9.0F;
    ZnMB2DT<float> all;
    all.Extend(-5.0F, -5.0F);
    all.Extend(60.0F, 60.0F);
    struct Detail
    {
        bool threw = false;
        std::vector<const G2BsEntity*> alone;
        std::vector<ZnMB2DT<float>> groups;
    };
    // Into `d`, whose vectors have room reserved: the callback allocates nothing.
    auto visit = [&all](UtG2IndexedModel& model, Detail& d) {
        try {
            model.ForEachAtResolution(
                all, kResolution, [&d](const G2BsEntity* e, const ZnMB2DT<float>& b, bool group) {
                    if (group) {
                        d.groups.push_back(b);
                    } else {
                        d.alone.push_back(e);
                    }
                });
        } catch (const std::bad_alloc&) {
            d.threw = true;
        }
    };
    auto room = [] {
        Detail d;
        d.alone.reserve(6000);
        d.groups.reserve(6000);
        return d;
    };
    // Every entity the overlap query answers comes alone or inside a group's box, and every
    // group is under the resolution.
    auto expectCovered = [&all](UtG2IndexedModel& model, const Detail& d) {
        for (const ZnMB2DT<float>& b : d.groups) {
            EXPECT_LT(b.max.x - b.min.x, kResolution);
            EXPECT_LT(b.max.y - b.min.y, kResolution);
        }
        for (G2BsEntity* e : model.GetElementsOverlapedOn(all)) {
            bool covered = std::find(d.alone.begin(), d.alone.end(), e) != d.alone.end();
            for (const ZnMB2DT<float>& b : d.groups) {
                covered = covered || b.Includes(e->GetBoundingBox(), 0.0F);
            }
            EXPECT_TRUE(covered) << "an entity neither alone nor in a group";
        }
    };
    // The thread's query scratch made large enough first, on a model too small for a summary
    // and on one like those below, so that only the summary allocates in the visit under test:
    // it must answer in full.
    for (const int size : {4095, 5000}) {
        UtG2IndexedModel warm;
        for (int i = 0; i < size; ++i) {
            warm.Add(new Tile(i, static_cast<float>(i % 100) * 0.5F,
                              static_cast<float>(i / 100) * 0.5F));
        }
        warm.ForEachOverlapedOn(all, [](const G2BsEntity*) {});
        for (const float resolution : {2.5F, kResolution}) {
            warm.ForEachAtResolution(all, resolution,
                                     [](const G2BsEntity*, const ZnMB2DT<float>&, bool) {});
        }
    }
    int points = 0;
    for (long k = 1;; ++k) {
        SCOPED_TRACE("allocation " + std::to_string(k) + " fails");
        UtG2IndexedModel model;
        for (int i = 0; i < 5000; ++i) {
            model.Add(new Tile(i, static_cast<float>(i % 100) * 0.5F,
                               static_cast<float>(i / 100) * 0.5F));
        }
        Detail first = room();
        ArmFailure(k);
        visit(model, first);
        const bool reached = Disarm();
        ExpectWhole(model);
        EXPECT_FALSE(first.threw) << "out of memory for the summary came out of the visit";
        expectCovered(model, first);
        for (int again = 0; again < 2; ++again) {
            Detail next = room();
            visit(model, next);
            EXPECT_FALSE(next.threw);
            expectCovered(model, next);
        }
        if (!reached || ::testing::Test::HasFailure()) {
            break;
        }
        ++points;
    }
    std::cout << "[ failure points ] UtG2IndexedModel::ForEachAtResolution, first coarse visit: "
              << points << "\n";
    EXPECT_GT(points, 0);
}

// --- the state manager -------------------------------------------------------------------

class CountedState : public UtG2AbstractState
{
public:
    explicit CountedState(const std::string& name) : UtG2AbstractState(name) { ++Live(); }
    CountedState(const CountedState&) = delete;
    CountedState& operator=(const CountedState&) = delete;
    ~CountedState() override { --Live(); }
    static int& Live()
    {
        static int live = 0;
        return live;
    }
};

const char* const kStateNames[] = {"select", "pan", "zoom", "draw", "new"};

std::string Describe(UtG2DefaultStateMngr& manager)
{
    std::string text;
    for (const char* name : kStateNames) {
        const UtG2AbstractState* state = manager.GetState(name);
        text += state == nullptr ? std::string("- ") : state->GetName() + " ";
    }
    text += manager.GetCurrentState() == nullptr
                ? "current -"
                : "current " + manager.GetCurrentState()->GetName();
    return text;
}

struct ManagerOperation
{
    const char* name;
    std::function<void(UtG2DefaultStateMngr&, std::unique_ptr<UtG2DefaultStateMngr>&,
                       CountedState*&, bool&)>
        run;
};

TEST(AllocationFailure, EveryStateManagerOperationLeavesAWholeManager)
{
    if (!FailuresCanBeInjected()) {
        GTEST_SKIP() << "the allocation functions are replaced by the tool running this test";
    }
    const std::vector<ManagerOperation> ops = {
        {"RegisitState",
         [](UtG2DefaultStateMngr& m, std::unique_ptr<UtG2DefaultStateMngr>&, CountedState*& fresh,
            bool& result) { result = m.RegisitState("new", fresh); }},
        {"copy construction",
         [](UtG2DefaultStateMngr& m, std::unique_ptr<UtG2DefaultStateMngr>& other, CountedState*&,
            bool&) { other = std::make_unique<UtG2DefaultStateMngr>(m); }},
        {"assignment", [](UtG2DefaultStateMngr& m, std::unique_ptr<UtG2DefaultStateMngr>& other,
                          CountedState*&, bool&) { m = *other; }},
    };
    int total = 0;
    for (const ManagerOperation& op : ops) {
        SCOPED_TRACE(op.name);
        auto prepare = [&op](std::unique_ptr<UtG2DefaultStateMngr>& other, CountedState*& fresh) {
            auto manager = std::make_unique<UtG2DefaultStateMngr>();
            for (int i = 0; i < 4; ++i) {
                manager->RegisitState(kStateNames[i], new CountedState(kStateNames[i]));
            }
            manager->ChangeCurrentState("pan");
            fresh = new CountedState("new");
            if (std::string(op.name) == "assignment") {
                other = std::make_unique<UtG2DefaultStateMngr>();
                other->RegisitState("zoom", new CountedState("zoom"));
                other->ChangeCurrentState("zoom");
            }
            return manager;
        };
        std::string reference;
        {
            std::unique_ptr<UtG2DefaultStateMngr> other;
            CountedState* fresh = nullptr;
            auto manager = prepare(other, fresh);
            bool result = false;
            op.run(*manager, other, fresh, result);
            reference = Describe(*manager) + (result ? " true" : " false");
            if (manager->GetState("new") != fresh) {
                delete fresh;
            }
        }
        EXPECT_EQ(CountedState::Live(), 0);
        for (long k = 1;; ++k) {
            SCOPED_TRACE("allocation " + std::to_string(k) + " fails");
            std::unique_ptr<UtG2DefaultStateMngr> other;
            CountedState* fresh = nullptr;
            auto manager = prepare(other, fresh);
            const std::string before = Describe(*manager) + " false";
            bool result = false;
            bool threw = false;
            ArmFailure(k);
            try {
                op.run(*manager, other, fresh, result);
            } catch (const std::bad_alloc&) {
                threw = true;
            }
            const bool reached = Disarm();
            const std::string after = Describe(*manager) + (result ? " true" : " false");
            if (reached && (threw || !result)) {
                EXPECT_EQ(after, before) << "a failed operation changed the manager";
            } else {
                EXPECT_EQ(after, reference);
            }
            if (other) {
                EXPECT_EQ(Describe(*other).empty(), false);
            }
            if (manager->GetState("new") != fresh) {
                delete fresh;  // refused: still the caller's
            }
            manager.reset();
            other.reset();
            EXPECT_EQ(CountedState::Live(), 0) << "leaked or lost states";
            if (!reached || ::testing::Test::HasFailure()) {
                std::cout << "[ failure points ] UtG2DefaultStateMngr::" << op.name << ": " << k - 1
                          << "\n";
                total += static_cast<int>(k - 1);
                break;
            }
        }
    }
    std::cout << "[ failure points ] state manager, total: " << total << "\n";
}

}  // namespace
