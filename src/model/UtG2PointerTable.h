// SPDX-License-Identifier: MIT
// Internal to the library and its indexed model; no host includes it. An open-addressing hash
// table from entity pointer to one small value, used by both models for their O(1) membership
// tests. Robin Hood linear probing (an entry displaced further from its home slot takes the
// place of one displaced less), so that a search for a missing key stops after about as many
// probes as a search for a present one. A search compares the first slots from the key's home
// all at once, so that finding a held key costs no mispredicted branch after the slots' load.
// Erasing marks the entry's slot a grave (its key's lowest bit set: no entity pointer has it,
// as entities are aligned), which searches pass over as the entry they held: an erase writes
// one slot and reads no other (benchmark Goal/uniform/Remove). An insertion takes the first
// grave on its way that lies no further from its home than the insertion is from its own (a
// re-inserted key finds its own grave); when insertions need the room the graves take, the
// graves are swept out in one pass over the slots, in place (the backward shifts that erasing
// them one by one would have made), or go with a growth.
//
// Memory: the table is at most 4/5 full. It grows by half, not by doubling, so the bytes per
// entity stay within one band at every size instead of stepping up 2x after each power of two:
// after a growth it is 8/15 full. When erasing leaves it less than 1/5 full, it is rebuilt at
// 8/15 full (never below 16 slots); after a rebuild a third of its new capacity must be erased
// again before the next one, so the rebuilds cost O(1) amortised per erase. A rebuild that
// cannot get memory keeps the larger table (Erase never throws). Any capacity is allowed: the
// home slot is the high half of a 32 x 32-bit product of the hash and the capacity, which
// spreads keys over [0, capacity) without a division. The hash is a full 64-bit mixer of the
// pointer, so entities laid out at any fixed stride spread as evenly as random ones
// (benchmarks: the PointerTable/strided rows). A growth that throws leaves the table as it was.
// The slots live in a large array (ModelArrayAllocator: huge pages for big tables). An empty
// table that is made larger only takes the memory: its slots are cleared when the first entry
// goes in, so reserving room ahead of a batch of insertions (Read's) touches nothing twice.
#ifndef QRUTGEOM2D_UTG2POINTERTABLE_H
#define QRUTGEOM2D_UTG2POINTERTABLE_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "UtG2LargeArray.h"

class G2BsEntity;

namespace utg2 {

/// Arrays of at least this many bytes go on huge pages (LargeArrayAllocator); smaller ones are
/// plain allocations, because a huge-page array is rounded up to whole 2 MiB pages and aligned
/// to one, which below some 16 MiB costs more memory per entity than the pages save time
/// (the models' memory goal: Memory/uniform/DefaultModel in the benchmarks).
inline constexpr std::size_t kHugeArrayFromBytes = std::size_t(16) << 20;

/// The models' allocator for their large arrays: huge pages from kHugeArrayFromBytes.
template <typename T>
using ModelArrayAllocator = LargeArrayAllocator<T, kHugeArrayFromBytes>;

template <typename Value>
class PointerTable
{
public:
    struct Slot
    {
        G2BsEntity* key = nullptr;  ///< null marks an empty slot
        Value value{};
    };
    static_assert(std::is_trivially_copyable_v<Value> && std::is_trivially_destructible_v<Value>,
                  "the slots are moved and dropped as plain bytes");

    PointerTable() = default;
    PointerTable(const PointerTable&) = delete;
    PointerTable& operator=(const PointerTable&) = delete;
    PointerTable(PointerTable&& other) noexcept { Swap(other); }
    PointerTable& operator=(PointerTable&& other) noexcept
    {
        PointerTable emptied;
        Swap(other);          // this takes other's entries ...
        other.Swap(emptied);  // ... and other ends empty; the former entries go with emptied
        return *this;
    }
    ~PointerTable() { Free(m_Slots, m_Capacity); }

    void Swap(PointerTable& other) noexcept
    {
        std::swap(m_Slots, other.m_Slots);
        std::swap(m_Capacity, other.m_Capacity);
        std::swap(m_Size, other.m_Size);
        std::swap(m_Graves, other.m_Graves);
        std::swap(m_Blank, other.m_Blank);
    }

