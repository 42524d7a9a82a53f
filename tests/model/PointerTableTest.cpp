// SPDX-License-Identifier: MIT
// The models' pointer table: entities at any fixed stride spread as evenly as random ones (a
// hash that kept only the high bits of one product piled strided pointers onto few homes),
// and the table gives memory back once erasing leaves it far below its fill, a bounded number
// of times over any sequence of erasures (never a rebuild per erase).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "../../src/model/UtG2PointerTable.h"

namespace {

// Fake entity addresses at `stride` bytes from a 4 KiB-aligned base; never dereferenced.
std::vector<G2BsEntity*> Strided(std::size_t n, std::size_t stride)
{
    std::vector<G2BsEntity*> keys;
    const std::uintptr_t base = std::uintptr_t{1} << 40;
    for (std::size_t i = 0; i < n; ++i) {
        keys.push_back(reinterpret_cast<G2BsEntity*>(base + i * stride));  // NOLINT
    }
    return keys;
}

// The inverse of the table's hash (the 64-bit finaliser of MurmurHash3), so that a test can
// pick the home slots of its keys.
std::uint64_t Unhash(std::uint64_t h)
{
    auto inverse = [](std::uint64_t a) {
        std::uint64_t x = a;  // Newton's iteration: each step doubles the correct low bits
        for (int i = 0; i < 6; ++i) {
            x *= 2 - a * x;
        }
        return x;
    };
    h ^= h >> 33;
    h *= inverse(0xC4CEB9FE1A85EC53ULL);
    h ^= h >> 33;
    h *= inverse(0xFF51AFD7ED558CCDULL);
    h ^= h >> 33;
    return h;
}

// `n` keys whose homes, in a table of `capacity` slots, lie in the `spread` slots from
// `firstHome` on; `salt` tells apart the keys of different calls.
std::vector<G2BsEntity*> OnHomes(std::size_t n, std::size_t capacity, std::size_t firstHome,
                                 std::size_t spread, std::uint32_t salt = 0)
{
    std::vector<G2BsEntity*> keys;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t home = firstHome + i % spread;
        const std::uint64_t hash32 = ((home << 32) + capacity - 1) / capacity;  // lands on `home`
        // The low half of the hash is free: tried until the key is even, as an entity's
        // address is (the table marks erased slots with the lowest bit).
        std::uint64_t low = ((static_cast<std::uint64_t>(salt) << 24) + i) << 6;
        while ((Unhash((hash32 << 32) | low) & 1) != 0) {
            ++low;
        }
        keys.push_back(reinterpret_cast<G2BsEntity*>(Unhash((hash32 << 32) | low)));  // NOLINT
    }
    return keys;
}

}  // namespace

TEST(PointerTable, StridedLayoutsSpreadEvenly)
{
    struct Row
    {
        const char* name;
        std::size_t stride;
    };
    // 2736 bytes: the stride of the layout that clustered (mean displacement 87 probes at 10^6
    // with the former hash); powers of two and odd multiples of them as arrays of objects give.
    const Row rows[] = {
        {"16 B", 16},    {"64 B", 64},      {"2736 B", 2736},
        {"4 KiB", 4096}, {"64 KiB", 65536}, {"1 MiB + 16", (std::size_t{1} << 20) + 16},
    };
    constexpr std::size_t kCount = 200000;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        utg2::PointerTable<int> table;
        const std::vector<G2BsEntity*> keys = Strided(kCount, row.stride);
        for (G2BsEntity* key : keys) {
            table.Insert(key, 1);
        }
        // Linear probing at this fill averages well under 2 probes of displacement for keys
        // hashed at random; 3 leaves room for the luck of one layout.
        EXPECT_LT(table.MeanDisplacement(), 3.0);
        for (G2BsEntity* key : keys) {
            ASSERT_NE(table.Find(key), nullptr);
        }
    }
}

