// SPDX-License-Identifier: MIT
// Boost.Geometry's rtree queried directly: packed (bulk construction) and built by one insert
// per entity, both answering in tree order (compared as sets), and a packed tree whose hits
// are sorted into model order and returned as a std::list<G2BsEntity*>, the same answer the
// models give: the floor for an indexed model that keeps model order.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <iterator>

#include "BenchCommon.h"

#if QRUTGEOM2D_BENCH_HAS_BOOST

#include "BenchBoostTree.h"

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

// Hits in tree order into a reused vector: the plain rtree query.
class RawTreeSubject : public Subject
{
public:
    // Keeps a reference to `data`, so the set must outlive the subject; GetData destroys the sets
    // of other shapes when it has to generate a new one. The tree is built here, which leaves only
    // the querying to Run.
    RawTreeSubject(const DataSet& data, bool packed) : m_Data(data), m_Tree(BuildTree(data, packed)) {}

    std::size_t Run(Op op, std::size_t q, Ids* answer) override
    {
        // The back inserter appends, so the previous query's hits have to go first; clear keeps
        // the capacity for reuse.
        m_Hits.clear();
        switch (op) {
        case Op::OverlapSmall:
            m_Tree->query(bgi::intersects(ToBoost(m_Data.smallWindows[q])), std::back_inserter(m_Hits));
            break;
        case Op::OverlapLarge:
            m_Tree->query(bgi::intersects(ToBoost(m_Data.largeWindows[q])), std::back_inserter(m_Hits));
            break;
        case Op::IncludedIn:
            // covered_by lets a box touch the window's edge, which within would not: with a window
            // from 0 to 1000, a box from 990 to 1000 counts.
            m_Tree->query(bgi::covered_by(ToBoost(m_Data.largeWindows[q])), std::back_inserter(m_Hits));
            break;
        // Not among the ops registered for the raw trees; asked anyway, it reports no hits and
        // empties `answer`.
        case Op::PickedBy:
            break;
        }
        benchmark::DoNotOptimize(m_Hits.data());
        if (answer != nullptr) {
            answer->clear();
            for (const BValue& v : m_Hits) {
                answer->push_back(v.second);
            }
        }
        return m_Hits.size();
    }

private:
    const DataSet& m_Data;
    std::unique_ptr<BTree> m_Tree;
    std::vector<BValue> m_Hits;
};

// Packed tree, hits sorted by id (model order) and handed out as a new entity list; picking
// asks IsPicked of the candidates whose box grown by the pick reach holds the point, in model
// order, first hit wins.
class ModelOrderTreeSubject : public Subject
{
public:
    // The shared fixture keeps alive the entities that Run asks and lists, even after the cache
    // has dropped it.
    explicit ModelOrderTreeSubject(const DataSet& data)
        : m_Data(data), m_Fixture(GetModelFixture(data)), m_Tree(BuildTree(data, true))
    {
    }

    std::size_t Run(Op op, std::size_t q, Ids* answer) override
    {
        m_Hits.clear();
        switch (op) {
        case Op::OverlapSmall:
            return Finish(bgi::intersects(ToBoost(m_Data.smallWindows[q])), answer);
        case Op::OverlapLarge:
            return Finish(bgi::intersects(ToBoost(m_Data.largeWindows[q])), answer);
        case Op::IncludedIn:
            return Finish(bgi::covered_by(ToBoost(m_Data.largeWindows[q])), answer);
        case Op::PickedBy: {
            const Point& p = m_Data.pickPoints[q];
            // Growing the point instead of each stored box finds the same candidates: for a point
            // at x = 100 the query spans 99.5 to 100.5, so a box ending at 99.6 is still asked.
            const BBox reach(BPoint(p.x - kPickReach, p.y - kPickReach), BPoint(p.x + kPickReach, p.y + kPickReach));
            m_Tree->query(bgi::intersects(reach), std::back_inserter(m_Hits));
            std::sort(m_Hits.begin(), m_Hits.end(), ById);
            const std::vector<G2BsEntity*>& entities = FixtureEntities(*m_Fixture);
            for (const BValue& v : m_Hits) {
                if (entities[v.second]->IsPicked(p)) {
                    if (answer != nullptr) {
                        *answer = {v.second};
                    }
                    return 1;
                }
            }
            if (answer != nullptr) {
                answer->clear();
            }
            return 0;
        }
        }
        return 0;
    }

private:
    // Each id occurs once in the tree, so there are no ties and the unstable std::sort gives one
    // fixed order.
    static bool ById(const BValue& a, const BValue& b) { return a.second < b.second; }

