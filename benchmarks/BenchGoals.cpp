// SPDX-License-Identifier: MIT
// The figures behind the goal table, at N = 10^6 (uniform boxes, or segments for the text
// form): every goal compares contenders measured in interleaved passes in this one process
// (A, B, C, then B, C, A, ...), each pass timed on its own, and reports the median pass of
// each and the median of the per-pass ratios, so that machine noise hits both sides alike.
// Every contender's answers are checked against the default model's before any pass is timed.
// Beside them: the machine's streaming bandwidth and random-access latency, measured here, and
// the models' own bytes per entity over a ladder of sizes (no timing).
//
// Names: "Goal/<shape>/<goal>/<n>"; counters "<contender>_us" (median pass), "<a>_over_<b>"
// (median per-pass ratio), "passes".
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <istream>
#include <numeric>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "BenchCommon.h"
#include "BenchPeers.h"
#include "BsObjectFactory.h"
#include "ExShapes.h"
#include "UtG2DefaultModel.h"
#include "UtG2TextForm.h"
#include "../src/model/UtG2PointerTable.h"

#if QRUTGEOM2D_BENCH_HAS_INDEX
#include "UtG2IndexedModel.h"
#endif

#if QRUTGEOM2D_BENCH_HAS_BOOST
#include "BenchBoostTree.h"
#endif

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QRUTGEOM2D_BENCH_HAS_AVX2 1
#endif

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kGoalN = 1000000;
constexpr int kPasses = 7;
constexpr std::size_t kColdWindows = 4096;

double Since(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? 0.0 : (n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0);
}

// One contender of a goal: `pass` runs one timed pass and returns its seconds; `check`, run
// once before timing, returns what differs from the default model (empty when nothing).
struct Contender
{
    std::string name;
    std::function<double()> pass;
    std::function<std::string()> check;
};

// Runs every contender `kPasses` times, interleaved and rotating the order each round; sets
// "<name>_us" to each median and "<a>_over_<b>" for each listed pair to the median ratio.
void Interleave(benchmark::State& state, std::vector<Contender> contenders,
                const std::vector<std::pair<std::string, std::string>>& ratios)
{
    for (const Contender& c : contenders) {
        if (c.check) {
            const std::string differs = c.check();
            if (!differs.empty()) {
                g_CheckFailed = true;
                state.SkipWithError((c.name + ": " + differs).c_str());
                return;
            }
        }
    }
    std::vector<std::vector<double>> times(contenders.size());
    for (auto _ : state) {
        for (int p = 0; p < kPasses; ++p) {
            for (std::size_t k = 0; k < contenders.size(); ++k) {
                const std::size_t i = (k + static_cast<std::size_t>(p)) % contenders.size();
                times[i].push_back(contenders[i].pass());
            }
        }
        state.SetIterationTime(Median(times[0]));
    }
    auto index = [&](const std::string& name) {
        for (std::size_t i = 0; i < contenders.size(); ++i) {
            if (contenders[i].name == name) {
                return i;
            }
        }
        return contenders.size();
    };
    for (std::size_t i = 0; i < contenders.size(); ++i) {
        state.counters[contenders[i].name + "_us"] = Median(times[i]) * 1e6;
    }
    for (const auto& [a, b] : ratios) {
        const std::size_t ia = index(a);
        const std::size_t ib = index(b);
        if (ia == contenders.size() || ib == contenders.size()) {
            continue;
        }
        std::vector<double> r;
        for (std::size_t p = 0; p < times[ia].size(); ++p) {
            r.push_back(times[ia][p] / times[ib][p]);
        }
        state.counters[a + "_over_" + b] = Median(r);
    }
    state.counters["passes"] = kPasses;
}

std::string SameIds(const Ids& got, const Ids& expected)
{
    if (got == expected) {
        return {};
    }
    return std::to_string(got.size()) + " hits, the default model has " +
           std::to_string(expected.size()) +
           (got.size() == expected.size() ? " (different entities or order)" : "");
}

// --- the machine's floors ---------------------------------------------------------------------

// Streaming read bandwidth (bytes per second) over a buffer far larger than any cache, and the
// latency of one dependent load at a random place in it (seconds), medians of kPasses.
struct Floors
{
    double bandwidth = 0;
    double latency = 0;
};

const Floors& MachineFloors()
{
    static const Floors floors = [] {
        constexpr std::size_t kBytes = std::size_t{256} << 20;
        constexpr std::size_t kWords = kBytes / sizeof(std::uint64_t);
        std::vector<std::uint64_t> buffer(kWords);
        std::iota(buffer.begin(), buffer.end(), 0ULL);
        std::vector<double> bw;
        for (int p = 0; p < kPasses; ++p) {
            const auto t0 = Clock::now();
            std::uint64_t sum = 0;
            for (std::size_t i = 0; i < kWords; i += 4) {
                sum += buffer[i] ^ buffer[i + 1] ^ buffer[i + 2] ^ buffer[i + 3];
            }
            benchmark::DoNotOptimize(sum);
            bw.push_back(static_cast<double>(kBytes) / Since(t0));
        }
        // One random cycle through every 64-byte line of the buffer.
        constexpr std::size_t kStride = 64 / sizeof(std::uint64_t);
        const std::size_t lines = kWords / kStride;
        std::vector<std::uint32_t> order(lines);
        std::iota(order.begin(), order.end(), 0U);
        Rng rng(0xF100E5ULL);
        for (std::size_t i = lines; i > 1; --i) {
            std::swap(order[i - 1], order[rng.Below(i)]);
        }
        for (std::size_t i = 0; i < lines; ++i) {
            buffer[order[i] * kStride] = order[(i + 1) % lines] * kStride;
        }
        std::vector<double> lat;
        constexpr std::size_t kSteps = std::size_t{1} << 22;
        for (int p = 0; p < kPasses; ++p) {
            std::uint64_t at = order[0] * kStride;
            const auto t0 = Clock::now();
            for (std::size_t i = 0; i < kSteps; ++i) {
                at = buffer[at];
            }
            benchmark::DoNotOptimize(at);
            lat.push_back(Since(t0) / static_cast<double>(kSteps));
        }
        return Floors{Median(bw), Median(lat)};
    }();
    return floors;
}

void FloorBenchmark(benchmark::State& state)
{
    const Floors& f = MachineFloors();
    for (auto _ : state) {
        state.SetIterationTime(f.latency);
    }
    state.counters["bandwidth_GBps"] = f.bandwidth / 1e9;
    state.counters["latency_ns"] = f.latency * 1e9;
}

// --- linear walks: the default model against the raw list and flat scans --------------------

// Boxes as four arrays of floats, for the flat scans.
struct FlatBoxes
{
    std::vector<float> x0, y0, x1, y1;
    explicit FlatBoxes(const DataSet& data)
    {
        for (const Box& b : data.boxes) {
            x0.push_back(b.min.x);
            y0.push_back(b.min.y);
            x1.push_back(b.max.x);
            y1.push_back(b.max.y);
        }
    }
};

// Overlap of window w with every box, without a branch per box: each index is written and
// the count moves on by the test's result.
std::size_t ScanBranchFree(const FlatBoxes& f, const Box& w, std::vector<std::uint32_t>& hits)
{
    const std::size_t n = f.x0.size();
    hits.resize(n + 1);
    std::size_t count = 0;
    for (std::size_t i = 0; i < n; ++i) {
        hits[count] = static_cast<std::uint32_t>(i);
        const bool in = (f.x1[i] >= w.min.x) & (f.y1[i] >= w.min.y) & (w.max.x >= f.x0[i]) &
                        (w.max.y >= f.y0[i]);
        count += static_cast<std::size_t>(in);
    }
    hits.resize(count);
    return count;
}

