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
#include <utility>
#include <vector>

#include <boost/geometry/algorithms/covered_by.hpp>
#include <boost/geometry/geometries/box.hpp>
#include <boost/geometry/geometries/point.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <boost/geometry/strategies/strategies.hpp>  // the R* insertion needs the distance strategies
#include <boost/iterator/function_output_iterator.hpp>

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

constexpr std::size_t kMinSlots = 16;
constexpr std::size_t kKeptScratch = 4096;

std::size_t HashPointer(const G2BsEntity* entity)
{
    auto h = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(entity));
    h *= 0x9E3779B97F4A7C15ULL;
    h ^= h >> 32;
    return static_cast<std::size_t>(h);
}

// Open-addressing table from each indexed entity to one point of the box it was indexed
// under (its lower corner): enough to steer the tree's removal to the entry, in 16 bytes.
// A NaN point marks an entity kept outside the tree. Linear probing with backward-shift
// deletion; the capacity grows by half and the table is kept at most 4/5 full, which holds
// memory near 20-30 bytes per entity at any size while probe runs stay short.
class KeyTable
{
public:
    struct Slot
    {
        G2BsEntity* key = nullptr;  ///< null marks an empty slot
        float x = 0.0F;
        float y = 0.0F;
    };

    Slot* Find(const G2BsEntity* entity) const
    {
        if (entity == nullptr || m_Capacity == 0) {
            return nullptr;
        }
        for (std::size_t i = Home(entity);; i = Next(i)) {
            Slot& slot = m_Slots[i];
            if (slot.key == entity) {
                return &slot;
            }
            if (slot.key == nullptr) {
                return nullptr;
            }
        }
    }

    void Reserve(std::size_t count)
    {
        if (count <= MaxSize(m_Capacity)) {
            return;
        }
        std::size_t capacity = std::max(m_Capacity, kMinSlots);
        while (count > MaxSize(capacity)) {
            capacity += capacity / 2;
        }
        auto slots = std::make_unique<Slot[]>(capacity);
        std::unique_ptr<Slot[]> old = std::exchange(m_Slots, std::move(slots));
        const std::size_t oldCapacity = std::exchange(m_Capacity, capacity);
        for (std::size_t i = 0; i < oldCapacity; ++i) {
            if (old[i].key != nullptr) {
                Place(old[i]);
            }
        }
    }

    /// `entity` must not be in the table.
    void Insert(G2BsEntity* entity, float x, float y)
    {
        Reserve(m_Size + 1);
        Place(Slot{entity, x, y});
        ++m_Size;
    }

    void Erase(Slot* slot)
    {
        std::size_t hole = static_cast<std::size_t>(slot - m_Slots.get());
        for (std::size_t j = Next(hole); m_Slots[j].key != nullptr; j = Next(j)) {
            const std::size_t home = Home(m_Slots[j].key);
            // The entry at j may fill the hole unless its home lies cyclically in (hole, j].
            const bool homeBetween =
                hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
            if (!homeBetween) {
                m_Slots[hole] = m_Slots[j];
                hole = j;
            }
        }
        m_Slots[hole].key = nullptr;
        --m_Size;
    }

    void Clear()
    {
        m_Slots.reset();
        m_Capacity = 0;
        m_Size = 0;
    }

private:
    static std::size_t MaxSize(std::size_t capacity) { return capacity - capacity / 5; }
    std::size_t Home(const G2BsEntity* entity) const { return HashPointer(entity) % m_Capacity; }
    std::size_t Next(std::size_t i) const { return i + 1 == m_Capacity ? 0 : i + 1; }

    void Place(const Slot& slot)
    {
        std::size_t i = Home(slot.key);
        while (m_Slots[i].key != nullptr) {
            i = Next(i);
        }
        m_Slots[i] = slot;
    }

    std::unique_ptr<Slot[]> m_Slots;
    std::size_t m_Capacity = 0;  ///< slots in m_Slots
    std::size_t m_Size = 0;      ///< entities in the table
};

}  // namespace

