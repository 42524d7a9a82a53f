// SPDX-License-Identifier: MIT
// The library's models and the plain baselines: the default model, the indexed model (when
// built), a raw std::list walk over copies of the same entities, a flat vector of boxes, the "edited"
// variants whose entities lie in random heap order, and the mutation and text benchmarks.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <sstream>
#include <utility>

#include "BenchCommon.h"
#include "BenchPeers.h"
#include "UtG2DefaultModel.h"

#if QRUTGEOM2D_BENCH_HAS_INDEX
#include "UtG2IndexedModel.h"
#endif

namespace bench {

using Clock = std::chrono::steady_clock;

// Supplies the model and baseline subjects for the query benchmarks, and times adding, removing,
// writing and reading whole models. BuildFixture fills a model, and on request a list of separate
// copies, through Populate, then maps each entity pointer to its id so that answers from different
// containers can be compared. Fixtures from GetFixture are shared through the cache and must stay
// unchanged, while the removal benchmarks cache private ones and put the entities back after each
// pass. The mutation benchmarks report the time between two clock readings themselves, so set-up,
// checks and restoring stay out of the figure.
double Seconds(Clock::time_point t0, Clock::time_point t1)
{
    return std::chrono::duration<double>(t1 - t0).count();
}

// --- model fixtures -------------------------------------------------------------------------

struct ModelFixture
{
    std::unique_ptr<UtG2DefaultModel> model;  ///< owns the entities of byId
    std::list<G2BsEntity*> raw;               ///< copies of the same entities, same order
    std::vector<G2BsEntity*> byId;            ///< the model's entity of each id
    std::vector<G2BsEntity*> rawById;         ///< the raw list's entity of each id; owned here
    // The model's entity and its raw copy share one number: entity 7 and the copy of entity 7 both
    // map to 7.
    std::unordered_map<const G2BsEntity*, std::uint32_t> ids;  ///< both kinds of entity

    ModelFixture() = default;
    // The destructor deletes the raw entities, so a copied fixture would delete them a second
    // time.
    ModelFixture(const ModelFixture&) = delete;
    ModelFixture& operator=(const ModelFixture&) = delete;
    ~ModelFixture()
    {
        // Goes through rawById rather than raw, so an entity that is out of the list at that
        // moment is freed as well. The model's own entities are left to the model.
        for (G2BsEntity* e : rawById) {
            delete e;
        }
    }

