// SPDX-License-Identifier: MIT
// The peer indexes of BenchPeers.h, and their ladder rows: "GeosModelOrder" and
// "FlatPackedModelOrder" answer the box queries and picking as the packed Boost rtree in
// model order does (hits sorted by id and handed out as a new std::list<G2BsEntity*>), and
// "Add/<shape>/GeosPacked|FlatPacked/<n>" time their builds.
#include "BenchPeers.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <list>

#include "BenchFlatIndex.h"

#if QRUTGEOM2D_BENCH_HAS_BOOST
#include "BenchBoostTree.h"
#endif

#if QRUTGEOM2D_BENCH_HAS_GEOS
#include <geos_c.h>
#endif

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

class FlatPeer : public PeerIndex
{
public:
    explicit FlatPeer(const std::vector<Box>& boxes) : m_Index(boxes) {}
    void Query(const Box& w, bool inside, Ids& hits) override
    {
        m_Index.Query(w, inside, [&hits](std::uint32_t id) { hits.push_back(id); });
    }

private:
    FlatPackedIndex m_Index;
};

#if QRUTGEOM2D_BENCH_HAS_BOOST
class BoostPeer : public PeerIndex
{
public:
    explicit BoostPeer(const std::vector<Box>& boxes)
    {
        std::vector<BValue> values;
        values.reserve(boxes.size());
        for (std::uint32_t i = 0; i < boxes.size(); ++i) {
            values.emplace_back(ToBoost(boxes[i]), i);
        }
        m_Tree = std::make_unique<BTree>(values);
    }
    void Query(const Box& w, bool inside, Ids& hits) override
    {
        m_Values.clear();
        if (inside) {
            m_Tree->query(bgi::covered_by(ToBoost(w)), std::back_inserter(m_Values));
        } else {
            m_Tree->query(bgi::intersects(ToBoost(w)), std::back_inserter(m_Values));
        }
        for (const BValue& v : m_Values) {
            hits.push_back(v.second);
        }
    }

private:
    std::unique_ptr<BTree> m_Tree;
    std::vector<BValue> m_Values;
};
#endif

#if QRUTGEOM2D_BENCH_HAS_GEOS
// GEOS's STRtree through the C API (Debian ships no C++ headers). Each item is inserted with
// a two-point line string from its box's corners, whose envelope is the box; the tree copies
// the envelope, so the geometry goes right after. The tree packs itself on its first query.
// An inside query takes the overlapping items and keeps those whose box the window contains
// (the tree has no such predicate), from a copy of the boxes, as a host would keep them.
class GeosPeer : public PeerIndex
{
public:
    explicit GeosPeer(const std::vector<Box>& boxes) : m_Boxes(boxes)
    {
        m_Context = GEOS_init_r();
        m_Tree = GEOSSTRtree_create_r(m_Context, 16);
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            GEOSGeometry* g = Corners(boxes[i]);
            GEOSSTRtree_insert_r(m_Context, m_Tree, g, Item(i));
            GEOSGeom_destroy_r(m_Context, g);
        }
        // The first query builds the tree.
        Box far;
        far.Extend(-1e30F, -1e30F);
        Ids none;
        Query(far, false, none);
    }
    ~GeosPeer() override
    {
        GEOSSTRtree_destroy_r(m_Context, m_Tree);
        GEOS_finish_r(m_Context);
    }
    GeosPeer(const GeosPeer&) = delete;
    GeosPeer& operator=(const GeosPeer&) = delete;

    void Query(const Box& w, bool inside, Ids& hits) override
    {
        GEOSGeometry* g = Corners(w);
        Visit visit{&hits, &m_Boxes, w, inside};
        GEOSSTRtree_query_r(m_Context, m_Tree, g, &GeosPeer::OnItem, &visit);
        GEOSGeom_destroy_r(m_Context, g);
    }

private:
    struct Visit
    {
        Ids* hits;
        const std::vector<Box>* boxes;
        Box window;
        bool inside;
    };
    static void* Item(std::size_t id)
    {
        return reinterpret_cast<void*>(static_cast<std::uintptr_t>(id) + 1);
    }
    static void OnItem(void* item, void* userdata)
    {
        auto* v = static_cast<Visit*>(userdata);
        const auto id = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(item) - 1);
        if (!v->inside || v->window.Includes((*v->boxes)[id], 0.0F)) {
            v->hits->push_back(id);
        }
    }
    GEOSGeometry* Corners(const Box& b) const
    {
        GEOSCoordSequence* s = GEOSCoordSeq_create_r(m_Context, 2, 2);
        GEOSCoordSeq_setXY_r(m_Context, s, 0, b.min.x, b.min.y);
        GEOSCoordSeq_setXY_r(m_Context, s, 1, b.max.x, b.max.y);
        return GEOSGeom_createLineString_r(m_Context, s);
    }

    std::vector<Box> m_Boxes;
    GEOSContextHandle_t m_Context = nullptr;
    GEOSSTRtree* m_Tree = nullptr;
};
#endif

