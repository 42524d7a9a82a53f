// SPDX-License-Identifier: MIT
// Internal to the library and its indexed model; no host includes it. An open-addressing hash
// table from entity pointer to one small value, used by both models for their O(1) membership
// tests. Robin Hood linear probing (an entry displaced further from its home slot takes the
// place of one displaced less), so that a search for a missing key stops after about as many
// probes as a search for a present one; backward-shift deletion, so no tombstones.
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
        std::swap(m_Blank, other.m_Blank);
    }

    std::size_t Size() const { return m_Size; }
    std::size_t Capacity() const { return m_Capacity; }

    /// The slot holding `key`, or null (always null for a null key).
    Slot* Find(const G2BsEntity* key) const
    {
        if (key == nullptr || m_Size == 0) {
            return nullptr;
        }
        std::size_t i = Home(key);
        for (std::size_t distance = 0;; ++distance) {
            Slot& slot = m_Slots[i];
            if (slot.key == key) {
                return &slot;
            }
            // An empty slot, or a resident closer to its home than we are to ours: a present
            // key would have taken this place.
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

    /// Starts fetching the home slot of `key` and the cache line after it: for an Erase of
    /// it right after the Find, whose backward shift reads the slots that follow.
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

    /// Makes room for `count` entries; may throw std::bad_alloc, leaving the table as it was.
    void Reserve(std::size_t count)
    {
        if (count <= MaxSize(m_Capacity)) {
            return;
        }
        std::size_t capacity = m_Capacity < kMinSlots ? kMinSlots : m_Capacity;
        while (count > MaxSize(capacity)) {
            capacity += capacity / 2;
        }
        Rehash(capacity);
    }

    /// Adds `key`, which must not be in the table and not be null. May throw std::bad_alloc
    /// (growing), leaving the table as it was.
    void Insert(G2BsEntity* key, Value value)
    {
        Reserve(m_Size + 1);
        Clean();
        Place(Slot{key, std::move(value)}, false);
        ++m_Size;
    }

    /// Adds `key` (not null) unless it is in the table already, with one probe sequence for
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
    /// InsertIfAbsent on each in turn would: an entry whose key is in the table already, or
    /// came earlier in the batch, is not added, and `refused(i)` is called for it. Room for
    /// all of them must have been reserved: never throws. A large batch goes in grouped by
    /// region of the table (about 32 KiB of slots a region, each group in batch order), so
    /// that the insertions hit the cache instead of missing once an entry; without the
    /// memory the grouping takes (16 bytes an entry, for the call), one by one.
    template <typename KeyAt, typename ValueAt, typename Refused>
    void InsertBatch(std::size_t count, const KeyAt& keyAt, const ValueAt& valueAt,
                     const Refused& refused) noexcept
    {
        if (count == 0) {
            return;
        }
        Clean();
        constexpr std::size_t kRegionSlots = 256;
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

    /// Removes the entry of a slot returned by Find. Never throws.
    void Erase(Slot* slot) noexcept
    {
        std::size_t hole = static_cast<std::size_t>(slot - m_Slots);
        for (std::size_t j = Next(hole);
             m_Slots[j].key != nullptr && Distance(m_Slots[j].key, j) > 0; j = Next(j)) {
            m_Slots[hole] = std::move(m_Slots[j]);
            hole = j;
        }
        m_Slots[hole] = Slot{};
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
        m_Blank = false;
    }

    /// Calls `f(slot)` for every entry, in slot order.
    template <typename F>
    void ForEach(F&& f) const
    {
        for (std::size_t i = 0; i < m_Capacity && m_Size != 0; ++i) {
            if (m_Slots[i].key != nullptr) {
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
            if (m_Slots[i].key != nullptr) {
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
    void Rehash(std::size_t capacity)
    {
        Slot* slots = Allocator().allocate(capacity);  // may throw: nothing changed yet
        Slot* old = std::exchange(m_Slots, slots);
        const std::size_t oldCapacity = std::exchange(m_Capacity, capacity);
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
            if (i + kAhead < oldCapacity && old[i + kAhead].key != nullptr) {
                Prefetch(old[i + kAhead].key);
            }
            if (old[i].key != nullptr) {
                Place(old[i], false);
            }
        }
        Free(old, oldCapacity);
    }

    static std::size_t MaxSize(std::size_t capacity)
    {
        return capacity - capacity / 5;
    }

    // The 64-bit finaliser of MurmurHash3: every bit of the pointer reaches every bit of the
    // hash. A single multiply keeps the high bits of a product, in which pointers at a stride
    // with a large power of two in it (allocations in slabs, in arrays of big objects) fall
    // on few homes and pile up.
    static std::uint32_t Hash(const G2BsEntity* key)
    {
        auto h = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(key));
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
    // changing nothing, when the key is there.
    bool Place(Slot entry, bool unique)
    {
        std::size_t i = Home(entry.key);
        for (std::size_t distance = 0;; ++distance) {
            Slot& slot = m_Slots[i];
            if (slot.key == nullptr) {
                slot = entry;
                return true;
            }
            if (unique && slot.key == entry.key) {
                return false;
            }
            const std::size_t resident = Distance(slot.key, i);
            if (resident < distance) {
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
    bool m_Blank = false;        ///< the slots' memory is taken but not yet cleared (empty table)
};

}  // namespace utg2

#endif