// The tree holds every held entity whose box is finite; `outliers` the others (NaN or
// infinite coordinates), which every query tests in turn. `keys` holds them all. While
// `deferred` is set (during Read, or after a rebuild that failed) the index is not used and
// the queries walk the list as the default model does.
struct UtG2IndexedModel::Impl
{
    Tree tree;
    KeyTable keys;
    std::vector<Entry> outliers;
    std::vector<Hit> scratch;
    std::vector<Hit> sortScratch;
    Stamp nextStamp = 0;  ///< renumbered from 0 by a rebuild before it runs out
    bool deferred = false;
    std::uint64_t revision = 0;  ///< the default model's Revision() the index matches
    int changing = 0;            ///< depth of this model's own changes under way

    void Clear()
    {
        tree.clear();
        keys.Clear();
        outliers.clear();
        outliers.shrink_to_fit();
        scratch = {};
        sortScratch = {};
    }

    /// Indexes `entity` under its current box; with `bulk`, its tree entry goes there for
    /// a packing pass instead of into the tree.
    void Insert(G2BsEntity* entity, Stamp stamp, std::vector<Entry>* bulk = nullptr)
    {
        const ZnMB2DT<float>& box = entity->GetBoundingBox();
        const Entry entry{IndexBox(box), entity, stamp};
        if (IsFinite(box)) {
            if (bulk != nullptr) {
                bulk->push_back(entry);
            } else {
                tree.insert(entry);
            }
            keys.Insert(entity, entry.box.min_corner().get<0>(), entry.box.min_corner().get<1>());
        } else {
            outliers.push_back(entry);
            const float nan = std::numeric_limits<float>::quiet_NaN();
            keys.Insert(entity, nan, nan);
        }
    }