#if QRUTGEOM2D_BENCH_HAS_AVX2
// The same test on eight boxes at once.
__attribute__((target("avx2"))) std::size_t ScanAvx2(const FlatBoxes& f, const Box& w,
                                                     std::vector<std::uint32_t>& hits)
{
    const std::size_t n = f.x0.size();
    hits.resize(n + 8);
    std::size_t count = 0;
    const __m256 minX = _mm256_set1_ps(w.min.x);
    const __m256 minY = _mm256_set1_ps(w.min.y);
    const __m256 maxX = _mm256_set1_ps(w.max.x);
    const __m256 maxY = _mm256_set1_ps(w.max.y);
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 a = _mm256_cmp_ps(_mm256_loadu_ps(&f.x1[i]), minX, _CMP_GE_OQ);
        const __m256 b = _mm256_cmp_ps(_mm256_loadu_ps(&f.y1[i]), minY, _CMP_GE_OQ);
        const __m256 c = _mm256_cmp_ps(maxX, _mm256_loadu_ps(&f.x0[i]), _CMP_GE_OQ);
        const __m256 d = _mm256_cmp_ps(maxY, _mm256_loadu_ps(&f.y0[i]), _CMP_GE_OQ);
        auto mask = static_cast<unsigned>(
            _mm256_movemask_ps(_mm256_and_ps(_mm256_and_ps(a, b), _mm256_and_ps(c, d))));
        while (mask != 0) {
            hits[count++] = static_cast<std::uint32_t>(i + static_cast<unsigned>(__builtin_ctz(mask)));
            mask &= mask - 1;
        }
    }
    for (; i < n; ++i) {
        hits[count] = static_cast<std::uint32_t>(i);
        count += static_cast<std::size_t>((f.x1[i] >= w.min.x) & (f.y1[i] >= w.min.y) &
                                          (w.max.x >= f.x0[i]) & (w.max.y >= f.y0[i]));
    }
    hits.resize(count);
    return count;
}
#endif

// A pass of a linear walk: the 8 small windows in turn.
template <typename Run>
double WindowPass(const DataSet& data, Run run)
{
    const auto t0 = Clock::now();
    std::size_t hits = 0;
    for (const Box& w : data.smallWindows) {
        hits += run(w);
    }
    benchmark::DoNotOptimize(hits);
    return Since(t0);
}

void LinearWalkGoal(benchmark::State& state, const DataSet& data)
{
    auto fixture = GetModelFixture(data);
    UtG2DefaultModel& model = FixtureModel(*fixture);
    const std::list<G2BsEntity*>& raw = FixtureRaw(*fixture);
    auto flat = std::make_shared<FlatBoxes>(data);
    auto hits = std::make_shared<std::vector<std::uint32_t>>();
    auto expected = [&](const Box& w) {
        Ids ids;
        FixtureIds(*fixture, model.GetElementsOverlapedOn(w), ids);
        return ids;
    };
    auto rawWalk = [&raw](const Box& w) {
        std::list<G2BsEntity*> result;
        for (G2BsEntity* e : raw) {
            if (w.Overlaps(e->GetBoundingBox(), 0.0F)) {
                result.push_back(e);
            }
        }
        return result;
    };
    // The floor of any walk that reads each entity's live box: one pointer per entity in
    // model order, in a plain array, then the entity.
    const std::list<G2BsEntity*> all = model.GetAllElements();
    const std::vector<G2BsEntity*> pointers(all.begin(), all.end());
    auto pointerWalk = [&pointers](const Box& w) {
        std::list<G2BsEntity*> result;
        for (G2BsEntity* e : pointers) {
            if (w.Overlaps(e->GetBoundingBox(), 0.0F)) {
                result.push_back(e);
            }
        }
        return result;
    };
    std::vector<Contender> c;
    c.push_back({"DefaultModel",
                 [&] { return WindowPass(data, [&](const Box& w) { return model.GetElementsOverlapedOn(w).size(); }); },
                 {}});
    c.push_back({"PointerArray", [&] { return WindowPass(data, [&](const Box& w) { return pointerWalk(w).size(); }); },
                 [&] {
                     for (const Box& w : data.smallWindows) {
                         Ids ids;
                         FixtureIds(*fixture, pointerWalk(w), ids);
                         if (std::string d = SameIds(ids, expected(w)); !d.empty()) {
                             return d;
                         }
                     }
                     return std::string();
                 }});
    c.push_back({"DefaultModelVisitor",
                 [&] {
                     return WindowPass(data, [&](const Box& w) {
                         std::size_t k = 0;
                         model.ForEachOverlapedOn(w, [&k](G2BsEntity*) { ++k; });
                         return k;
                     });
                 },
                 [&] {
                     for (const Box& w : data.smallWindows) {
                         std::list<G2BsEntity*> seen;
                         model.ForEachOverlapedOn(w, [&seen](G2BsEntity* e) { seen.push_back(e); });
                         Ids ids;
                         FixtureIds(*fixture, seen, ids);
                         if (std::string d = SameIds(ids, expected(w)); !d.empty()) {
                             return d;
                         }
                     }
                     return std::string();
                 }});
    c.push_back({"RawList", [&] { return WindowPass(data, [&](const Box& w) { return rawWalk(w).size(); }); },
                 [&] {
                     for (const Box& w : data.smallWindows) {
                         Ids ids;
                         FixtureIds(*fixture, rawWalk(w), ids);
                         if (std::string d = SameIds(ids, expected(w)); !d.empty()) {
                             return d;
                         }
                     }
                     return std::string();
                 }});
    auto flatCheck = [&](auto scan) {
        return [&, scan] {
            for (const Box& w : data.smallWindows) {
                scan(*flat, w, *hits);
                const Ids ids(hits->begin(), hits->end());
                if (std::string d = SameIds(ids, expected(w)); !d.empty()) {
                    return d;
                }
            }
            return std::string();
        };
    };
    c.push_back({"FlatBranchFree",
                 [&] { return WindowPass(data, [&](const Box& w) { return ScanBranchFree(*flat, w, *hits); }); },
                 flatCheck(ScanBranchFree)});
#if QRUTGEOM2D_BENCH_HAS_AVX2
    if (__builtin_cpu_supports("avx2")) {
        c.push_back({"FlatAvx2",
                     [&] { return WindowPass(data, [&](const Box& w) { return ScanAvx2(*flat, w, *hits); }); },
                     flatCheck(ScanAvx2)});
    }
#endif
    Interleave(state, c,
               {{"DefaultModel", "RawList"},
                {"DefaultModelVisitor", "RawList"},
                {"PointerArray", "RawList"},
                {"DefaultModel", "PointerArray"},
                {"DefaultModel", "FlatBranchFree"},
                {"DefaultModel", "FlatAvx2"}});
    // The bytes a walk of the model must read, per entity: its pointer in the model's array
    // (8 bytes) and the cache line holding the entity's box (the entities are 64-byte chunks).
    const double bytes = static_cast<double>(data.n) * (8.0 + 64.0) * static_cast<double>(data.smallWindows.size());
    const double floor = bytes / MachineFloors().bandwidth;
    state.counters["bandwidth_floor_us"] = floor * 1e6;
    state.counters["DefaultModel_over_bandwidth_floor"] = state.counters["DefaultModel_us"] / (floor * 1e6);
}

// --- the edited model, compacted ------------------------------------------------------------