    // A template because intersects and covered_by return different predicate types. It appends to
    // m_Hits, so Run must have cleared it.
    template <typename Predicate>
    std::size_t Finish(const Predicate& predicate, Ids* answer)
    {
        m_Tree->query(predicate, std::back_inserter(m_Hits));
        std::sort(m_Hits.begin(), m_Hits.end(), ById);
        const std::vector<G2BsEntity*>& entities = FixtureEntities(*m_Fixture);
        // Built on every query, with or without `answer`, so one node allocation per hit is part
        // of this subject's cost. The list does not own the entities.
        std::list<G2BsEntity*> result;
        for (const BValue& v : m_Hits) {
            result.push_back(entities[v.second]);
        }
        benchmark::DoNotOptimize(result.size());
        if (answer != nullptr) {
            answer->clear();
            for (const BValue& v : m_Hits) {
                answer->push_back(v.second);
            }
        }
        return result.size();
    }

    const DataSet& m_Data;
    std::shared_ptr<ModelFixture> m_Fixture;
    std::unique_ptr<BTree> m_Tree;
    std::vector<BValue> m_Hits;
};

// Times construction alone: the values are made before the first clock reading and the tree is
// destroyed after the second. Each iteration overwrites the byte figure, so the last one is
// reported.
void AddTree(benchmark::State& state, Shape shape, std::size_t n, bool packed)
{
    const DataSet& data = GetData(shape, n);
    double perEntity = 0;
    for (auto _ : state) {
        std::vector<BValue> values = Values(data);
        // Read once the values exist, and they stay alive until the second reading, so their
        // memory cancels out of the difference and the tree's remains.
        const std::size_t heap0 = HeapInUse();
        const auto t0 = Clock::now();
        std::unique_ptr<BTree> tree;
        if (packed) {
            tree = std::make_unique<BTree>(values);
        } else {
            tree = std::make_unique<BTree>();
            for (const BValue& v : values) {
                tree->insert(v);
            }
        }
        const auto t1 = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        benchmark::DoNotOptimize(tree->size());
        perEntity = static_cast<double>(HeapInUse() - heap0) / static_cast<double>(n);
    }
    state.counters["bytes_per_entity"] = perEntity;
}

}  // namespace

void AddBoostSubjects(std::vector<SubjectKind>& kinds)
{
    const std::vector<Op> boxes = {Op::OverlapSmall, Op::OverlapLarge, Op::IncludedIn};
    // The first false has the answers compared as sets, since tree order need not be model order.
    // The second keeps entities with zero-width or zero-height boxes in the check.
    kinds.push_back({"BoostPacked", boxes, false, "DefaultModel", {}, false,
                     [](const DataSet& d) { return std::make_shared<RawTreeSubject>(d, true); }});
    kinds.push_back({"BoostInserted", boxes, false, "DefaultModel", {}, false,
                     [](const DataSet& d) { return std::make_shared<RawTreeSubject>(d, false); }});
    kinds.push_back({"BoostModelOrder",
                     {Op::OverlapSmall, Op::OverlapLarge, Op::IncludedIn, Op::PickedBy},
                     true,
                     "DefaultModel",
                     {},
                     false,
                     [](const DataSet& d) { return std::make_shared<ModelOrderTreeSubject>(d); }});
}

void RegisterBoostMutationBenchmarks(Shape shape, std::size_t n)
{
    const std::string tail = std::string("/") + ShapeName(shape) + "/";
    const std::string size = "/" + std::to_string(n);
    for (bool packed : {true, false}) {
        const std::string impl = packed ? "BoostPacked" : "BoostInserted";
        // The lambda copies what it needs, because the benchmark runs after this function has
        // returned. A name comes out as Add/uniform/BoostPacked/1000.
        auto* b = benchmark::RegisterBenchmark(("Add" + tail + impl + size).c_str(),
                                     [=](benchmark::State& s) { AddTree(s, shape, n, packed); })
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
        RepeatAtLargeN(b, n, true);
    }
}

}  // namespace bench

#else

namespace bench {
// Without Boost these do nothing, so callers need no condition of their own.
void AddBoostSubjects(std::vector<SubjectKind>& /*kinds*/) {}
void RegisterBoostMutationBenchmarks(Shape /*shape*/, std::size_t /*n*/) {}
}  // namespace bench

#endif
