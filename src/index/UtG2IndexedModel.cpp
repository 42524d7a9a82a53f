// SPDX-License-Identifier: MIT
#include "UtG2IndexedModel.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <istream>
#include <limits>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include <boost/geometry/algorithms/covered_by.hpp>
#include <boost/geometry/geometries/box.hpp>
#include <boost/geometry/geometries/point.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <boost/geometry/strategies/strategies.hpp>  // the R* insertion needs the distance strategies
#include <boost/iterator/function_output_iterator.hpp>

#include "../model/UtG2PointerTable.h"
#include "G2BsEntity.h"

namespace {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

using Point = bg::model::point<float, 2, bg::cs::cartesian>;
using Box = bg::model::box<Point>;

// One indexed entity: the box it was indexed under (corners in order), its order stamp and
// the entity. Stamps grow with every insertion, so sorting by stamp gives model order. The
// pointer is kept as bytes so that an entry takes 28 bytes instead of 32 (the tree's nodes
// are the larger part of the index's memory).
using Stamp = std::uint32_t;
constexpr Stamp kLastStamp = std::numeric_limits<Stamp>::max();

struct Entry
{
    Box box;
    Stamp stamp;
    std::array<unsigned char, sizeof(void*)> pointer{};

    Entry(const Box& box_, G2BsEntity* entity, Stamp stamp_) : box(box_), stamp(stamp_)
    {
        std::memcpy(pointer.data(), &entity, pointer.size());
    }
    G2BsEntity* Entity() const
    {
        G2BsEntity* entity = nullptr;
        std::memcpy(&entity, pointer.data(), pointer.size());
        return entity;
    }
};

struct EntryBox
{
    using result_type = const Box&;
    result_type operator()(const Entry& entry) const { return entry.box; }
};

// Removal finds an entry by its entity alone, so the caller needs only a point of the
// indexed box to steer the search (see KeyTable).
struct SameEntity
{
    bool operator()(const Entry& a, const Entry& b) const { return a.Entity() == b.Entity(); }
};

// R* with 16 entries a node: among the trees tried (quadratic, linear and R* splits, 8 to 32
// entries) it gave the fastest small-window queries, at 55-60 bytes per entity once built by
// insertion (about 40 when packed by Read).
using Tree = bgi::rtree<Entry, bgi::rstar<16>, EntryBox, SameEntity>;

struct Hit
{
    Stamp stamp;
    G2BsEntity* entity;
};

// Puts `hits` in stamp order (model order). Few hits go to std::sort; many (a window over a
// dense area returns hundreds to thousands) to a least-significant-byte radix sort on the
// stamp, which makes two passes over the hits per byte where the comparison sort makes
// about log2(n) with branches it cannot predict; a byte that is the same in every stamp is
// skipped. Stamps are distinct, so both give the same order. `buffer` is scratch space.
void SortByStamp(std::vector<Hit>& hits, std::vector<Hit>& buffer)
{
    constexpr std::size_t kRadixFrom = 128;
    constexpr std::size_t kDigits = sizeof(Stamp);
    if (hits.size() < kRadixFrom) {
        std::sort(hits.begin(), hits.end(),
                  [](const Hit& a, const Hit& b) { return a.stamp < b.stamp; });
        return;
    }
    // Every index below is a byte (masked with 0xFF) into a 256-entry array, or d < kDigits.
    // NOLINTBEGIN(cppcoreguidelines-pro-bounds-constant-array-index)
    std::array<std::array<std::uint32_t, 256>, kDigits> counts{};
    for (const Hit& hit : hits) {
        for (std::size_t d = 0; d < kDigits; ++d) {
            ++counts[d][(hit.stamp >> (8 * d)) & 0xFFU];
        }
    }
    buffer.resize(hits.size());
    for (std::size_t d = 0; d < kDigits; ++d) {
        std::array<std::uint32_t, 256>& next = counts[d];
        if (next[(hits.front().stamp >> (8 * d)) & 0xFFU] == hits.size()) {
            continue;  // every stamp has this byte: the pass would change nothing
        }
        std::uint32_t sum = 0;
        for (std::uint32_t& count : next) {
            sum += std::exchange(count, sum);
        }
        for (const Hit& hit : hits) {
            buffer[next[(hit.stamp >> (8 * d)) & 0xFFU]++] = hit;
        }
        hits.swap(buffer);
    }
    // NOLINTEND(cppcoreguidelines-pro-bounds-constant-array-index)
}

bool IsFinite(const ZnMB2DT<float>& box)
{
    return std::isfinite(box.min.x) && std::isfinite(box.min.y) && std::isfinite(box.max.x) &&
           std::isfinite(box.max.y);
}

bool HasNaN(const ZnMB2DT<float>& box)
{
    return std::isnan(box.min.x) || std::isnan(box.min.y) || std::isnan(box.max.x) ||
           std::isnan(box.max.y);
}

// The entity's box with its corners put in order: it encloses every point that the box tests
// of ZnMB2DT can accept, even for a box whose corners were stored the wrong way round.
Box IndexBox(const ZnMB2DT<float>& box)
{
    return Box(Point(std::min(box.min.x, box.max.x), std::min(box.min.y, box.max.y)),
               Point(std::max(box.min.x, box.max.x), std::max(box.min.y, box.max.y)));
}

// Rounds toward minus or plus infinity onto a float, so a search box never shrinks.
float FloatBelow(double value)
{
    if (value < -static_cast<double>(FLT_MAX)) {
        return -std::numeric_limits<float>::infinity();
    }
    if (value > static_cast<double>(FLT_MAX)) {
        return FLT_MAX;
    }
    float f = static_cast<float>(value);
    return static_cast<double>(f) > value ? std::nextafter(f, -FLT_MAX) : f;
}

float FloatAbove(double value)
{
    return -FloatBelow(-value);
}

// The square of half-side `reach` around `point`, widened by a margin that covers the
// rounding of the float tests that decide afterwards.
Box SearchSquare(const ZnV2DT<float>& point, float reach)
{
    const double r = reach;
    const double marginX = (std::fabs(static_cast<double>(point.x)) + r) * 1e-6;
    const double marginY = (std::fabs(static_cast<double>(point.y)) + r) * 1e-6;
    return Box(Point(FloatBelow(point.x - r - marginX), FloatBelow(point.y - r - marginY)),
               Point(FloatAbove(point.x + r + marginX), FloatAbove(point.y + r + marginY)));
}

// Euclidean distance from the box to the point within `reach`. On each axis the distance is
// how far the point lies outside the farther edge (0 inside or on the box), as the point test
// of ZnMB2DT measures it; boxes with a NaN coordinate are never close.
bool IsCloseTo(const ZnMB2DT<float>& box, const ZnV2DT<float>& point, float reach)
{
    if (HasNaN(box)) {
        return false;
    }
    auto axis = [](double p, double lo, double hi) { return std::max({0.0, lo - p, p - hi}); };
    const double dx = axis(point.x, box.min.x, box.max.x);
    const double dy = axis(point.y, box.min.y, box.max.y);
    const double r = reach;
    return dx * dx + dy * dy <= r * r;
}

const std::string& RedrawMessage()
{
    static const std::string message("REDRAW");
    return message;
}

// The lower corner of the box an entity was indexed under: enough to steer the tree's removal
// to its entry. NaN marks an entity kept outside the tree (see Index).
struct Corner
{
    float x = 0.0F;
    float y = 0.0F;
};
using KeyTable = utg2::PointerTable<Corner>;

// Query scratch, one set per thread, so that readers of one model on several threads share
// nothing mutable. Kept across queries so that large answers cost no allocator work, up to a
// bound; when no query of a period used a quarter of the kept capacity (one huge answer was
// an outlier), it is given back. A query from inside another's callback (an IsPicked, a
// visitor) finds the scratch taken and uses vectors of its own.
constexpr std::size_t kKeptScratch = std::size_t{1} << 18;  // hits: 4 MiB a vector
constexpr std::size_t kTrimPeriod = 64;
constexpr std::size_t kTrimFloor = 4096;

struct ThreadScratch
{
    std::vector<Hit> hits;
    std::vector<Hit> sort;
    std::size_t recentMax = 0;  ///< most hits of a query in the current period
    std::size_t queries = 0;    ///< queries in the current period
    int active = 0;             ///< queries of this thread under way (nested ones included)
    bool releasing = false;     ///< ReleaseThreadScratch ran during a query: keep nothing
};

ThreadScratch& Scratch()
{
    thread_local ThreadScratch scratch;
    return scratch;
}

// Hands vectors taken from the thread's scratch back to it (or frees them beyond the bound).
void KeepScratch(std::vector<Hit>&& hits, std::vector<Hit>&& sort)
{
    ThreadScratch& s = Scratch();
    if (s.releasing) {
        std::vector<Hit>().swap(hits);
        std::vector<Hit>().swap(sort);
        s.releasing = s.active != 0;
        return;
    }
    s.recentMax = std::max(s.recentMax, hits.size());
    if (++s.queries >= kTrimPeriod) {
        for (std::vector<Hit>* v : {&hits, &sort}) {
            if (v->capacity() > kTrimFloor && v->capacity() / 4 > s.recentMax) {
                std::vector<Hit>().swap(*v);
            }
        }
        s.queries = 0;
        s.recentMax = 0;
    }
    if (hits.capacity() <= kKeptScratch && hits.capacity() >= s.hits.capacity()) {
        hits.clear();
        s.hits = std::move(hits);
    }
    if (sort.capacity() <= kKeptScratch && sort.capacity() >= s.sort.capacity()) {
        sort.clear();
        s.sort = std::move(sort);
    }
}

// The hits of one query, in this thread's scratch; handed back when it goes out of scope.
class ScratchHits
{
public:
    ScratchHits() : m_Hits(std::move(Scratch().hits)), m_Sort(std::move(Scratch().sort))
    {
        m_Hits.clear();
        ++Scratch().active;
    }
    ScratchHits(const ScratchHits&) = delete;
    ScratchHits& operator=(const ScratchHits&) = delete;
    ~ScratchHits()
    {
        --Scratch().active;
        KeepScratch(std::move(m_Hits), std::move(m_Sort));
    }

