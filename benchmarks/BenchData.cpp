// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <map>
#include <numeric>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "BenchCommon.h"
#include "ExShapes.h"

namespace bench {

// Produces the benchmarks' input data and holds it, along with the fixtures built from it, in
// process-wide caches. A generator or the atlas reader fills the records first; Finish then
// derives boxes, windows, pick points and removal ids from them. All random choices in a set come
// from one Rng, so adding, removing or reordering a draw changes everything drawn after it. The
// fixture cache holds one group at a time: CacheFind selects the group, and CacheStore files under
// whichever is selected. The caches take no locks, so they have to be used from one thread at a
// time.
bool g_CheckFailed = false;

// Group builds its cache keys from these names, so no two shapes may share one.
const char* ShapeName(Shape shape)
{
    switch (shape) {
    case Shape::Uniform:
        return "uniform";
    case Shape::Clustered:
        return "clustered";
    case Shape::Segments:
        return "segments";
    case Shape::Atlas:
        return "atlas";
    }
    return "?";
}

const char* OpName(Op op)
{
    switch (op) {
    case Op::OverlapSmall:
        return "OverlapSmall";
    case Op::OverlapLarge:
        return "OverlapLarge";
    case Op::IncludedIn:
        return "IncludedIn";
    case Op::PickedBy:
        return "PickedBy";
    }
    return "?";
}

// splitmix64: tiny, and the same sequence everywhere (unlike the standard distributions).
std::uint64_t Rng::Next()
{
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

double Rng::Uniform(double lo, double hi)
{
    // Keeps the top 53 bits, as many as a double holds exactly, and scales them to [0, 1). If the
    // shifted value is 2^52, the fraction is 0.5 and Uniform(0, 10) gives 5.
    return lo + (hi - lo) * static_cast<double>(Next() >> 11) * 0x1.0p-53;
}

double Rng::Normal()
{
    // Box-Muller transform, two draws a call. The lower bound keeps log away from zero, which also
    // limits the result to about 7.4 either way.
    const double u1 = Uniform(1e-12, 1.0);
    const double u2 = Uniform(0.0, 1.0);
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
}

G2BsEntity* MakeEntity(const Record& r)
{
    if (r.segment) {
        return new ExSegment(r.x1, r.y1, r.x2, r.y2, kPickReach);
    }
    return new ExRectangle(r.x1, r.y1, r.x2, r.y2, kPickReach);
}

namespace {

float Clamp(double v)
{
    return static_cast<float>(std::clamp(v, 0.0, static_cast<double>(kExtent)));
}

// Small boxes, 1 to 10 units a side, anywhere in the extent.
void GenerateUniform(Rng& rng, std::size_t n, std::vector<Record>& out)
{
    for (std::size_t i = 0; i < n; ++i) {
        // The margin of 10 leaves room for the widest box, so nothing here needs clamping.
        const double x = rng.Uniform(0.0, kExtent - 10.0);
        const double y = rng.Uniform(0.0, kExtent - 10.0);
        // Braces evaluate their items left to right, so the width is drawn before the height;
        // plain function arguments would leave that order open.
        out.push_back({false, static_cast<float>(x), static_cast<float>(y),
                       static_cast<float>(x + rng.Uniform(1.0, 10.0)),
                       static_cast<float>(y + rng.Uniform(1.0, 10.0))});
    }
}

// 50 dense clusters (normal spread of 80 units) of boxes 0.5 to 4 units a side; most of the
// extent stays empty.
void GenerateClustered(Rng& rng, std::size_t n, std::vector<Record>& out)
{
    constexpr int kClusters = 50;
    double cx[kClusters];
    double cy[kClusters];
    for (int c = 0; c < kClusters; ++c) {
        cx[c] = rng.Uniform(500.0, kExtent - 500.0);
        cy[c] = rng.Uniform(500.0, kExtent - 500.0);
    }
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t c = rng.Below(kClusters);
        const double x = cx[c] + 80.0 * rng.Normal();
        const double y = cy[c] + 80.0 * rng.Normal();
        // A centre may lie 500 from the edge while the spread reaches about 595, so clamping is
        // needed. It can flatten a box: x from 10002 to 10005 becomes 10000 to 10000.
        out.push_back({false, Clamp(x), Clamp(y), Clamp(x + rng.Uniform(0.5, 4.0)),
                       Clamp(y + rng.Uniform(0.5, 4.0))});
    }
}

// Outlines: polylines of 200 segments, 20 to 200 units long, turning gently, bouncing off the
// edges of the extent.
void GenerateSegments(Rng& rng, std::size_t n, std::vector<Record>& out)
{
    double x = 0;
    double y = 0;
    double heading = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // Records 0 to 199 form one chain, each starting where the last ended; record 200 starts a
        // new one elsewhere.
        if (i % 200 == 0) {
            x = rng.Uniform(0.0, kExtent);
            y = rng.Uniform(0.0, kExtent);
            heading = rng.Uniform(0.0, 6.283185307179586);
        }
        heading += 0.3 * rng.Normal();
        const double len = rng.Uniform(20.0, 200.0);
        double nx = x + len * std::cos(heading);
        double ny = y + len * std::sin(heading);
        // Mirrors the heading for the next segment: pi minus the heading flips the x direction and
        // keeps y. This segment is cut at the edge and can be shorter than 20: from x = 9990
        // heading right, it ends at 10000.
        if (nx < 0.0 || nx > kExtent) {
            heading = 3.141592653589793 - heading;
            nx = std::clamp(nx, 0.0, static_cast<double>(kExtent));
        }
        if (ny < 0.0 || ny > kExtent) {
            heading = -heading;
            ny = std::clamp(ny, 0.0, static_cast<double>(kExtent));
        }
        out.push_back({true, static_cast<float>(x), static_cast<float>(y),
                       static_cast<float>(nx), static_cast<float>(ny)});
        x = nx;
        y = ny;
    }
}

// The boxes, the query windows (sides 1 % and 10 % of the extent's, half of them centred on an
// entity, half anywhere), the pick points and the ids to remove of a data set whose records
// are in place.
void Finish(DataSet& data, Rng& rng, float x0, float y0, float x1, float y1)
{
    // Must be at least 1, since Below(n) takes a remainder by it.
    const std::size_t n = data.records.size();
    data.n = n;
    data.boxes.reserve(n);
    for (const Record& r : data.records) {
        std::unique_ptr<G2BsEntity> e(MakeEntity(r));
        data.boxes.push_back(e->GetBoundingBox());
    }
    const double w = static_cast<double>(x1) - x0;
    const double h = static_cast<double>(y1) - y0;
    // `side` in units of a kExtent-wide extent.
    auto window = [&](double cx, double cy, double side) {
        // Scales each axis by itself: with w = 360, a side of 100 becomes 3.6.
        const double sx = side * w / kExtent;
        const double sy = side * h / kExtent;
        // Windows are cut at the extent, not shifted: on a 0 to 10000 extent, a centre of 20 and a
        // side of 100 give 0 to 70.
        auto cx0 = [&](double v) { return static_cast<float>(std::clamp(v, static_cast<double>(x0), static_cast<double>(x1))); };
        auto cy0 = [&](double v) { return static_cast<float>(std::clamp(v, static_cast<double>(y0), static_cast<double>(y1))); };
        Box box;
        box.Extend(cx0(cx - sx / 2), cy0(cy - sy / 2));
        box.Extend(cx0(cx + sx / 2), cy0(cy + sy / 2));
        return box;
    };
    for (std::size_t q = 0; q < kQueryCount; ++q) {
        double cx = 0;
        double cy = 0;
        if (q % 2 == 0) {
            const Box& b = data.boxes[rng.Below(n)];
            cx = (b.min.x + b.max.x) / 2.0;
            cy = (b.min.y + b.max.y) / 2.0;
        } else {
            cx = rng.Uniform(x0, x1);
            cy = rng.Uniform(y0, y1);
        }
        data.smallWindows.push_back(window(cx, cy, kSmallSide));
        data.largeWindows.push_back(window(cx, cy, kLargeSide));
        // A point on the outline of a random entity: its first corner.
        const Record& r = data.records[rng.Below(n)];
        data.pickPoints.push_back(Point(r.x1, r.y1));
    }
    std::vector<std::uint32_t> ids(n);
    std::iota(ids.begin(), ids.end(), 0U);
    // A partial Fisher-Yates shuffle that settles just the first n/10 places. Swapping keeps the
    // ids distinct; below 10 records none are chosen.
    for (std::size_t i = 0; i < n / 10; ++i) {
        std::swap(ids[i], ids[i + rng.Below(n - i)]);
    }
    data.removeIds.assign(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(n / 10));
}

std::unique_ptr<DataSet> Generate(Shape shape, std::size_t n)
{
    auto data = std::make_unique<DataSet>();
    data->shape = shape;
    data->n = n;
    data->records.reserve(n);
    // The seed depends on the enumerator's value, so reordering Shape changes the data, and on n,
    // so a smaller set is not the start of a larger one.
    Rng rng(0x5EED0000ULL + static_cast<std::uint64_t>(shape) * 7919 + n);
    switch (shape) {
    case Shape::Uniform:
        GenerateUniform(rng, n, data->records);
        break;
    case Shape::Clustered:
        GenerateClustered(rng, n, data->records);
        break;
    case Shape::Segments:
        GenerateSegments(rng, n, data->records);
        break;
    case Shape::Atlas:
        break;  // read from its file, never generated
    }
    Finish(*data, rng, 0.0F, 0.0F, kExtent, kExtent);
    return data;
}

struct CacheState
{
    std::string group;
    std::map<std::string, std::shared_ptr<void>> entries;
};

CacheState& Cache()
{
    static CacheState cache;
    return cache;
}

}  // namespace