// Edited: the long editing session as the ladder's edited variant. Compacted: another model
// edited the same way, then Compact. Fresh: a new model built by adding the compacted model's
// own entities in its model order, so both read the same entities and differ only in what the
// model owns. FirstBuilt: the model as it was first built (entities allocated in model order,
// the cached default fixture). AddressOrder: the compacted model's entities walked in address
// order from a plain array, the hits sorted back into model order: the floor of a walk that
// follows memory instead of model order. The fresh model gives its entities back before it
// goes (it does not own them).
void EditedGoal(benchmark::State& state, const DataSet& data)
{
    auto first = GetModelFixture(data);
    UtG2DefaultModel& firstBuilt = FixtureModel(*first);
    auto edited = BuildModelFixture(data, false, true);
    auto compacted = BuildModelFixture(data, false, true);
    UtG2DefaultModel& e = FixtureModel(*edited);
    UtG2DefaultModel& c = FixtureModel(*compacted);
    c.Compact();
    auto fresh = std::make_shared<UtG2DefaultModel>();
    std::vector<G2BsEntity*> byRank;
    for (G2BsEntity* entity : c.GetAllElements()) {
        fresh->Add(entity);
        byRank.push_back(entity);
    }
    std::vector<std::pair<G2BsEntity*, std::uint32_t>> byAddress;
    for (std::uint32_t r = 0; r < byRank.size(); ++r) {
        byAddress.emplace_back(byRank[r], r);
    }
    std::sort(byAddress.begin(), byAddress.end(),
              [](const auto& a, const auto& b) { return std::less<G2BsEntity*>()(a.first, b.first); });
    std::vector<std::uint32_t> ranks;
    auto addressWalk = [&](const Box& w) {
        ranks.clear();
        for (const auto& [entity, rank] : byAddress) {
            if (w.Overlaps(entity->GetBoundingBox(), 0.0F)) {
                ranks.push_back(rank);
            }
        }
        std::sort(ranks.begin(), ranks.end());
        std::list<G2BsEntity*> result;
        for (std::uint32_t r : ranks) {
            result.push_back(byRank[r]);
        }
        return result;
    };
    auto pass = [&data](UtG2DefaultModel& m) {
        return WindowPass(data, [&m](const Box& w) { return m.GetElementsOverlapedOn(w).size(); });
    };
    auto same = [&data](UtG2DefaultModel& a, UtG2DefaultModel& b) {
        for (const Box& w : data.smallWindows) {
            if (a.GetElementsOverlapedOn(w) != b.GetElementsOverlapedOn(w)) {
                return std::string("answers differ from the fresh model's");
            }
        }
        return std::string();
    };
    // The first-built model holds other entity objects: the same ids, in its own order.
    auto sameAsFirst = [&]() -> std::string {
        for (const Box& w : data.smallWindows) {
            Ids a;
            Ids b;
            FixtureIds(*compacted, c.GetElementsOverlapedOn(w), a);
            FixtureIds(*first, firstBuilt.GetElementsOverlapedOn(w), b);
            std::sort(a.begin(), a.end());
            std::sort(b.begin(), b.end());
            if (std::string d = SameIds(a, b); !d.empty()) {
                return "as sets: " + d;
            }
        }
        return {};
    };
    std::vector<Contender> contenders;
    contenders.push_back({"Compacted", [&] { return pass(c); }, [&] { return same(c, *fresh); }});
    contenders.push_back({"Fresh", [&] { return pass(*fresh); }, {}});
    contenders.push_back({"Edited", [&] { return pass(e); }, {}});
    contenders.push_back({"FirstBuilt", [&] { return pass(firstBuilt); }, sameAsFirst});
    contenders.push_back({"AddressOrder", [&] { return WindowPass(data, [&](const Box& w) { return addressWalk(w).size(); }); },
                          [&] {
                              for (const Box& w : data.smallWindows) {
                                  if (addressWalk(w) != c.GetElementsOverlapedOn(w)) {
                                      return std::string("answers differ from the compacted model's");
                                  }
                              }
                              return std::string();
                          }});
    Interleave(state, contenders,
               {{"Compacted", "Fresh"},
                {"Edited", "Fresh"},
                {"Compacted", "FirstBuilt"},
                {"Edited", "FirstBuilt"},
                {"AddressOrder", "FirstBuilt"}});
    Box everything;
    everything.Extend(-1e30F, -1e30F);
    everything.Extend(1e30F, 1e30F);
    const std::list<G2BsEntity*> all = fresh->Remove(everything);
    benchmark::DoNotOptimize(all.size());
}

// --- the indexed model against the raw tree, over cold windows --------------------------------

#if QRUTGEOM2D_BENCH_HAS_INDEX && QRUTGEOM2D_BENCH_HAS_BOOST

// kColdWindows windows of side `side` (in units of a kExtent-wide extent: scaled to the data's
// extent), half centred on an entity, half anywhere: a pass visits each once, so the tree's
// upper levels stay cached but the leaves and entities do not.
std::vector<Box> ColdWindows(const DataSet& data, double side)
{
    Box extent;
    for (const Box& b : data.boxes) {
        extent.Extend(b.min.x, b.min.y);
        extent.Extend(b.max.x, b.max.y);
    }
    const double sx = side * (static_cast<double>(extent.max.x) - extent.min.x) / kExtent;
    const double sy = side * (static_cast<double>(extent.max.y) - extent.min.y) / kExtent;
    Rng rng(0xC01DULL + static_cast<std::uint64_t>(side));
    std::vector<Box> windows;
    for (std::size_t q = 0; q < kColdWindows; ++q) {
        double cx = 0;
        double cy = 0;
        if (q % 2 == 0) {
            const Box& b = data.boxes[rng.Below(data.n)];
            cx = (b.min.x + b.max.x) / 2.0;
            cy = (b.min.y + b.max.y) / 2.0;
        } else {
            cx = rng.Uniform(extent.min.x, extent.max.x);
            cy = rng.Uniform(extent.min.y, extent.max.y);
        }
        Box w;
        w.Extend(static_cast<float>(cx - sx / 2), static_cast<float>(cy - sy / 2));
        w.Extend(static_cast<float>(cx + sx / 2), static_cast<float>(cy + sy / 2));
        windows.push_back(w);
    }
    return windows;
}

enum class TreeOp { Overlap, Inside };