    std::size_t Size() const { return m_Size; }
    std::size_t Capacity() const { return m_Capacity; }
    /// Erased entries whose slots are not swept out yet.
    std::size_t Graves() const { return m_Graves; }

    /// Whether `key` can be a key: not null, and its lowest bit clear (that of every entity
    /// pointer; the table marks erased slots with it).
    static bool Keyable(const G2BsEntity* key)
    {
        return key != nullptr && (reinterpret_cast<std::uintptr_t>(key) & kGraveBit) == 0;
    }

    /// The slot holding `key`, or null (always null for a key that is not Keyable).
    Slot* Find(const G2BsEntity* key) const
    {
        if (!Keyable(key) || m_Size == 0) {
            return nullptr;
        }
        std::size_t i = Home(key);
        // Nearly every held key sits within a few slots of its home: those are compared all
        // at once, with no branch on what each holds, so that the only branch after the
        // (usually missing) load of the home slot is almost always taken the same way. A grave
        // never matches: its key has the grave bit set.
        if (i + kWindow <= m_Capacity) {
            const Slot* window = m_Slots + i;
            unsigned found = 0;
            for (unsigned k = 0; k < kWindow; ++k) {
                found |= static_cast<unsigned>(window[k].key == key) << k;
            }
            if (found != 0) {
                return m_Slots + i + LowestBit(found);
            }
        }
        for (std::size_t distance = 0;; ++distance) {
            Slot& slot = m_Slots[i];
            if (slot.key == key) {
                return &slot;
            }
            // An empty slot, or a resident (a grave counts as the entry it held) closer to its
            // home than we are to ours: a present key would have taken this place.
            if (slot.key == nullptr || Distance(slot.key, i) < distance) {
                return nullptr;
            }
            i = Next(i);
        }
    }

    /// Starts fetching the home slot of `key` into the cache, for a Find or Insert of it a
    /// little later (the table is large and hashed: that slot is almost never cached).
    void Prefetch(const G2BsEntity* key) const
    {
#if defined(__GNUC__) || defined(__clang__)
        if (m_Capacity != 0) {
            __builtin_prefetch(&m_Slots[Home(key)]);
        }
#else
        (void)key;
#endif
    }

    /// Starts fetching the home slot of `key` and the cache line after it: for a Find that
    /// compares the slots after the home too, right after this.
    void PrefetchForErase(const G2BsEntity* key) const
    {
#if defined(__GNUC__) || defined(__clang__)
        if (m_Capacity != 0) {
            const Slot* home = &m_Slots[Home(key)];
            __builtin_prefetch(home);
            __builtin_prefetch(reinterpret_cast<const char*>(home) + 64);
        }
#else
        (void)key;
#endif
    }

    /// Makes room for `count` entries (sweeping the graves out when they take that room);
    /// may throw std::bad_alloc, leaving the entries as they were.
    void Reserve(std::size_t count)
    {
        if (count + m_Graves > MaxSize(m_Capacity)) {
            MakeRoom(count);
        }
    }

    /// Adds `key`, which must not be in the table and be Keyable. May throw std::bad_alloc
    /// (growing), leaving the table as it was.
    void Insert(G2BsEntity* key, Value value)
    {
        Reserve(m_Size + 1);
        Clean();
        Place(Slot{key, std::move(value)}, false);
        ++m_Size;
    }

    /// Adds `key` (Keyable) unless it is in the table already, with one probe sequence for
    /// both; true when added. May throw std::bad_alloc (growing), leaving the table as it was;
    /// never throws when room for one more entry was reserved.
    bool InsertIfAbsent(G2BsEntity* key, Value value)
    {
        Reserve(m_Size + 1);
        Clean();
        if (!Place(Slot{key, std::move(value)}, true)) {
            return false;
        }
        ++m_Size;
        return true;
    }