    std::vector<Hit>& Hits() { return m_Hits; }
    std::vector<Hit>& Sort() { return m_Sort; }

private:
    std::vector<Hit> m_Hits;
    std::vector<Hit> m_Sort;
};

// The tree holds every held entity whose box is finite; `outliers` the others (NaN or
// infinite coordinates), which every query tests in turn. `keys` holds them all.
struct Index
{
    Tree tree;
    KeyTable keys;
    std::vector<Entry> outliers;
    Stamp nextStamp = 0;  ///< renumbered from 0 by a rebuild before it runs out

    /// Indexes `entity` under its current box; with `bulk`, its tree entry goes there for
    /// a packing pass instead of into the tree. Under std::bad_alloc the tree may be left
    /// inconsistent (as Boost's rtree documents): the caller then drops the whole index.
    void Insert(G2BsEntity* entity, Stamp stamp, std::vector<Entry>* bulk = nullptr)
    {
        const ZnMB2DT<float>& box = entity->GetBoundingBox();
        const Entry entry{IndexBox(box), entity, stamp};
        keys.Reserve(keys.Size() + 1);  // the key's place first: Place below cannot fail
        if (IsFinite(box)) {
            if (bulk != nullptr) {
                bulk->push_back(entry);
            } else {
                tree.insert(entry);
            }
            keys.Insert(entity,
                        Corner{entry.box.min_corner().get<0>(), entry.box.min_corner().get<1>()});
        } else {
            outliers.push_back(entry);
            const float nan = std::numeric_limits<float>::quiet_NaN();
            keys.Insert(entity, Corner{nan, nan});
        }
    }