void IndexedGoal(benchmark::State& state, const DataSet& data, double side, TreeOp op, std::size_t windowsPerPass)
{
    auto reference = GetModelFixture(data);
    auto indexed = BuildModelFixture(data, true, false);
    auto& model = static_cast<UtG2IndexedModel&>(FixtureModel(*indexed));
    // The same model after Compact: its tree packed in one pass instead of grown by Add.
    auto packedFixture = BuildModelFixture(data, true, false);
    auto& packed = static_cast<UtG2IndexedModel&>(FixtureModel(*packedFixture));
    packed.Compact();
    auto tree = std::make_shared<BTree>(Values(data));
    const std::vector<Box> windows = ColdWindows(data, side);
    std::vector<BValue> hits;
    const bool inside = op == TreeOp::Inside;

    auto treeQuery = [&](const Box& w) {
        hits.clear();
        if (inside) {
            tree->query(bgi::covered_by(ToBoost(w)), std::back_inserter(hits));
        } else {
            tree->query(bgi::intersects(ToBoost(w)), std::back_inserter(hits));
        }
    };
    auto sorted = [&](const Box& w) {
        treeQuery(w);
        std::sort(hits.begin(), hits.end(), [](const BValue& a, const BValue& b) { return a.second < b.second; });
        return hits.size();
    };
    auto list = [&](const Box& w) {
        return inside ? model.GetElementsIncludedIn(w) : model.GetElementsOverlapedOn(w);
    };
    auto visit = [&](const Box& w, auto&& f) {
        if (inside) {
            model.ForEachIncludedIn(w, f);
        } else {
            model.ForEachOverlapedOn(w, f);
        }
    };
    std::size_t next = 0;
    auto pass = [&](auto run) {
        const auto t0 = Clock::now();
        std::size_t total = 0;
        for (std::size_t k = 0; k < windowsPerPass; ++k) {
            total += run(windows[next]);
            next = (next + 1) % windows.size();
        }
        benchmark::DoNotOptimize(total);
        return Since(t0);
    };
    auto check = [&]() -> std::string {
        UtG2DefaultModel& ref = FixtureModel(*reference);
        for (std::size_t q = 0; q < 64; ++q) {
            const Box& w = windows[q];
            Ids expected;
            FixtureIds(*reference, inside ? ref.GetElementsIncludedIn(w) : ref.GetElementsOverlapedOn(w), expected);
            Ids got;
            FixtureIds(*indexed, list(w), got);
            std::list<G2BsEntity*> seen;
            visit(w, [&seen](G2BsEntity* e) { seen.push_back(e); });
            Ids visited;
            FixtureIds(*indexed, seen, visited);
            sorted(w);
            Ids tree;
            for (const BValue& v : hits) {
                tree.push_back(v.second);
            }
            for (const Ids* ids : {&got, &visited, &tree}) {
                if (std::string d = SameIds(*ids, expected); !d.empty()) {
                    return "window " + std::to_string(q) + ": " + d;
                }
            }
        }
        return {};
    };
    auto checkPacked = [&]() -> std::string {
        for (std::size_t q = 0; q < 64; ++q) {
            const Box& w = windows[q];
            const auto a = inside ? packed.GetElementsIncludedIn(w) : packed.GetElementsOverlapedOn(w);
            Ids got;
            FixtureIds(*packedFixture, a, got);
            Ids expected;
            FixtureIds(*indexed, list(w), expected);
            if (std::string d = SameIds(got, expected); !d.empty()) {
                return "window " + std::to_string(q) + ": " + d;
            }
        }
        return {};
    };
    std::vector<Contender> c;
    c.push_back({"IndexedModel", [&] { return pass([&](const Box& w) { return list(w).size(); }); }, check});
    c.push_back({"IndexedCompacted",
                 [&] {
                     return pass([&](const Box& w) {
                         return (inside ? packed.GetElementsIncludedIn(w) : packed.GetElementsOverlapedOn(w)).size();
                     });
                 },
                 checkPacked});
    c.push_back({"IndexedCompactedVisitor",
                 [&] {
                     return pass([&](const Box& w) {
                         std::size_t k = 0;
                         auto f = [&k](G2BsEntity*) { ++k; };
                         if (inside) {
                             packed.ForEachIncludedIn(w, f);
                         } else {
                             packed.ForEachOverlapedOn(w, f);
                         }
                         return k;
                     });
                 },
                 {}});
    c.push_back({"IndexedVisitor",
                 [&] {
                     return pass([&](const Box& w) {
                         std::size_t k = 0;
                         visit(w, [&k](G2BsEntity*) { ++k; });
                         return k;
                     });
                 },
                 {}});
    c.push_back({"TreeModelOrder", [&] { return pass(sorted); }, {}});
    // The same answer handed out as the list query does: a new std::list of the entities.
    const std::vector<G2BsEntity*>& listEntities = FixtureEntities(*indexed);
    c.push_back({"TreeModelOrderList",
                 [&] {
                     return pass([&](const Box& w) {
                         sorted(w);
                         std::list<G2BsEntity*> result;
                         for (const BValue& v : hits) {
                             result.push_back(listEntities[v.second]);
                         }
                         return result.size();
                     });
                 },
                 {}});
    // The other peers, sorted into model order, as ids and as the same list.
    std::vector<std::unique_ptr<PeerIndex>> peers;
    std::vector<std::string> peerNames;
    for (const std::string& name : PeerNames()) {
        if (name != "Boost") {
            peers.push_back(MakePeer(name, data.boxes));
            peerNames.push_back(name);
        }
    }
    Ids peerHits;
    for (std::size_t k = 0; k < peers.size(); ++k) {
        PeerIndex* peer = peers[k].get();
        auto peerCheck = [&, peer]() -> std::string {
            UtG2DefaultModel& ref = FixtureModel(*reference);
            for (std::size_t q = 0; q < 64; ++q) {
                const Box& w = windows[q];
                Ids expected;
                FixtureIds(*reference, inside ? ref.GetElementsIncludedIn(w) : ref.GetElementsOverlapedOn(w), expected);
                ModelOrder(*peer, w, inside, peerHits);
                if (std::string d = SameIds(peerHits, expected); !d.empty()) {
                    return "window " + std::to_string(q) + ": " + d;
                }
            }
            return {};
        };
        c.push_back({peerNames[k] + "ModelOrder",
                     [&, peer] {
                         return pass([&, peer](const Box& w) {
                             ModelOrder(*peer, w, inside, peerHits);
                             return peerHits.size();
                         });
                     },
                     peerCheck});
        c.push_back({peerNames[k] + "ModelOrderList",
                     [&, peer] {
                         return pass([&, peer](const Box& w) {
                             ModelOrder(*peer, w, inside, peerHits);
                             std::list<G2BsEntity*> result;
                             for (std::uint32_t id : peerHits) {
                                 result.push_back(listEntities[id]);
                             }
                             return result.size();
                         });
                     },
                     {}});
    }
    // The raw tree's model-ordered answer, each hit then re-tested against its entity's
    // current box as the model must (one read of each hit's entity): the floor for an index
    // that never answers an entity whose box moved.
    const std::vector<G2BsEntity*>& entities = FixtureEntities(*indexed);
    c.push_back({"TreeModelOrderRetest",
                 [&] {
                     return pass([&](const Box& w) {
                         sorted(w);
                         std::size_t k = 0;
                         for (const BValue& v : hits) {
                             const Box& b = entities[v.second]->GetBoundingBox();
                             k += static_cast<std::size_t>(inside ? w.Includes(b, 0.0F) : w.Overlaps(b, 0.0F));
                         }
                         return k;
                     });
                 },
                 {}});
    c.push_back({"TreeOrder",
                 [&] {
                     return pass([&](const Box& w) {
                         treeQuery(w);
                         return hits.size();
                     });
                 },
                 {}});
    std::vector<std::pair<std::string, std::string>> ratios = {
        {"IndexedModel", "TreeModelOrderList"},
        {"IndexedCompacted", "TreeModelOrderList"},
        {"IndexedCompactedVisitor", "TreeModelOrder"},
    };
    for (const std::string& name : peerNames) {
        ratios.emplace_back(name + "ModelOrder", "TreeModelOrder");
        ratios.emplace_back(name + "ModelOrderList", "TreeModelOrderList");
        ratios.emplace_back("IndexedModel", name + "ModelOrderList");
        ratios.emplace_back("IndexedVisitor", name + "ModelOrder");
    }
    for (const auto& r : std::vector<std::pair<std::string, std::string>>{
                {"IndexedModel", "TreeModelOrder"},
                {"IndexedVisitor", "TreeModelOrder"},
                {"IndexedVisitor", "TreeOrder"},
                {"IndexedCompacted", "TreeModelOrder"},
                {"IndexedCompactedVisitor", "TreeModelOrder"},
                {"IndexedCompactedVisitor", "TreeOrder"},
                {"IndexedModel", "TreeModelOrderRetest"},
                {"IndexedCompactedVisitor", "TreeModelOrderRetest"}}) {
        ratios.push_back(r);
    }
    Interleave(state, c, ratios);
    state.counters["windows_per_pass"] = static_cast<double>(windowsPerPass);
}

#endif

// --- building, removing, scaling ---------------------------------------------------------------

#if QRUTGEOM2D_BENCH_HAS_INDEX
// Building an index of the data: the indexed model by one Add per entity (the entities made
// before the timed part, in id order, and deleted with the model after it), against a packed
// Boost rtree of the boxes (the values made before the timed part), and beside them the other
// peers' builds from the boxes and the default model's Adds.
void BuildGoal(benchmark::State& state, const DataSet& data)
{
    auto addPass = [&data](bool indexed) {
        std::vector<G2BsEntity*> entities;
        entities.reserve(data.n);
        for (const Record& r : data.records) {
            entities.push_back(MakeEntity(r));
        }
        std::unique_ptr<UtG2DefaultModel> model;
        if (indexed) {
            model = std::make_unique<UtG2IndexedModel>(kPickReach);
        } else {
            model = std::make_unique<UtG2DefaultModel>();
        }
        const auto t0 = Clock::now();
        for (G2BsEntity* e : entities) {
            model->Add(e);
        }
        const double seconds = Since(t0);
        benchmark::DoNotOptimize(model.get());
        return seconds;  // the model deletes the entities as it goes
    };
    std::vector<Contender> c;
    c.push_back({"IndexedAdd", [&] { return addPass(true); },
                 [&] {
                     UtG2IndexedModel m(kPickReach);
                     for (const Record& r : data.records) {
                         m.Add(MakeEntity(r));
                     }
                     return m.GetAllElements().size() == data.n ? std::string() : std::string("not every entity held");
                 }});
    c.push_back({"DefaultAdd", [&] { return addPass(false); }, {}});
    for (const std::string& name : PeerNames()) {
        c.push_back({name + "Build",
                     [&data, name] {
#if QRUTGEOM2D_BENCH_HAS_BOOST
                         if (name == "Boost") {
                             std::vector<BValue> values = Values(data);
                             const auto t0 = Clock::now();
                             BTree tree(values);
                             const double seconds = Since(t0);
                             benchmark::DoNotOptimize(tree.size());
                             return seconds;
                         }
#endif
                         const auto t0 = Clock::now();
                         std::unique_ptr<PeerIndex> peer = MakePeer(name, data.boxes);
                         const double seconds = Since(t0);
                         benchmark::DoNotOptimize(peer.get());
                         return seconds;
                     },
                     {}});
    }
    std::vector<std::pair<std::string, std::string>> ratios = {{"IndexedAdd", "BoostBuild"}};
    for (const std::string& name : PeerNames()) {
        ratios.emplace_back(name + "Build", "BoostBuild");
    }
    ratios.emplace_back("DefaultAdd", "BoostBuild");
    Interleave(state, c, ratios);
    state.counters["IndexedAdd_ns_per_entity"] = state.counters["IndexedAdd_us"] * 1e3 / static_cast<double>(data.n);
}