    /// Adds `count` entries, entry i being {keyAt(i), valueAt(i)} (keys not null), as
    /// InsertIfAbsent on each in turn would (keys Keyable): an entry whose key is in the table
    /// already, or came earlier in the batch, is not added, and `refused(i)` is called for it. Room
    /// for all of them must have been reserved: never throws. A large batch into an empty
    /// table (Read's) is sorted by home slot in the table's own memory and laid down in one
    /// sweep (FillSorted); into a table that holds entries it goes in grouped by region of the
    /// table (about 32 KiB of slots a region, each group in batch order), so that the
    /// insertions hit the cache instead of missing once an entry; without the memory either
    /// takes, one by one.
    template <typename KeyAt, typename ValueAt, typename Refused>
    void InsertBatch(std::size_t count, const KeyAt& keyAt, const ValueAt& valueAt,
                     const Refused& refused) noexcept
    {
        if (count == 0) {
            return;
        }
        constexpr std::size_t kRegionSlots = 256;
        if (m_Size == 0 && count >= 2 * kRegionSlots &&
            FillSorted(count, keyAt, valueAt, refused)) {
            return;
        }
        Clean();
        if (count >= 2 * kRegionSlots && m_Capacity >= 2 * kRegionSlots) {
            try {
                const std::size_t groups = m_Capacity / kRegionSlots;
                auto groupOf = [this, groups](const G2BsEntity* key) {
                    return static_cast<std::size_t>(static_cast<std::uint64_t>(Home(key)) * groups /
                                                    m_Capacity);
                };
                std::unique_ptr<std::size_t[]> next(new std::size_t[groups + 1]());
                std::unique_ptr<G2BsEntity*[]> keys(new G2BsEntity*[count]);
                std::unique_ptr<std::size_t[]> from(new std::size_t[count]);
                for (std::size_t i = 0; i < count; ++i) {
                    ++next[groupOf(keyAt(i)) + 1];
                }
                for (std::size_t g = 1; g <= groups; ++g) {
                    next[g] += next[g - 1];
                }
                for (std::size_t i = 0; i < count; ++i) {
                    G2BsEntity* key = keyAt(i);
                    const std::size_t at = next[groupOf(key)]++;
                    keys[at] = key;
                    from[at] = i;
                }
                // Group by group, the region two groups ahead fetched meanwhile: the slots
                // are reached in an order no hardware prefetcher can follow.
                auto fetchRegion = [this, groups](std::size_t g) {
#if defined(__GNUC__) || defined(__clang__)
                    if (g < groups) {
                        const char* first = reinterpret_cast<const char*>(
                            &m_Slots[static_cast<std::uint64_t>(g) * m_Capacity / groups]);
                        const char* last = reinterpret_cast<const char*>(
                            &m_Slots[static_cast<std::uint64_t>(g + 1) * m_Capacity / groups - 1]);
                        for (const char* line = first; line <= last; line += 64) {
                            __builtin_prefetch(line, 1);
                        }
                    }
#else
                    (void)g;
#endif
                };
                fetchRegion(0);
                fetchRegion(1);
                std::size_t at = 0;
                for (std::size_t g = 0; g < groups; ++g) {
                    fetchRegion(g + 2);
                    for (; at < next[g]; ++at) {
                        if (Place(Slot{keys[at], valueAt(from[at])}, true)) {
                            ++m_Size;
                        } else {
                            refused(from[at]);
                        }
                    }
                }
                return;
            } catch (const std::bad_alloc&) {  // one by one below
            }
        }
        constexpr std::size_t kAhead = 16;
        for (std::size_t i = 0; i < count; ++i) {
            if (i + kAhead < count) {
                Prefetch(keyAt(i + kAhead));
            }
            if (Place(Slot{keyAt(i), valueAt(i)}, true)) {
                ++m_Size;
            } else {
                refused(i);
            }
        }
    }

    /// Removes the entry of a slot returned by Find: marks the slot a grave. Never throws.
    void Erase(Slot* slot) noexcept
    {
        slot->key =
            reinterpret_cast<G2BsEntity*>(reinterpret_cast<std::uintptr_t>(slot->key) | kGraveBit);
        ++m_Graves;
        --m_Size;
        if (m_Capacity > kMinSlots && m_Size < m_Capacity / 5) {
            Shrink();
        }
    }

    /// Empties the table and gives its memory back.
    void Clear() noexcept
    {
        Free(m_Slots, m_Capacity);
        m_Slots = nullptr;
        m_Capacity = 0;
        m_Size = 0;
        m_Graves = 0;
        m_Blank = false;
    }

