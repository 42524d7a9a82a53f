// SPDX-License-Identifier: MIT
#include "UtG2IndexedModel.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "../model/UtG2LargeArray.h"
#include "G2BsEntity.h"

// The index: a packed tree of the entities' boxes, laid out flat.
//
// Every indexed entity has a stamp; stamps grow in model order, so sorting hits by stamp gives
// model order, and `order[stamp]` is the entity (null once removed: removal only marks). The
// tree is built in one pass: the finite boxes sorted along a Hilbert curve through their
// centres, sixteen to a leaf, sixteen nodes to a parent, each level stored as four float arrays
// (structure of arrays), so one node's sixteen boxes are tested with sixteen-wide loops. Add
// and Refresh append the entity's box to a delta chain hung on the leaf whose Hilbert range
// holds the box's centre, and widen that leaf and its parents to cover it; Refresh keeps the
// stamp, so the entity's older entry becomes a stale duplicate, dropped when the hits are
// sorted (equal stamps meet) or by the re-test on the current box. Once the delta entries pass
// an eighth of the entities indexed at the last build (plus a few), or the removals since a
// quarter (their marks cost a query far less than delta entries do), the delta is folded in,
// keeping the stamps (the order array and the entity table stay): its latest entries, sorted along
// the curve, are merged with the tree's entries, which are in curve order already (or, when the
// delta reaches well beyond the grid, the tree is packed anew from the current boxes on a grid that
// fits). When many stamps were removed, the whole index is built anew, stamps from 0 in model
// order, as Compact, Read, copying and assignment do.
namespace {

using Stamp = std::uint32_t;
constexpr Stamp kNone = std::numeric_limits<Stamp>::max();
constexpr std::size_t kFan = 16;         ///< boxes per node
constexpr std::size_t kShift = 4;        ///< log2(kFan)
constexpr std::size_t kDeltaFloor = 64;  ///< delta entries always allowed before a rebuild
constexpr std::size_t kDeltaShift = 3;   ///< ... plus this fraction (1 / 2^k) of the build
constexpr std::size_t kMarkShift = 2;    ///< removals allowed before a fold: 1 / 2^k of the build
constexpr double kGrowthMargin = 0.5;    ///< a fold's new grid: the span, this much more a side

// The allocator of the index's arrays: huge pages (see UtG2LargeArray.h) for an array of 2 MiB
// or more whose rounding up to whole 2 MiB pages wastes at most an eighth of it, plain memory
// otherwise. An array a little past 2 MiB (4 bytes an entity at some 530,000 entities) would
// nearly double on huge pages; the memory goal (Memory/uniform/IndexedModel in the benchmarks)
// holds at every size only without that.
template <typename T>
struct IndexAllocator
{
    using value_type = T;

    IndexAllocator() noexcept = default;
    template <typename U>
    IndexAllocator(const IndexAllocator<U>& /*other*/) noexcept  // NOLINT
    {}

    static std::size_t FromBytes(std::size_t bytes) noexcept
    {
        const std::size_t waste = utg2::LargeArrayReservedBytes(bytes) - bytes;
        return waste <= bytes / 8 ? utg2::kLargePageBytes : std::numeric_limits<std::size_t>::max();
    }
    // Arrays of entity pointers are among those held: the pointer's own size is meant.
    static constexpr std::size_t kElementBytes = sizeof(T);  // NOLINT(bugprone-sizeof-expression)

    T* allocate(std::size_t count)
    {
        if (count > std::numeric_limits<std::size_t>::max() / kElementBytes) {
            throw std::bad_array_new_length();
        }
        const std::size_t bytes = count * kElementBytes;
        return static_cast<T*>(utg2::AllocateLargeArray(bytes, alignof(T), FromBytes(bytes)));
    }
    void deallocate(T* memory, std::size_t count) noexcept
    {
        const std::size_t bytes = count * kElementBytes;
        utg2::FreeLargeArray(memory, bytes, alignof(T), FromBytes(bytes));
    }
    template <typename U>
    bool operator==(const IndexAllocator<U>& /*other*/) const noexcept
    {
        return true;
    }
    template <typename U>
    bool operator!=(const IndexAllocator<U>& /*other*/) const noexcept
    {
        return false;
    }
};

template <typename T>
using Big = std::vector<T, IndexAllocator<T>>;

struct FBox
{
    float minX;
    float minY;
    float maxX;
    float maxY;
};

// The boxes of one level, one array per coordinate.
struct BoxArrays
{
    Big<float> minX;
    Big<float> minY;
    Big<float> maxX;
    Big<float> maxY;