// Remove(entity) of data.removeIds (a tenth of the entities, in random order), one call each,
// against a std::list erase through a stored iterator of the same entities, the list's nodes
// allocated between its entities as a host's are; each pass puts the removed back at the end
// afterwards, untimed (both sides alike).
void RemoveGoal(benchmark::State& state, const DataSet& data)
{
    auto fixture = BuildModelFixtureWithRaw(data);
    UtG2DefaultModel& model = FixtureModel(*fixture);
    std::list<G2BsEntity*>& raw = FixtureRawList(*fixture);
    const std::vector<G2BsEntity*>& rawById = FixtureRawEntities(*fixture);
    const std::vector<G2BsEntity*>& byId = FixtureEntities(*fixture);
    std::vector<std::list<G2BsEntity*>::iterator> pos(data.n);
    for (auto it = raw.begin(); it != raw.end(); ++it) {
        pos[FixtureId(*fixture, *it)] = it;
    }
    auto indexedFixture = BuildModelFixture(data, true, false);
    UtG2DefaultModel& indexed = FixtureModel(*indexedFixture);
    const std::vector<G2BsEntity*>& indexedById = FixtureEntities(*indexedFixture);
    std::size_t failures = 0;
    auto modelPass = [&](UtG2DefaultModel& m, const std::vector<G2BsEntity*>& entities) {
        const auto t0 = Clock::now();
        for (std::uint32_t id : data.removeIds) {
            failures += m.Remove(entities[id]) == nullptr ? 1U : 0U;
        }
        const double seconds = Since(t0);
        for (std::uint32_t id : data.removeIds) {
            m.Add(entities[id]);
        }
        return seconds;
    };
    auto modelCheck = [&](UtG2DefaultModel& m, const std::vector<G2BsEntity*>& entities) {
        failures = 0;
        modelPass(m, entities);
        return failures == 0 && m.GetAllElements().size() == data.n ? std::string()
                                                                     : std::string("Remove(entity) missed a held entity");
    };
    std::vector<Contender> c;
    c.push_back({"DefaultRemove", [&] { return modelPass(model, byId); }, [&] { return modelCheck(model, byId); }});
    c.push_back({"ListErase",
                 [&] {
                     const auto t0 = Clock::now();
                     for (std::uint32_t id : data.removeIds) {
                         raw.erase(pos[id]);
                     }
                     const double seconds = Since(t0);
                     for (std::uint32_t id : data.removeIds) {
                         pos[id] = raw.insert(raw.end(), rawById[id]);
                     }
                     return seconds;
                 },
                 {}});
    c.push_back({"IndexedRemove", [&] { return modelPass(indexed, indexedById); },
                 [&] { return modelCheck(indexed, indexedById); }});
    Interleave(state, c, {{"DefaultRemove", "ListErase"}, {"IndexedRemove", "ListErase"}});
    state.counters["calls"] = static_cast<double>(data.removeIds.size());
    if (failures != 0) {
        g_CheckFailed = true;
        state.SkipWithError("Remove(entity) missed a held entity during the timed passes");
    }
}

#if QRUTGEOM2D_BENCH_HAS_BOOST
// The large-window cost per hit over cold windows at two sizes of uniform data (10^6 and
// 10^7): the indexed model built by Add, its list and visitor forms, and the packed Boost rtree
// in model order beside them. A pass returns seconds per hit.
void PerHitGoal(benchmark::State& state)
{
    struct Side
    {
        const DataSet* data;
        std::shared_ptr<ModelFixture> fixture;
        std::vector<Box> windows;
        std::unique_ptr<PeerIndex> tree;
        std::size_t next = 0;
        std::size_t perPass = 0;  ///< windows a pass: the same number of hits at both sizes
    };
    std::vector<std::unique_ptr<Side>> sides;
    for (const std::size_t n : {std::size_t{1000000}, std::size_t{10000000}}) {
        auto side = std::make_unique<Side>();
        side->data = &GetData(Shape::Uniform, n);
        side->fixture = BuildModelFixture(*side->data, true, false);
        side->windows = ColdWindows(*side->data, kLargeSide);
        side->tree = MakePeer("Boost", side->data->boxes);
        // A window at 10^6 holds a tenth of the hits one at 10^7 holds: ten times the windows
        // make a pass as long, so that neither size's figure rests on a pass of a few ms.
        side->perPass = n == 1000000 ? 320 : 32;
        sides.push_back(std::move(side));
    }
    Ids hits;
    auto pass = [&](Side& side, int form) {
        UtG2DefaultModel& model = FixtureModel(*side.fixture);
        std::size_t total = 0;
        const auto t0 = Clock::now();
        for (std::size_t k = 0; k < side.perPass; ++k) {
            const Box& w = side.windows[side.next];
            side.next = (side.next + 1) % side.windows.size();
            if (form == 0) {
                total += model.GetElementsOverlapedOn(w).size();
            } else if (form == 1) {
                model.ForEachOverlapedOn(w, [&total](G2BsEntity*) { ++total; });
            } else if (side.tree) {
                ModelOrder(*side.tree, w, false, hits);
                total += hits.size();
            }
        }
        const double seconds = Since(t0);
        return total == 0 ? 0.0 : seconds / static_cast<double>(total);
    };
    std::vector<Contender> c;
    const char* names[] = {"Indexed", "IndexedVisitor", "TreeModelOrder"};
    for (int form = 0; form < 3; ++form) {
        for (std::size_t k = 0; k < sides.size(); ++k) {
            const std::string size = k == 0 ? "1e6" : "1e7";
            Side* side = sides[k].get();
            // The list form is checked against the rtree in model order (no default model of
            // 10^7 is built: its walks would take longer than the whole goal).
            std::function<std::string()> check;
            if (form == 0 && side->tree) {
                check = [side, &hits]() -> std::string {
                    UtG2DefaultModel& model = FixtureModel(*side->fixture);
                    for (std::size_t q = 0; q < 8; ++q) {
                        Ids got;
                        FixtureIds(*side->fixture, model.GetElementsOverlapedOn(side->windows[q]), got);
                        ModelOrder(*side->tree, side->windows[q], false, hits);
                        if (std::string d = SameIds(got, hits); !d.empty()) {
                            return "window " + std::to_string(q) + ": " + d + " (the rtree's)";
                        }
                    }
                    return {};
                };
            }
            c.push_back({std::string(names[form]) + size, [&pass, side, form] { return pass(*side, form); }, check});
        }
    }
    Interleave(state, c,
               {{"Indexed1e7", "Indexed1e6"}, {"IndexedVisitor1e7", "IndexedVisitor1e6"},
                {"TreeModelOrder1e7", "TreeModelOrder1e6"}});
    // The counters "<contender>_us" hold microseconds per hit here; also in nanoseconds.
    for (const char* name : {"Indexed1e6", "Indexed1e7", "IndexedVisitor1e6", "IndexedVisitor1e7"}) {
        state.counters[std::string(name) + "_ns_per_hit"] = state.counters[std::string(name) + "_us"] * 1e3;
    }
}
#endif
#endif

// --- text form: today's stream path, the helpers, a bare from_chars ---------------------------