    /// Calls `f(slot)` for every entry, in slot order.
    template <typename F>
    void ForEach(F&& f) const
    {
        for (std::size_t i = 0; i < m_Capacity && m_Size != 0; ++i) {
            if (Keyable(m_Slots[i].key)) {
                f(m_Slots[i]);
            }
        }
    }

    /// Mean distance of the entries from their home slots (0 when each sits at home): the
    /// extra probes a search makes, for the tests and benchmarks of the hash.
    double MeanDisplacement() const
    {
        std::size_t total = 0;
        for (std::size_t i = 0; i < m_Capacity && m_Size != 0; ++i) {
            if (Keyable(m_Slots[i].key)) {
                total += Distance(m_Slots[i].key, i);
            }
        }
        return m_Size == 0 ? 0.0 : static_cast<double>(total) / static_cast<double>(m_Size);
    }

    /// Bytes of slots per entry held, for the memory figures.
    std::size_t Bytes() const
    {
        return m_Capacity * sizeof(Slot);
    }

private:
    static constexpr std::size_t kMinSlots = 16;
    /// The bit of a key that marks its slot a grave.
    static constexpr std::uintptr_t kGraveBit = 1;
    /// Slots from the home on that Find compares at once.
    static constexpr unsigned kWindow = 4;

    static unsigned LowestBit(unsigned bits)
    {
#if defined(__GNUC__) || defined(__clang__)
        return static_cast<unsigned>(__builtin_ctz(bits));
#else
        unsigned k = 0;
        for (; (bits & 1U) == 0; bits >>= 1) {
            ++k;
        }
        return k;
#endif
    }

    // Empties every grave, moving each entry after it back towards its home as far as the
    // emptied slots allow: the table that erasing the graves' entries by backward shift would
    // have left (entries keep their order, so each stays found). One pass over the slots, from
    // an empty one (there is one: the table is at most 4/5 full, graves included).
    void SweepGraves() noexcept
    {
        if (m_Graves == 0) {
            return;
        }
        std::size_t start = 0;
        while (m_Slots[start].key != nullptr) {
            ++start;
        }
        // Positions counted on from `start` without wrapping; `free` is the first slot the
        // next entry may move back to.
        std::size_t free = start + 1;
        for (std::size_t at = start + 1; at < start + m_Capacity; ++at) {
            const std::size_t i = at < m_Capacity ? at : at - m_Capacity;
            Slot& slot = m_Slots[i];
            if (slot.key == nullptr) {
                free = at + 1;
                continue;
            }
            if (!Keyable(slot.key)) {
                slot = Slot{};
                continue;
            }
            const std::size_t back = std::min(Distance(slot.key, i), at - free);
            if (back != 0) {
                const std::size_t to = at - back;
                m_Slots[to < m_Capacity ? to : to - m_Capacity] = slot;
                slot = Slot{};
            }
            free = at - back + 1;
        }
        m_Graves = 0;
    }

    using Allocator = ModelArrayAllocator<Slot>;

    static void Free(Slot* slots, std::size_t capacity) noexcept
    {
        if (slots != nullptr) {
            Allocator().deallocate(slots, capacity);
        }
    }

    // Clears the slots of an empty table whose memory was only taken so far.
    void Clean() noexcept
    {
        if (m_Blank) {
            std::uninitialized_fill_n(m_Slots, m_Capacity, Slot{});
            m_Blank = false;
        }
    }

    // Moves every entry to a table of `capacity` slots (at least the entries held).
    // Reserve's way when the entries do not fit: graves swept, or the table grown.
    void MakeRoom(std::size_t count)
    {
        if (count <= MaxSize(m_Capacity)) {
            SweepGraves();
            return;
        }
        std::size_t capacity = m_Capacity < kMinSlots ? kMinSlots : m_Capacity;
        while (count > MaxSize(capacity)) {
            capacity += capacity / 2;
        }
        Rehash(capacity);
    }