    /// Takes `entity` out of the index; its stamp goes to `stamp`. False when not indexed.
    bool Erase(G2BsEntity* entity, Stamp* stamp = nullptr)
    {
        KeyTable::Slot* slot = keys.Find(entity);
        if (slot == nullptr) {
            return false;
        }
        if (std::isnan(slot->value.x)) {
            auto it = std::find_if(outliers.begin(), outliers.end(),
                                   [entity](const Entry& e) { return e.Entity() == entity; });
            if (it != outliers.end()) {
                if (stamp != nullptr) {
                    *stamp = it->stamp;
                }
                *it = outliers.back();
                outliers.pop_back();
            }
        } else {
            const Point corner(slot->value.x, slot->value.y);
            const Entry key{Box(corner, corner), entity, 0};
            if (stamp != nullptr) {
                tree.query(bgi::intersects(key.box) && bgi::satisfies([entity](const Entry& e) {
                               return e.Entity() == entity;
                           }),
                           boost::make_function_output_iterator(
                               [stamp](const Entry& e) { *stamp = e.stamp; }));
            }
            tree.remove(key);
        }
        keys.Erase(slot);
        return true;
    }

    /// The hits of `predicate` in the tree and of every outlier that pass `test` on the
    /// entity's current box, in model order, into `scratch`. Reads the index only: any number
    /// of threads may collect at once, each into its own scratch.
    template <typename Predicate, typename Test>
    void Collect(const Predicate& predicate, const Test& test, ScratchHits& scratch) const
    {
        std::vector<Hit>& hits = scratch.Hits();
        tree.query(predicate, boost::make_function_output_iterator([&hits](const Entry& e) {
                       hits.push_back(Hit{e.stamp, e.Entity()});
                   }));
        for (const Entry& e : outliers) {
            hits.push_back(Hit{e.stamp, e.Entity()});
        }
        // The current boxes are read in a loop of their own, after the tree walk, so that the
        // processor can fetch several entities at once.
        hits.erase(
            std::remove_if(hits.begin(), hits.end(),
                           [&test](const Hit& hit) { return !test(hit.entity->GetBoundingBox()); }),
            hits.end());
        SortByStamp(hits, scratch.Sort());
    }
};

// The hits of Index::Collect as a new list, in model order.
template <typename Predicate, typename Test>
std::list<G2BsEntity*> CollectList(const Index& index, const Predicate& predicate, const Test& test)
{
    ScratchHits scratch;
    index.Collect(predicate, test, scratch);
    std::list<G2BsEntity*> result;
    for (const Hit& hit : scratch.Hits()) {
        result.push_back(hit.entity);
    }
    return result;
}

}  // namespace