TEST(PointerTable, ErasingGivesMemoryBackAmortised)
{
    constexpr std::size_t kCount = 100000;
    const std::vector<G2BsEntity*> keys = Strided(kCount, 48);
    utg2::PointerTable<int> table;
    for (G2BsEntity* key : keys) {
        table.Insert(key, 7);
    }
    const std::size_t full = table.Capacity();
    ASSERT_LE(table.Size() * 5, full * 4) << "at most 4/5 full";

    // Erase all but 1 in 100, counting how often the table was rebuilt smaller.
    int rebuilds = 0;
    std::size_t capacity = table.Capacity();
    for (std::size_t i = 0; i < kCount; ++i) {
        if (i % 100 == 0) {
            continue;
        }
        table.Erase(table.Find(keys[i]));
        if (table.Capacity() != capacity) {
            EXPECT_LT(table.Capacity(), capacity);
            capacity = table.Capacity();
            ++rebuilds;
            // Rebuilt at about 8/15 full, never below 16 slots.
            EXPECT_GE(table.Capacity(), table.Size());
            EXPECT_LE(table.Size() * 5, table.Capacity() * 4);
        }
        ASSERT_TRUE(table.Capacity() <= 16 || table.Size() >= table.Capacity() / 5)
            << "left far below its fill after erase " << i;
    }
    EXPECT_EQ(table.Size(), kCount / 100);
    EXPECT_LT(table.Capacity(), full / 20) << "memory given back";
    EXPECT_GE(table.Size() * 5, table.Capacity() / 5) << "not left below 1/5 full";
    // Each rebuild needs a third of the new capacity erased first: a logarithmic number.
    EXPECT_GE(rebuilds, 1);
    EXPECT_LE(rebuilds, 12);
    for (std::size_t i = 0; i < kCount; i += 100) {
        ASSERT_NE(table.Find(keys[i]), nullptr);
        EXPECT_EQ(table.Find(keys[i])->value, 7);
    }
    // Alternating erase and insert at the shrink threshold rebuilds nothing.
    const std::size_t settled = table.Capacity();
    G2BsEntity* extra = reinterpret_cast<G2BsEntity*>(std::uintptr_t{1} << 44);  // NOLINT
    for (int k = 0; k < 1000; ++k) {
        table.Insert(extra, 1);
        table.Erase(table.Find(extra));
    }
    EXPECT_EQ(table.Capacity(), settled);
}

// A batch (Read's entities, put in at the end) holds the same entries as insertions one by
// one, whether it goes into an empty table (sorted by home and laid down in one sweep) or
// into one that holds keys (grouped by region, or one by one when small): a key held
// already, or repeated later in the batch, is refused at its later place. Linear probing
// fills the same slots whatever the order of insertion, so the displacement is the same too,
// and erasing (whose backward shift relies on the probing order) keeps every other key found.
TEST(PointerTable, BatchInsertionMatchesOneByOne)
{
    struct Row
    {
        const char* name;
        std::size_t count;
        bool heldBefore;  ///< three keys of the batch in the table beforehand
        int crowded;      ///< 0: strided keys; 1: all on the last homes (the batch wraps
                          ///< around); 2: half in the middle, half on the last homes
    };
    const Row rows[] = {
        {"small, empty table", 100, false, 0},
        {"small, keys held", 100, true, 0},
        {"large, empty table", 50000, false, 0},
        {"large, keys held", 50000, true, 0},
        {"large, empty table, wrapping", 5000, false, 1},
        {"large, keys held, wrapping", 5000, true, 1},
        // The middle cluster's slots run past where the sort keeps the entries after it.
        {"large, empty table, crowded in the middle", 5000, false, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::size_t count = row.count;
        const std::size_t repeats = (count + 6) / 7;
        utg2::PointerTable<int> batch;
        batch.Reserve(count + repeats);
        const std::size_t capacity = batch.Capacity();
        std::vector<G2BsEntity*> keys = Strided(count, 48);
        if (row.crowded == 1) {
            keys = OnHomes(count, capacity, capacity - 64, 64);
        } else if (row.crowded == 2) {
            keys = OnHomes(count / 2, capacity, capacity / 2 - 64, 64, 1);
            const std::vector<G2BsEntity*> end = OnHomes(count - count / 2, capacity, capacity - 64, 64, 2);
            keys.insert(keys.end(), end.begin(), end.end());
        }
        // Repeats: every 7th key again later in the batch.
        for (std::size_t i = 0; i < count; i += 7) {
            keys.push_back(keys[i]);
        }
        utg2::PointerTable<int> single;
        single.Reserve(count + repeats);
        if (row.heldBefore) {
            for (std::size_t i : {std::size_t{3}, count / 2, count - 1}) {
                batch.Insert(keys[i], -1);
                single.Insert(keys[i], -1);
            }
        }
        std::vector<std::size_t> refusedBatch;
        batch.InsertBatch(
            keys.size(), [&keys](std::size_t i) { return keys[i]; },
            [](std::size_t i) { return static_cast<int>(i); },
            [&refusedBatch](std::size_t i) { refusedBatch.push_back(i); });
        std::vector<std::size_t> refusedSingle;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (!single.InsertIfAbsent(keys[i], static_cast<int>(i))) {
                refusedSingle.push_back(i);
            }
        }
        std::sort(refusedBatch.begin(), refusedBatch.end());
        EXPECT_EQ(refusedBatch, refusedSingle);
        EXPECT_EQ(batch.Size(), single.Size());
        EXPECT_EQ(batch.Size(), count);
        ASSERT_EQ(batch.Capacity(), single.Capacity());
        EXPECT_EQ(batch.MeanDisplacement(), single.MeanDisplacement());
        for (G2BsEntity* key : keys) {
            ASSERT_NE(batch.Find(key), nullptr);
            EXPECT_EQ(batch.Find(key)->value, single.Find(key)->value);
        }
        for (std::size_t i = 0; i < count; i += 2) {
            batch.Erase(batch.Find(keys[i]));
        }
        for (std::size_t i = 0; i < count; ++i) {
            EXPECT_EQ(batch.Find(keys[i]) != nullptr, i % 2 == 1) << "key " << i;
        }
    }
}