    void Rehash(std::size_t capacity)
    {
        Slot* slots = Allocator().allocate(capacity);  // may throw: nothing changed yet
        Slot* old = std::exchange(m_Slots, slots);
        const std::size_t oldCapacity = std::exchange(m_Capacity, capacity);
        m_Graves = 0;  // the graves stay behind
        if (m_Size == 0) {
            m_Blank = true;  // cleared when the first entry goes in
            Free(old, oldCapacity);
            return;
        }
        m_Blank = false;
        std::uninitialized_fill_n(m_Slots, m_Capacity, Slot{});
        // The new homes are hashed, so each placement misses the cache: fetch a few ahead.
        constexpr std::size_t kAhead = 16;
        for (std::size_t i = 0; i < oldCapacity; ++i) {
            if (i + kAhead < oldCapacity && Keyable(old[i + kAhead].key)) {
                Prefetch(old[i + kAhead].key);
            }
            if (Keyable(old[i].key)) {
                Place(old[i], false);
            }
        }
        Free(old, oldCapacity);
    }

    // InsertBatch into an empty table, without a second array as large as the batch: the
    // entries are spread by the top bits of their home slots into buckets at the end of the
    // table's own memory (all of it is written again below); bucket by bucket, front to back,
    // each is sorted by home (a counting sort in a buffer the size of the largest bucket, in
    // batch order within one home) and laid down, each entry in the first free slot at or
    // after its home. Entries sorted by home and placed so are a Robin Hood table (along a run
    // of occupied slots the homes never decrease), written once, in memory order, with no
    // probing. The few that would run past the last slot go in by Place, which wraps around.
    // A key met again shares its home with its first entry, whose slot lies in the same run:
    // the later one is refused. The buckets not placed yet lie past every slot written so far
    // (the table is at most 4/5 full); should a bucket's slots ever reach them (homes crowded
    // near the end), those that are left go in one by one from keyAt. False, changing
    // nothing, when the buffers cannot be had.
    template <typename KeyAt, typename ValueAt, typename Refused>
    bool FillSorted(std::size_t count, const KeyAt& keyAt, const ValueAt& valueAt,
                    const Refused& refused) noexcept
    {
        struct Entry
        {
            G2BsEntity* key;
            std::uint32_t home;
            std::uint32_t index;
        };
        static_assert(sizeof(Entry) == sizeof(Slot) && alignof(Entry) <= alignof(Slot),
                      "the slots' memory holds the entries until they are placed");
        constexpr std::size_t kTopBits = 11;
        if (count > UINT32_MAX || m_Capacity > (std::size_t(1) << 32) ||
            count > MaxSize(m_Capacity)) {
            return false;
        }
        std::size_t bits = 1;
        while (bits < 32 && (std::size_t(1) << bits) < m_Capacity) {
            ++bits;
        }
        const std::size_t shift = bits > kTopBits ? bits - kTopBits : 0;
        const std::size_t span = std::size_t(1) << shift;  // homes per bucket
        const std::size_t buckets = ((m_Capacity - 1) >> shift) + 1;
        std::unique_ptr<std::uint32_t[]> next;
        std::unique_ptr<std::uint32_t[]> local;
        std::unique_ptr<Entry[]> sorted;
        try {
            next.reset(new std::uint32_t[buckets + 1]());
            local.reset(new std::uint32_t[span]);
        } catch (const std::bad_alloc&) {
            return false;
        }
        for (std::size_t i = 0; i < count; ++i) {
            ++next[(Home(keyAt(i)) >> shift) + 1];
        }
        std::size_t largest = 0;
        for (std::size_t b = 1; b <= buckets; ++b) {
            largest = next[b] > largest ? next[b] : largest;
            next[b] += next[b - 1];
        }
        try {
            sorted.reset(new Entry[largest]);
        } catch (const std::bad_alloc&) {
            return false;
        }
        // From here on nothing can fail. The entries go to the last `count` slots' memory:
        // bucket b then starts at base + next[b]. Graves an empty table may hold go with it.
        m_Blank = false;
        m_Graves = 0;
        const std::size_t base = m_Capacity - count;
        Entry* spread = reinterpret_cast<Entry*>(static_cast<void*>(m_Slots + base));
        for (std::size_t i = 0; i < count; ++i) {
            G2BsEntity* key = keyAt(i);
            const auto home = static_cast<std::uint32_t>(Home(key));
            ::new (static_cast<void*>(&spread[next[home >> shift]++]))
                Entry{key, home, static_cast<std::uint32_t>(i)};
        }
        // next[b] is now the end of bucket b, the start of bucket b + 1.
        std::size_t free = 0;  // the first slot not written yet
        for (std::size_t b = 0; b < buckets; ++b) {
            const std::size_t first = b == 0 ? 0 : next[b - 1];
            const std::size_t size = next[b] - first;
            if (size == 0) {
                continue;
            }
            // Counting sort of the bucket by home, stable: batch order within one home.
            const std::size_t low = b << shift;
            std::fill(local.get(), local.get() + span, 0U);
            for (std::size_t k = 0; k < size; ++k) {
                ++local[spread[first + k].home - low];
            }
            std::uint32_t total = 0;
            for (std::size_t h = 0; h < span; ++h) {
                total += std::exchange(local[h], total);
            }
            for (std::size_t k = 0; k < size; ++k) {
                const Entry e = spread[first + k];
                sorted[local[e.home - low]++] = e;
            }
            // Would the bucket's slots reach the entries of the buckets after it?
            const std::size_t lastHome = sorted[size - 1].home;
            const std::size_t reach = (lastHome > free ? lastHome : free) + size;
            const bool last = b + 1 == buckets || next[b] == count;
            if (!last && reach > base + next[b]) {
                FinishOneByOne(free, spread + first, count - first, b, shift, count, keyAt, valueAt,
                               refused);
                return true;
            }
            std::size_t runFrom = 0;  // the first slot of the entries of the current home
            std::uint64_t runHome = ~std::uint64_t{0};
            for (std::size_t k = 0; k < size; ++k) {
                const Entry& e = sorted[k];
                if (e.home != runHome) {
                    runHome = e.home;
                    runFrom = e.home > free ? e.home : free;
                } else {
                    bool again = false;
                    for (std::size_t j = runFrom; j < free && !again; ++j) {
                        again = m_Slots[j].key == e.key;
                    }
                    if (again) {
                        refused(e.index);
                        continue;
                    }
                }
                const std::size_t at = e.home > free ? e.home : free;
                if (at >= m_Capacity) {  // the last bucket: the rest wraps around
                    std::uninitialized_fill(m_Slots + free, m_Slots + m_Capacity, Slot{});
                    free = m_Capacity;
                    for (; k < size; ++k) {
                        if (Place(Slot{sorted[k].key, valueAt(sorted[k].index)}, true)) {
                            ++m_Size;
                        } else {
                            refused(sorted[k].index);
                        }
                    }
                    break;
                }
                std::uninitialized_fill(m_Slots + free, m_Slots + at, Slot{});
                ::new (static_cast<void*>(&m_Slots[at])) Slot{e.key, valueAt(e.index)};
                free = at + 1;
                ++m_Size;
            }
            if (last) {
                break;
            }
        }
        std::uninitialized_fill(m_Slots + free, m_Slots + m_Capacity, Slot{});
        return true;
    }