// The index and what tells whether it may answer. It answers only while `built` is set, no
// Read is under way and `revision` equals the default model's Revision(): every change made
// past this class (a UtG2DefaultModel member called by qualified name, from anywhere, even
// from inside this model's own announcements) moves Revision() on, and the queries then walk
// the list until the next change of this class builds the index anew. So a query never
// writes anything, and an index that an allocation failure left half done is never read.
struct UtG2IndexedModel::Impl
{
    Index index;
    bool built = false;          ///< the index holds exactly the held entities
    std::uint64_t revision = 0;  ///< the default model's Revision() the index matches
    int reading = 0;  ///< depth of Read or assignment under way: entities are indexed at its end

    void Drop()
    {
        built = false;
        Index empty;
        std::swap(index.tree, empty.tree);
        std::swap(index.keys, empty.keys);
        std::swap(index.outliers, empty.outliers);
    }
};

bool UtG2IndexedModel::IndexAnswers() const
{
    return m_Impl->built && m_Impl->reading == 0 && m_Impl->revision == Revision();
}

void UtG2IndexedModel::SyncIndex()
{
    if (m_Impl->reading == 0 && !IndexAnswers()) {
        RebuildIndex();
    }
}

void UtG2IndexedModel::IndexChanged()
{
    m_Impl->revision = Revision();
}