    // Replaces the contents of `out` with the ids in list order. An entity that is not in the map
    // becomes 0xFFFFFFFF instead of being left out, so it shows up as a difference when answers
    // are compared.
    void ToIds(const std::list<G2BsEntity*>& list, Ids& out) const
    {
        out.clear();
        for (const G2BsEntity* e : list) {
            const auto it = ids.find(e);
            out.push_back(it == ids.end() ? 0xFFFFFFFFU : it->second);
        }
    }
    // A pick becomes a list of one id, or an empty list for null, so that it can be compared in
    // the same form as the box queries.
    void ToIds(const G2BsEntity* e, Ids& out) const
    {
        out.clear();
        if (e != nullptr) {
            const auto it = ids.find(e);
            out.push_back(it == ids.end() ? 0xFFFFFFFFU : it->second);
        }
    }
};

const std::vector<G2BsEntity*>& FixtureEntities(const ModelFixture& fixture)
{
    return fixture.byId;
}

namespace {

enum class ModelType { Default, Indexed };

// When the index is not built, the type is ignored and a default model is returned; the cast to
// void then keeps the unused parameter from raising a warning.
std::unique_ptr<UtG2DefaultModel> NewModel(ModelType type)
{
#if QRUTGEOM2D_BENCH_HAS_INDEX
    if (type == ModelType::Indexed) {
        return std::make_unique<UtG2IndexedModel>(kPickReach);
    }
#endif
    (void)type;
    return std::make_unique<UtG2DefaultModel>();
}

// Creates the entities of `data` and stores each through `store(id, entity)` in id order,
// allocating each entity just before it is stored, as a host reading or drawing does. With
// `edited`, the entities are first allocated in a random order, and after the build n random
// entities are moved to the end through `move(id, entity)`, as a long editing session does:
// neither the entities nor the list nodes then follow model order in memory.
template <typename Store, typename Move>
std::vector<G2BsEntity*> Populate(const DataSet& data, bool edited, Store store, Move move)
{
    const std::size_t n = data.n;
    std::vector<G2BsEntity*> byId(n, nullptr);
    if (edited) {
        std::vector<std::uint32_t> order(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            order[i] = i;
        }
        // The seed depends only on n, so the model's entities and the raw copies of one data set
        // are allocated in the same shuffled order.
        Rng rng(0xED17ULL + n);
        // A Fisher-Yates shuffle. With n = 3, slot 2 is swapped with one of slots 0 to 2, then
        // slot 1 with one of slots 0 to 1; it relies on Below(i) staying under i.
        for (std::size_t i = n; i > 1; --i) {
            std::swap(order[i - 1], order[rng.Below(i)]);
        }
        for (std::uint32_t id : order) {
            byId[id] = MakeEntity(data.records[id]);
        }
    }
    for (std::size_t id = 0; id < n; ++id) {
        // Creating the entity right before it is stored lets entities and container nodes
        // alternate on the heap. In the edited case they all exist already, in shuffled order.
        if (!edited) {
            byId[id] = MakeEntity(data.records[id]);
        }
        store(id, byId[id]);
    }
    if (edited) {
        // A separate generator with a fixed seed for each size, so the model and the raw list go
        // through the same moves and end in the same order. The ordered comparison of the edited
        // kinds depends on that.
        Rng rng(0xED17ED17ULL + n);
        for (std::size_t k = 0; k < n; ++k) {
            // An id can be drawn repeatedly or not at all. With n = 4 and draws 2, 0, 2, 1, the
            // order 0 1 2 3 becomes 0 1 3 2, then 1 3 2 0, then 1 3 0 2, and ends as 3 0 2 1.
            const std::size_t id = rng.Below(n);
            move(id, byId[id]);
        }
    }
    return byId;
}

// A model of the data and, with `withRaw`, a raw list of its own copies of the entities,
// built and edited the same way, so that both have the same memory layout.
std::shared_ptr<ModelFixture> BuildFixture(const DataSet& data, ModelType type, bool withRaw,
                                           bool edited)
{
    auto f = std::make_shared<ModelFixture>();
    f->model = NewModel(type);
    UtG2DefaultModel& model = *f->model;
    f->byId = Populate(
        data, edited, [&](std::size_t, G2BsEntity* e) { model.Add(e); },
        [&](std::size_t, G2BsEntity* e) {
            // Moves an entity to the end. This counts on Remove giving the entity up without
            // deleting it, since the same pointer is added again at once.
            model.Remove(e);
            model.Add(e);
        });
    if (withRaw) {
        // The list position of each id, so a move needs no search. List iterators survive
        // insertions and removals of other elements, which keeps the remaining entries valid.
        std::vector<std::list<G2BsEntity*>::iterator> pos(data.n);
        f->rawById = Populate(
            data, edited, [&](std::size_t id, G2BsEntity* e) { pos[id] = f->raw.insert(f->raw.end(), e); },
            [&](std::size_t id, G2BsEntity* e) {
                // The erase ends the life of the stored iterator, so its slot is refilled straight
                // away; the id may be drawn again.
                f->raw.erase(pos[id]);
                pos[id] = f->raw.insert(f->raw.end(), e);
            });
    }
    // Sized for both sets of pointers, which avoids rehashing while the map is filled.
    f->ids.reserve(f->byId.size() + f->rawById.size());
    for (std::uint32_t id = 0; id < f->byId.size(); ++id) {
        f->ids.emplace(f->byId[id], id);
    }
    // Adds nothing when no raw list was asked for, because rawById is then empty.
    for (std::uint32_t id = 0; id < f->rawById.size(); ++id) {
        f->ids.emplace(f->rawById[id], id);
    }
    return f;
}

// Returns the shared fixture of a data set, built on first use. The key tells the variants apart:
// "fixture:D" is the plain default model and "fixture:IE" the edited indexed one.
std::shared_ptr<ModelFixture> GetFixture(const DataSet& data, ModelType type, bool edited)
{
    const std::string key = std::string("fixture:") + (type == ModelType::Default ? "D" : "I") +
                            (edited ? "E" : "");
    return Cached<ModelFixture>(Group(data.shape, data.n), key, [&] {
        // Only default fixtures carry a raw list. ModelSubject and RawListSubject can therefore
        // share one fixture, and the indexed one does not pay for copies it never uses.
        return BuildFixture(data, type, type == ModelType::Default, edited);
    });
}

// A model answering through its own virtual queries.
class ModelSubject : public Subject
{
public:
    ModelSubject(const DataSet& data, std::shared_ptr<ModelFixture> f) : m_Data(data), m_F(std::move(f)) {}

    std::size_t Run(Op op, std::size_t q, Ids* answer) override
    {
        UtG2DefaultModel& model = *m_F->model;
        switch (op) {
        case Op::OverlapSmall:
            return Finish(model.GetElementsOverlapedOn(m_Data.smallWindows[q]), answer);
        case Op::OverlapLarge:
            return Finish(model.GetElementsOverlapedOn(m_Data.largeWindows[q]), answer);
        case Op::IncludedIn:
            return Finish(model.GetElementsIncludedIn(m_Data.largeWindows[q]), answer);
        case Op::PickedBy: {
            // At most one entity comes back, so the hit count is 0 or 1.
            G2BsEntity* e = model.GetElementsPickedBy(m_Data.pickPoints[q]);
            if (answer != nullptr) {
                m_F->ToIds(e, *answer);
            }
            return e != nullptr ? 1 : 0;
        }
        }
        return 0;
    }

private:
    // The ids are looked up only when the caller wants an answer, so a timed run pays for the
    // query and its result list but not for the hash lookups.
    std::size_t Finish(const std::list<G2BsEntity*>& result, Ids* answer)
    {
        if (answer != nullptr) {
            m_F->ToIds(result, *answer);
        }
        return result.size();
    }

    // Held by reference, so the data set must outlive the subject; the fixture is kept alive by
    // the shared pointer.
    const DataSet& m_Data;
    std::shared_ptr<ModelFixture> m_F;
};

// The same walks as the default model, written out over a plain std::list of the same
// entities: the limit of the list layout.
class RawListSubject : public Subject
{
public:
    RawListSubject(const DataSet& data, std::shared_ptr<ModelFixture> f) : m_Data(data), m_F(std::move(f)) {}