    // FillSorted's way out when the slots of bucket `from` would reach the entries not placed
    // yet (`left` of them, from `rest` on, in the table's memory, bucket `from` first): they
    // are read out, the slots from `free` on are cleared and they go in by Place, in batch
    // order within each bucket (a repeated key, whose entries share a bucket: the first stays).
    // Without the memory to read them out, from keyAt instead, with one more pass over the
    // batch.
    template <typename Entry, typename KeyAt, typename ValueAt, typename Refused>
    void FinishOneByOne(std::size_t free, const Entry* rest, std::size_t left, std::size_t from,
                        std::size_t shift, std::size_t count, const KeyAt& keyAt,
                        const ValueAt& valueAt, const Refused& refused) noexcept
    {
        auto put = [this, &valueAt, &refused](G2BsEntity* key, std::size_t index) {
            if (Place(Slot{key, valueAt(index)}, true)) {
                ++m_Size;
            } else {
                refused(index);
            }
        };
        std::unique_ptr<Entry[]> copy(new (std::nothrow) Entry[left]);
        if (copy) {
            std::copy(rest, rest + left, copy.get());
        }
        std::uninitialized_fill(m_Slots + free, m_Slots + m_Capacity, Slot{});
        if (copy) {
            for (std::size_t k = 0; k < left; ++k) {
                put(copy[k].key, copy[k].index);
            }
            return;
        }
        for (std::size_t i = 0; i < count; ++i) {
            G2BsEntity* key = keyAt(i);
            if ((Home(key) >> shift) >= from) {
                put(key, i);
            }
        }
    }