UtG2IndexedModel::UtG2IndexedModel(float pickReach)
    : m_Impl(new Impl), m_PickReach(pickReach >= 0.0F ? pickReach : 0.0F)
{
    m_Impl->built = true;
    m_Impl->revision = Revision();
}

UtG2IndexedModel::UtG2IndexedModel(const UtG2IndexedModel& other)
    : UtG2DefaultModel(other), m_Impl(new Impl), m_PickReach(other.m_PickReach)
{
    RebuildIndex();
}

UtG2IndexedModel& UtG2IndexedModel::operator=(const UtG2IndexedModel& other)
{
    if (this == &other) {
        return *this;
    }
    // The clones are stored through Add without being indexed (as Read does), then indexed
    // in one packing pass.
    m_Impl->Drop();
    ++m_Impl->reading;
    try {
        UtG2DefaultModel::operator=(other);  // all or nothing
    } catch (...) {
        --m_Impl->reading;
        RebuildIndex();
        throw;
    }
    --m_Impl->reading;
    m_PickReach = other.m_PickReach;
    RebuildIndex();
    return *this;
}

UtG2IndexedModel::~UtG2IndexedModel()
{
    delete m_Impl;
}

// --- text form ---------------------------------------------------------------------------

void UtG2IndexedModel::Read(std::istream& is)
{
    // Entities are stored by Add without being indexed, then indexed in one packing pass.
    m_Impl->Drop();
    ++m_Impl->reading;
    try {
        UtG2DefaultModel::Read(is);
    } catch (...) {
        --m_Impl->reading;
        RebuildIndex();
        throw;
    }
    --m_Impl->reading;
    RebuildIndex();
}

void UtG2IndexedModel::RebuildIndex()
{
    // Built aside and swapped in, so that a failed allocation leaves no half-built index; the
    // queries then walk the list and the next change tries again.
    Impl& impl = *m_Impl;
    impl.Drop();
    if (impl.reading != 0) {
        return;
    }
    try {
        Index fresh;
        fresh.keys.Reserve(Count());
        std::vector<Entry> entries;
        entries.reserve(Count());
        auto insert = [&fresh, &entries](G2BsEntity* entity) {
            fresh.Insert(entity, fresh.nextStamp++, &entries);
            return true;
        };
        VisitAll(EntityVisitor(insert));
        Tree packed(entries.begin(), entries.end());
        fresh.tree.swap(packed);
        std::swap(impl.index.tree, fresh.tree);
        std::swap(impl.index.keys, fresh.keys);
        std::swap(impl.index.outliers, fresh.outliers);
        impl.index.nextStamp = fresh.nextStamp;
        impl.built = true;
        impl.revision = Revision();
    } catch (const std::bad_alloc&) {
        impl.Drop();
    }
}

// --- membership --------------------------------------------------------------------------

bool UtG2IndexedModel::Add(G2BsEntity* entity)
{
    SyncIndex();
    if (entity == nullptr || UtG2DefaultModel::Exist(entity)) {
        return false;
    }
    if (m_Impl->built && m_Impl->reading == 0) {
        if (m_Impl->index.nextStamp == kLastStamp) {
            RebuildIndex();  // stamps from 0 again, in model order
        }
        // Indexed first, so that observers told below find it.
        try {
            if (m_Impl->built) {
                m_Impl->index.Insert(entity, m_Impl->index.nextStamp++);
            }
        } catch (const std::bad_alloc&) {
            m_Impl->Drop();  // the list answers until the next change rebuilds the index
        }
    }
    try {
        Attach(entity);  // refuses nothing here: null and held entities were refused above
    } catch (...) {
        EraseFromIndex(entity);
        throw;
    }
    if (m_Impl->built) {
        IndexChanged();
    }
    NotityAll(RedrawMessage());
    return true;
}