    std::size_t Size() const { return minX.size(); }
    void Resize(std::size_t n)
    {
        minX.resize(n);
        minY.resize(n);
        maxX.resize(n);
        maxY.resize(n);
    }
    void Reserve(std::size_t n)
    {
        minX.reserve(n);
        minY.reserve(n);
        maxX.reserve(n);
        maxY.reserve(n);
    }
    void Set(std::size_t i, const FBox& b)
    {
        minX[i] = b.minX;
        minY[i] = b.minY;
        maxX[i] = b.maxX;
        maxY[i] = b.maxY;
    }
    void Push(const FBox& b)
    {
        minX.push_back(b.minX);
        minY.push_back(b.minY);
        maxX.push_back(b.maxX);
        maxY.push_back(b.maxY);
    }
    /// Grows box `i` to hold `b`; false when it held `b` already (so its parents do too).
    bool Widen(std::size_t i, const FBox& b)
    {
        if (minX[i] <= b.minX && minY[i] <= b.minY && b.maxX <= maxX[i] && b.maxY <= maxY[i]) {
            return false;
        }
        minX[i] = std::min(minX[i], b.minX);
        minY[i] = std::min(minY[i], b.minY);
        maxX[i] = std::max(maxX[i], b.maxX);
        maxY[i] = std::max(maxY[i], b.maxY);
        return true;
    }
    FBox Get(std::size_t i) const { return FBox{minX[i], minY[i], maxX[i], maxY[i]}; }
};

// The filters below only narrow the candidates; the entity's current box, tested with the
// tests of ZnMB2DT, decides. Each keeps every box that the ZnMB2DT test can accept: indexed
// boxes have their corners in order and enclose every point the test accepts.
bool Overlap(const FBox& q, float minX, float minY, float maxX, float maxY)
{
    return (static_cast<unsigned>(minX <= q.maxX) & static_cast<unsigned>(minY <= q.maxY) &
            static_cast<unsigned>(q.minX <= maxX) & static_cast<unsigned>(q.minY <= maxY)) != 0U;
}

bool Contains(const FBox& q, float minX, float minY, float maxX, float maxY)
{
    return (static_cast<unsigned>(q.minX <= minX) & static_cast<unsigned>(q.minY <= minY) &
            static_cast<unsigned>(maxX <= q.maxX) & static_cast<unsigned>(maxY <= q.maxY)) != 0U;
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
FBox IndexBox(const ZnMB2DT<float>& box)
{
    return FBox{std::min(box.min.x, box.max.x), std::min(box.min.y, box.max.y),
                std::max(box.min.x, box.max.x), std::max(box.min.y, box.max.y)};
}

FBox QueryBox(const ZnMB2DT<float>& box)
{
    return FBox{box.min.x, box.min.y, box.max.x, box.max.y};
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
FBox SearchSquare(const ZnV2DT<float>& point, float reach)
{
    const double r = reach;
    const double marginX = (std::fabs(static_cast<double>(point.x)) + r) * 1e-6;
    const double marginY = (std::fabs(static_cast<double>(point.y)) + r) * 1e-6;
    return FBox{FloatBelow(point.x - r - marginX), FloatBelow(point.y - r - marginY),
                FloatAbove(point.x + r + marginX), FloatAbove(point.y + r + marginY)};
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

// Position along a Hilbert curve of order 16 of the cell (x, y), both below 2^16: the
// branch-free form that handles all sixteen levels with shifts and masks.
std::uint32_t HilbertKey(std::uint32_t x, std::uint32_t y)
{
    std::uint32_t a = x ^ y;
    std::uint32_t b = 0xFFFFU ^ a;
    std::uint32_t c = 0xFFFFU ^ (x | y);
    std::uint32_t d = x & (y ^ 0xFFFFU);
    std::uint32_t na = a | (b >> 1U);
    std::uint32_t nb = (a >> 1U) ^ a;
    std::uint32_t nc = ((c >> 1U) ^ (b & (d >> 1U))) ^ c;
    std::uint32_t nd = ((a & (c >> 1U)) ^ (d >> 1U)) ^ d;
    a = na;
    b = nb;
    c = nc;
    d = nd;
    na = (a & (a >> 2U)) ^ (b & (b >> 2U));
    nb = (a & (b >> 2U)) ^ (b & ((a ^ b) >> 2U));
    nc = c ^ ((a & (c >> 2U)) ^ (b & (d >> 2U)));
    nd = d ^ ((b & (c >> 2U)) ^ ((a ^ b) & (d >> 2U)));
    a = na;
    b = nb;
    c = nc;
    d = nd;
    na = (a & (a >> 4U)) ^ (b & (b >> 4U));
    nb = (a & (b >> 4U)) ^ (b & ((a ^ b) >> 4U));
    nc = c ^ ((a & (c >> 4U)) ^ (b & (d >> 4U)));
    nd = d ^ ((b & (c >> 4U)) ^ ((a ^ b) & (d >> 4U)));
    a = na;
    b = nb;
    c = nc;
    d = nd;
    c ^= (a & (c >> 8U)) ^ (b & (d >> 8U));
    d ^= (b & (c >> 8U)) ^ ((a ^ b) & (d >> 8U));
    a = c ^ (c >> 1U);
    b = d ^ (d >> 1U);
    std::uint32_t i0 = x ^ y;
    std::uint32_t i1 = b | (0xFFFFU ^ (i0 | a));
    auto spread = [](std::uint32_t v) {
        v = (v | (v << 8U)) & 0x00FF00FFU;
        v = (v | (v << 4U)) & 0x0F0F0F0FU;
        v = (v | (v << 2U)) & 0x33333333U;
        v = (v | (v << 1U)) & 0x55555555U;
        return v;
    };
    return (spread(i1) << 1U) | spread(i0);
}

// Hints the processor to fetch the cache line at `address`; never faults, even for null.
inline void Prefetch(const void* address)
{
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address);
#else
    static_cast<void>(address);
#endif
}

// The same, into the outer caches only (level 2 and beyond): for lines read a while later,
// which would crowd the first-level cache meanwhile.
inline void PrefetchOuter(const void* address)
{
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address, 0, 2);
#else
    static_cast<void>(address);
#endif
}

// Puts `stamps` in increasing order and drops repeats (an entity indexed twice after Refresh).
// Few hits go to std::sort; from kRadixFrom on, a least-significant-digit radix sort, which
// makes two passes over the hits per digit where the comparison sort makes about log2(n) with
// branches it cannot predict. The digits cover only the span from the lowest stamp to the
// highest, split into as few passes of at most 8 bits as it takes, each as narrow as the span
// allows (a million stamps: three passes of 7 bits), so that a small answer clears and sums
// fewer counts; a pass in which every stamp has the same digit is skipped.
void SortStamps(std::vector<Stamp>& stamps, std::vector<Stamp>& buffer)
{
    constexpr std::size_t kRadixFrom = 32;
    constexpr unsigned kMaxPasses = 4;
    if (stamps.size() < kRadixFrom) {
        std::sort(stamps.begin(), stamps.end());
    } else {
        Stamp low = stamps.front();
        Stamp high = low;
        for (const Stamp s : stamps) {
            low = std::min(low, s);
            high = std::max(high, s);
        }
        unsigned bits = 0;
        while (bits < 32 && ((high - low) >> bits) != 0) {
            ++bits;
        }
        const unsigned passes = (bits + 7) / 8;  // 0 when every stamp is the same
        const unsigned width = passes == 0 ? 0 : (bits + passes - 1) / passes;
        const std::size_t buckets = std::size_t{1} << width;
        const Stamp mask = static_cast<Stamp>(buckets - 1);
        // Every index below is a digit (masked to below `buckets` <= 256) or a pass below
        // kMaxPasses.
        // NOLINTBEGIN(cppcoreguidelines-pro-bounds-constant-array-index)
        // Cleared as used below: clearing all of it would cost a small answer more than sorting.
        std::array<std::array<std::uint32_t, 256>, kMaxPasses> counts;  // NOLINT(*-member-init)
        for (unsigned d = 0; d < passes; ++d) {
            std::fill_n(counts[d].begin(), buckets, 0U);
        }
        for (const Stamp s : stamps) {
            const Stamp v = s - low;
            for (unsigned d = 0; d < passes; ++d) {
                ++counts[d][(v >> (width * d)) & mask];
            }
        }
        buffer.resize(stamps.size());
        for (unsigned d = 0; d < passes; ++d) {
            std::array<std::uint32_t, 256>& next = counts[d];
            const unsigned shift = width * d;
            if (next[((stamps.front() - low) >> shift) & mask] == stamps.size()) {
                continue;  // every stamp has this digit: the pass would change nothing
            }
            std::uint32_t sum = 0;
            for (std::size_t b = 0; b < buckets; ++b) {
                sum += std::exchange(next[b], sum);
            }
            for (const Stamp s : stamps) {
                buffer[next[((s - low) >> shift) & mask]++] = s;
            }
            stamps.swap(buffer);
        }
        // NOLINTEND(cppcoreguidelines-pro-bounds-constant-array-index)
    }
    stamps.erase(std::unique(stamps.begin(), stamps.end()), stamps.end());
}

// Query scratch, one set per thread, so that readers of one model on several threads share
// nothing mutable. Kept across queries so that large answers cost no allocator work, up to a
// bound; when no query of a period used a quarter of the kept capacity (one huge answer was
// an outlier), it is given back. A query from inside another's callback (an IsPicked, a
// visitor) finds the scratch taken and uses vectors of its own.
constexpr std::size_t kKeptScratch = std::size_t{1} << 20;  // stamps: 4 MiB a vector
constexpr std::size_t kTrimPeriod = 64;
constexpr std::size_t kTrimFloor = 4096;

struct ThreadScratch
{
    std::vector<Stamp> hits;
    std::vector<Stamp> sort;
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
void KeepScratch(std::vector<Stamp>&& hits, std::vector<Stamp>&& sort)
{
    ThreadScratch& s = Scratch();
    if (s.releasing) {
        std::vector<Stamp>().swap(hits);
        std::vector<Stamp>().swap(sort);
        s.releasing = s.active != 0;
        return;
    }
    s.recentMax = std::max(s.recentMax, hits.size());
    if (++s.queries >= kTrimPeriod) {
        for (std::vector<Stamp>* v : {&hits, &sort}) {
            if (v->capacity() > kTrimFloor && v->capacity() / 4 > s.recentMax) {
                std::vector<Stamp>().swap(*v);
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

    std::vector<Stamp>& Hits() { return m_Hits; }
    std::vector<Stamp>& Sort() { return m_Sort; }

private:
    std::vector<Stamp> m_Hits;
    std::vector<Stamp> m_Sort;
};

// From entity to stamp, for Remove and Refresh: open addressing with linear probing, 4 bytes
// a slot. A slot holds the stamp in its low bits and, above them, as many bits of the entity's
// hash as the stamps leave free (11 at 10^6 entities), so that a search reads the order array
// (a cache miss each at 10^6) only for the slot whose hash bits match: nearly always the entry
// sought, whose order entry Remove writes anyway. At most 4/5 full, graves included. Deletion
// leaves a grave (kGrave), which searches pass over and insertions take: an erase writes one
// slot, where shifting the later entries back would read the order array once for each. The
// graves go when the table is rebuilt, once they take the room insertions need; the split
// between stamp and hash bits moves, with a rebuild, when the stamps outgrow it. Only Remove
// and Refresh need the table, so it is filled when one of them first does (Index::SyncTable,
// in one pass with room for the adds a delta may take): a model that is only built and queried
// has none.
class EntityTable
{
public:
    static constexpr std::size_t kNotFound = std::numeric_limits<std::size_t>::max();

    /// Room for `count` entities without growing, and for stamps below `stamps`. All or
    /// nothing under std::bad_alloc.
    void Reserve(std::size_t count, std::size_t stamps, const Big<G2BsEntity*>& order)
    {
        const unsigned bits = BitsFor(stamps);
        if ((count + m_Graves) * 5 > m_Slots.size() * 4 || bits != m_StampBits) {
            Rehash(
                std::max<std::size_t>(std::max<std::size_t>(16, count * 5 / 4 + 1), m_Slots.size()),
                bits, order);
        }
    }
    std::size_t Find(const G2BsEntity* entity, const Big<G2BsEntity*>& order) const
    {
        if (m_Slots.empty()) {
            return kNotFound;
        }
        const std::uint64_t h = Hash(entity);
        const Stamp mask = StampMask();
        const Stamp tag = Tag(h) & ~mask;
        for (std::size_t i = Home(h);; i = Next(i)) {
            const Stamp s = m_Slots[i];
            if (s == kNone) {
                return kNotFound;
            }
            if (s != kGrave && (s & ~mask) == tag && order[s & mask] == entity) {
                return i;
            }
        }
    }
    Stamp At(std::size_t slot) const { return m_Slots[slot] & StampMask(); }
    /// Starts loading the slot where a search for `entity` begins; changes nothing.
    void Prefetch(const G2BsEntity* entity) const noexcept
    {
        if (!m_Slots.empty()) {
            ::Prefetch(m_Slots.data() + Home(Hash(entity)));
        }
    }
    /// Adds `stamp` for `entity`, which must not be in the table. All or nothing under
    /// std::bad_alloc (never thrown within the room and stamps reserved).
    void Insert(const G2BsEntity* entity, Stamp stamp, const Big<G2BsEntity*>& order)
    {
        // Room for half as many again, the graves dropped, and stamps for twice as many:
        // amortised O(1).
        const bool full = (m_Count + m_Graves + 1) * 5 > m_Slots.size() * 4;
        const bool narrow = (std::uint64_t{1} << m_StampBits) < std::uint64_t{stamp} + 3;
        if (full) {
            Rehash(std::max<std::size_t>(16, (m_Count + 1) * 3 / 2 * 5 / 4 + 1),
                   BitsFor(2 * (std::size_t{stamp} + 1)), order);
        } else if (narrow) {
            Rehash(std::max<std::size_t>(16, m_Slots.size()), BitsFor(2 * (std::size_t{stamp} + 1)),
                   order);
        }
        Place(entity, stamp);
    }
    /// Takes out the entry at `slot` (from Find): leaves a grave. Never throws.
    void Erase(std::size_t slot) noexcept
    {
        m_Slots[slot] = kGrave;
        ++m_Graves;
        --m_Count;
    }

private:
    static constexpr Stamp kGrave = kNone - 1;  ///< an erased entry (no slot of an entry is this)

    Big<Stamp> m_Slots;
    std::size_t m_Count = 0;
    std::size_t m_Graves = 0;  ///< slots holding kGrave
    unsigned m_StampBits = 1;  ///< low bits of a slot that hold the stamp; every stamp + 2 fits

    /// The stamp bits that stamps below `stamps` need (at least the present ones).
    unsigned BitsFor(std::size_t stamps) const
    {
        unsigned bits = m_StampBits;
        while (bits < 32 && (std::uint64_t{1} << bits) < std::uint64_t{stamps} + 2) {
            ++bits;
        }
        return bits;
    }
    void Place(const G2BsEntity* entity, Stamp stamp) noexcept
    {
        const std::uint64_t h = Hash(entity);
        std::size_t i = Home(h);
        while (m_Slots[i] != kNone && m_Slots[i] != kGrave) {
            i = Next(i);
        }
        m_Graves -= m_Slots[i] == kGrave ? 1 : 0;
        m_Slots[i] = (Tag(h) & ~StampMask()) | stamp;
        ++m_Count;
    }

    Stamp StampMask() const { return static_cast<Stamp>((std::uint64_t{1} << m_StampBits) - 1); }
    static std::uint64_t Hash(const G2BsEntity* entity)
    {
        std::uint64_t h = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(entity));
        h ^= h >> 33U;
        h *= 0xFF51AFD7ED558CCDULL;
        h ^= h >> 33U;
        return h;
    }
    // The hash's upper half, whose bits above the stamp's go into the slot: independent of
    // the lower half that places the slot. A stamp is at most the mask less 2, so an entry
    // never reads as kNone or kGrave.
    static Stamp Tag(std::uint64_t h) { return static_cast<Stamp>(h >> 32U); }
    std::size_t Home(std::uint64_t h) const
    {
        return static_cast<std::size_t>(((h & 0xFFFFFFFFULL) * m_Slots.size()) >> 32U);
    }
    std::size_t Next(std::size_t i) const { return i + 1 == m_Slots.size() ? 0 : i + 1; }
    void Rehash(std::size_t capacity, unsigned bits, const Big<G2BsEntity*>& order)
    {
        Big<Stamp> old(capacity, kNone);
        old.swap(m_Slots);  // m_Slots: the new, empty table; old: the entries
        const Stamp oldMask = StampMask();
        m_StampBits = bits;
        m_Graves = 0;
        m_Count = 0;
        for (const Stamp s : old) {
            if (s != kNone && s != kGrave) {
                Place(order[s & oldMask], s & oldMask);
            }
        }
    }
};

// A node of the tree: its level (0: the entries) and its place in that level.
// A delta entry: one cache line holds what a query reads of it. Its key, found by Insert to
// choose the leaf, serves the next fold too: the tree and its grid change only together, at a
// build, which empties the delta.
struct DeltaEntry
{
    FBox box;
    Stamp stamp;
    std::uint32_t next;  ///< next delta entry of the same leaf (kNone: last)
    std::uint32_t key;   ///< the box's curve key on the tree's grid (0 while there is no tree)
};

struct NodeRef
{
    std::uint32_t level;
    std::uint32_t index;
};

// A group of the level-of-detail visit: its box and the stamp of its first entry.
struct Group
{
    FBox box;
    Stamp candidate;
};

// A coarse summary of the tree's entries for the level-of-detail walk at coarse resolutions:
// at each of a few sizes, twice apart, the entries of each block of kBlock (one node two levels
// above the entries) in tree order, cut into runs of neighbours whose union stays narrower and
// lower than the size (a run of one may be any size). At a resolution at least as large as a
// size, the walk reads that size's runs, where each block of the tree would have it read all
// its entries, and joins them further as it joins entries. Runs never cross a block, so a
// block's runs are found by its number. Built from the tree on the first visit that can use it
// and dropped with the tree (a removal only marks entries, so the runs stay true; a refreshed
// entity's older entry stays in the tree and in the runs, as in the walk without them).
constexpr std::size_t kBlockShift = 2 * kShift;
constexpr std::size_t kBlock = std::size_t{1} << kBlockShift;  ///< entries of a block
constexpr Stamp kSingle = Stamp{1} << 31U;  ///< in a run's stamp: the run is one entry
constexpr std::size_t kSummaryFrom = 4096;  ///< entries below which no summary is made

struct SummaryLevel
{
    float size = 0.0F;  ///< every run of more than one entry is narrower and lower than this
    BoxArrays boxes;    ///< the runs' boxes, in tree order
    Big<Stamp> firsts;  ///< the stamp of each run's first entry, kSingle set for a run of one
    Big<std::uint32_t> blockStart;  ///< [b]: the first run of block b; [blocks]: the run count

    std::size_t Bytes() const
    {
        return 4 * boxes.minX.capacity() * sizeof(float) + firsts.capacity() * sizeof(Stamp) +
               blockStart.capacity() * sizeof(std::uint32_t);
    }
};

struct Summary
{
    std::vector<SummaryLevel> levels;  ///< finest first

    /// The coarsest level whose size is not above `resolution`, or null.
    const SummaryLevel* For(float resolution) const
    {
        const SummaryLevel* best = nullptr;
        for (const SummaryLevel& level : levels) {
            if (level.size <= resolution) {
                best = &level;
            }
        }
        return best;
    }
};

// Where an index keeps its summary: made at most once while the tree stays, by the one visit
// holding the model's summary lock, and read by any number of visits at once (published with
// release, read with acquire). Moving and resetting need exclusive access, as every change does.
class SummarySlot
{
public:
    SummarySlot() = default;
    SummarySlot(const SummarySlot&) = delete;
    SummarySlot& operator=(const SummarySlot&) = delete;
    SummarySlot(SummarySlot&& other) noexcept : m_Summary(other.m_Summary.exchange(nullptr)) {}
    SummarySlot& operator=(SummarySlot&& other) noexcept
    {
        if (this != &other) {
            delete m_Summary.exchange(other.m_Summary.exchange(nullptr));
        }
        return *this;
    }
    ~SummarySlot() { delete m_Summary.load(); }

    const Summary* Get() const { return m_Summary.load(std::memory_order_acquire); }
    /// Publishes `summary`; only while holding the lock and finding the slot empty.
    void Publish(std::unique_ptr<Summary> summary) const
    {
        m_Summary.store(summary.release(), std::memory_order_release);
    }
    void Reset() noexcept { delete m_Summary.exchange(nullptr); }

private:
    mutable std::atomic<Summary*> m_Summary{nullptr};
};

// The groups of the level-of-detail visit: boxes under the resolution, taken in tree order
// (neighbours along the curve, across leaves and nodes too), joined for as long as their union
// stays under it. A run of one entry is a hit; a longer run, or one holding a whole node, is a
// group, with the stamp of its first entry as the candidate for its representative (looked up
// when the group is answered, so the walk reads no entity).
class Runs
{
public:
    Runs(float resolution, std::vector<Stamp>& hits, std::vector<Group>& groups)
        : m_Resolution(resolution), m_Hits(hits), m_Groups(groups)
    {}
    Runs(const Runs&) = delete;
    Runs& operator=(const Runs&) = delete;
    ~Runs() = default;

    bool Under(const FBox& b) const
    {
        return b.maxX - b.minX < m_Resolution && b.maxY - b.minY < m_Resolution;
    }
    /// A whole node, whose first entry has `stamp`, all in `b`, which is under the resolution.
    void TakeNode(const FBox& b, Stamp stamp)
    {
        if (m_Count != 0) {
            const FBox joined{std::min(m_Run.minX, b.minX), std::min(m_Run.minY, b.minY),
                              std::max(m_Run.maxX, b.maxX), std::max(m_Run.maxY, b.maxY)};
            if (Under(joined)) {
                m_Run = joined;
                ++m_Count;
                m_Node = true;
                return;
            }
            Flush();
        }
        m_Run = b;
        m_Count = 1;
        m_First = stamp;
        m_Node = true;
    }
    /// The `n` entries of one leaf (boxes in the four arrays, stamps in `stamps`) that overlap
    /// `q`, or all of them when the leaf lies inside `q`: each one as wide or as high as the
    /// resolution is a hit, the others join the runs. The run is kept in locals: the loop
    /// stores only into the hits and the groups.
    void TakeLeaf(const FBox& q, bool inside, const float* minX, const float* minY,
                  const float* maxX, const float* maxY, const Stamp* stamps, std::size_t n)
    {
        // The run's corners as four scalars: kept in registers, not packed and unpacked.
        const float step = m_Resolution;
        float rx0 = m_Run.minX, ry0 = m_Run.minY, rx1 = m_Run.maxX, ry1 = m_Run.maxY;
        std::size_t count = m_Count;
        Stamp first = m_First;
        bool node = m_Node;
        for (std::size_t c = 0; c < n; ++c) {
            const float x0 = minX[c], y0 = minY[c], x1 = maxX[c], y1 = maxY[c];
            if (!inside && !Overlap(q, x0, y0, x1, y1)) {
                continue;
            }
            if (!(x1 - x0 < step && y1 - y0 < step)) {
                m_Hits.push_back(stamps[c]);
                continue;
            }
            const float jx0 = std::min(rx0, x0), jy0 = std::min(ry0, y0);
            const float jx1 = std::max(rx1, x1), jy1 = std::max(ry1, y1);
            if (count != 0 && jx1 - jx0 < step && jy1 - jy0 < step) {
                rx0 = jx0;
                ry0 = jy0;
                rx1 = jx1;
                ry1 = jy1;
                ++count;
                continue;
            }
            Emit(FBox{rx0, ry0, rx1, ry1}, count, first, node);
            rx0 = x0;
            ry0 = y0;
            rx1 = x1;
            ry1 = y1;
            count = 1;
            first = stamps[c];
            node = false;
        }
        m_Run = FBox{rx0, ry0, rx1, ry1};
        m_Count = count;
        m_First = first;
        m_Node = node;
    }
    /// Runs [from, to) of a summary level whose size is not above the resolution, those that
    /// overlap `q` (all when the block lies inside `q`): a run of one entry as wide or as high as
    /// the resolution is a hit, every other run joins the runs as an entry does (a run of more
    /// than one entry makes a group of whatever it joins).
    void TakeRuns(const FBox& q, bool inside, const SummaryLevel& level, std::size_t from,
                  std::size_t to)
    {
        const float step = m_Resolution;
        const float* minX = level.boxes.minX.data();
        const float* minY = level.boxes.minY.data();
        const float* maxX = level.boxes.maxX.data();
        const float* maxY = level.boxes.maxY.data();
        const Stamp* firsts = level.firsts.data();
        float rx0 = m_Run.minX, ry0 = m_Run.minY, rx1 = m_Run.maxX, ry1 = m_Run.maxY;
        std::size_t count = m_Count;
        Stamp first = m_First;
        bool node = m_Node;
        for (std::size_t c = from; c < to; ++c) {
            const float x0 = minX[c], y0 = minY[c], x1 = maxX[c], y1 = maxY[c];
            if (!inside && !Overlap(q, x0, y0, x1, y1)) {
                continue;
            }
            const bool single = (firsts[c] & kSingle) != 0;
            const Stamp stamp = firsts[c] & ~kSingle;
            if (!(x1 - x0 < step && y1 - y0 < step)) {
                m_Hits.push_back(stamp);  // one entry: a longer run is under the level's size
                continue;
            }
            const float jx0 = std::min(rx0, x0), jy0 = std::min(ry0, y0);
            const float jx1 = std::max(rx1, x1), jy1 = std::max(ry1, y1);
            if (count != 0 && jx1 - jx0 < step && jy1 - jy0 < step) {
                rx0 = jx0;
                ry0 = jy0;
                rx1 = jx1;
                ry1 = jy1;
                ++count;
                node = node || !single;
                continue;
            }
            Emit(FBox{rx0, ry0, rx1, ry1}, count, first, node);
            rx0 = x0;
            ry0 = y0;
            rx1 = x1;
            ry1 = y1;
            count = 1;
            first = stamp;
            node = !single;
        }
        m_Run = FBox{rx0, ry0, rx1, ry1};
        m_Count = count;
        m_First = first;
        m_Node = node;
    }
    void Flush()
    {
        Emit(m_Run, m_Count, m_First, m_Node);
        m_Count = 0;
    }

private:
    float m_Resolution;
    std::vector<Stamp>& m_Hits;
    std::vector<Group>& m_Groups;
    FBox m_Run{};
    std::size_t m_Count = 0;  ///< entries and nodes in the run
    Stamp m_First = 0;        ///< the stamp of the run's first entry
    bool m_Node = false;      ///< the run holds a whole node

    void Emit(const FBox& run, std::size_t count, Stamp first, bool node)
    {
        if (count == 1 && !node) {
            m_Hits.push_back(first);
        } else if (count != 0) {
            m_Groups.push_back(Group{run, first});
        }
    }
};

// The groups of one level-of-detail visit, in this thread's scratch, so that a frame's groups
// cost no allocator work (or page faults) frame after frame; at most kKeptGroups are kept. A
// visit from inside another's callback finds the scratch taken and uses a vector of its own.
constexpr std::size_t kKeptGroups = std::size_t{1} << 16;  // 1.25 MiB

struct GroupScratch
{
    std::vector<Group> groups;
    bool taken = false;      ///< a visit of this thread holds `groups`
    bool releasing = false;  ///< ReleaseThreadScratch ran during that visit: keep nothing
};

GroupScratch& ThreadGroups()
{
    thread_local GroupScratch scratch;
    return scratch;
}

class ScratchGroups
{
public:
    ScratchGroups()
    {
        GroupScratch& s = ThreadGroups();
        if (!s.taken) {
            s.taken = true;
            s.groups.clear();
            m_Groups = &s.groups;
        }
    }
    ScratchGroups(const ScratchGroups&) = delete;
    ScratchGroups& operator=(const ScratchGroups&) = delete;
    ~ScratchGroups()
    {
        GroupScratch& s = ThreadGroups();
        if (m_Groups == &s.groups) {
            if (s.releasing || s.groups.capacity() > kKeptGroups) {
                std::vector<Group>().swap(s.groups);
            }
            s.taken = false;
            s.releasing = false;
        }
    }

    std::vector<Group>& Groups() { return *m_Groups; }

private:
    std::vector<Group> m_Own;
    std::vector<Group>* m_Groups = &m_Own;
};

struct Index
{
    std::vector<BoxArrays> levels;     ///< [0]: the entries' boxes; the last: the root (one box)
    Big<Stamp> stamps;                 ///< stamp of each entry, in tree order
    Big<std::uint32_t> leafKeys;       ///< Hilbert key of each leaf's first entry
    Big<std::uint32_t> leafDirectory;  ///< [p]: the leaves whose key is below p << directoryShift
    unsigned directoryShift = 32;      ///< a key's bucket in leafDirectory: key >> this
    Big<std::uint32_t> heads;          ///< first delta entry of each leaf (kNone: none)
    Big<DeltaEntry> extra;             ///< delta entries, in the order they came
    std::uint32_t looseHead = kNone;   ///< delta entries while the tree has no leaf
    Big<Stamp> outliers;               ///< entities with a NaN or infinite box: always candidates
    Big<G2BsEntity*> order;            ///< entity of each stamp, null once removed
    EntityTable table;                 ///< stamps below `tabled` of held entities (see SyncTable)
    std::size_t tabled = 0;            ///< stamps from here on are not in `table` yet
    std::size_t live = 0;              ///< held entities (stamps whose order entry is not null)
    std::size_t built = 0;             ///< entities indexed by the last build
    std::size_t changes = 0;           ///< delta entries and outliers added since
    std::size_t marks = 0;             ///< removals since, their entries still in the tree
    std::size_t refreshes = 0;         ///< Refresh entries (delta or outlier) since
    double originX = 0.0;  ///< Hilbert grid of the last build: its lower corner and scale
    double originY = 0.0;
    double scaleX = 0.0;
    double scaleY = 0.0;
    SummarySlot summary;  ///< of the tree as it stands (see SummaryLevel), made on first need

    std::size_t Entries() const { return stamps.size(); }
    std::size_t Leaves() const { return levels.size() > 1 ? levels[1].Size() : 0; }

    std::uint32_t KeyOf(const FBox& b) const
    {
        auto cell = [](double centre, double origin, double scale) {
            const double c = (centre - origin) * scale;
            return static_cast<std::uint32_t>(c > 0.0 ? std::min(c, 65535.0) : 0.0);
        };
        const double cx = (static_cast<double>(b.minX) + b.maxX) / 2;
        const double cy = (static_cast<double>(b.minY) + b.maxY) / 2;
        return HilbertKey(cell(cx, originX, scaleX), cell(cy, originY, scaleY));
    }

    /// Builds the tree from `entities` (the held ones, in model order), which becomes the
    /// order array: stamp i is entities[i]. May throw std::bad_alloc; then *this is unusable.
    void Build(Big<G2BsEntity*>&& entities)
    {
        order = std::move(entities);
        const std::size_t n = order.size();
        live = n;
        Pack();
    }

    /// Puts the held entities of the stamps from `tabled` on into the entity table, with room
    /// for the adds a delta may take. May throw std::bad_alloc; the table then stays as it was.
    void SyncTable()
    {
        const std::size_t n = order.size();
        if (tabled == n) {
            return;
        }
        // Room for the adds a delta may take, and stamps for twice as many as now.
        table.Reserve(live + (live >> kDeltaShift) + kDeltaFloor, 2 * n, order);  // all or nothing
        for (std::size_t s = tabled; s < n; ++s) {
            if (order[s] != nullptr) {
                table.Insert(order[s], static_cast<Stamp>(s), order);  // room reserved: no throw
            }
        }
        tabled = n;
    }

    /// Whether Pack may fold the delta in: few removed stamps, stamps far from running out.
    bool Refoldable() const
    {
        const std::size_t holes = order.size() - live;
        return holes <= (live >> kDeltaShift) + kDeltaFloor && order.size() < (kNone >> 1);
    }

    /// Makes this (fresh) index's tree from `entries` in curve order, their stamps and keys.
    void LayOut(BoxArrays&& entries, Big<Stamp>&& inOrder)
    {
        const std::size_t m = entries.Size();
        levels.clear();
        levels.push_back(std::move(entries));
        stamps = std::move(inOrder);
        const std::size_t leaves = (m + kFan - 1) / kFan;
        leafKeys.resize(leaves);
        for (std::size_t l = 0; l < leaves; ++l) {
            leafKeys[l] = KeyOf(levels[0].Get(l * kFan));  // on this index's grid
        }
        heads.assign(leaves, kNone);
        // About two leaves a bucket, so that Insert finds its leaf with one or two probes
        // where a binary search over all the leaf keys misses the cache at each of its last
        // steps.
        unsigned bits = 0;
        while (bits < 20 && (std::size_t{2} << bits) < leaves) {
            ++bits;
        }
        directoryShift = 32 - bits;
        const std::size_t buckets = std::size_t{1} << bits;
        leafDirectory.resize(buckets + 1);
        std::size_t firstLeaf = 0;
        for (std::size_t p = 0; p < buckets; ++p) {
            while (firstLeaf < leaves &&
                   (std::uint64_t{leafKeys[firstLeaf]} >> directoryShift) < p) {
                ++firstLeaf;
            }
            leafDirectory[p] = static_cast<std::uint32_t>(firstLeaf);
        }
        leafDirectory[buckets] = static_cast<std::uint32_t>(leaves);
        do {
            const BoxArrays& below = levels.back();
            BoxArrays up;
            const std::size_t count = (below.Size() + kFan - 1) / kFan;
            up.Resize(count);
            for (std::size_t p = 0; p < count; ++p) {
                const std::size_t first = p * kFan;
                const std::size_t last = std::min(first + kFan, below.Size());
                FBox b = below.Get(first);
                for (std::size_t c = first + 1; c < last; ++c) {
                    b.minX = std::min(b.minX, below.minX[c]);
                    b.minY = std::min(b.minY, below.minY[c]);
                    b.maxX = std::max(b.maxX, below.maxX[c]);
                    b.maxY = std::max(b.maxY, below.maxY[c]);
                }
                up.Set(p, b);
            }
            levels.push_back(std::move(up));
        } while (levels.back().Size() > 1);
    }

    /// Takes the tree and grid of `fresh` and `outliers` (both given up), and empties the
    /// delta. May throw std::bad_alloc before anything changed.
    void Adopt(Index& fresh, Big<Stamp>& kept)
    {
        fresh.extra.reserve(std::min<std::size_t>(live >> kDeltaShift, 4096));
        // Nothing below allocates.
        summary.Reset();  // of the tree given up
        levels.swap(fresh.levels);
        stamps.swap(fresh.stamps);
        leafKeys.swap(fresh.leafKeys);
        leafDirectory.swap(fresh.leafDirectory);
        directoryShift = fresh.directoryShift;
        heads.swap(fresh.heads);
        extra.swap(fresh.extra);
        outliers.swap(kept);
        looseHead = kNone;
        originX = fresh.originX;
        originY = fresh.originY;
        scaleX = fresh.scaleX;
        scaleY = fresh.scaleY;
        built = live;
        changes = 0;
        marks = 0;
        refreshes = 0;
    }

    /// Builds the tree anew from the held entities' current boxes, keeping their stamps (so
    /// the order array and the entity table stay as they are), and empties the delta. The
    /// curve's grid spans the boxes' centres, widened on each side by `margin` times their
    /// span. All or nothing: under std::bad_alloc the index is left as it was.
    void Pack(double margin = 0.0)
    {
        const std::size_t n = order.size();
        order.reserve(n + (live >> kDeltaShift) + kDeltaFloor + 1);
        Big<Stamp> nonFinite;
        Big<FBox> boxes;
        Big<Stamp> boxStamps;
        boxes.reserve(n);
        boxStamps.reserve(n);
        constexpr double kInfinity = std::numeric_limits<double>::infinity();
        double lowX = kInfinity;
        double highX = -kInfinity;
        double lowY = kInfinity;
        double highY = -kInfinity;
        for (std::size_t s = 0; s < n; ++s) {
            if (order[s] == nullptr) {
                continue;  // removed
            }
            const ZnMB2DT<float>& box = order[s]->GetBoundingBox();
            if (!IsFinite(box)) {
                nonFinite.push_back(static_cast<Stamp>(s));
                continue;
            }
            const FBox b = IndexBox(box);
            boxes.push_back(b);
            boxStamps.push_back(static_cast<Stamp>(s));
            const double cx = (static_cast<double>(b.minX) + b.maxX) / 2;
            const double cy = (static_cast<double>(b.minY) + b.maxY) / 2;
            lowX = std::min(lowX, cx);
            lowY = std::min(lowY, cy);
            highX = std::max(highX, cx);
            highY = std::max(highY, cy);
        }
        const std::size_t m = boxes.size();
        Index fresh;  // the new tree and grid, swapped in at the end
        if (m != 0) {
            const double wideX = (highX - lowX) * margin;
            const double wideY = (highY - lowY) * margin;
            lowX -= wideX;
            highX += wideX;
            lowY -= wideY;
            highY += wideY;
            fresh.originX = lowX;
            fresh.originY = lowY;
            fresh.scaleX = highX > lowX ? 65535.0 / (highX - lowX) : 0.0;
            fresh.scaleY = highY > lowY ? 65535.0 / (highY - lowY) : 0.0;
        }
        // Sort keys: the Hilbert key above, the box's place below (ties keep model order).
        Big<std::uint64_t> keys(m);
        for (std::size_t i = 0; i < m; ++i) {
            keys[i] = (static_cast<std::uint64_t>(fresh.KeyOf(boxes[i])) << 32U) | i;
        }
        SortKeys(keys);
        if (m != 0) {
            BoxArrays entries;
            entries.Resize(m);
            Big<Stamp> inOrder(m);
            constexpr std::size_t kAhead = 16;  // the boxes are read in key order: fetch ahead
            for (std::size_t j = 0; j < m; ++j) {
                if (j + kAhead < m) {
                    Prefetch(&boxes[static_cast<std::uint32_t>(keys[j + kAhead])]);
                }
                const std::size_t i = static_cast<std::uint32_t>(keys[j]);
                entries.Set(j, boxes[i]);
                inOrder[j] = boxStamps[i];
            }
            fresh.LayOut(std::move(entries), std::move(inOrder));
        }
        Adopt(fresh, nonFinite);
    }

    /// Folds the delta into the tree by merging: the delta's latest entries, sorted along the
    /// curve of the present grid, merged with the tree's entries, which are in that order
    /// already; removed entities and entries replaced by a Refresh are dropped. Reads no
    /// entity's box. False, changing nothing, when a delta box lies well beyond the grid (a
    /// Pack then makes a grid that fits). All or nothing under std::bad_alloc.
    bool Merge()
    {
        if (levels.empty() || scaleX == 0.0 || scaleY == 0.0) {
            return false;
        }
        const double slackX = 4096.0 / scaleX;  // a sixteenth of the grid on each side
        const double slackY = 4096.0 / scaleY;
        const double highX = originX + 65535.0 / scaleX + slackX;
        const double highY = originY + 65535.0 / scaleY + slackY;
        for (const DeltaEntry& d : extra) {
            const double cx = (static_cast<double>(d.box.minX) + d.box.maxX) / 2;
            const double cy = (static_cast<double>(d.box.minY) + d.box.maxY) / 2;
            if (cx < originX - slackX || cx > highX || cy < originY - slackY || cy > highY) {
                return false;
            }
        }
        const std::size_t n = order.size();
        order.reserve(n + (live >> kDeltaShift) + kDeltaFloor + 1);
        // With no removal and no Refresh since the last build (a model being filled by Add),
        // every tree entry and every delta entry stays, each stamp once: no bits are needed.
        const bool everyEntryStays = marks == 0 && refreshes == 0;
        // Stamps with a later delta entry, and stamps still held: one bit each.
        std::vector<std::uint64_t> replaced;
        std::vector<std::uint64_t> held;
        auto bit = [](const std::vector<std::uint64_t>& bits, Stamp s) {
            return ((bits[s >> 6U] >> (s & 63U)) & 1U) != 0;
        };
        Big<std::uint64_t> fresh;  // key above, delta place below, of each delta entry kept
        fresh.reserve(extra.size());
        if (everyEntryStays) {
            for (std::size_t j = 0; j < extra.size(); ++j) {
                fresh.push_back((static_cast<std::uint64_t>(extra[j].key) << 32U) | j);
            }
        } else {
            replaced.assign((n + 63) / 64, 0);
            held.assign((n + 63) / 64, 0);
            for (std::size_t s = 0; s < n; ++s) {
                if (order[s] != nullptr) {
                    held[s >> 6U] |= std::uint64_t{1} << (s & 63U);
                }
            }
            for (std::size_t j = extra.size(); j-- > 0;) {
                const Stamp s = extra[j].stamp;
                if (bit(replaced, s)) {
                    continue;  // a later entry of the same entity follows
                }
                replaced[s >> 6U] |= std::uint64_t{1} << (s & 63U);
                if (bit(held, s)) {
                    fresh.push_back((static_cast<std::uint64_t>(extra[j].key) << 32U) | j);
                }
            }
            // From here on one bit per stamp tells whether its tree entry stays: held, and not
            // replaced by a delta entry.
            for (std::size_t w = 0; w < replaced.size(); ++w) {
                replaced[w] = held[w] & ~replaced[w];
            }
        }
        SortKeys(fresh);
        const std::vector<std::uint64_t>& treeKeeps = replaced;
        // The kept delta entries gathered in curve order first: read in that order straight
        // from `extra` they were a cache miss each inside the merge below; here the loads are
        // fetched ahead and overlap.
        struct Keyed
        {
            FBox box;
            Stamp stamp;
            std::uint32_t key;
        };
        Big<Keyed> delta(fresh.size());
        constexpr std::size_t kAhead = 16;
        for (std::size_t j = 0; j < fresh.size(); ++j) {
            if (j + kAhead < fresh.size()) {
                Prefetch(&extra[static_cast<std::uint32_t>(fresh[j + kAhead])]);
            }
            const DeltaEntry& d = extra[static_cast<std::uint32_t>(fresh[j])];
            delta[j] = Keyed{d.box, d.stamp, static_cast<std::uint32_t>(fresh[j] >> 32U)};
        }
        Big<std::uint64_t>().swap(fresh);
        const BoxArrays& old = levels[0];
        const std::size_t total = old.Size() + delta.size();
        BoxArrays entries;
        entries.Resize(total);
        Big<Stamp> inOrder(total);
        // Written through plain pointers: the vectors' own ends would be reloaded after every
        // store, which may alias them.
        float* const toMinX = entries.minX.data();
        float* const toMinY = entries.minY.data();
        float* const toMaxX = entries.maxX.data();
        float* const toMaxY = entries.maxY.data();
        Stamp* const toStamp = inOrder.data();
        const float* const fromMinX = old.minX.data();
        const float* const fromMinY = old.minY.data();
        const float* const fromMaxX = old.maxX.data();
        const float* const fromMaxY = old.maxY.data();
        const Stamp* const fromStamp = stamps.data();
        std::size_t count = 0;  // entries written
        auto put = [&](const FBox& b, Stamp s) {
            toMinX[count] = b.minX;
            toMinY[count] = b.minY;
            toMaxX[count] = b.maxX;
            toMaxY[count] = b.maxY;
            toStamp[count] = s;
            ++count;
        };
        auto takeTree = [&](std::size_t from, std::size_t to) {
            for (std::size_t i = from; i < to; ++i) {
                const Stamp s = fromStamp[i];
                if (everyEntryStays || bit(treeKeeps, s)) {
                    toMinX[count] = fromMinX[i];
                    toMinY[count] = fromMinY[i];
                    toMaxX[count] = fromMaxX[i];
                    toMaxY[count] = fromMaxY[i];
                    toStamp[count] = s;
                    ++count;
                }
            }
        };
        // Leaf by leaf: the delta entries whose keys fall in a leaf's range (from its first key
        // to the next leaf's) go among its entries, each after every entry whose key is not
        // above its own. The entries' keys are found only where a delta entry needs them: a
        // guess from where its key lies in the leaf's range, then a step at a time.
        const std::size_t leaves = Leaves();
        std::size_t k = 0;
        std::array<std::uint32_t, kFan> keys{};
        for (std::size_t leaf = 0; leaf < leaves; ++leaf) {
            const std::size_t first = leaf * kFan;
            const std::size_t last = std::min(first + kFan, old.Size());
            const bool lastLeaf = leaf + 1 == leaves;
            std::size_t end = k;
            while (end < delta.size() && (lastLeaf || delta[end].key < leafKeys[leaf + 1])) {
                ++end;
            }
            if (end == k) {
                takeTree(first, last);
                continue;
            }
            std::uint32_t known = 0;  // bit c: keys[c] holds the key of entry first + c
            auto keyAt = [&](std::size_t i) {
                const std::size_t c = i - first;
                // c < kFan: within `keys`.
                // NOLINTBEGIN(cppcoreguidelines-pro-bounds-constant-array-index)
                if (((known >> c) & 1U) == 0) {
                    keys[c] = KeyOf(old.Get(i));
                    known |= 1U << c;
                }
                return keys[c];
                // NOLINTEND(cppcoreguidelines-pro-bounds-constant-array-index)
            };
            const std::uint64_t low = leafKeys[leaf];
            const std::uint64_t high = lastLeaf ? std::uint64_t{1} << 32U : leafKeys[leaf + 1];
            // Entries per key step in the leaf's range (one division a leaf, not one a guess).
            const double perKey =
                high > low ? static_cast<double>(last - first) / static_cast<double>(high - low)
                           : 0.0;
            std::size_t at = first;  // entries before `at` are taken
            for (; k < end; ++k) {
                const std::uint32_t key = delta[k].key;
                // The first entry from `at` on whose key is above `key` (`last` for none).
                const auto guess = static_cast<std::size_t>(
                    static_cast<double>(std::max<std::uint64_t>(key, low) - low) * perKey);
                std::size_t i = std::min(std::max(first + guess, at), last);
                while (i > at && keyAt(i - 1) > key) {
                    --i;
                }
                while (i < last && keyAt(i) <= key) {
                    ++i;
                }
                takeTree(at, i);
                at = i;
                put(delta[k].box, delta[k].stamp);
            }
            takeTree(at, last);
        }
        for (; k < delta.size(); ++k) {
            put(delta[k].box, delta[k].stamp);
        }
        entries.Resize(count);
        inOrder.resize(count);
        Big<Stamp> kept;
        for (const Stamp s : outliers) {
            if (everyEntryStays || bit(held, s)) {
                kept.push_back(s);
            }
        }
        std::sort(kept.begin(), kept.end());
        kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
        Index laid;
        laid.originX = originX;
        laid.originY = originY;
        laid.scaleX = scaleX;
        laid.scaleY = scaleY;
        if (!inOrder.empty()) {
            laid.LayOut(std::move(entries), std::move(inOrder));
        }
        Adopt(laid, kept);
        return true;
    }

    /// Whether the delta has grown enough for a build to pay. Delta entries and removals
    /// have budgets of their own: a delta entry costs every query through its leaf a walk of
    /// the leaf's chain, a removal's mark only a hit that is dropped when its order entry
    /// turns out null, so marks may reach a quarter of the build.
    bool Worn() const
    {
        return changes > kDeltaFloor + (built >> kDeltaShift) ||
               marks > kDeltaFloor + (built >> kMarkShift);
    }

    /// Indexes `entity` under its current box with `stamp` (a new entity's, or the stamp it
    /// keeps on Refresh). Under std::bad_alloc the index may be inconsistent: drop it.
    void Insert(G2BsEntity* entity, Stamp stamp)
    {
        const ZnMB2DT<float>& box = entity->GetBoundingBox();
        ++changes;
        if (!IsFinite(box)) {
            outliers.push_back(stamp);
            return;
        }
        const FBox b = IndexBox(box);
        const auto at = static_cast<std::uint32_t>(extra.size());
        std::uint32_t* head = &looseHead;
        std::uint32_t key = 0;
        if (!levels.empty()) {
            key = KeyOf(b);
            // The last leaf whose first key is not above `key` (the first leaf for a key below
            // them all): every leaf key below the bucket's lowest key comes before it, every
            // one above its highest after it.
            const std::size_t bucket =
                std::uint64_t{key} >> directoryShift;  // 64 bits: the shift may be 32
            const auto from = leafKeys.begin() + leafDirectory[bucket];
            const auto to = leafKeys.begin() + leafDirectory[bucket + 1];
            auto it = std::upper_bound(from, to, key);
            const std::size_t leaf = it == leafKeys.begin() ? 0 : (it - leafKeys.begin()) - 1;
            head = &heads[leaf];
            std::size_t node = leaf;
            for (std::size_t l = 1; l < levels.size() && levels[l].Widen(node, b); ++l) {
                node >>= kShift;
            }
        }
        if (extra.size() == extra.capacity()) {
            // Room for every delta entry until the next fold (Worn) at once, rather than
            // doubling past it: the delta then holds no more than it may need.
            extra.reserve(std::max(kDeltaFloor + (built >> kDeltaShift) + 2, extra.capacity() + 1));
        }
        extra.push_back(DeltaEntry{b, stamp, *head, key});
        *head = at;
    }

    /// Adds a new entity at the end of model order. Under std::bad_alloc: drop the index.
    void Append(G2BsEntity* entity)
    {
        const auto stamp = static_cast<Stamp>(order.size());
        const bool intoTable = tabled == order.size() && tabled != 0;
        order.push_back(entity);  // without a table in use: into it at the next SyncTable
        ++live;
        if (intoTable) {
            // A table in use takes the entity at once, so that the Add pays for it, not the
            // next Remove.
            table.Insert(entity, stamp, order);
            tabled = order.size();
        }
        Insert(entity, stamp);
    }

    /// Marks `entity` removed; false when it is not indexed. May throw std::bad_alloc (from
    /// SyncTable), changing nothing.
    bool Mark(const G2BsEntity* entity)
    {
        SyncTable();
        const std::size_t slot = table.Find(entity, order);
        if (slot == EntityTable::kNotFound) {
            return false;
        }
        const Stamp s = table.At(slot);
        table.Erase(slot);
        order[s] = nullptr;
        --live;
        ++marks;
        return true;
    }

    /// The stamp of `entity`, kNone when it is not indexed. May throw std::bad_alloc (from
    /// SyncTable), changing nothing.
    Stamp StampOf(const G2BsEntity* entity)
    {
        SyncTable();
        const std::size_t slot = table.Find(entity, order);
        return slot == EntityTable::kNotFound ? kNone : table.At(slot);
    }

    /// The summary of the tree (see SummaryLevel): no level for a tree of fewer than
    /// kSummaryFrom entries. The finest size is the least, doubling from twice the entries'
    /// median extent, whose runs are at most an eighth of the entries; each coarser size, twice
    /// the one before, is cut from that one's runs and kept while it saves a third of them and
    /// blocks hold more than one run on average. Reads the tree only. May throw std::bad_alloc.
    std::unique_ptr<Summary> Summarize() const
    {
        auto made = std::make_unique<Summary>();
        const std::size_t n = Entries();
        if (n < kSummaryFrom || levels.size() < 3 || order.size() >= kSingle) {
            return made;
        }
        const BoxArrays& e = levels[0];
        const std::size_t blocks = (n + kBlock - 1) >> kBlockShift;
        const std::size_t top = levels.size() - 1;
        const float extent = std::max(levels[top].maxX[0] - levels[top].minX[0],
                                      levels[top].maxY[0] - levels[top].minY[0]);
        std::vector<float> sample;
        const std::size_t stride = std::max<std::size_t>(1, n / 1024);
        for (std::size_t i = 0; i < n; i += stride) {
            sample.push_back(std::max(e.maxX[i] - e.minX[i], e.maxY[i] - e.minY[i]));
        }
        const auto middle = sample.begin() + static_cast<std::ptrdiff_t>(sample.size() / 2);
        std::nth_element(sample.begin(), middle, sample.end());
        float size = std::max(2 * *middle, extent / 65536);
        if (!(size > 0.0F) || !std::isfinite(extent)) {
            return made;
        }
        auto entries = [&](std::size_t b) {
            const std::size_t from = b << kBlockShift;
            return std::make_pair(from, std::min(n, from + kBlock));
        };
        auto entry = [&](std::size_t i) { return std::make_pair(e.Get(i), stamps[i] | kSingle); };
        while (CutRuns(size, blocks, entries, entry, nullptr) > n / 8) {
            size *= 2;
            if (!(size < extent)) {
                return made;  // entries too large or too crowded for runs to save reading
            }
        }
        SummaryLevel finest;
        CutRuns(size, blocks, entries, entry, &finest);
        made->levels.push_back(std::move(finest));
        while (made->levels.size() < 24 && size < extent) {
            size *= 2;
            const SummaryLevel& last = made->levels.back();
            auto runs = [&last](std::size_t b) {
                return std::make_pair(std::size_t{last.blockStart[b]},
                                      std::size_t{last.blockStart[b + 1]});
            };
            auto run = [&last](std::size_t i) {
                return std::make_pair(last.boxes.Get(i), last.firsts[i]);
            };
            const std::size_t had = last.firsts.size();
            const std::size_t count = CutRuns(size, blocks, runs, run, nullptr);
            if (count * 3 > had * 2 || count <= blocks) {
                break;
            }
            SummaryLevel coarser;
            CutRuns(size, blocks, runs, run, &coarser);
            made->levels.push_back(std::move(coarser));
        }
        return made;
    }

    /// A held entity whose indexed box lies in `box`, or null: the representative of a group
    /// whose first entity was removed.
    G2BsEntity* AnyHeldIn(const FBox& box) const
    {
        std::vector<Stamp> hits;
        std::vector<Stamp> buffer;
        Collect(box, true, hits, buffer);
        for (const Stamp s : hits) {
            if (G2BsEntity* e = order[s]) {
                return e;
            }
        }
        return nullptr;
    }

    /// The stamps of every entry whose indexed box passes the filter (`inside`: lies inside
    /// `q`; else overlaps it), and of every outlier, sorted, each once, into `hits`. With a
    /// positive `resolution`, a node narrower and lower than it that overlaps `q` goes to
    /// `groups` whole instead, and so does each run of neighbouring entries in a leaf whose
    /// boxes together stay under it (a run of one is a hit); with `coarse` (a summary level whose
    /// size is not above the resolution), each block over it hands its runs over in place of its
    /// entries. Reads the index only: any number of
    /// threads may collect at once, each into its own vectors.
    void Collect(const FBox& q, bool inside, std::vector<Stamp>& hits, std::vector<Stamp>& buffer,
                 float resolution = 0.0F, std::vector<Group>* groups = nullptr,
                 const SummaryLevel* coarse = nullptr) const
    {
        hits.insert(hits.end(), outliers.begin(), outliers.end());
        auto testChain = [&](std::uint32_t j) {
            for (; j != kNone; j = extra[j].next) {
                const FBox& b = extra[j].box;
                const bool pass = inside ? Contains(q, b.minX, b.minY, b.maxX, b.maxY)
                                         : Overlap(q, b.minX, b.minY, b.maxX, b.maxY);
                if (pass) {
                    hits.push_back(extra[j].stamp);
                }
            }
        };
        testChain(looseHead);
        if (!levels.empty()) {
            if (resolution > 0.0F && groups != nullptr) {
                WalkDetail(q, hits, resolution, *groups, coarse, testChain);
            } else {
                Walk(q, inside, hits);
            }
        }
        SortStamps(hits, buffer);
    }

private:
    /// Cuts the items of each of `blocks` blocks (`range(b)`: its items [from, to); `item(i)`:
    /// a box and a stamp, kSingle set for one entry) into runs of neighbours whose union is
    /// narrower and lower than `size`, into `out` when given; the number of runs.
    template <typename Range, typename Item>
    static std::size_t CutRuns(float size, std::size_t blocks, const Range& range, const Item& item,
                               SummaryLevel* out)
    {
        std::size_t count = 0;
        if (out != nullptr) {
            const std::size_t runs = CutRuns(size, blocks, range, item, nullptr);
            out->size = size;
            out->boxes.Reserve(runs);
            out->firsts.reserve(runs);
            out->blockStart.resize(blocks + 1);
        }
        for (std::size_t b = 0; b < blocks; ++b) {
            if (out != nullptr) {
                out->blockStart[b] = static_cast<std::uint32_t>(count);
            }
            const auto [from, to] = range(b);
            FBox run{};
            Stamp first = 0;
            bool open = false;
            for (std::size_t i = from; i < to; ++i) {
                const auto [box, stamp] = item(i);
                if (open) {
                    const FBox joined{std::min(run.minX, box.minX), std::min(run.minY, box.minY),
                                      std::max(run.maxX, box.maxX), std::max(run.maxY, box.maxY)};
                    if (joined.maxX - joined.minX < size && joined.maxY - joined.minY < size) {
                        run = joined;
                        first &= ~kSingle;
                        continue;
                    }
                    if (out != nullptr) {
                        out->boxes.Push(run);
                        out->firsts.push_back(first);
                    }
                    ++count;
                }
                run = box;
                first = stamp;
                open = true;
            }
            if (open) {
                if (out != nullptr) {
                    out->boxes.Push(run);
                    out->firsts.push_back(first);
                }
                ++count;
            }
        }
        if (out != nullptr) {
            out->blockStart[blocks] = static_cast<std::uint32_t>(count);
        }
        return count;
    }

    static void SortKeys(Big<std::uint64_t>& keys)
    {
        if (keys.size() < 4096) {
            std::sort(keys.begin(), keys.end());
            return;
        }
        // Two 16-bit least-significant-digit passes over the key's upper half; stable, so the
        // lower half (the box's place in model order) stays in order among equal keys.
        Big<std::uint64_t> buffer(keys.size());
        std::vector<std::uint32_t> counts(65536);
        for (unsigned shift : {32U, 48U}) {
            std::fill(counts.begin(), counts.end(), 0U);
            for (const std::uint64_t k : keys) {
                ++counts[(k >> shift) & 0xFFFFU];
            }
            std::uint32_t sum = 0;
            for (std::uint32_t& count : counts) {
                sum += std::exchange(count, sum);
            }
            for (const std::uint64_t k : keys) {
                buffer[counts[(k >> shift) & 0xFFFFU]++] = k;
            }
            keys.swap(buffer);
        }
    }

    // The leaves of one walk, scanned a few leaves after their lines were asked for, so that
    // the loads of several leaves overlap instead of waiting one after another; and their
    // delta chains, walked side by side, one step of each in turn, for the same reason. The
    // order entries of the first hits are asked for as the hits are found: the sort that
    // follows the walk hides their loads from the re-test. Every index into the ring and the
    // chains is below kAhead or kChains.
    // NOLINTBEGIN(cppcoreguidelines-pro-bounds-constant-array-index)
    class LeafScan
    {
    public:
        LeafScan(const Index& index, const FBox& q, bool inside, std::vector<Stamp>& hits)
            : m_Index(index), m_Q(q), m_Inside(inside), m_Hits(hits)
        {}
        LeafScan(const LeafScan&) = delete;
        LeafScan& operator=(const LeafScan&) = delete;
        ~LeafScan() = default;

        /// Asks for the lines of `leaf` and scans the leaf queued kAhead leaves before it.
        void Queue(std::uint32_t leaf)
        {
            const std::size_t first = std::size_t{leaf} * kFan;
            const BoxArrays& entries = m_Index.levels[0];
            Prefetch(entries.minX.data() + first);
            Prefetch(entries.minY.data() + first);
            Prefetch(entries.maxX.data() + first);
            Prefetch(entries.maxY.data() + first);
            Prefetch(m_Index.stamps.data() + first);
            Prefetch(m_Index.heads.data() + leaf);
            if (m_Count == kAhead) {
                Scan(m_Ring[m_Next]);
                m_Ring[m_Next] = leaf;
                m_Next = (m_Next + 1) % kAhead;
            } else {
                m_Ring[(m_Next + m_Count++) % kAhead] = leaf;
            }
        }
        /// Every entry under `node` (which lies inside the query box) and the delta chains of
        /// its leaves, which lie inside it too: the entries without a test.
        void TakeWhole(const NodeRef& node)
        {
            const std::uint64_t span = std::uint64_t{1} << (kShift * node.level);
            const auto first = static_cast<std::size_t>(node.index * span);
            const auto last = static_cast<std::size_t>(
                std::min<std::uint64_t>((node.index + std::uint64_t{1}) * span, m_Index.Entries()));
            const std::size_t from = m_Hits.size();
            m_Hits.insert(m_Hits.end(), m_Index.stamps.begin() + static_cast<std::ptrdiff_t>(first),
                          m_Index.stamps.begin() + static_cast<std::ptrdiff_t>(last));
            if (from < kFetchOrderBelow) {
                FetchOrder(m_Hits.data() + from, std::min(last - first, kFetchOrderBelow - from));
            }
            const std::uint64_t leafSpan = span >> kShift;
            const auto firstLeaf = static_cast<std::size_t>(node.index * leafSpan);
            const auto lastLeaf = static_cast<std::size_t>(std::min<std::uint64_t>(
                (node.index + std::uint64_t{1}) * leafSpan, m_Index.Leaves()));
            for (std::size_t leaf = firstLeaf; leaf < lastLeaf; ++leaf) {
                Chain(m_Index.heads[leaf]);
            }
        }
        /// Scans the leaves still queued, then walks the chains.
        void Finish()
        {
            for (; m_Count != 0; --m_Count) {
                Scan(m_Ring[m_Next]);
                m_Next = (m_Next + 1) % kAhead;
            }
            WalkChains();
        }

    private:
        static constexpr std::size_t kAhead = 8;    ///< leaves asked for before they are scanned
        static constexpr std::size_t kChains = 32;  ///< chains walked side by side
        /// Hits whose order entries the walk asks for: their lines stay in the cache until the
        /// re-test reads them.
        static constexpr std::size_t kFetchOrderBelow = 1024;

        const Index& m_Index;
        const FBox m_Q;
        const bool m_Inside;
        std::vector<Stamp>& m_Hits;
        std::array<std::uint32_t, kAhead> m_Ring{};
        std::size_t m_Next = 0;   ///< the oldest queued leaf in m_Ring
        std::size_t m_Count = 0;  ///< leaves queued
        std::array<std::uint32_t, kChains> m_Chains{};
        std::size_t m_ChainCount = 0;

        /// The entries of `leaf` that pass the filter, without a branch on each test: every
        /// entry's stamp is written, and the end moves on past those that pass.
        void Scan(std::uint32_t leaf)
        {
            const BoxArrays& entries = m_Index.levels[0];
            const std::size_t first = std::size_t{leaf} * kFan;
            const std::size_t n = std::min(first + kFan, entries.Size()) - first;
            const float* x0 = entries.minX.data() + first;
            const float* y0 = entries.minY.data() + first;
            const float* x1 = entries.maxX.data() + first;
            const float* y1 = entries.maxY.data() + first;
            const Stamp* s = m_Index.stamps.data() + first;
            const std::size_t from = m_Hits.size();
            m_Hits.resize(from + kFan);  // room for every entry of the leaf
            Stamp* out = m_Hits.data() + from;
            std::size_t k = 0;
            if (m_Inside) {
                for (std::size_t c = 0; c < n; ++c) {
                    out[k] = s[c];
                    k += static_cast<std::size_t>(Contains(m_Q, x0[c], y0[c], x1[c], y1[c]));
                }
            } else {
                for (std::size_t c = 0; c < n; ++c) {
                    out[k] = s[c];
                    k += static_cast<std::size_t>(Overlap(m_Q, x0[c], y0[c], x1[c], y1[c]));
                }
            }
            m_Hits.resize(from + k);
            if (from < kFetchOrderBelow) {
                FetchOrder(m_Hits.data() + from, k);
            }
            Chain(m_Index.heads[leaf]);
        }
        /// Queues the delta chain that starts at `head` (kNone: none).
        void Chain(std::uint32_t head)
        {
            if (head != kNone) {
                if (m_ChainCount == kChains) {
                    WalkChains();
                }
                Prefetch(m_Index.extra.data() + head);
                m_Chains[m_ChainCount++] = head;
            }
        }
        /// Walks the chains queued, a step of each in turn, until all have ended.
        void WalkChains()
        {
            const DeltaEntry* delta = m_Index.extra.data();
            while (m_ChainCount != 0) {
                std::size_t kept = 0;
                for (std::size_t c = 0; c < m_ChainCount; ++c) {
                    const DeltaEntry& d = delta[m_Chains[c]];
                    const FBox& b = d.box;
                    const bool pass = m_Inside ? Contains(m_Q, b.minX, b.minY, b.maxX, b.maxY)
                                               : Overlap(m_Q, b.minX, b.minY, b.maxX, b.maxY);
                    if (pass) {
                        if (m_Hits.size() < kFetchOrderBelow) {
                            PrefetchOuter(m_Index.order.data() + d.stamp);
                        }
                        m_Hits.push_back(d.stamp);
                    }
                    if (d.next != kNone) {
                        Prefetch(delta + d.next);
                        m_Chains[kept++] = d.next;
                    }
                }
                m_ChainCount = kept;
            }
        }
        /// Asks for the order entries of `count` hits from `found` on.
        void FetchOrder(const Stamp* found, std::size_t count) const
        {
            G2BsEntity* const* entities = m_Index.order.data();
            for (std::size_t i = 0; i < count; ++i) {
                PrefetchOuter(entities + found[i]);
            }
        }
    };
    // NOLINTEND(cppcoreguidelines-pro-bounds-constant-array-index)

    void Walk(const FBox& q, bool inside, std::vector<Stamp>& hits) const
    {
        const auto top = static_cast<std::uint32_t>(levels.size() - 1);
        const BoxArrays& root = levels[top];
        if (!Overlap(q, root.minX[0], root.minY[0], root.maxX[0], root.maxY[0])) {
            return;
        }
        LeafScan scan(*this, q, inside, hits);
        if (top == 1) {
            scan.Queue(0);  // the root is the only leaf
            scan.Finish();
            return;
        }
        if (Contains(q, root.minX[0], root.minY[0], root.maxX[0], root.maxY[0])) {
            scan.TakeWhole(NodeRef{top, 0});
            scan.Finish();
            return;
        }
        // Depth-first down to the leaves' parents; each leaf that overlaps `q` goes to the
        // scan (tested entry by entry even when it lies inside `q`: the test costs less than a
        // branch on it), each larger node inside `q` is taken whole. At most kFan - 1 siblings
        // wait on each level, and there are at most 9 levels (16^8 entries fill the stamps), so
        // `depth` stays below the stack's size.
        // NOLINTBEGIN(cppcoreguidelines-pro-bounds-constant-array-index)
        std::array<NodeRef, kFan * 10> stack{};
        std::size_t depth = 0;
        stack[depth++] = NodeRef{top, 0};
        while (depth != 0) {
            const NodeRef node = stack[--depth];
            const std::uint32_t childLevel = node.level - 1;
            const BoxArrays& level = levels[childLevel];
            const std::size_t first = std::size_t{node.index} * kFan;
            const std::size_t last = std::min(first + kFan, level.Size());
            for (std::size_t c = first; c < last; ++c) {
                if (!Overlap(q, level.minX[c], level.minY[c], level.maxX[c], level.maxY[c])) {
                    continue;
                }
                const auto index = static_cast<std::uint32_t>(c);
                if (childLevel == 1) {
                    scan.Queue(index);
                    continue;
                }
                const NodeRef child{childLevel, index};
                if (Contains(q, level.minX[c], level.minY[c], level.maxX[c], level.maxY[c])) {
                    scan.TakeWhole(child);
                    continue;
                }
                // Its children's boxes are read next but one: ask for them now.
                const BoxArrays& below = levels[childLevel - 1];
                const std::size_t at = c * kFan;
                Prefetch(below.minX.data() + at);
                Prefetch(below.minY.data() + at);
                Prefetch(below.maxX.data() + at);
                Prefetch(below.maxY.data() + at);
                stack[depth++] = child;
            }
        }
        // NOLINTEND(cppcoreguidelines-pro-bounds-constant-array-index)
        scan.Finish();
    }

    // The level-of-detail walk: the nodes that overlap `q` in tree order (children pushed last
    // first, so they come off the stack in order and the runs follow the curve; the leaves'
    // boxes are read front to back). A node under the resolution joins the runs whole; a leaf
    // over it hands its entries to the runs, without testing each one when it lies inside `q`.
    template <typename TestChain>
    void WalkDetail(const FBox& q, std::vector<Stamp>& hits, float resolution,
                    std::vector<Group>& groups, const SummaryLevel* coarse,
                    const TestChain& testChain) const
    {
        Runs runs(resolution, hits, groups);
        const auto top = static_cast<std::uint32_t>(levels.size() - 1);
        // Same bound as in Walk: each level leaves at most kFan - 1 siblings waiting.
        // NOLINTBEGIN(cppcoreguidelines-pro-bounds-constant-array-index)
        // Beside each node, whether it lies inside `q` (then so do all below it, untested).
        std::array<NodeRef, kFan * 10> stack{};
        std::array<bool, kFan * 10> within{};
        std::size_t depth = 0;
        stack[depth] = NodeRef{top, 0};
        within[depth++] = false;
        while (depth != 0) {
            --depth;
            const NodeRef node = stack[depth];
            const FBox b = levels[node.level].Get(node.index);
            if (!within[depth] && !Overlap(q, b.minX, b.minY, b.maxX, b.maxY)) {
                continue;  // only the root is pushed untested
            }
            const bool inside = within[depth] || Contains(q, b.minX, b.minY, b.maxX, b.maxY);
            if (runs.Under(b)) {
                runs.TakeNode(b, stamps[std::size_t{node.index} << (kShift * node.level)]);
                continue;
            }
            const std::uint32_t childLevel = node.level - 1;
            const BoxArrays& level = levels[childLevel];
            const std::size_t first = std::size_t{node.index} * kFan;
            const std::size_t last = std::min(first + kFan, level.Size());
            if (coarse != nullptr && childLevel == 1) {
                // A block: its runs, then its leaves' delta chains.
                runs.TakeRuns(q, inside, *coarse, coarse->blockStart[node.index],
                              coarse->blockStart[std::size_t{node.index} + 1]);
                for (std::size_t leaf = first; leaf < last; ++leaf) {
                    testChain(heads[leaf]);
                }
                continue;
            }
            if (childLevel == 0) {
                runs.TakeLeaf(q, inside, level.minX.data() + first, level.minY.data() + first,
                              level.maxX.data() + first, level.maxY.data() + first,
                              stamps.data() + first, last - first);
                testChain(heads[node.index]);
                continue;
            }
            for (std::size_t c = last; c-- > first;) {
                if (inside ||
                    Overlap(q, level.minX[c], level.minY[c], level.maxX[c], level.maxY[c])) {
                    stack[depth] = NodeRef{childLevel, static_cast<std::uint32_t>(c)};
                    within[depth++] = inside;
                }
            }
        }
        // NOLINTEND(cppcoreguidelines-pro-bounds-constant-array-index)
        runs.Flush();
    }
};

// Hands the entity of each stamp in `stamps` that is still held and whose current box passes
// `test` to `out`, in order; false from `out` stops. The entities are fetched ahead of use.
template <typename Test, typename Out>
void HandHits(const Big<G2BsEntity*>& order, const std::vector<Stamp>& stamps, const Test& test,
              const Out& out)
{
    constexpr std::size_t kAhead = 16;
    const std::size_t n = stamps.size();
    const Stamp* s = stamps.data();
    G2BsEntity* const* entities = order.data();
    // The first hits' slots and entities fetched before the loop, which fetches the rest
    // ahead of use: a small answer of some hundred hits would otherwise wait on its first
    // 2 * kAhead slots and kAhead entities one by one.
    const std::size_t head = std::min(n, 2 * kAhead);
    for (std::size_t k = 0; k < head; ++k) {
        Prefetch(entities + s[k]);
    }
    for (std::size_t k = 0; k < std::min(n, kAhead); ++k) {
        Prefetch(entities[s[k]]);
    }
    for (std::size_t k = 0; k < n; ++k) {
        if (k + 2 * kAhead < n) {
            Prefetch(entities + s[k + 2 * kAhead]);
        }
        if (k + kAhead < n) {
            Prefetch(entities[s[k + kAhead]]);
        }
        G2BsEntity* entity = entities[s[k]];
        if (entity != nullptr && test(entity->GetBoundingBox())) {
            if (!out(entity)) {
                return;
            }
        }
    }
}

// Folds a worn delta into a new tree, keeping the stamps; false when a full build should
// run instead (many removed stamps, or no memory for the fold, which leaves the index as it
// was).
bool Fold(Index& index) noexcept
{
    if (!index.Refoldable()) {
        return false;
    }
    try {
        if (!index.Merge()) {
            // The delta went beyond the grid: the model is growing into new ground (a host
            // adding region after region). The new grid leaves room for as much again around
            // the boxes, so that the next folds merge instead of packing every entity anew;
            // the curve keeps 15 of its 16 bits a side for the boxes.
            index.Pack(kGrowthMargin);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// The hits of Index::Collect as a new list, in model order.
template <typename Test>
std::list<G2BsEntity*> CollectList(const Index& index, const FBox& q, bool inside, const Test& test)
{
    ScratchHits scratch;
    index.Collect(q, inside, scratch.Hits(), scratch.Sort());
    std::list<G2BsEntity*> result;
    HandHits(index.order, scratch.Hits(), test, [&result](G2BsEntity* entity) {
        result.push_back(entity);
        return true;
    });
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
    mutable std::mutex summaryLock;  ///< held by the visit that makes the index's summary

    /// The index's summary, made by the first visit that asks (the others wait for it); null
    /// for a small tree, or when making it ran out of memory (the next visit tries again).
    const Summary* CoarseSummary() const noexcept
    {
        if (index.Entries() < kSummaryFrom) {
            return nullptr;
        }
        if (const Summary* made = index.summary.Get()) {
            return made;
        }
        try {
            const std::lock_guard<std::mutex> lock(summaryLock);
            if (const Summary* made = index.summary.Get()) {
                return made;  // made by another visit meanwhile
            }
            index.summary.Publish(index.Summarize());
            return index.summary.Get();
        } catch (const std::bad_alloc&) {
            return nullptr;
        } catch (const std::system_error&) {
            return nullptr;  // the lock could not be taken: walk without the summary
        }
    }

    void Drop() noexcept
    {
        built = false;
        Index empty;
        std::swap(index, empty);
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
    // A model that has removed or refreshed entities gets its entity table back at once, so
    // that the build's cost stays with the change that called for it, not the next Remove.
    const bool tabled = impl.built && impl.index.tabled != 0;
    impl.Drop();
    if (impl.reading != 0) {
        return;
    }
    try {
        const std::size_t n = Count();
        Big<G2BsEntity*> entities;
        // Room for the adds a delta may take before the next build, so Add does not regrow it.
        entities.reserve(n + (n >> kDeltaShift) + kDeltaFloor + 1);
        auto collect = [&entities](G2BsEntity* entity) {
            entities.push_back(entity);
            return true;
        };
        VisitAll(EntityVisitor(collect));
        Index fresh;
        fresh.Build(std::move(entities));
        std::swap(impl.index, fresh);
        impl.built = true;
        impl.revision = Revision();
    } catch (const std::bad_alloc&) {
        impl.Drop();
        return;
    }
    if (tabled) {
        try {
            impl.index.SyncTable();  // all or nothing
        } catch (const std::bad_alloc&) {
            // Left to the next Remove or Refresh, which fills it as on a fresh index.
        }
    }
}

// --- membership --------------------------------------------------------------------------

bool UtG2IndexedModel::Add(G2BsEntity* entity)
{
    SyncIndex();
    // Attach refuses null and held entities itself, so no membership test of our own is
    // needed (Read stores each entity it made through here).
    if (!Attach(entity)) {
        return false;
    }
    if (m_Impl->built && m_Impl->reading == 0) {
        Index& index = m_Impl->index;
        if (index.order.size() >= kNone - 1) {
            RebuildIndex();  // stamps from 0 again; takes the new entity in with the others
        } else {
            try {
                index.Append(entity);
            } catch (const std::bad_alloc&) {
                m_Impl->Drop();  // the list answers until the next change rebuilds the index
            }
            if (m_Impl->built && index.Worn() && !Fold(index)) {
                RebuildIndex();
            }
        }
        if (m_Impl->built) {
            IndexChanged();
        }
    }
    NotityAll(RedrawMessage());
    return true;
}

void UtG2IndexedModel::EraseFromIndex(G2BsEntity* entity)
{
    if (m_Impl->built) {
        try {
            m_Impl->index.Mark(entity);
        } catch (const std::bad_alloc&) {
            m_Impl->Drop();  // no room for the entity table: the list answers until a rebuild
        }
    }
}

std::list<G2BsEntity*> UtG2IndexedModel::Remove(const ZnMB2DT<float>& box)
{
    SyncIndex();
    if (!IndexAnswers() || HasNaN(box)) {
        return UtG2DefaultModel::Remove(box);  // all or nothing under std::bad_alloc
    }
    std::list<G2BsEntity*> removed;
    try {
        removed =
            CollectList(m_Impl->index, QueryBox(box), true, [&box](const ZnMB2DT<float>& current) {
                return box.Includes(current, 0.0F);
            });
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
        if (m_Impl->index.Worn() && !Fold(m_Impl->index)) {
            RebuildIndex();
        }
    }
    return removed;
}

G2BsEntity* UtG2IndexedModel::Remove(G2BsEntity* entity)
{
    SyncIndex();
    if (m_Impl->built) {
        m_Impl->index.table.Prefetch(entity);  // loads while the list unlinks the entity
    }
    // Out of the index first, so that observers told below miss it.
    if (Detach(entity) == nullptr) {
        return nullptr;
    }
    if (m_Impl->built) {
        EraseFromIndex(entity);
        IndexChanged();
        if (m_Impl->index.Worn() && !Fold(m_Impl->index)) {
            RebuildIndex();
        }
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
    Index& index = m_Impl->index;
    Stamp stamp = kNone;
    try {
        stamp = index.StampOf(entity);
    } catch (const std::bad_alloc&) {
        m_Impl->Drop();  // no room for the entity table: the list answers until a rebuild
        return true;
    }
    if (stamp == kNone) {
        RebuildIndex();  // held but not indexed: only a bypass of the index leads here
        return true;
    }
    try {
        ++index.refreshes;            // the fold then looks for the entity's older entry
        index.Insert(entity, stamp);  // the same stamp keeps its place in model order
    } catch (const std::bad_alloc&) {
        m_Impl->Drop();
        return true;
    }
    if (index.Worn() && !Fold(index)) {
        RebuildIndex();
        return true;
    }
    IndexChanged();
    return true;
}

void UtG2IndexedModel::ReleaseThreadScratch() noexcept
{
    ThreadScratch& s = Scratch();
    std::vector<Stamp>().swap(s.hits);
    std::vector<Stamp>().swap(s.sort);
    s.recentMax = 0;
    s.queries = 0;
    s.releasing = s.active != 0;
    GroupScratch& g = ThreadGroups();
    if (g.taken) {
        g.releasing = true;  // given back when the visit that holds them ends
    } else {
        std::vector<Group>().swap(g.groups);
    }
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
    return CollectList(m_Impl->index, QueryBox(box), false, [&box](const ZnMB2DT<float>& current) {
        return box.Overlaps(current, 0.0F);
    });
}

std::list<G2BsEntity*> UtG2IndexedModel::GetElementsIncludedIn(const ZnMB2DT<float>& box)
{
    if (!IndexAnswers()) {
        return UtG2DefaultModel::GetElementsIncludedIn(box);
    }
    if (HasNaN(box)) {
        return {};
    }
    return CollectList(m_Impl->index, QueryBox(box), true, [&box](const ZnMB2DT<float>& current) {
        return box.Includes(current, 0.0F);
    });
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
    const Index& index = m_Impl->index;
    index.Collect(SearchSquare(point, reach), false, scratch.Hits(), scratch.Sort());
    G2BsEntity* picked = nullptr;
    HandHits(
        index.order, scratch.Hits(),
        [&point, reach](const ZnMB2DT<float>& current) { return current.Includes(point, reach); },
        [&picked, &point](G2BsEntity* entity) {
            if (entity->IsPicked(point)) {
                picked = entity;
                return false;
            }
            return true;
        });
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
    return CollectList(m_Impl->index, SearchSquare(point, distance), false, close);
}

// --- upkeep ------------------------------------------------------------------------------

void UtG2IndexedModel::Compact()
{
    SyncIndex();
    const bool answered = IndexAnswers();
    // All or nothing; same entities, same order; moves Revision(). The address view serves only
    // the list, which answers while the index does not.
    if (answered) {
        CompactInModelOrder();
    } else {
        UtG2DefaultModel::Compact();
    }
    if (answered) {
        RebuildIndex();  // one packing pass; under std::bad_alloc the list answers meanwhile
    }
}

// --- visitor queries ---------------------------------------------------------------------

template <typename Test>
void UtG2IndexedModel::VisitHits(const ZnMB2DT<float>& box, bool inside, const Test& test,
                                 const EntityVisitor& visit) const
{
    ScratchHits scratch;
    const Index& index = m_Impl->index;
    index.Collect(QueryBox(box), inside, scratch.Hits(), scratch.Sort());
    const std::uint64_t start = Revision();
    // Each entity is tested on its current box as it is handed over: an earlier call may have
    // moved it (a move the host reports by Refresh ends the visit; one it has not reported yet
    // is caught here). A change ends the visit before the index is read again.
    HandHits(index.order, scratch.Hits(), test, [&](G2BsEntity* entity) {
        // The visit may change the model, which moves Revision() on.
        // cppcheck-suppress knownConditionTrueFalse
        return visit(entity) && Revision() == start;
    });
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
    VisitHits(
        box, false, [&box](const ZnMB2DT<float>& current) { return box.Overlaps(current, 0.0F); },
        visit);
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
    VisitHits(
        box, true, [&box](const ZnMB2DT<float>& current) { return box.Includes(current, 0.0F); },
        visit);
}

void UtG2IndexedModel::VisitAtResolution(const ZnMB2DT<float>& box, float resolution,
                                         const DetailVisitor& visit) const
{
    VisitAtResolution(box, resolution, visit, Representatives::FetchedAhead);
}

void UtG2IndexedModel::VisitAtResolution(const ZnMB2DT<float>& box, float resolution,
                                         const DetailVisitor& visit,
                                         Representatives representatives) const
{
    auto alone = [&visit](G2BsEntity* entity) {
        return visit(entity, entity->GetBoundingBox(), false);
    };
    if (!IndexAnswers()) {
        UtG2DefaultModel::VisitOverlapedOn(box, EntityVisitor(alone));
        return;
    }
    if (HasNaN(box)) {
        return;
    }
    const float step = resolution > 0.0F ? resolution : 0.0F;  // NaN and negatives: 0
    ScratchHits scratch;
    ScratchGroups scratchGroups;
    std::vector<Group>& groups = scratchGroups.Groups();
    const Index& index = m_Impl->index;
    const Summary* summary = step > 0.0F ? m_Impl->CoarseSummary() : nullptr;
    const SummaryLevel* coarse = summary != nullptr ? summary->For(step) : nullptr;
    index.Collect(QueryBox(box), false, scratch.Hits(), scratch.Sort(), step, &groups, coarse);
    const std::uint64_t start = Revision();
    bool going = true;
    HandHits(
        index.order, scratch.Hits(),
        [&box](const ZnMB2DT<float>& current) { return box.Overlaps(current, 0.0F); },
        [&](G2BsEntity* entity) {
            going = alone(entity) && Revision() == start;
            return going;
        });
    // The representatives' slots fetched ahead, and, for a callable that reads them, the
    // entities too, as in HandHits: an entity per group is the most memory a frame touches.
    constexpr std::size_t kAhead = 16;
    const bool fetchEntities = representatives == Representatives::FetchedAhead;
    G2BsEntity* const* entities = index.order.data();
    for (std::size_t g = 0; going && g < groups.size(); ++g) {
        if (g + 2 * kAhead < groups.size()) {
            Prefetch(entities + groups[g + 2 * kAhead].candidate);
        }
        if (fetchEntities && g + kAhead < groups.size()) {
            Prefetch(entities[groups[g + kAhead].candidate]);
        }
        const FBox& b = groups[g].box;
        G2BsEntity* representative = entities[groups[g].candidate];
        if (representative == nullptr) {
            representative = index.AnyHeldIn(b);  // the first one was removed
        }
        if (representative == nullptr) {
            continue;  // every entity of the group was removed
        }
        ZnMB2DT<float> groupBox;  // the corners are in order already
        groupBox.min = ZnV2DT<float>(b.minX, b.minY);
        groupBox.max = ZnV2DT<float>(b.maxX, b.maxY);
        groupBox.valid = true;
        going = visit(representative, groupBox, true) && Revision() == start;
    }
}