    static std::size_t MaxSize(std::size_t capacity)
    {
        return capacity - capacity / 5;
    }

    // The 64-bit finaliser of MurmurHash3: every bit of the pointer reaches every bit of the
    // hash. A single multiply keeps the high bits of a product, in which pointers at a stride
    // with a large power of two in it (allocations in slabs, in arrays of big objects) fall
    // on few homes and pile up.
    // A grave hashes as the key it held.
    static std::uint32_t Hash(const G2BsEntity* key)
    {
        auto h = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(key) & ~kGraveBit);
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDULL;
        h ^= h >> 33;
        h *= 0xC4CEB9FE1A85EC53ULL;
        h ^= h >> 33;
        return static_cast<std::uint32_t>(h >> 32);
    }

    // Rebuilds the table at 8/15 full (at least kMinSlots slots); keeps it as it is when the
    // memory cannot be had.
    void Shrink() noexcept
    {
        std::size_t capacity = m_Size + m_Size * 7 / 8;
        if (capacity < kMinSlots) {
            capacity = kMinSlots;
        }
        try {
            Rehash(capacity);
        } catch (...) {  // std::bad_alloc: the larger table stays, which is correct
        }
    }
    std::size_t Home(const G2BsEntity* key) const
    {
        return static_cast<std::size_t>((static_cast<std::uint64_t>(Hash(key)) * m_Capacity) >> 32);
    }
    std::size_t Next(std::size_t i) const
    {
        return i + 1 == m_Capacity ? 0 : i + 1;
    }
    std::size_t Distance(const G2BsEntity* key, std::size_t at) const
    {
        const std::size_t home = Home(key);
        return at >= home ? at - home : at + m_Capacity - home;
    }

    // Puts `entry` in its place (room is there). With `unique`, first looks along the same
    // probes for its key: a present key sits before the first resident closer to its home than
    // the probe is (there the entry would displace it) and before the first empty slot. False,
    // changing nothing, when the key is there. The entry takes the first grave on its way that
    // is no further from its home than the probe is (every key whose search passes there still
    // finds a resident at least as far from home as the grave was), once the key is known to
    // be absent.
    bool Place(Slot entry, bool unique)
    {
        std::size_t i = Home(entry.key);
        Slot* grave = nullptr;
        auto bury = [this, &entry](Slot* at) {
            *at = entry;
            --m_Graves;
            return true;
        };
        for (std::size_t distance = 0;; ++distance) {
            Slot& slot = m_Slots[i];
            if (slot.key == nullptr) {
                if (grave != nullptr) {
                    return bury(grave);
                }
                slot = entry;
                return true;
            }
            if (unique && slot.key == entry.key) {
                return false;
            }
            const std::size_t resident = Distance(slot.key, i);
            if (!Keyable(slot.key)) {
                if (grave == nullptr && resident <= distance) {
                    grave = &slot;
                }
                if (grave != nullptr && (!unique || resident < distance)) {
                    return bury(grave);  // (resident < distance: the key cannot lie further)
                }
            } else if (resident < distance) {
                if (grave != nullptr) {
                    return bury(grave);  // the key cannot lie further
                }
                std::swap(slot, entry);
                distance = resident;
                unique = false;  // carrying a resident now, which is held once
            }
            i = Next(i);
        }
    }

    Slot* m_Slots = nullptr;
    std::size_t m_Capacity = 0;  ///< slots in m_Slots (any count, at most 2^32)
    std::size_t m_Size = 0;      ///< entries held
    std::size_t m_Graves = 0;    ///< slots marked graves
    bool m_Blank = false;        ///< the slots' memory is taken but not yet cleared (empty table)
};

}  // namespace utg2

#endif