// A peer's hits sorted into model order and handed out as a new entity list; picking asks
// IsPicked of the candidates whose box grown by the pick reach holds the point, in model
// order, first hit wins (as the Boost peer in model order does).
class PeerSubject : public Subject
{
public:
    PeerSubject(const DataSet& data, const std::string& peer)
        : m_Data(data), m_Fixture(GetModelFixture(data)), m_Peer(MakePeer(peer, data.boxes))
    {}

    std::size_t Run(Op op, std::size_t q, Ids* answer) override
    {
        switch (op) {
        case Op::OverlapSmall:
            return Finish(m_Data.smallWindows[q], false, answer);
        case Op::OverlapLarge:
            return Finish(m_Data.largeWindows[q], false, answer);
        case Op::IncludedIn:
            return Finish(m_Data.largeWindows[q], true, answer);
        case Op::PickedBy: {
            const Point& p = m_Data.pickPoints[q];
            Box reach;
            reach.Extend(p.x - kPickReach, p.y - kPickReach);
            reach.Extend(p.x + kPickReach, p.y + kPickReach);
            ModelOrder(*m_Peer, reach, false, m_Hits);
            const std::vector<G2BsEntity*>& entities = FixtureEntities(*m_Fixture);
            for (std::uint32_t id : m_Hits) {
                if (entities[id]->IsPicked(p)) {
                    if (answer != nullptr) {
                        *answer = {id};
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
    std::size_t Finish(const Box& w, bool inside, Ids* answer)
    {
        ModelOrder(*m_Peer, w, inside, m_Hits);
        const std::vector<G2BsEntity*>& entities = FixtureEntities(*m_Fixture);
        std::list<G2BsEntity*> result;
        for (std::uint32_t id : m_Hits) {
            result.push_back(entities[id]);
        }
        benchmark::DoNotOptimize(result.size());
        if (answer != nullptr) {
            *answer = m_Hits;
        }
        return result.size();
    }

    const DataSet& m_Data;
    std::shared_ptr<ModelFixture> m_Fixture;
    std::unique_ptr<PeerIndex> m_Peer;
    Ids m_Hits;
};

void AddPeer(benchmark::State& state, Shape shape, std::size_t n, const std::string& peer)
{
    const DataSet& data = GetData(shape, n);
    double perEntity = 0;
    for (auto _ : state) {
        const std::size_t heap0 = HeapInUse();
        const auto t0 = Clock::now();
        std::unique_ptr<PeerIndex> index = MakePeer(peer, data.boxes);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
        perEntity = static_cast<double>(HeapInUse() - heap0) / static_cast<double>(n);
        benchmark::DoNotOptimize(index.get());
    }
    state.counters["bytes_per_entity"] = perEntity;
}

}  // namespace

std::unique_ptr<PeerIndex> MakePeer(const std::string& name, const std::vector<Box>& boxes)
{
    if (name == "FlatPacked") {
        return std::make_unique<FlatPeer>(boxes);
    }
#if QRUTGEOM2D_BENCH_HAS_BOOST
    if (name == "Boost") {
        return std::make_unique<BoostPeer>(boxes);
    }
#endif
#if QRUTGEOM2D_BENCH_HAS_GEOS
    if (name == "Geos") {
        return std::make_unique<GeosPeer>(boxes);
    }
#endif
    return nullptr;
}

std::vector<std::string> PeerNames()
{
    std::vector<std::string> names;
#if QRUTGEOM2D_BENCH_HAS_BOOST
    names.emplace_back("Boost");
#endif
#if QRUTGEOM2D_BENCH_HAS_GEOS
    names.emplace_back("Geos");
#endif
    names.emplace_back("FlatPacked");
    return names;
}

void ModelOrder(PeerIndex& peer, const Box& w, bool inside, Ids& hits)
{
    hits.clear();
    peer.Query(w, inside, hits);
    std::sort(hits.begin(), hits.end());
}

void AddPeerSubjects(std::vector<SubjectKind>& kinds)
{
    const std::vector<Op> all = {Op::OverlapSmall, Op::OverlapLarge, Op::IncludedIn, Op::PickedBy};
    for (const std::string& peer : PeerNames()) {
        if (peer == "Boost") {
            continue;  // BenchBoost.cpp has its rows
        }
        kinds.push_back(
            {peer + "ModelOrder", all, true, "DefaultModel", {}, false, [peer](const DataSet& d) {
                 return std::make_shared<PeerSubject>(d, peer);
             }});
    }
}

void RegisterPeerMutationBenchmarks(Shape shape, std::size_t n)
{
    for (const std::string& peer : PeerNames()) {
        if (peer == "Boost") {
            continue;
        }
        // "GeosPacked" (the STRtree packs itself), "FlatPacked".
        const std::string impl = peer == "FlatPacked" ? peer : peer + "Packed";
        const std::string name =
            "Add/" + std::string(ShapeName(shape)) + "/" + impl + "/" + std::to_string(n);
        auto* b = benchmark::RegisterBenchmark(
                      name.c_str(), [=](benchmark::State& s) { AddPeer(s, shape, n, peer); })
                      ->UseManualTime()
                      ->Unit(benchmark::kMicrosecond);
        RepeatAtLargeN(b, n, true);
    }
}

}  // namespace bench