void UtG2IndexedModel::EraseFromIndex(G2BsEntity* entity)
{
    if (!m_Impl->built) {
        return;
    }
    try {
        m_Impl->index.Erase(entity);
    } catch (const std::bad_alloc&) {
        m_Impl->Drop();
    }
}

std::list<G2BsEntity*> UtG2IndexedModel::Remove(const ZnMB2DT<float>& box)
{
    SyncIndex();
    if (!IndexAnswers() || HasNaN(box)) {
        return UtG2DefaultModel::Remove(box);  // all or nothing under std::bad_alloc
    }
    const Box query(Point(box.min.x, box.min.y), Point(box.max.x, box.max.y));
    std::list<G2BsEntity*> removed;
    try {
        removed = CollectList(
            m_Impl->index, bgi::covered_by(query),
            [&box](const ZnMB2DT<float>& current) { return box.Includes(current, 0.0F); });
    } catch (const std::bad_alloc&) {
        m_Impl->Drop();
        return UtG2DefaultModel::Remove(box);
    }
    for (G2BsEntity* entity : removed) {
        EraseFromIndex(entity);
        Detach(entity);
    }
    if (m_Impl->built) {
        IndexChanged();
    }
    return removed;
}

G2BsEntity* UtG2IndexedModel::Remove(G2BsEntity* entity)
{
    SyncIndex();
    if (!UtG2DefaultModel::Exist(entity)) {
        return nullptr;
    }
    // Out of the index first, so that observers told below miss it.
    EraseFromIndex(entity);
    Detach(entity);
    if (m_Impl->built) {
        IndexChanged();
    }
    NotityAll(RedrawMessage());
    return entity;
}

bool UtG2IndexedModel::Refresh(G2BsEntity* entity)
{
    SyncIndex();
    // The default model's Refresh moves the revision on (a visit under way ends); the index,
    // brought up to date below, is then recorded as matching again.
    if (!UtG2DefaultModel::Refresh(entity)) {
        return false;
    }
    if (!m_Impl->built || m_Impl->reading != 0) {
        return true;  // indexed when the pending rebuild runs
    }
    try {
        Stamp stamp = 0;
        if (!m_Impl->index.Erase(entity, &stamp)) {
            RebuildIndex();  // held but not indexed: only a bypass of the index leads here
            return true;
        }
        m_Impl->index.Insert(entity, stamp);  // the same stamp keeps its place in model order
    } catch (const std::bad_alloc&) {
        m_Impl->Drop();
        return true;
    }
    IndexChanged();
    return true;
}

void UtG2IndexedModel::ReleaseThreadScratch() noexcept
{
    ThreadScratch& s = Scratch();
    std::vector<Hit>().swap(s.hits);
    std::vector<Hit>().swap(s.sort);
    s.recentMax = 0;
    s.queries = 0;
    s.releasing = s.active != 0;
}

// --- queries -----------------------------------------------------------------------------

std::list<G2BsEntity*> UtG2IndexedModel::GetElementsOverlapedOn(const ZnMB2DT<float>& box)
{
    if (!IndexAnswers()) {
        return UtG2DefaultModel::GetElementsOverlapedOn(box);
    }
    if (HasNaN(box)) {
        return {};
    }
    const Box query(Point(box.min.x, box.min.y), Point(box.max.x, box.max.y));
    return CollectList(
        m_Impl->index, bgi::intersects(query),
        [&box](const ZnMB2DT<float>& current) { return box.Overlaps(current, 0.0F); });
}

std::list<G2BsEntity*> UtG2IndexedModel::GetElementsIncludedIn(const ZnMB2DT<float>& box)
{
    if (!IndexAnswers()) {
        return UtG2DefaultModel::GetElementsIncludedIn(box);
    }
    if (HasNaN(box)) {
        return {};
    }
    const Box query(Point(box.min.x, box.min.y), Point(box.max.x, box.max.y));
    return CollectList(
        m_Impl->index, bgi::covered_by(query),
        [&box](const ZnMB2DT<float>& current) { return box.Includes(current, 0.0F); });
}