    std::size_t Run(Op op, std::size_t q, Ids* answer) override
    {
        switch (op) {
        case Op::OverlapSmall:
            return Finish(Overlapping(m_Data.smallWindows[q]), answer);
        case Op::OverlapLarge:
            return Finish(Overlapping(m_Data.largeWindows[q]), answer);
        case Op::IncludedIn:
            return Finish(Included(m_Data.largeWindows[q]), answer);
        case Op::PickedBy: {
            G2BsEntity* hit = nullptr;
            // The first hit in list order wins, so the result depends on the order of the list as
            // well as on its contents. An edited list can pick another entity than an unedited one
            // where entities lie on top of each other.
            for (G2BsEntity* e : m_F->raw) {
                if (e->IsPicked(m_Data.pickPoints[q])) {
                    hit = e;
                    break;
                }
            }
            if (answer != nullptr) {
                m_F->ToIds(hit, *answer);
            }
            return hit != nullptr ? 1 : 0;
        }
        }
        return 0;
    }

private:
    // Hits are gathered in a std::list in walk order, so one node allocation for each hit is part
    // of the measured cost.
    std::list<G2BsEntity*> Overlapping(const Box& box) const
    {
        std::list<G2BsEntity*> result;
        for (G2BsEntity* e : m_F->raw) {
            if (box.Overlaps(e->GetBoundingBox(), 0.0F)) {
                result.push_back(e);
            }
        }
        return result;
    }
    std::list<G2BsEntity*> Included(const Box& box) const
    {
        std::list<G2BsEntity*> result;
        for (G2BsEntity* e : m_F->raw) {
            if (box.Includes(e->GetBoundingBox(), 0.0F)) {
                result.push_back(e);
            }
        }
        return result;
    }
    std::size_t Finish(const std::list<G2BsEntity*>& result, Ids* answer)
    {
        if (answer != nullptr) {
            m_F->ToIds(result, *answer);
        }
        return result.size();
    }

    const DataSet& m_Data;
    std::shared_ptr<ModelFixture> m_F;
};

// Four floats per box in one array, indices out: the limit of any linear walk.
class FlatVectorSubject : public Subject
{
public:
    // Boxes are stored in id order, so an array index is the entity's id and no pointer map is
    // needed.
    explicit FlatVectorSubject(const DataSet& data) : m_Data(data)
    {
        m_Boxes.reserve(data.n);
        for (const Box& b : data.boxes) {
            m_Boxes.push_back({b.min.x, b.min.y, b.max.x, b.max.y});
        }
    }

