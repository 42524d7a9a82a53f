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

void LinearWalkGoal(benchmark::State& state)
{
    const DataSet& data = GetData(Shape::Uniform, kGoalN);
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
    std::vector<Contender> c;
    c.push_back({"DefaultModel",
                 [&] { return WindowPass(data, [&](const Box& w) { return model.GetElementsOverlapedOn(w).size(); }); },
                 {}});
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
                {"DefaultModel", "FlatBranchFree"},
                {"DefaultModel", "FlatAvx2"}});
    // The bytes a walk of the model must read, per entity: its list node (24 bytes, from the
    // pool) and the cache line holding the entity's box (the entities are 64-byte heap chunks).
    const double bytes = static_cast<double>(data.n) * (24.0 + 64.0) * static_cast<double>(data.smallWindows.size());
    const double floor = bytes / MachineFloors().bandwidth;
    state.counters["bandwidth_floor_us"] = floor * 1e6;
    state.counters["DefaultModel_over_bandwidth_floor"] = state.counters["DefaultModel_us"] / (floor * 1e6);
}

// --- the edited model, compacted ------------------------------------------------------------

// Edited: the long editing session as the ladder's edited variant. Compacted: another model
// edited the same way, then Compact. Fresh: a new model built by adding the compacted model's
// own entities in its model order, so both read the same entities and differ only in what the
// model owns. The fresh model gives its entities back before it goes (it does not own them).
void EditedGoal(benchmark::State& state)
{
    const DataSet& data = GetData(Shape::Uniform, kGoalN);
    auto edited = BuildModelFixture(data, false, true);
    auto compacted = BuildModelFixture(data, false, true);
    UtG2DefaultModel& e = FixtureModel(*edited);
    UtG2DefaultModel& c = FixtureModel(*compacted);
    c.Compact();
    auto fresh = std::make_shared<UtG2DefaultModel>();
    for (G2BsEntity* entity : c.GetAllElements()) {
        fresh->Add(entity);
    }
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
    std::vector<Contender> contenders;
    contenders.push_back({"Compacted", [&] { return pass(c); }, [&] { return same(c, *fresh); }});
    contenders.push_back({"Fresh", [&] { return pass(*fresh); }, {}});
    contenders.push_back({"Edited", [&] { return pass(e); }, {}});
    Interleave(state, contenders, {{"Compacted", "Fresh"}, {"Edited", "Fresh"}});
    Box everything;
    everything.Extend(-1e30F, -1e30F);
    everything.Extend(1e30F, 1e30F);
    const std::list<G2BsEntity*> all = fresh->Remove(everything);
    benchmark::DoNotOptimize(all.size());
}

// --- the indexed model against the raw tree, over cold windows --------------------------------

#if QRUTGEOM2D_BENCH_HAS_INDEX && QRUTGEOM2D_BENCH_HAS_BOOST

// kColdWindows windows of side `side`, half centred on an entity, half anywhere: a pass visits
// each once, so the tree's upper levels stay cached but the leaves and entities do not.
std::vector<Box> ColdWindows(const DataSet& data, double side)
{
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
            cx = rng.Uniform(0.0, kExtent);
            cy = rng.Uniform(0.0, kExtent);
        }
        Box w;
        w.Extend(static_cast<float>(cx - side / 2), static_cast<float>(cy - side / 2));
        w.Extend(static_cast<float>(cx + side / 2), static_cast<float>(cy + side / 2));
        windows.push_back(w);
    }
    return windows;
}

enum class TreeOp { Overlap, Inside };

void IndexedGoal(benchmark::State& state, double side, TreeOp op, std::size_t windowsPerPass)
{
    const DataSet& data = GetData(Shape::Uniform, kGoalN);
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
    Interleave(state, c,
               {{"IndexedModel", "TreeModelOrder"},
                {"IndexedVisitor", "TreeModelOrder"},
                {"IndexedVisitor", "TreeOrder"},
                {"IndexedCompacted", "TreeModelOrder"},
                {"IndexedCompactedVisitor", "TreeModelOrder"},
                {"IndexedCompactedVisitor", "TreeOrder"},
                {"IndexedModel", "TreeModelOrderRetest"},
                {"IndexedCompactedVisitor", "TreeModelOrderRetest"}});
    state.counters["windows_per_pass"] = static_cast<double>(windowsPerPass);
}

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