// The example segment with its text written and read through the stream's own << and >>
// (9 significant digits, the stream's formatting saved and restored), as the example shapes
// did before the text helpers; with LegacyWrite and LegacyRead, the model's loop of that time
// around it: the "today" of the text goals.
class StreamSegment : public ExSegment
{
public:
    static constexpr const char* kName = "StreamSegment";
    using ExSegment::ExSegment;
    G2BsEntity* Clone() const override { return new StreamSegment(*this); }
    void Write(std::ostream& os) override
    {
        const std::ios_base::fmtflags flags = os.flags();
        const std::streamsize precision = os.precision();
        os.unsetf(std::ios_base::floatfield | std::ios_base::showpos | std::ios_base::showpoint);
        os.precision(9);
        os.width(0);
        const float v[] = {GetStart().x, GetStart().y, GetEnd().x, GetEnd().y, GetTolerance()};
        os << kName;
        for (float f : v) {
            os << ' ' << f;
        }
        os.precision(precision);
        os.flags(flags);
    }
    void Read(std::istream& is) override
    {
        float read[5];
        const std::ios_base::fmtflags flags = is.flags();
        is.setf(std::ios_base::skipws);
        int i = 0;
        while (i < 5 && is >> read[i]) {
            ++i;
        }
        is.flags(flags);
        if (i == 5) {
            SetTolerance(read[4]);
            Set(read[0], read[1], read[2], read[3]);
        }
    }
};

void LegacyWrite(const std::vector<G2BsEntity*>& entities, std::ostream& os)
{
    os << static_cast<int>(entities.size()) << "\n";
    for (G2BsEntity* e : entities) {
        static_cast<ZnSerializableObj*>(e)->Write(os);
        os << " " << "\n";
    }
}

void LegacyRead(UtG2DefaultModel& model, std::istream& is)
{
    int count = 0;
    if (!(is >> count)) {
        return;
    }
    for (int i = 0; i < count; ++i) {
        std::string className;
        if (!(is >> className)) {
            return;
        }
        std::unique_ptr<G2BsEntity> entity(static_cast<G2BsEntity*>(BsCreateObjectByClassName(className)));
        if (!entity) {
            return;
        }
        entity->Read(is);
        if (is.fail()) {
            return;
        }
        model.Add(entity.release());
    }
}

struct Token
{
    float v[5];
};

// The same tokens as Read takes, from the same text, with nothing around them: the count, then
// per entity its class name (skipped) and five floats, each through std::from_chars.
std::size_t FromCharsTokens(const std::string& text, std::vector<Token>& out)
{
    out.clear();
    const char* p = text.data();
    const char* end = p + text.size();
    auto space = [&] {
        while (p != end && (*p == ' ' || *p == '\n')) {
            ++p;
        }
    };
    int count = 0;
    space();
    p = std::from_chars(p, end, count).ptr;
    for (int i = 0; i < count; ++i) {
        space();
        while (p != end && *p != ' ') {
            ++p;
        }
        Token t{};
        for (float& f : t.v) {
            space();
            p = std::from_chars(p, end, f).ptr;
        }
        out.push_back(t);
    }
    return out.size();
}

void TextGoals(benchmark::State& state, const DataSet& data, bool read)
{
    static const bool registered = BsRegisterClassName(StreamSegment::kName, [] {
        return static_cast<G2BsEntity*>(new StreamSegment());
    });
    benchmark::DoNotOptimize(registered);
    auto fixture = GetModelFixture(data);
    UtG2DefaultModel& model = FixtureModel(*fixture);
    std::vector<G2BsEntity*> legacy;
    for (G2BsEntity* e : model.GetAllElements()) {
        const auto* s = static_cast<const ExSegment*>(e);
        legacy.push_back(new StreamSegment(s->GetStart().x, s->GetStart().y, s->GetEnd().x, s->GetEnd().y,
                                           s->GetTolerance()));
    }
    std::ostringstream textNow;
    model.Write(textNow);
    std::ostringstream textThen;
    LegacyWrite(legacy, textThen);
    const std::string now = textNow.str();
    const std::string then = textThen.str();
    // The same segments as a map or CAD source has them: features on four layers in turn (each
    // feature its own properties, as imported ones have), for Read's cost per feature beside it.
    std::string features;
    if (read) {
        UtG2DefaultModel layered;
        const char* const names[] = {"a", "b", "c", "d"};
        std::size_t i = 0;
        for (G2BsEntity* e : model.GetAllElements()) {
            auto properties = std::make_shared<ExProperties>();
            properties->layer = names[i++ % 4];
            layered.Add(new ExFeature(std::unique_ptr<ExShape>(static_cast<ExShape*>(e->Clone())),
                                      std::move(properties)));
        }
        std::ostringstream text;
        layered.Write(text);
        features = text.str();
    }
    std::vector<Token> tokens;
    // Both readers must rebuild the model's boxes.
    auto sameBoxes = [&](UtG2DefaultModel& m) -> std::string {
        const std::list<G2BsEntity*> a = m.GetAllElements();
        const std::list<G2BsEntity*> b = model.GetAllElements();
        if (a.size() != b.size()) {
            return "read " + std::to_string(a.size()) + " entities";
        }
        auto ib = b.begin();
        for (G2BsEntity* e : a) {
            const Box& x = e->GetBoundingBox();
            const Box& y = (*ib++)->GetBoundingBox();
            if (x.min.x != y.min.x || x.min.y != y.min.y || x.max.x != y.max.x || x.max.y != y.max.y) {
                return std::string("a box differs");
            }
        }
        return {};
    };
    std::vector<Contender> c;
    if (read) {
        // A contender that reads `text` with `readInto` into a model `makeModel` makes, timed,
        // and checks that the model holds the boxes of the one written.
        auto reading = [&sameBoxes](std::string name, const std::string& text, auto makeModel,
                                    auto readInto) {
            return Contender{std::move(name),
                             [&text, makeModel, readInto] {
                                 std::istringstream is(text);
                                 auto m = makeModel();
                                 const auto t0 = Clock::now();
                                 readInto(*m, is);
                                 return Since(t0);
                             },
                             [&text, makeModel, readInto, &sameBoxes] {
                                 std::istringstream is(text);
                                 auto m = makeModel();
                                 readInto(*m, is);
                                 return sameBoxes(*m);
                             }};
        };
        const auto modelRead = [](UtG2DefaultModel& m, std::istream& is) { m.Read(is); };
        const auto defaultModel = [] { return std::make_unique<UtG2DefaultModel>(); };
        c.push_back(reading("Read", now, defaultModel, modelRead));
#if QRUTGEOM2D_BENCH_HAS_INDEX
        c.push_back(reading("IndexedRead", now, [] { return std::make_unique<UtG2IndexedModel>(kPickReach); },
                            modelRead));
#endif
        c.push_back(reading("StreamRead", then, defaultModel,
                            [](UtG2DefaultModel& m, std::istream& is) { LegacyRead(m, is); }));
        c.push_back(reading("FeatureRead", features, defaultModel, modelRead));
        c.push_back({"FromChars",
                     [&] {
                         const auto t0 = Clock::now();
                         FromCharsTokens(now, tokens);
                         return Since(t0);
                     },
                     [&] {
                         return FromCharsTokens(now, tokens) == data.n && tokens.back().v[2] == data.records.back().x2
                                    ? std::string()
                                    : std::string("the bare extraction read something else");
                     }});
        Interleave(state, c,
                   {{"StreamRead", "Read"}, {"Read", "FromChars"}, {"IndexedRead", "Read"}, {"FeatureRead", "Read"}});
    } else {
        c.push_back({"Write", [&] {
                         std::ostringstream os;
                         const auto t0 = Clock::now();
                         model.Write(os);
                         return Since(t0);
                     },
                     {}});
        c.push_back({"StreamWrite", [&] {
                         std::ostringstream os;
                         const auto t0 = Clock::now();
                         LegacyWrite(legacy, os);
                         return Since(t0);
                     },
                     {}});
        Interleave(state, c, {{"StreamWrite", "Write"}});
    }
    state.counters["bytes_now"] = static_cast<double>(now.size());
    state.counters["bytes_stream"] = static_cast<double>(then.size());
    for (G2BsEntity* e : legacy) {
        delete e;
    }
}