    std::size_t Run(Op op, std::size_t q, Ids* answer) override
    {
        // Clearing keeps the capacity, so once the buffer has grown to the largest result, further
        // queries allocate nothing.
        m_Hits.clear();
        if (op == Op::IncludedIn) {
            const Box& w = m_Data.largeWindows[q];
            for (std::uint32_t i = 0; i < m_Boxes.size(); ++i) {
                const Flat& b = m_Boxes[i];
                // Edges may coincide: a box spanning 0 to 10 on both axes is included in a window
                // of the same extent, while one spanning 9 to 11 is not.
                if (b.x0 >= w.min.x && b.y0 >= w.min.y && b.x1 <= w.max.x && b.y1 <= w.max.y) {
                    m_Hits.push_back(i);
                }
            }
        } else {
            // Every operation other than IncludedIn and OverlapSmall lands on the large windows,
            // including PickedBy. This class must therefore be registered for the three box
            // operations only, as AddModelSubjects does.
            const Box& w = op == Op::OverlapSmall ? m_Data.smallWindows[q] : m_Data.largeWindows[q];
            for (std::uint32_t i = 0; i < m_Boxes.size(); ++i) {
                const Flat& b = m_Boxes[i];
                // Touching counts as overlapping: a box that starts at x = 10 is a hit for a
                // window that ends at x = 10, provided the y ranges meet too.
                if (b.x1 >= w.min.x && b.y1 >= w.min.y && w.max.x >= b.x0 && w.max.y >= b.y0) {
                    m_Hits.push_back(i);
                }
            }
        }
        // Keeps the compiler from dropping the stores into the hit buffer when the caller takes
        // only the count.
        benchmark::DoNotOptimize(m_Hits.data());
        if (answer != nullptr) {
            *answer = m_Hits;
        }
        return m_Hits.size();
    }

private:
    struct Flat
    {
        float x0, y0, x1, y1;
    };
    const DataSet& m_Data;
    std::vector<Flat> m_Boxes;
    // A member rather than a local, so its capacity carries over from one query to the next. Each
    // Run overwrites the previous hits.
    Ids m_Hits;
};

}  // namespace

// Builds a new fixture on each call and does not cache it, so the caller may change it without
// affecting other benchmarks.
std::shared_ptr<ModelFixture> BuildModelFixture(const DataSet& data, bool indexed, bool edited)
{
    return BuildFixture(data, indexed ? ModelType::Indexed : ModelType::Default, false, edited);
}

std::shared_ptr<ModelFixture> BuildModelFixtureWithRaw(const DataSet& data)
{
    return BuildFixture(data, ModelType::Default, true, false);
}

// Gives write access to the list. Taking entities out of it does not change who frees them,
// because the fixture deletes them through rawById.
std::list<G2BsEntity*>& FixtureRawList(ModelFixture& fixture)
{
    return fixture.raw;
}

const std::vector<G2BsEntity*>& FixtureRawEntities(const ModelFixture& fixture)
{
    return fixture.rawById;
}

// Gives the same 0xFFFFFFFF marker as ToIds for an entity that the fixture does not know.
std::uint32_t FixtureId(const ModelFixture& fixture, const G2BsEntity* entity)
{
    const auto it = fixture.ids.find(entity);
    return it == fixture.ids.end() ? 0xFFFFFFFFU : it->second;
}

UtG2DefaultModel& FixtureModel(ModelFixture& fixture)
{
    return *fixture.model;
}

const std::list<G2BsEntity*>& FixtureRaw(const ModelFixture& fixture)
{
    return fixture.raw;
}

void FixtureIds(const ModelFixture& fixture, const std::list<G2BsEntity*>& list, Ids& out)
{
    fixture.ToIds(list, out);
}

// The returned fixture is the cached one that the query subjects use, so callers must leave its
// contents and order alone.
std::shared_ptr<ModelFixture> GetModelFixture(const DataSet& data)
{
    return GetFixture(data, ModelType::Default, false);
}

// The default model's text, written once for each data set. It is both the expected output of the
// Write check and the input of the Read benchmarks.
std::shared_ptr<const std::string> GetModelText(const DataSet& data)
{
    return Cached<const std::string>(Group(data.shape, data.n), "text", [&] {
        std::ostringstream os;
        GetModelFixture(data)->model->Write(os);
        return std::make_shared<const std::string>(os.str());
    });
}

void AddModelSubjects(std::vector<SubjectKind>& kinds)
{
    // RegisterAll skips a kind for operations missing from its list, so these two lists decide
    // which benchmarks exist.
    const std::vector<Op> all = {Op::OverlapSmall, Op::OverlapLarge, Op::IncludedIn, Op::PickedBy};
    const std::vector<Op> boxes = {Op::OverlapSmall, Op::OverlapLarge, Op::IncludedIn};
    // DefaultModel is its own reference, so its check shows only that repeated queries agree. The
    // empty braces are the shape list, which leaves no shape out.
    kinds.push_back({"DefaultModel", all, true, "DefaultModel", {}, false, [](const DataSet& d) {
                         return std::make_shared<ModelSubject>(d, GetFixture(d, ModelType::Default, false));
                     }});
#if QRUTGEOM2D_BENCH_HAS_INDEX
    kinds.push_back({"IndexedModel", all, true, "DefaultModel", {}, false, [](const DataSet& d) {
                         return std::make_shared<ModelSubject>(d, GetFixture(d, ModelType::Indexed, false));
                     }});
#endif
    // Reads the raw list of the same cached fixture as DefaultModel, so no second set of entities
    // is built.
    kinds.push_back({"RawList", all, true, "DefaultModel", {}, false, [](const DataSet& d) {
                         return std::make_shared<RawListSubject>(d, GetFixture(d, ModelType::Default, false));
                     }});
    kinds.push_back({"FlatVector", boxes, true, "DefaultModel", {}, false, [](const DataSet& d) {
                         return std::make_shared<FlatVectorSubject>(d);
                     }});
    // The long-lived, edited variants (uniform data only, to keep the run short).
    kinds.push_back({"DefaultModelEdited", all, true, "DefaultModelEdited", {Shape::Uniform}, false,
                     [](const DataSet& d) {
                         // The edited kinds are checked against DefaultModelEdited because the
                         // moves change the model order; the unedited model would return the same
                         // box hits in another sequence and fail the ordered comparison.
                         return std::make_shared<ModelSubject>(d, GetFixture(d, ModelType::Default, true));
                     }});
#if QRUTGEOM2D_BENCH_HAS_INDEX
    kinds.push_back({"IndexedModelEdited", all, true, "DefaultModelEdited", {Shape::Uniform}, false,
                     [](const DataSet& d) {
                         return std::make_shared<ModelSubject>(d, GetFixture(d, ModelType::Indexed, true));
                     }});
#endif
    kinds.push_back({"RawListEdited", all, true, "DefaultModelEdited", {Shape::Uniform}, false,
                     [](const DataSet& d) {
                         // Comparable with the edited model only because Populate replays the same
                         // shuffle and the same moves for both containers.
                         return std::make_shared<RawListSubject>(d, GetFixture(d, ModelType::Default, true));
                     }});
}

// --- mutation and text benchmarks --------------------------------------------------------------

namespace {

// Checks done once per benchmark name; a failure is remembered so that every later call of
// the same benchmark reports it too.
bool CheckOnce(benchmark::State& state, const std::string& name, const std::function<std::string()>& check)
{
    // Lives as long as the program and is keyed by name alone, so names must differ by shape, size
    // and implementation. Otherwise one benchmark would take over another's verdict.
    static std::unordered_map<std::string, std::string> done;
    auto it = done.find(name);
    if (it == done.end()) {
        // The check runs on the first call only, and an empty string records a pass.
        it = done.emplace(name, check()).first;
    }
    if (!it->second.empty()) {
        g_CheckFailed = true;
        // The caller has to return when this function yields false, since the library is not meant
        // to go on timing a skipped run.
        state.SkipWithError(it->second.c_str());
        return false;
    }
    return true;
}

// Creates the entities in id order. The caller owns them until they are handed to a model.
std::vector<G2BsEntity*> MakeAll(const DataSet& data)
{
    std::vector<G2BsEntity*> out;
    out.reserve(data.n);
    for (const Record& r : data.records) {
        out.push_back(MakeEntity(r));
    }
    return out;
}

// For entities that no model holds; the vector is emptied so that no dangling pointers stay
// behind.
void DeleteAll(std::vector<G2BsEntity*>& entities)
{
    for (G2BsEntity* e : entities) {
        delete e;
    }
    entities.clear();
}

// Expects the list in data order and compares coordinates exactly, without a tolerance. For a
// model that was read from text, this also requires the coordinates to survive the trip through
// the text unchanged.
std::string BoxesMatch(const std::list<G2BsEntity*>& list, const DataSet& data)
{
    if (list.size() != data.n) {
        return "holds " + std::to_string(list.size()) + " entities, expected " + std::to_string(data.n);
    }
    std::size_t i = 0;
    for (const G2BsEntity* e : list) {
        const Box& a = e->GetBoundingBox();
        const Box& b = data.boxes[i++];
        if (a.min.x != b.min.x || a.min.y != b.min.y || a.max.x != b.max.x || a.max.y != b.max.y) {
            // The index was already advanced when the box was fetched, so i - 1 is the entity that
            // differs; the first one is reported as 0.
            return "entity " + std::to_string(i - 1) + " differs from the data";
        }
    }
    return {};
}

// Heap bytes per entity that the entities of `data` take by themselves (measured once per
// data set), so that a model's own bytes can be told apart from its entities'.
double EntityBytes(const DataSet& data)
{
    auto bytes = Cached<double>(Group(data.shape, data.n), "entity-bytes", [&] {
        std::vector<G2BsEntity*> entities;
        // Reserved before the first heap reading, so that the vector's own buffer is not counted
        // as entity memory.
        entities.reserve(data.n);
        const std::size_t heap1 = HeapInUse();
        for (const Record& r : data.records) {
            entities.push_back(MakeEntity(r));
        }
        const std::size_t heap2 = HeapInUse();
        DeleteAll(entities);
        // If 1000 entities raise the heap by 96000 bytes, the result is 96 bytes for each.
        return std::make_shared<double>(static_cast<double>(heap2 - heap1) / static_cast<double>(data.n));
    });
    return *bytes;
}

// Memory counters of a model holding the entities of a data set: `model_bytes_per_entity`
// is what the model allocated for them (list nodes, pointer table, index), and
// `bytes_per_entity` adds the entities themselves, the model's figure "everything included".
void SetMemoryCounters(benchmark::State& state, double modelBytes, double entityBytes)
{
    state.counters["model_bytes_per_entity"] = modelBytes;
    state.counters["entity_bytes_per_entity"] = entityBytes;
    state.counters["bytes_per_entity"] = modelBytes + entityBytes;
}

void AddModel(benchmark::State& state, Shape shape, std::size_t n, ModelType type, const std::string& name)
{
    const DataSet& data = GetData(shape, n);
    // Measured before the loop, so that its temporary entities cannot fall between the heap
    // readings taken below.
    const double entityBytes = EntityBytes(data);
    double modelBytes = 0;
    for (auto _ : state) {
        std::vector<G2BsEntity*> entities = MakeAll(data);
        // Read after the entities exist but before the model does, so the difference covers the
        // model object itself and all that Add allocates.
        const std::size_t heap0 = HeapInUse();
        std::unique_ptr<UtG2DefaultModel> model = NewModel(type);
        const auto t0 = Clock::now();
        for (G2BsEntity* e : entities) {
            model->Add(e);
        }
        const auto t1 = Clock::now();
        state.SetIterationTime(Seconds(t0, t1));
        // Everything the model allocated for the entities (the entities and the vector of
        // pointers that fed the model were allocated before).
        modelBytes = static_cast<double>(HeapInUse() - heap0) / static_cast<double>(n);
        // Comes after both the clock and the heap reading, so the check affects neither figure.
        if (!CheckOnce(state, name, [&] { return BoxesMatch(model->GetAllElements(), data); })) {
            return;
        }
        // Only the pointers are dropped here. The model owns the entities by now and frees them
        // when it is reset, outside the timed part.
        entities.clear();
        model.reset();
    }
    SetMemoryCounters(state, modelBytes, entityBytes);
}

void AddRawList(benchmark::State& state, Shape shape, std::size_t n)
{
    const DataSet& data = GetData(shape, n);
    for (auto _ : state) {
        std::vector<G2BsEntity*> entities = MakeAll(data);
        std::list<G2BsEntity*> list;
        const auto t0 = Clock::now();
        for (G2BsEntity* e : entities) {
            list.push_back(e);
        }
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(list.size());
        state.SetIterationTime(Seconds(t0, t1));
        // The plain list does not own its entities, so they have to be deleted separately, also
        // untimed.
        list.clear();
        DeleteAll(entities);
    }
}

void AddFlatVector(benchmark::State& state, Shape shape, std::size_t n)
{
    const DataSet& data = GetData(shape, n);
    for (auto _ : state) {
        std::vector<Box> boxes;
        const auto t0 = Clock::now();
        for (const Box& b : data.boxes) {
            // Nothing is reserved beforehand, so the regrowth of the vector is part of the
            // measured time.
            boxes.push_back(b);
        }
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(boxes.data());
        state.SetIterationTime(Seconds(t0, t1));
    }
}

// A private model (it is changed); removes the entities inside one large window, then puts
// them back untimed. The first removal is checked against the reference model's
// GetElementsIncludedIn of the same box.
void RemoveBoxModel(benchmark::State& state, Shape shape, std::size_t n, ModelType type, const std::string& name)
{
    const DataSet& data = GetData(shape, n);
    // Cached under the benchmark's name, so repeated calls of the same benchmark reuse one fixture
    // while no other benchmark sees the changes.
    auto f = Cached<ModelFixture>(Group(shape, n), "private:" + name,
                                  [&] { return BuildFixture(data, type, false, false); });
    if (!CheckOnce(state, name, [&]() -> std::string {
            auto ref = GetModelFixture(data);
            Ids expected;
            Ids got;
            ref->ToIds(ref->model->GetElementsIncludedIn(data.largeWindows[0]), expected);
            // Removal hands the entities back in a list, and they must be added again or the timed
            // passes would start with a smaller model. Adding puts them at the end, so the order
            // matches the reference only for this first removal, and the check must come before
            // any timed pass.
            std::list<G2BsEntity*> removed = f->model->Remove(data.largeWindows[0]);
            f->ToIds(removed, got);
            for (G2BsEntity* e : removed) {
                f->model->Add(e);
            }
            return got == expected ? std::string() : "Remove(box) differs from the default model";
        })) {
        return;
    }
    std::size_t q = 0;
    std::size_t removedCount = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        std::list<G2BsEntity*> removed = f->model->Remove(data.largeWindows[q]);
        const auto t1 = Clock::now();
        state.SetIterationTime(Seconds(t0, t1));
        removedCount += removed.size();
        // Every pass starts with the full set of entities again, although their order drifts as
        // the removed ones move to the end. A given window therefore removes the same number each
        // time it comes round.
        for (G2BsEntity* e : removed) {
            f->model->Add(e);
        }
        q = (q + 1) % kQueryCount;
    }
    // Mean entities removed in a pass: passes that remove 10, 20 and 30 report 20.
    state.counters["removed"] = static_cast<double>(removedCount) / static_cast<double>(state.iterations());
}

void RemoveBoxRawList(benchmark::State& state, Shape shape, std::size_t n)
{
    const DataSet& data = GetData(shape, n);
    auto f = Cached<ModelFixture>(Group(shape, n), "private:RemoveBox:RawList",
                                  [&] { return BuildFixture(data, ModelType::Default, true, false); });
    std::size_t q = 0;
    for (auto _ : state) {
        const Box& box = data.largeWindows[q];
        const auto t0 = Clock::now();
        std::list<G2BsEntity*> removed;
        for (auto it = f->raw.begin(); it != f->raw.end();) {
            if (box.Includes((*it)->GetBoundingBox(), 0.0F)) {
                // Moves the node itself, so nothing is allocated or freed. The iterator has to
                // step on before the splice; afterwards the old position belongs to `removed` and
                // would lead the walk into the wrong list.
                removed.splice(removed.end(), f->raw, it++);
            } else {
                ++it;
            }
        }
        const auto t1 = Clock::now();
        state.SetIterationTime(Seconds(t0, t1));
        // Puts all removed nodes back in one constant-time step, which leaves `removed` empty for
        // its destructor.
        f->raw.splice(f->raw.end(), removed);
        q = (q + 1) % kQueryCount;
    }
}

// Removes n/10 entities one by one, then puts them back untimed.
void RemovePtrModel(benchmark::State& state, Shape shape, std::size_t n, ModelType type, const std::string& name)
{
    const DataSet& data = GetData(shape, n);
    auto f = Cached<ModelFixture>(Group(shape, n), "private:" + name,
                                  [&] { return BuildFixture(data, type, false, false); });
    for (auto _ : state) {
        std::size_t failures = 0;
        const auto t0 = Clock::now();
        for (std::uint32_t id : data.removeIds) {
            // Counting null results uses each return value and lets the check below notice an
            // entity that was not found.
            failures += f->model->Remove(f->byId[id]) == nullptr ? 1 : 0;
        }
        const auto t1 = Clock::now();
        state.SetIterationTime(Seconds(t0, t1));
        // Must run between the removal and the re-adding, while the entities are missing: with n =
        // 1000 and 100 ids, 900 have to remain. The ids must be distinct for this to hold.
        if (!CheckOnce(state, name, [&] {
                return failures == 0 && f->model->GetAllElements().size() == n - data.removeIds.size()
                           ? std::string()
                           : "Remove(entity) did not remove every held entity";
            })) {
            return;
        }
        for (std::uint32_t id : data.removeIds) {
            // The pointers come from byId, which still lists the entities while the model does not
            // hold them.
            f->model->Add(f->byId[id]);
        }
    }
    state.counters["calls"] = static_cast<double>(data.removeIds.size());
}

void RemovePtrRawList(benchmark::State& state, Shape shape, std::size_t n)
{
    const DataSet& data = GetData(shape, n);
    auto f = Cached<ModelFixture>(Group(shape, n), "private:RemovePtr:RawList",
                                  [&] { return BuildFixture(data, ModelType::Default, true, false); });
    std::vector<std::list<G2BsEntity*>::iterator> pos(n);
    // Positions are collected anew on each call, because earlier calls on the cached fixture have
    // moved entities to the end and replaced their nodes.
    for (auto it = f->raw.begin(); it != f->raw.end(); ++it) {
        pos[f->ids.at(*it)] = it;
    }
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (std::uint32_t id : data.removeIds) {
            // The iterator is known beforehand, so this measures unlinking and freeing a node
            // without any search.
            f->raw.erase(pos[id]);
        }
        const auto t1 = Clock::now();
        state.SetIterationTime(Seconds(t0, t1));
        for (std::uint32_t id : data.removeIds) {
            // Each insertion yields a new iterator, which must replace the erased one before the
            // next pass uses it.
            pos[id] = f->raw.insert(f->raw.end(), f->rawById[id]);
        }
    }
    state.counters["calls"] = static_cast<double>(data.removeIds.size());
}