void TextGoals(benchmark::State& state, bool read)
{
    const DataSet& data = GetData(Shape::Segments, kGoalN);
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
        c.push_back({"Read",
                     [&] {
                         std::istringstream is(now);
                         UtG2DefaultModel m;
                         const auto t0 = Clock::now();
                         m.Read(is);
                         return Since(t0);
                     },
                     [&] {
                         std::istringstream is(now);
                         UtG2DefaultModel m;
                         m.Read(is);
                         return sameBoxes(m);
                     }});
        c.push_back({"StreamRead",
                     [&] {
                         std::istringstream is(then);
                         UtG2DefaultModel m;
                         const auto t0 = Clock::now();
                         LegacyRead(m, is);
                         return Since(t0);
                     },
                     [&] {
                         std::istringstream is(then);
                         UtG2DefaultModel m;
                         LegacyRead(m, is);
                         return sameBoxes(m);
                     }});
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
        Interleave(state, c, {{"StreamRead", "Read"}, {"Read", "FromChars"}});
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

// --- memory over a ladder of sizes ---------------------------------------------------------

// The model's own heap bytes per entity (entities excluded: they are made first), after
// adding n uniform rectangles one by one, and for the indexed model also after Compact.
void MemoryLadder(benchmark::State& state, bool indexed, std::size_t n)
{
    double own = 0;
    double compacted = 0;
    for (auto _ : state) {
        Rng rng(0x3E3ULL + n);
        std::vector<G2BsEntity*> entities;
        entities.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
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
        entities.clear();
    }
    state.counters["model_bytes_per_entity"] = own;
    state.counters["compacted_bytes_per_entity"] = compacted;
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
    reg("Goal/uniform/LinearWalk" + n, LinearWalkGoal);
    reg("Goal/uniform/EditedCompacted" + n, EditedGoal);
#if QRUTGEOM2D_BENCH_HAS_INDEX && QRUTGEOM2D_BENCH_HAS_BOOST
    reg("Goal/uniform/IndexedSmallCold" + n,
        [](benchmark::State& s) { IndexedGoal(s, kSmallSide, TreeOp::Overlap, kColdWindows); });
    reg("Goal/uniform/IndexedLargeCold" + n,
        [](benchmark::State& s) { IndexedGoal(s, kLargeSide, TreeOp::Overlap, 256); });
    reg("Goal/uniform/IndexedInsideCold" + n,
        [](benchmark::State& s) { IndexedGoal(s, kLargeSide, TreeOp::Inside, 256); });
#endif
    for (const std::size_t stride : {std::size_t{64}, std::size_t{2736}, std::size_t{4096}, std::size_t{65536}}) {
        reg("PointerTable/strided/stride" + std::to_string(stride) + "/1000000",
            [stride](benchmark::State& s) { PointerTableStride(s, 1000000, stride); });
    }
    reg("Memory/uniform/DefaultModelRemove99pc/1000000", [](benchmark::State& s) { MemoryGivenBack(s, 1000000); });
#if QRUTGEOM2D_BENCH_HAS_INDEX
    reg("Memory/uniform/IdleThreadScratch16/250000", [](benchmark::State& s) { IdleThreadScratch(s, 250000, 16); });
#endif
    reg("Goal/segments/TextRead" + n, [](benchmark::State& s) { TextGoals(s, true); });
    reg("Goal/segments/TextWrite" + n, [](benchmark::State& s) { TextGoals(s, false); });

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
    for (std::size_t size : {std::size_t{100000}, std::size_t{262145}, std::size_t{524289},
                             std::size_t{1000000}, std::size_t{1048577}, std::size_t{2097153}}) {
        reg("Memory/uniform/IndexedModel/" + std::to_string(size),
            [size](benchmark::State& s) { MemoryLadder(s, true, size); });
    }
#endif
}

}  // namespace bench