// Read's cost per entity at 10^7 segments against that at 10^6, each pass the Write text of
// the default model read into a new model; a pass returns seconds per entity.
void ReadScaleGoal(benchmark::State& state)
{
    std::vector<std::pair<std::size_t, std::string>> texts;
    for (const std::size_t n : {std::size_t{1000000}, std::size_t{10000000}}) {
        const DataSet& data = GetData(Shape::Segments, n);
        UtG2DefaultModel model;
        for (const Record& r : data.records) {
            model.Add(MakeEntity(r));
        }
        std::ostringstream os;
        model.Write(os);
        texts.emplace_back(n, os.str());
    }
    auto pass = [](const std::pair<std::size_t, std::string>& text) {
        std::istringstream is(text.second);
        UtG2DefaultModel m;
        const auto t0 = Clock::now();
        m.Read(is);
        return Since(t0) / static_cast<double>(text.first);
    };
    std::vector<Contender> c;
    c.push_back({"Read1e6", [&] { return pass(texts[0]); },
                 [&] {
                     std::istringstream is(texts[0].second);
                     UtG2DefaultModel m;
                     m.Read(is);
                     return m.GetAllElements().size() == texts[0].first ? std::string() : std::string("short read");
                 }});
    c.push_back({"Read1e7", [&] { return pass(texts[1]); },
                 [&] {
                     std::istringstream is(texts[1].second);
                     UtG2DefaultModel m;
                     m.Read(is);
                     return m.GetAllElements().size() == texts[1].first ? std::string() : std::string("short read");
                 }});
    Interleave(state, c, {{"Read1e7", "Read1e6"}});
    for (const char* name : {"Read1e6", "Read1e7"}) {
        state.counters[std::string(name) + "_ns_per_entity"] = state.counters[std::string(name) + "_us"] * 1e3;
    }
}

// --- memory over a ladder of sizes ---------------------------------------------------------

// The model's own heap bytes per entity (entities excluded: they are made first), after
// adding n uniform rectangles one by one, and for the indexed model also after Compact.
void MemoryLadder(benchmark::State& state, bool indexed, std::size_t n, const DataSet* data = nullptr)
{
    double own = 0;
    double compacted = 0;
    double edited = 0;
    double detailed = 0;
    for (auto _ : state) {
        Rng rng(0x3E3ULL + n);
        std::vector<G2BsEntity*> entities;
        entities.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            if (data != nullptr) {
                entities.push_back(MakeEntity(data->records[i]));
                continue;
            }
            const auto x = static_cast<float>(rng.Uniform(0.0, kExtent));
            const auto y = static_cast<float>(rng.Uniform(0.0, kExtent));
            entities.push_back(new ExRectangle(x, y, x + 5.0F, y + 5.0F));
        }
        const std::size_t heap0 = HeapInUse();
        std::unique_ptr<UtG2DefaultModel> model;
#if QRUTGEOM2D_BENCH_HAS_INDEX
        if (indexed) {
            model = std::make_unique<UtG2IndexedModel>(kPickReach);
        }
#endif
        if (!model) {
            model = std::make_unique<UtG2DefaultModel>();
        }
        const auto t0 = Clock::now();
        for (G2BsEntity* e : entities) {
            model->Add(e);
        }
        state.SetIterationTime(Since(t0));
        own = static_cast<double>(HeapInUse() - heap0) / static_cast<double>(n);
        model->Compact();
        compacted = static_cast<double>(HeapInUse() - heap0) / static_cast<double>(n);
        // One entity removed and given back: what an edited model keeps for removals (the
        // indexed model's entity table, filled on its first Remove).
        model->Add(model->Remove(entities.front()));
        edited = static_cast<double>(HeapInUse() - heap0) / static_cast<double>(n);
#if QRUTGEOM2D_BENCH_HAS_INDEX
        // A frame of everything at 1024 pixels across: the indexed model's first visit at that
        // resolution makes its summary of runs, kept until the next change (the thread's query
        // scratch given back, so that only the model's own memory counts).
        if (indexed) {
            ZnMB2DT<float> all;
            for (G2BsEntity* e : entities) {
                all.Extend(e->GetBoundingBox().min.x, e->GetBoundingBox().min.y);
                all.Extend(e->GetBoundingBox().max.x, e->GetBoundingBox().max.y);
            }
            const float resolution = std::max(all.max.x - all.min.x, all.max.y - all.min.y) / 1024.0F;
            static_cast<const UtG2IndexedModel&>(*model).ForEachAtResolution(
                all, resolution, [](const G2BsEntity*, const ZnMB2DT<float>&, bool) {});
            UtG2IndexedModel::ReleaseThreadScratch();
            detailed = static_cast<double>(HeapInUse() - heap0) / static_cast<double>(n);
        }
#endif
        entities.clear();
    }
    state.counters["model_bytes_per_entity"] = own;
    state.counters["compacted_bytes_per_entity"] = compacted;
    state.counters["edited_bytes_per_entity"] = edited;
    if (indexed) {
        state.counters["detailed_bytes_per_entity"] = detailed;
    }
}

// --- the pointer table: strided layouts, memory given back -----------------------------------

// n fake entity addresses `stride` bytes apart (never dereferenced), as entities laid out in
// an array of objects of that size are: the table's Find on each, after inserting them all.
void PointerTableStride(benchmark::State& state, std::size_t n, std::size_t stride)
{
    std::vector<G2BsEntity*> keys(n);
    const std::uintptr_t base = std::uintptr_t{1} << 40;
    for (std::size_t i = 0; i < n; ++i) {
        keys[i] = reinterpret_cast<G2BsEntity*>(base + i * stride);  // NOLINT
    }
    // Looked up in a shuffled order, as a host's removals come.
    std::vector<G2BsEntity*> order = keys;
    Rng rng(0x57D1ULL);
    for (std::size_t i = n; i > 1; --i) {
        std::swap(order[i - 1], order[static_cast<std::size_t>(rng.Uniform(0.0, 1.0) * static_cast<double>(i)) % i]);
    }
    double displacement = 0;
    double nsPerFind = 0;
    for (auto _ : state) {
        utg2::PointerTable<int> table;
        for (G2BsEntity* key : keys) {
            table.Insert(key, 1);
        }
        displacement = table.MeanDisplacement();
        const auto t0 = Clock::now();
        std::size_t found = 0;
        for (G2BsEntity* key : order) {
            found += table.Find(key) != nullptr ? 1U : 0U;
        }
        const double seconds = Since(t0);
        state.SetIterationTime(seconds);
        nsPerFind = seconds * 1e9 / static_cast<double>(n);
        benchmark::DoNotOptimize(found);
    }
    state.counters["mean_displacement"] = displacement;
    state.counters["ns_per_find"] = nsPerFind;
}

// A default model of n rectangles from which 99 in 100 are removed (the entities stay alive,
// so that only the model's own memory is measured): its bytes per entity held before, after
// the removals (the pointer table shrinks on its own; the list's slabs keep their freed nodes
// for reuse) and after Compact (which gives the slabs back).
void MemoryGivenBack(benchmark::State& state, std::size_t n)
{
    double before = 0;
    double afterErase = 0;
    double afterCompact = 0;
    for (auto _ : state) {
        Rng rng(0x6B1ULL);
        std::vector<G2BsEntity*> entities;
        entities.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            const auto x = static_cast<float>(rng.Uniform(0.0, kExtent));
            const auto y = static_cast<float>(rng.Uniform(0.0, kExtent));
            entities.push_back(new ExRectangle(x, y, x + 5.0F, y + 5.0F));
        }
        const std::size_t heap0 = HeapInUse();
        auto model = std::make_unique<UtG2DefaultModel>();
        for (G2BsEntity* e : entities) {
            model->Add(e);
        }
        before = static_cast<double>(HeapInUse() - heap0);
        const auto t0 = Clock::now();
        for (std::size_t i = 0; i < n; ++i) {
            if (i % 100 != 0) {
                model->Remove(entities[i]);
            }
        }
        state.SetIterationTime(Since(t0));
        afterErase = static_cast<double>(HeapInUse() - heap0);
        model->Compact();
        afterCompact = static_cast<double>(HeapInUse() - heap0);
        model.reset();  // deletes the held hundredth
        for (std::size_t i = 0; i < n; ++i) {
            if (i % 100 != 0) {
                delete entities[i];
            }
        }
    }
    state.counters["model_MiB_full"] = before / 1048576.0;
    state.counters["model_MiB_after_removing_99pc"] = afterErase / 1048576.0;
    state.counters["model_MiB_after_Compact"] = afterCompact / 1048576.0;
}