// Removes every 10th entity in model order one by one (as many calls as RemovePtr, but the
// list nodes and entities are visited in the order they lie in memory, so the figure shows
// the cost of the removal itself apart from RemovePtr's random memory access), then puts them
// back at the end untimed. The model's order is mirrored in a vector, so that choosing the
// next pass's entities allocates nothing; the next pass takes every 10th of the order as it
// then stands.
void RemovePtrInOrderModel(benchmark::State& state, Shape shape, std::size_t n, ModelType type,
                           const std::string& name)
{
    const DataSet& data = GetData(shape, n);
    auto f = Cached<ModelFixture>(Group(shape, n), "private:" + name,
                                  [&] { return BuildFixture(data, type, false, false); });
    // Cached next to the fixture because it has to follow the model's order across separate calls
    // of this function. It starts as a copy of byId, the order of a freshly built model.
    auto order = Cached<std::vector<G2BsEntity*>>(Group(shape, n), "private-order:" + name, [&] {
        return std::make_shared<std::vector<G2BsEntity*>>(f->byId);
    });
    std::vector<G2BsEntity*> targets;
    std::vector<G2BsEntity*> kept;
    // Room for every tenth entry, rounded up: 105 entities give 11 targets, at positions 0, 10 and
    // so on up to 100.
    targets.reserve(n / 10 + 1);
    kept.reserve(n);
    for (auto _ : state) {
        targets.clear();
        kept.clear();
        // With n = 20, the first pass takes entities 0 and 10. The order is then 1 to 9, 11 to 19,
        // 0, 10, so the next pass takes entities 1 and 12.
        for (std::size_t i = 0; i < order->size(); ++i) {
            ((i % 10 == 0) ? targets : kept).push_back((*order)[i]);
        }
        std::size_t failures = 0;
        const auto t0 = Clock::now();
        for (G2BsEntity* e : targets) {
            failures += f->model->Remove(e) == nullptr ? 1 : 0;
        }
        const auto t1 = Clock::now();
        state.SetIterationTime(Seconds(t0, t1));
        if (!CheckOnce(state, name, [&] {
                // The target count equals n / 10 only when n is a multiple of ten, as the
                // registered sizes from 100 to 1000000 are.
                return failures == 0 && targets.size() == n / 10 &&
                               f->model->GetAllElements().size() == n - targets.size()
                           ? std::string()
                           : "Remove(entity) did not remove every held entity";
            })) {
            return;
        }
        // The model and the mirror receive the entities in the same sequence; if the two differed,
        // later passes would no longer visit the model in its own order.
        for (G2BsEntity* e : targets) {
            f->model->Add(e);
            kept.push_back(e);
        }
        // Stores the new order in the cache and keeps the old buffer for the next pass, so neither
        // vector has to be allocated again.
        order->swap(kept);
    }
    state.counters["calls"] = static_cast<double>(targets.size());
}