G2BsEntity* UtG2IndexedModel::GetElementsPickedBy(const ZnV2DT<float>& point)
{
    if (!IndexAnswers()) {
        return UtG2DefaultModel::GetElementsPickedBy(point);
    }
    // A point that is not finite lies beyond any reach of every box.
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) {
        return nullptr;
    }
    const float reach = m_PickReach;
    ScratchHits scratch;
    m_Impl->index.Collect(
        bgi::intersects(SearchSquare(point, reach)),
        [&point, reach](const ZnMB2DT<float>& current) { return current.Includes(point, reach); },
        scratch);
    G2BsEntity* picked = nullptr;
    for (const Hit& hit : scratch.Hits()) {
        if (hit.entity->IsPicked(point)) {
            picked = hit.entity;
            break;
        }
    }
    return picked;
}

std::list<G2BsEntity*> UtG2IndexedModel::GetElementsCloseTo(const ZnV2DT<float>& point,
                                                            float distance)
{
    if (!(distance >= 0.0F) || !std::isfinite(point.x) || !std::isfinite(point.y)) {
        return {};
    }
    auto close = [&point, distance](const ZnMB2DT<float>& current) {
        return IsCloseTo(current, point, distance);
    };
    if (!IndexAnswers()) {
        std::list<G2BsEntity*> result;
        auto collect = [&close, &result](G2BsEntity* entity) {
            if (close(entity->GetBoundingBox())) {
                result.push_back(entity);
            }
            return true;
        };
        VisitAll(EntityVisitor(collect));
        return result;
    }
    return CollectList(m_Impl->index, bgi::intersects(SearchSquare(point, distance)), close);
}

// --- upkeep ------------------------------------------------------------------------------

void UtG2IndexedModel::Compact()
{
    SyncIndex();
    const bool answered = IndexAnswers();
    UtG2DefaultModel::Compact();  // all or nothing; same entities, same order; moves Revision()
    if (answered) {
        RebuildIndex();  // one packing pass; under std::bad_alloc the list answers meanwhile
    }
}

// --- visitor queries ---------------------------------------------------------------------

template <typename Predicate, typename Test>
void UtG2IndexedModel::VisitHits(const Predicate& predicate, const Test& test,
                                 const EntityVisitor& visit) const
{
    ScratchHits scratch;
    m_Impl->index.Collect(predicate, test, scratch);
    const std::uint64_t start = Revision();
    for (const Hit& hit : scratch.Hits()) {
        // Tested again as it is handed over: an earlier call may have moved it (a move the
        // host reports by Refresh ends the visit; one it has not reported yet is caught here).
        if (!test(hit.entity->GetBoundingBox())) {
            continue;
        }
        if (!visit(hit.entity) || Revision() != start) {
            return;  // asked to stop, or the callable changed the model: later hits may be gone
        }
    }
}

void UtG2IndexedModel::VisitOverlapedOn(const ZnMB2DT<float>& box, const EntityVisitor& visit) const
{
    if (!IndexAnswers()) {
        UtG2DefaultModel::VisitOverlapedOn(box, visit);
        return;
    }
    if (HasNaN(box)) {
        return;
    }
    const Box query(Point(box.min.x, box.min.y), Point(box.max.x, box.max.y));
    VisitHits(
        bgi::intersects(query),
        [&box](const ZnMB2DT<float>& current) { return box.Overlaps(current, 0.0F); }, visit);
}

void UtG2IndexedModel::VisitIncludedIn(const ZnMB2DT<float>& box, const EntityVisitor& visit) const
{
    if (!IndexAnswers()) {
        UtG2DefaultModel::VisitIncludedIn(box, visit);
        return;
    }
    if (HasNaN(box)) {
        return;
    }
    const Box query(Point(box.min.x, box.min.y), Point(box.max.x, box.max.y));
    VisitHits(
        bgi::covered_by(query),
        [&box](const ZnMB2DT<float>& current) { return box.Includes(current, 0.0F); }, visit);
}