#if QRUTGEOM2D_BENCH_HAS_INDEX
// `threads` threads each run one query answering every one of n entities, then stay idle: the
// heap the idle threads keep for their query scratch, and after each called
// UtG2IndexedModel::ReleaseThreadScratch.
void IdleThreadScratch(benchmark::State& state, std::size_t n, int threads)
{
    Rng rng(0x1D1EULL);
    UtG2IndexedModel model(kPickReach);
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = static_cast<float>(rng.Uniform(0.0, kExtent));
        const auto y = static_cast<float>(rng.Uniform(0.0, kExtent));
        model.Add(new ExRectangle(x, y, x + 5.0F, y + 5.0F));
    }
    ZnMB2DT<float> all;
    all.Extend(-1.0F, -1.0F);
    all.Extend(kExtent + 10.0F, kExtent + 10.0F);
    double kept = 0;
    double released = 0;
    for (auto _ : state) {
        std::atomic<int> queried{0};
        std::atomic<int> releasedCount{0};
        std::atomic<bool> release{false};
        std::atomic<bool> finish{false};
        const std::size_t heap0 = HeapInUse();
        const auto t0 = Clock::now();
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t) {
            pool.emplace_back([&] {
                std::size_t hits = 0;
                model.ForEachOverlapedOn(all, [&hits](const G2BsEntity*) { ++hits; });
                benchmark::DoNotOptimize(hits);
                ++queried;
                while (!release) {
                    std::this_thread::yield();
                }
                UtG2IndexedModel::ReleaseThreadScratch();
                ++releasedCount;
                while (!finish) {
                    std::this_thread::yield();
                }
            });
        }
        while (queried < threads) {
            std::this_thread::yield();
        }
        state.SetIterationTime(Since(t0));
        kept = static_cast<double>(HeapInUse()) - static_cast<double>(heap0);
        release = true;
        while (releasedCount < threads) {
            std::this_thread::yield();
        }
        released = static_cast<double>(HeapInUse()) - static_cast<double>(heap0);
        finish = true;
        for (std::thread& t : pool) {
            t.join();
        }
    }
    state.counters["idle_threads_MiB_kept"] = kept / 1048576.0;
    state.counters["MiB_after_ReleaseThreadScratch"] = released / 1048576.0;
    for (G2BsEntity* e : model.Remove(all)) {
        delete e;
    }
}
#endif

}  // namespace

void RegisterGoalBenchmarks()
{
    auto reg = [](const std::string& name, auto fn) {
        benchmark::RegisterBenchmark(name.c_str(), fn)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);
    };
    const std::string n = "/" + std::to_string(kGoalN);
    reg("Goal/machine/Floors" + n, FloorBenchmark);
    // The goals of one data set, named "Goal/<label>/<goal>/<n>".
    auto goals = [&reg](const std::string& label, const DataSet* (*get)()) {
        const std::string tail = "/" + std::to_string(get()->n);
        auto add = [&](const std::string& goal, void (*fn)(benchmark::State&, const DataSet&)) {
            reg("Goal/" + label + "/" + goal + tail, [get, fn](benchmark::State& s) { fn(s, *get()); });
        };
        add("LinearWalk", LinearWalkGoal);
        add("EditedCompacted", EditedGoal);
#if QRUTGEOM2D_BENCH_HAS_INDEX && QRUTGEOM2D_BENCH_HAS_BOOST
        add("IndexedSmallCold", [](benchmark::State& s, const DataSet& d) {
            IndexedGoal(s, d, kSmallSide, TreeOp::Overlap, kColdWindows);
        });
        add("IndexedLargeCold", [](benchmark::State& s, const DataSet& d) {
            IndexedGoal(s, d, kLargeSide, TreeOp::Overlap, 256);
        });
        add("IndexedInsideCold", [](benchmark::State& s, const DataSet& d) {
            IndexedGoal(s, d, kLargeSide, TreeOp::Inside, 256);
        });
        add("Build", BuildGoal);
#endif
#if QRUTGEOM2D_BENCH_HAS_INDEX
        add("Remove", RemoveGoal);
#endif
    };
    goals("uniform", [] { return &GetData(Shape::Uniform, kGoalN); });
    reg("Goal/segments/TextRead" + n, [](benchmark::State& s) { TextGoals(s, GetData(Shape::Segments, kGoalN), true); });
    reg("Goal/segments/TextWrite" + n,
        [](benchmark::State& s) { TextGoals(s, GetData(Shape::Segments, kGoalN), false); });
    if (const DataSet* atlas = AtlasData()) {
        goals("atlas", [] { return AtlasData(); });
        const std::string tail = "/" + std::to_string(atlas->n);
        reg("Goal/atlas/TextRead" + tail, [](benchmark::State& s) { TextGoals(s, *AtlasData(), true); });
        reg("Goal/atlas/TextWrite" + tail, [](benchmark::State& s) { TextGoals(s, *AtlasData(), false); });
        for (const bool indexed : {false, true}) {
            reg(std::string("Memory/atlas/") + (indexed ? "IndexedModel/" : "DefaultModel/") + std::to_string(atlas->n),
                [indexed](benchmark::State& s) { MemoryLadder(s, indexed, AtlasData()->n, AtlasData()); });
        }
    } else {
        std::fprintf(stderr,
                     "world atlas: no data at %s, its goals are skipped (bash benchmarks/world-atlas.sh writes it; "
                     "BENCH_ATLAS names another file)\n",
                     AtlasPath().c_str());
    }
    // At 10^7 (minutes, and several GB of memory): only with BENCH_LARGE=1.
    const char* large = std::getenv("BENCH_LARGE");
    if (large != nullptr && std::string(large) == "1") {
#if QRUTGEOM2D_BENCH_HAS_INDEX && QRUTGEOM2D_BENCH_HAS_BOOST
        reg("Goal/uniform/PerHit1e7/10000000", PerHitGoal);
#endif
        reg("Goal/segments/ReadScale1e7/10000000", ReadScaleGoal);
    }
    for (const std::size_t stride : {std::size_t{64}, std::size_t{2736}, std::size_t{4096}, std::size_t{65536}}) {
        reg("PointerTable/strided/stride" + std::to_string(stride) + "/1000000",
            [stride](benchmark::State& s) { PointerTableStride(s, 1000000, stride); });
    }
    reg("Memory/uniform/DefaultModelRemove99pc/1000000", [](benchmark::State& s) { MemoryGivenBack(s, 1000000); });
#if QRUTGEOM2D_BENCH_HAS_INDEX
    reg("Memory/uniform/IdleThreadScratch16/250000", [](benchmark::State& s) { IdleThreadScratch(s, 250000, 16); });
#endif

    // Sizes from 10^5 to 2^21 + 1: steps of 2^(1/4), every 2^k + 1 (the first size past a
    // power of two) and 10^6.
    std::vector<std::size_t> sizes = {100000, 1000000};
    for (double x = 100000; x <= 2097153; x *= std::pow(2.0, 0.25)) {
        sizes.push_back(static_cast<std::size_t>(x));
    }
    for (std::size_t p = 131072; p <= 2097152; p *= 2) {
        sizes.push_back(p + 1);
    }
    std::sort(sizes.begin(), sizes.end());
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    for (std::size_t size : sizes) {
        reg("Memory/uniform/DefaultModel/" + std::to_string(size),
            [size](benchmark::State& s) { MemoryLadder(s, false, size); });
    }
#if QRUTGEOM2D_BENCH_HAS_INDEX
    for (std::size_t size : sizes) {
        reg("Memory/uniform/IndexedModel/" + std::to_string(size),
            [size](benchmark::State& s) { MemoryLadder(s, true, size); });
    }
#endif
}

}  // namespace bench