const DataSet& GetData(Shape shape, std::size_t n)
{
    static std::map<std::pair<int, std::size_t>, std::unique_ptr<DataSet>> sets;
    auto& slot = sets[{static_cast<int>(shape), n}];
    // Only a miss drops the other shapes, before the new set is generated, to hold down peak
    // memory. References to the dropped sets dangle from then on.
    if (!slot) {
        // Only the data of the running shape is kept.
        for (auto it = sets.begin(); it != sets.end();) {
            if (it->first.first != static_cast<int>(shape)) {
                it = sets.erase(it);
            } else {
                ++it;
            }
        }
        auto& fresh = sets[{static_cast<int>(shape), n}];
        fresh = Generate(shape, n);
        return *fresh;
    }
    return *slot;
}

std::string AtlasPath()
{
    const char* path = std::getenv("BENCH_ATLAS");
    return path != nullptr && *path != 0 ? path : "build/world-atlas/countries-10m-segments.g2d";
}

const DataSet* AtlasData()
{
    // Runs once, and a failure is remembered too: changing BENCH_ATLAS after the first call has no
    // effect.
    static const std::unique_ptr<DataSet> atlas = []() -> std::unique_ptr<DataSet> {
        std::ifstream in(AtlasPath());
        std::string line;
        // The first line is read and skipped unchecked; an empty file fails here.
        if (!in || !std::getline(in, line)) {
            return nullptr;
        }
        auto data = std::make_unique<DataSet>();
        data->shape = Shape::Atlas;
        float x0 = 0;
        float y0 = 0;
        float x1 = 0;
        float y1 = 0;
        // Lines "Segment x1 y1 x2 y2 tolerance"; anything else ends the read.
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string name;
            Record r{true, 0, 0, 0, 0};
            // One line that does not parse, even a blank one, rejects the whole file. The
            // tolerance is not read, as MakeEntity uses kPickReach.
            if (!(fields >> name >> r.x1 >> r.y1 >> r.x2 >> r.y2) || name != "Segment") {
                return nullptr;
            }
            // The first record sets the extent; starting from the zeros would stretch it to the
            // origin.
            const bool first = data->records.empty();
            x0 = first ? std::min(r.x1, r.x2) : std::min({x0, r.x1, r.x2});
            y0 = first ? std::min(r.y1, r.y2) : std::min({y0, r.y1, r.y2});
            x1 = first ? std::max(r.x1, r.x2) : std::max({x1, r.x1, r.x2});
            y1 = first ? std::max(r.y1, r.y2) : std::max({y1, r.y1, r.y2});
            data->records.push_back(r);
        }
        if (data->records.size() < 100) {
            return nullptr;
        }
        Rng rng(0xA71A5ULL);
        Finish(*data, rng, x0, y0, x1, y1);
        return data;
    }();
    return atlas.get();
}

std::string Group(Shape shape, std::size_t n)
{
    return std::string(ShapeName(shape)) + "/" + std::to_string(n);
}

void* CacheFind(const std::string& group, const std::string& key)
{
    CacheState& cache = Cache();
    if (cache.group != group) {
        cache.entries.clear();
        cache.group = group;
    }
    const auto it = cache.entries.find(key);
    // The pointer refers into the cache and lasts until its entry is replaced or dropped, so
    // Cached copies from it at once.
    return it == cache.entries.end() ? nullptr : it->second.get();
}

void CacheStore(const std::string& key, std::shared_ptr<void> value)
{
    // Files under the group last passed to CacheFind, so a build function run by Cached must not
    // ask for another group.
    Cache().entries[key] = std::move(value);
}

void CacheClear()
{
    Cache().entries.clear();
    Cache().group.clear();
}

std::size_t HeapInUse()
{
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
    // uordblks leaves out blocks that malloc maps directly, as it does for large ones; hblkhd adds
    // them.
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#else
    return 0;
#endif
}

}  // namespace bench