void RemovePtrInOrderRawList(benchmark::State& state, Shape shape, std::size_t n)
{
    const DataSet& data = GetData(shape, n);
    auto f = Cached<ModelFixture>(Group(shape, n), "private:RemovePtrInOrder:RawList",
                                  [&] { return BuildFixture(data, ModelType::Default, true, false); });
    std::vector<std::list<G2BsEntity*>::iterator> targets;
    for (auto _ : state) {
        targets.clear();
        std::size_t i = 0;
        for (auto it = f->raw.begin(); it != f->raw.end(); ++it) {
            // Selects positions 0, 10, 20 and so on from the list as it stands now, so no separate
            // mirror of the order is needed.
            if (i++ % 10 == 0) {
                targets.push_back(it);
            }
        }
        // The entity pointers are saved before the timed part, because the iterators can no longer
        // be dereferenced once their nodes are erased.
        std::vector<G2BsEntity*> removed;
        removed.reserve(targets.size());
        for (const auto& it : targets) {
            removed.push_back(*it);
        }
        const auto t0 = Clock::now();
        for (const auto& it : targets) {
            f->raw.erase(it);
        }
        const auto t1 = Clock::now();
        state.SetIterationTime(Seconds(t0, t1));
        for (G2BsEntity* e : removed) {
            f->raw.push_back(e);
        }
    }
    state.counters["calls"] = static_cast<double>(targets.size());
}

