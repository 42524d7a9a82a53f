// SPDX-License-Identifier: MIT
// Shared parts of the benchmark binary: the seeded data sets, the query windows, the fixture
// cache and the interface every measured implementation ("subject") offers.
// A subject owns what it built (models own their entities; baselines point at a model's
// entities and hold a shared reference to it). Answers are entity ids in generation order,
// so that every implementation can be checked against the default model of the same data.
#ifndef QRUTGEOM2D_BENCHMARKS_BENCHCOMMON_H
#define QRUTGEOM2D_BENCHMARKS_BENCHCOMMON_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>

#include "G2BsEntity.h"

class UtG2DefaultModel;
#include "ZnBase/ZnMB2DT.h"
#include "ZnBase/ZnV2DT.h"

namespace bench {

using Box = ZnMB2DT<float>;
using Point = ZnV2DT<float>;
using Ids = std::vector<std::uint32_t>;

/// Side of the square extent every data set fills; the windows are fractions of its area.
constexpr float kExtent = 10000.0F;
/// Window sides: 100 is 0.01 % of the extent's area, 1000 is 1 %.
constexpr float kSmallSide = 100.0F;
constexpr float kLargeSide = 1000.0F;
/// Pick tolerance of every generated shape, and the reach given to the indexed model.
constexpr float kPickReach = 0.5F;
/// Number of distinct windows (and pick points) a query benchmark cycles through.
constexpr std::size_t kQueryCount = 8;

/// Atlas: the world atlas's loose segments, read from a file (AtlasData); never generated.
enum class Shape { Uniform, Clustered, Segments, Atlas };
const char* ShapeName(Shape shape);

/// One generated entity: a rectangle or a segment from (x1, y1) to (x2, y2).
struct Record
{
    bool segment;
    float x1, y1, x2, y2;
};

/// A seeded data set with its query windows; identical for every implementation.
struct DataSet
{
    Shape shape;
    std::size_t n;
    std::vector<Record> records;
    std::vector<Box> boxes;  ///< the box of each record, as the entity computes it
    std::vector<Box> smallWindows;
    std::vector<Box> largeWindows;
    std::vector<Point> pickPoints;
    std::vector<std::uint32_t> removeIds;  ///< n/10 distinct ids, for Remove(entity)
};

/// The data set for (shape, n), generated once and cached (not for Shape::Atlas).
const DataSet& GetData(Shape shape, std::size_t n);
/// The world atlas's loose segments (file $BENCH_ATLAS, default
/// build/world-atlas/countries-10m-segments.g2d, as benchmarks/world-atlas.sh writes it), read
/// once; null when the file is missing or unreadable. Windows are 1 % and 10 % of the
/// extent's sides.
const DataSet* AtlasData();
/// The file AtlasData reads.
std::string AtlasPath();
/// A new heap entity for record `r`; the caller owns it.
G2BsEntity* MakeEntity(const Record& r);
/// 64-bit generator with fixed output on every platform.
struct Rng
{
    std::uint64_t state;
    explicit Rng(std::uint64_t seed) : state(seed) {}
    std::uint64_t Next();
    double Uniform(double lo, double hi);
    double Normal();
    std::size_t Below(std::size_t n) { return static_cast<std::size_t>(Next() % n); }
};

// --- the fixture cache ----------------------------------------------------------------------
// Fixtures are kept while the benchmarks of one (shape, n) run; asking for another group drops
// them all, so that the 10^6 sets of one shape are built once and never all live together.
void* CacheFind(const std::string& group, const std::string& key);
void CacheStore(const std::string& key, std::shared_ptr<void> value);
void CacheClear();

template <typename T, typename Build>
std::shared_ptr<T> Cached(const std::string& group, const std::string& key, Build build)
{
    if (void* found = CacheFind(group, key)) {
        return *static_cast<std::shared_ptr<T>*>(found);
    }
    std::shared_ptr<T> value = build();
    CacheStore(key, std::make_shared<std::shared_ptr<T>>(value));
    return value;
}
std::string Group(Shape shape, std::size_t n);

// --- subjects ---------------------------------------------------------------------------------
enum class Op { OverlapSmall, OverlapLarge, IncludedIn, PickedBy };
const char* OpName(Op op);

/// One implementation holding one data set. Run answers query `q` of `op` the implementation's
/// own way; with `answer` it also converts its result to ids (outside the timed path).
class Subject
{
public:
    virtual ~Subject() = default;
    /// Result size (hits, or 1/0 for picking); `answer` gets the ids when not null.
    virtual std::size_t Run(Op op, std::size_t q, Ids* answer) = 0;
};

/// One kind of subject as registered: which ops it answers and how it is built.
struct SubjectKind
{
    std::string name;
    std::vector<Op> ops;
    /// Answers come in model order (false: compared as sets, e.g. a raw rtree).
    bool ordered;
    /// The subject whose answers are the reference ("DefaultModel" or "DefaultModelEdited").
    std::string reference;
    /// Shapes it runs on (empty: all).
    std::vector<Shape> shapes;
    /// Entities with a zero-width or zero-height box are left out of the check: Qt widens such
    /// an item's rectangle by 1e-5 before testing it, so on a window edge it answers otherwise.
    bool skipDegenerate;
    std::function<std::shared_ptr<Subject>(const DataSet&)> build;
};

void AddModelSubjects(std::vector<SubjectKind>& kinds);
void AddBoostSubjects(std::vector<SubjectKind>& kinds);
void AddQtSubjects(std::vector<SubjectKind>& kinds);

/// The default model's fixture of a data set (entities, model, a raw list over the same
/// entities built interleaved with the model, and the entity-to-id table).
struct ModelFixture;
std::shared_ptr<ModelFixture> GetModelFixture(const DataSet& data);
/// The default model's entity for each id (for baselines that build entity lists).
const std::vector<G2BsEntity*>& FixtureEntities(const ModelFixture& fixture);
/// A new fixture, not cached: a default or indexed model of `data`, built in id order or, with
/// `edited`, as the edited variants are (entities allocated in random order, then n random
/// moves to the end).
std::shared_ptr<ModelFixture> BuildModelFixture(const DataSet& data, bool indexed, bool edited);
/// The fixture's model (it owns the fixture's entities).
UtG2DefaultModel& FixtureModel(ModelFixture& fixture);
/// A new default-model fixture with its raw list (built interleaved with the model), not cached.
std::shared_ptr<ModelFixture> BuildModelFixtureWithRaw(const DataSet& data);
/// The raw std::list over copies of the entities (built only for the cached default fixture).
const std::list<G2BsEntity*>& FixtureRaw(const ModelFixture& fixture);
/// The same list, to change (the fixture's raw list must keep every entity of FixtureRawEntities).
std::list<G2BsEntity*>& FixtureRawList(ModelFixture& fixture);
/// The raw list's entity of each id.
const std::vector<G2BsEntity*>& FixtureRawEntities(const ModelFixture& fixture);
/// The id of one of the fixture's entities (model or raw list), 0xFFFFFFFF when unknown.
std::uint32_t FixtureId(const ModelFixture& fixture, const G2BsEntity* entity);
/// Ids of a list of the fixture's entities (0xFFFFFFFF for one it does not know).
void FixtureIds(const ModelFixture& fixture, const std::list<G2BsEntity*>& list, Ids& out);

/// At N = 10^6: five repetitions, only their median reported (with `onePass`, one iteration
/// each, for benchmarks whose iteration is a whole pass over the data).
inline void RepeatAtLargeN(benchmark::internal::Benchmark* b, std::size_t n, bool onePass)
{
    if (n >= 1000000) {
        b->Repetitions(5)->ReportAggregatesOnly(true);
        if (onePass) {
            b->Iterations(1);
        }
    }
}

/// Registers the benchmarks behind the goal table: interleaved passes, medians, ratios.
void RegisterGoalBenchmarks();

/// Text of the whole default model of a data set (its Write output), cached.
std::shared_ptr<const std::string> GetModelText(const DataSet& data);

/// Registers the Add, Remove, Write, Read and memory benchmarks of one data set.
void RegisterMutationBenchmarks(Shape shape, std::size_t n);
void RegisterBoostMutationBenchmarks(Shape shape, std::size_t n);
void RegisterQtMutationBenchmarks(Shape shape, std::size_t n);

/// Creates the Qt application the scenes need (offscreen), and destroys it; no-ops without Qt.
void StartQt(int& argc, char** argv);
void StopQt();

/// Heap bytes in use now (glibc mallinfo2), or 0 where not available.
std::size_t HeapInUse();

/// Set when any check against the default model failed; main then exits with 1.
extern bool g_CheckFailed;

}  // namespace bench

#endif