    /// Takes `entity` out of the index; its stamp goes to `stamp`. False when not indexed.
    bool Erase(G2BsEntity* entity, Stamp* stamp = nullptr)
    {
        KeyTable::Slot* slot = keys.Find(entity);
        if (slot == nullptr) {
            return false;
        }
        if (std::isnan(slot->x)) {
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
            const Point corner(slot->x, slot->y);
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
    /// entity's current box, in model order. Uses the kept scratch vector unless a query
    /// made from inside an IsPicked holds it.
    template <typename Predicate, typename Test>
    std::vector<Hit> Collect(const Predicate& predicate, const Test& test)
    {
        std::vector<Hit> hits = std::move(scratch);
        hits.clear();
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
        std::vector<Hit> buffer = std::move(sortScratch);
        SortByStamp(hits, buffer);
        if (buffer.capacity() <= kKeptScratch) {
            sortScratch = std::move(buffer);
        }
        return hits;
    }

    void Recycle(std::vector<Hit>&& hits)
    {
        if (hits.capacity() <= kKeptScratch) {
            scratch = std::move(hits);
        }
    }

    std::list<G2BsEntity*> ToList(std::vector<Hit>&& hits)
    {
        std::list<G2BsEntity*> result;
        for (const Hit& hit : hits) {
            result.push_back(hit.entity);
        }
        Recycle(std::move(hits));
        return result;
    }
};

// One of this model's own changes. While it runs, the index is kept in step by the change
// itself, so queries from observers trust it; when the outermost one ends, the index is taken
// as matching the entities again.
class UtG2IndexedModel::ChangeScope
{
public:
    explicit ChangeScope(UtG2IndexedModel& model) : m_Model(model)
    {
        model.SyncIndex();
        ++model.m_Impl->changing;
    }
    ChangeScope(const ChangeScope&) = delete;
    ChangeScope& operator=(const ChangeScope&) = delete;
    ~ChangeScope()
    {
        if (--m_Model.m_Impl->changing == 0) {
            m_Model.m_Impl->revision = m_Model.Revision();
        }
    }

private:
    UtG2IndexedModel& m_Model;
};

void UtG2IndexedModel::SyncIndex()
{
    if (m_Impl->changing == 0 && m_Impl->revision != Revision()) {
        RebuildIndex();
    }
}

UtG2IndexedModel::UtG2IndexedModel(float pickReach)
    : m_Impl(std::make_unique<Impl>()), m_PickReach(pickReach >= 0.0F ? pickReach : 0.0F)
{}

UtG2IndexedModel::UtG2IndexedModel(const UtG2IndexedModel& other)
    : UtG2DefaultModel(other), m_Impl(std::make_unique<Impl>()), m_PickReach(other.m_PickReach)
{
    RebuildIndex();
}

UtG2IndexedModel& UtG2IndexedModel::operator=(const UtG2IndexedModel& other)
{
    if (this == &other) {
        return *this;
    }
    const ChangeScope scope(*this);
    try {
        UtG2DefaultModel::operator=(other);
    } catch (...) {
        RebuildIndex();
        throw;
    }
    m_PickReach = other.m_PickReach;
    RebuildIndex();
    return *this;
}

UtG2IndexedModel::~UtG2IndexedModel() = default;

// --- text form ---------------------------------------------------------------------------

void UtG2IndexedModel::Read(std::istream& is)
{
    // Entities are stored by Add without being indexed, then indexed in one packing pass.
    const ChangeScope scope(*this);
    m_Impl->deferred = true;
    m_Impl->Clear();
    try {
        UtG2DefaultModel::Read(is);
    } catch (...) {
        RebuildIndex();
        throw;
    }
    RebuildIndex();
}

void UtG2IndexedModel::RebuildIndex()
{
    Impl& impl = *m_Impl;
    impl.deferred = true;
    impl.Clear();
    impl.nextStamp = 0;
    const std::list<G2BsEntity*>& elements = Elements();
    impl.keys.Reserve(elements.size());
    std::vector<Entry> entries;
    entries.reserve(elements.size());
    for (G2BsEntity* entity : elements) {
        impl.Insert(entity, impl.nextStamp++, &entries);
    }
    impl.tree = Tree(entries.begin(), entries.end());
    impl.deferred = false;
    impl.revision = Revision();
}

// --- membership --------------------------------------------------------------------------

bool UtG2IndexedModel::Add(G2BsEntity* entity)
{
    const ChangeScope scope(*this);
    if (entity == nullptr || UtG2DefaultModel::Exist(entity)) {
        return false;
    }
    if (m_Impl->deferred) {
        return UtG2DefaultModel::Add(entity);
    }
    if (m_Impl->nextStamp == kLastStamp) {
        RebuildIndex();  // stamps from 0 again, in model order
    }
    // Indexed first, so that observers told by the default model's Add find it.
    m_Impl->Insert(entity, m_Impl->nextStamp++);
    bool stored = false;
    try {
        stored = UtG2DefaultModel::Add(entity);
    } catch (...) {
        if (!UtG2DefaultModel::Exist(entity)) {
            m_Impl->Erase(entity);
        }
        throw;
    }
    if (!stored) {
        m_Impl->Erase(entity);
    }
    return stored;
}

std::list<G2BsEntity*> UtG2IndexedModel::Remove(const ZnMB2DT<float>& box)
{
    const ChangeScope scope(*this);
    if (m_Impl->deferred) {
        return UtG2DefaultModel::Remove(box);
    }
    if (HasNaN(box)) {
        return {};
    }
    const Box query(Point(box.min.x, box.min.y), Point(box.max.x, box.max.y));
    std::list<G2BsEntity*> removed = m_Impl->ToList(
        m_Impl->Collect(bgi::covered_by(query), [&box](const ZnMB2DT<float>& current) {
            return box.Includes(current, 0.0F);
        }));
    for (G2BsEntity* entity : removed) {
        m_Impl->Erase(entity);
        Detach(entity);
    }
    return removed;
}

G2BsEntity* UtG2IndexedModel::Remove(G2BsEntity* entity)
{
    const ChangeScope scope(*this);
    if (!UtG2DefaultModel::Exist(entity)) {
        return nullptr;
    }
    // Out of the index first, so that observers told by the default model's Remove miss it.
    if (!m_Impl->deferred) {
        m_Impl->Erase(entity);
    }
    return UtG2DefaultModel::Remove(entity);
}

bool UtG2IndexedModel::Refresh(G2BsEntity* entity)
{
    const ChangeScope scope(*this);
    if (!UtG2DefaultModel::Exist(entity)) {
        return false;
    }
    if (m_Impl->deferred) {
        return true;  // indexed when the pending rebuild runs
    }
    Stamp stamp = 0;
    if (!m_Impl->Erase(entity, &stamp)) {
        RebuildIndex();  // held but not indexed: only a bypass of the index leads here
        return true;
    }
    m_Impl->Insert(entity, stamp);  // the same stamp keeps its place in model order
    return true;
}

// --- queries -----------------------------------------------------------------------------

std::list<G2BsEntity*> UtG2IndexedModel::GetElementsOverlapedOn(const ZnMB2DT<float>& box)
{
    SyncIndex();
    if (m_Impl->deferred) {
        return UtG2DefaultModel::GetElementsOverlapedOn(box);
    }
    if (HasNaN(box)) {
        return {};
    }
    const Box query(Point(box.min.x, box.min.y), Point(box.max.x, box.max.y));
    return m_Impl->ToList(
        m_Impl->Collect(bgi::intersects(query), [&box](const ZnMB2DT<float>& current) {
            return box.Overlaps(current, 0.0F);
        }));
}

std::list<G2BsEntity*> UtG2IndexedModel::GetElementsIncludedIn(const ZnMB2DT<float>& box)
{
    SyncIndex();
    if (m_Impl->deferred) {
        return UtG2DefaultModel::GetElementsIncludedIn(box);
    }
    if (HasNaN(box)) {
        return {};
    }
    const Box query(Point(box.min.x, box.min.y), Point(box.max.x, box.max.y));
    return m_Impl->ToList(
        m_Impl->Collect(bgi::covered_by(query), [&box](const ZnMB2DT<float>& current) {
            return box.Includes(current, 0.0F);
        }));
}

G2BsEntity* UtG2IndexedModel::GetElementsPickedBy(const ZnV2DT<float>& point)
{
    SyncIndex();
    if (m_Impl->deferred) {
        return UtG2DefaultModel::GetElementsPickedBy(point);
    }
    // A point that is not finite lies beyond any reach of every box.
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) {
        return nullptr;
    }
    const float reach = m_PickReach;
    std::vector<Hit> hits = m_Impl->Collect(
        bgi::intersects(SearchSquare(point, reach)),
        [&point, reach](const ZnMB2DT<float>& current) { return current.Includes(point, reach); });
    G2BsEntity* picked = nullptr;
    for (const Hit& hit : hits) {
        if (hit.entity->IsPicked(point)) {
            picked = hit.entity;
            break;
        }
    }
    m_Impl->Recycle(std::move(hits));
    return picked;
}

std::list<G2BsEntity*> UtG2IndexedModel::GetElementsCloseTo(const ZnV2DT<float>& point,
                                                            float distance)
{
    SyncIndex();
    if (!(distance >= 0.0F) || !std::isfinite(point.x) || !std::isfinite(point.y)) {
        return {};
    }
    auto close = [&point, distance](const ZnMB2DT<float>& current) {
        return IsCloseTo(current, point, distance);
    };
    if (m_Impl->deferred) {
        std::list<G2BsEntity*> result;
        for (G2BsEntity* entity : Elements()) {
            if (close(entity->GetBoundingBox())) {
                result.push_back(entity);
            }
        }
        return result;
    }
    return m_Impl->ToList(m_Impl->Collect(bgi::intersects(SearchSquare(point, distance)), close));
}