void WriteModel(benchmark::State& state, Shape shape, std::size_t n, ModelType type, const std::string& name)
{
    const DataSet& data = GetData(shape, n);
    // The shared fixture will do here, since only Write is called on it and it has to keep its
    // order for the other benchmarks.
    auto f = GetFixture(data, type, false);
    auto text = GetModelText(data);
    if (!CheckOnce(state, name, [&] {
            std::ostringstream os;
            f->model->Write(os);
            return os.str() == *text ? std::string() : "Write differs from the default model";
        })) {
        return;
    }
    for (auto _ : state) {
        // A new stream for each pass, so the growth of its buffer during Write counts towards the
        // time.
        std::ostringstream os;
        const auto t0 = Clock::now();
        f->model->Write(os);
        const auto t1 = Clock::now();
        state.SetIterationTime(Seconds(t0, t1));
        benchmark::DoNotOptimize(os.tellp());
    }
}

void ReadModel(benchmark::State& state, Shape shape, std::size_t n, ModelType type, const std::string& name)
{
    const DataSet& data = GetData(shape, n);
    auto text = GetModelText(data);
    const double entityBytes = EntityBytes(data);
    double totalBytes = 0;
    for (auto _ : state) {
        // Copies the text into the stream before the first heap reading, which keeps that copy out
        // of the memory figure.
        std::istringstream is(*text);
        std::unique_ptr<UtG2DefaultModel> model = NewModel(type);
        // Taken after the empty model exists, unlike in AddModel, so the size of the model object
        // itself is not included here.
        const std::size_t heap0 = HeapInUse();
        const auto t0 = Clock::now();
        model->Read(is);
        const auto t1 = Clock::now();
        state.SetIterationTime(Seconds(t0, t1));
        // What the read left allocated: the entities it created and the model's own share.
        totalBytes = static_cast<double>(HeapInUse() - heap0) / static_cast<double>(n);
        if (!CheckOnce(state, name, [&] { return BoxesMatch(model->GetAllElements(), data); })) {
            return;
        }
        // Frees the model and the entities it read before the next pass, outside the timed part.
        model.reset();
    }
    state.counters["bytes"] = static_cast<double>(text->size());
    // The heap growth covers entities and model together, so the entities' share is taken off
    // first: 150 bytes in all with 96 for the entity leave 54 for the model.
    SetMemoryCounters(state, totalBytes - entityBytes, entityBytes);
}