// Erasing marks a slot a grave: later searches pass over it as the entry it held, insertions
// take graves on their way, and once the graves take the room insertions need they are swept
// out in place. Random insertions and erasures over a pool of keys, checked against a plain
// set after every step and in full every few hundred, with the table near its fill so that
// graves are taken, swept, grown past and shrunk away many times.
TEST(PointerTable, GravesKeepEveryEntryFoundThroughSweepsAndGrowth)
{
    constexpr std::size_t kPool = 6000;
    const std::vector<G2BsEntity*> keys = Strided(kPool, 48);
    std::vector<int> held(kPool, -1);  // the value held for each pool key, -1: not held
    std::size_t count = 0;
    utg2::PointerTable<int> table;
    std::mt19937_64 rng(0x6EA7E5ULL);
    int sweeps = 0;
    int reused = 0;
    for (int step = 0; step < 200000; ++step) {
        // The target size swings between about 300 and 4000 entries.
        const std::size_t target =
            300 + static_cast<std::size_t>((step / 20000) % 2 == 0 ? (step % 20000) / 5
                                                                   : 4000 - (step % 20000) / 5);
        const std::size_t k = rng() % kPool;
        const std::size_t gravesBefore = table.Graves();
        const std::size_t capacityBefore = table.Capacity();
        if (held[k] < 0 && count < target) {
            const bool added = table.InsertIfAbsent(keys[k], step);
            ASSERT_TRUE(added);
            held[k] = step;
            ++count;
            if (table.Capacity() == capacityBefore && gravesBefore != 0) {
                sweeps += table.Graves() == 0 ? 1 : 0;
                reused += table.Graves() + 1 == gravesBefore ? 1 : 0;
            }
        } else if (held[k] >= 0) {
            ASSERT_FALSE(table.InsertIfAbsent(keys[k], -2)) << "held already";
            if (count > target || rng() % 2 == 0) {
                auto* slot = table.Find(keys[k]);
                ASSERT_NE(slot, nullptr);
                table.Erase(slot);
                held[k] = -1;
                --count;
            }
        }
        ASSERT_EQ(table.Size(), count);
        ASSERT_LE(table.Size() + table.Graves(), table.Capacity() - table.Capacity() / 5)
            << "at most 4/5 full, graves included";
        const auto* found = table.Find(keys[k]);
        ASSERT_EQ(found != nullptr, held[k] >= 0) << "step " << step;
        if (found != nullptr) {
            ASSERT_EQ(found->value, held[k]);
        }
        if (step % 500 == 0) {
            for (std::size_t j = 0; j < kPool; ++j) {
                const auto* slot = table.Find(keys[j]);
                ASSERT_EQ(slot != nullptr, held[j] >= 0) << "key " << j << " at step " << step;
                if (slot != nullptr) {
                    ASSERT_EQ(slot->value, held[j]);
                }
            }
        }
    }
    EXPECT_GE(sweeps, 3) << "graves swept out in place";
    EXPECT_GE(reused, 100) << "insertions take graves";
}

// A grave's key has its lowest bit set: such a pointer is no entity's and is never found, even
// where a grave holds exactly that bit pattern; a key put back after its erasure takes its own
// grave.
TEST(PointerTable, GraveBitsAreNeverFoundAndReinsertionTakesItsGrave)
{
    const std::vector<G2BsEntity*> keys = Strided(1000, 64);
    utg2::PointerTable<int> table;
    for (G2BsEntity* key : keys) {
        table.Insert(key, 1);
    }
    for (std::size_t i = 0; i < keys.size(); i += 2) {
        table.Erase(table.Find(keys[i]));
    }
    EXPECT_EQ(table.Graves(), keys.size() / 2);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        auto* marked = reinterpret_cast<G2BsEntity*>(  // NOLINT
            reinterpret_cast<std::uintptr_t>(keys[i]) | 1U);
        EXPECT_FALSE(utg2::PointerTable<int>::Keyable(marked));
        EXPECT_EQ(table.Find(marked), nullptr) << i;
        EXPECT_EQ(table.Find(keys[i]) != nullptr, i % 2 == 1) << i;
    }
    const std::size_t capacity = table.Capacity();
    for (std::size_t i = 0; i < keys.size(); i += 2) {
        const std::size_t graves = table.Graves();
        ASSERT_TRUE(table.InsertIfAbsent(keys[i], 2));
        EXPECT_EQ(table.Graves() + 1, graves) << "key " << i << " took a grave";
    }
    EXPECT_EQ(table.Capacity(), capacity);
    EXPECT_EQ(table.Graves(), 0U);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        ASSERT_NE(table.Find(keys[i]), nullptr);
        EXPECT_EQ(table.Find(keys[i])->value, i % 2 == 0 ? 2 : 1);
    }
}