// The same tokens as Read, from the same kind of stream, into plain records: a count, then per
// entity its class name and five floats.
void ReadRawTokens(benchmark::State& state, Shape shape, std::size_t n)
{
    const DataSet& data = GetData(shape, n);
    auto text = GetModelText(data);
    for (auto _ : state) {
        std::istringstream is(*text);
        std::vector<Record> out;
        const auto t0 = Clock::now();
        int count = 0;
        is >> count;
        std::string name;
        float v[5];
        // Stops at the announced count or at the first failed extraction, whichever comes first.
        // The fifth number is parsed to match the work of a full read but is not stored.
        for (int i = 0; i < count && (is >> name >> v[0] >> v[1] >> v[2] >> v[3] >> v[4]); ++i) {
            out.push_back({name == "Segment", v[0], v[1], v[2], v[3]});
        }
        const auto t1 = Clock::now();
        state.SetIterationTime(Seconds(t0, t1));
        if (!CheckOnce(state, "Read/raw/" + Group(shape, n), [&] {
                // The size is compared first, so with n at least 1 the last element is looked at
                // only when it exists.
                return out.size() == n && out.back().x2 == data.records.back().x2
                           ? std::string()
                           : "raw extraction read something else";
            })) {
            return;
        }
    }
}

// Whole passes (Add of N, a Read, a Write, a removal pass): at N = 10^6, one pass a
// repetition, five repetitions, the median reported.
template <typename Fn>
void Register(const std::string& name, std::size_t n, Fn fn)
{
    // Manual time makes the library use the value passed to SetIterationTime, so each function
    // registered here has to set it in every iteration it completes.
    RepeatAtLargeN(benchmark::RegisterBenchmark(name.c_str(), fn)->UseManualTime()->Unit(benchmark::kMicrosecond), n,
                   true);
}

}  // namespace

// Registers the groups for one shape and size in the order Add, RemoveBox, RemovePtr,
// RemovePtrInOrder, Write and Read. Names are put together as in "Add", the shape, "DefaultModel",
// "1000", joined by slashes.
void RegisterMutationBenchmarks(Shape shape, std::size_t n)
{
    const std::string tail = std::string("/") + ShapeName(shape) + "/";
    const std::string size = "/" + std::to_string(n);
    std::vector<std::pair<std::string, ModelType>> models = {{"DefaultModel", ModelType::Default}};
#if QRUTGEOM2D_BENCH_HAS_INDEX
    models.emplace_back("IndexedModel", ModelType::Indexed);
#endif
    for (const auto& [model, type] : models) {
        const std::string name = "Add" + tail + model + size;
        // The name travels into the callback because it is also the key under which the check
        // result is remembered; the removal benchmarks use it for their private fixture as well.
        Register(name, n, [=](benchmark::State& s) { AddModel(s, shape, n, type, name); });
    }
    Register("Add" + tail + "RawList" + size, n, [=](benchmark::State& s) { AddRawList(s, shape, n); });
    Register("Add" + tail + "FlatVector" + size, n, [=](benchmark::State& s) { AddFlatVector(s, shape, n); });
    // The other libraries are called at this point so that their benchmarks stay within the same
    // shape and size group.
    RegisterBoostMutationBenchmarks(shape, n);
    RegisterPeerMutationBenchmarks(shape, n);
    RegisterQtMutationBenchmarks(shape, n);

    for (const auto& [model, type] : models) {
        const std::string name = "RemoveBox" + tail + model + size;
        Register(name, n, [=](benchmark::State& s) { RemoveBoxModel(s, shape, n, type, name); });
    }
    Register("RemoveBox" + tail + "RawList" + size, n, [=](benchmark::State& s) { RemoveBoxRawList(s, shape, n); });
    for (const auto& [model, type] : models) {
        const std::string name = "RemovePtr" + tail + model + size;
        Register(name, n, [=](benchmark::State& s) { RemovePtrModel(s, shape, n, type, name); });
    }
    Register("RemovePtr" + tail + "RawList" + size, n, [=](benchmark::State& s) { RemovePtrRawList(s, shape, n); });
    for (const auto& [model, type] : models) {
        const std::string name = "RemovePtrInOrder" + tail + model + size;
        Register(name, n, [=](benchmark::State& s) { RemovePtrInOrderModel(s, shape, n, type, name); });
    }
    Register("RemovePtrInOrder" + tail + "RawList" + size, n,
             [=](benchmark::State& s) { RemovePtrInOrderRawList(s, shape, n); });
    for (const auto& [model, type] : models) {
        const std::string name = "Write" + tail + model + size;
        Register(name, n, [=](benchmark::State& s) { WriteModel(s, shape, n, type, name); });
    }
    for (const auto& [model, type] : models) {
        const std::string name = "Read" + tail + model + size;
        Register(name, n, [=](benchmark::State& s) { ReadModel(s, shape, n, type, name); });
    }
    // Takes no model type, since it only parses tokens and serves as the baseline for the Read
    // figures above.
    Register("Read" + tail + "RawTokens" + size, n, [=](benchmark::State& s) { ReadRawTokens(s, shape, n); });
}

}  // namespace bench
