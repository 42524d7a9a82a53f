// SPDX-License-Identifier: MIT
// The models' pointer table: entities at any fixed stride spread as evenly as random ones (a
// hash that kept only the high bits of one product piled strided pointers onto few homes),
// and the table gives memory back once erasing leaves it far below its fill, a bounded number
// of times over any sequence of erasures (never a rebuild per erase).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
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
// one, whether it goes in grouped by region or one by one: a key held already, or repeated
// later in the batch, is refused at its later place.
TEST(PointerTable, BatchInsertionMatchesOneByOne)
{
    for (const std::size_t count : {std::size_t{100}, std::size_t{50000}}) {
        SCOPED_TRACE(count);
        std::vector<G2BsEntity*> keys = Strided(count, 48);
        // Repeats: every 7th key again later in the batch, and three keys held beforehand.
        for (std::size_t i = 0; i < count; i += 7) {
            keys.push_back(keys[i]);
        }
        utg2::PointerTable<int> batch;
        utg2::PointerTable<int> single;
        for (std::size_t i : {std::size_t{3}, count / 2, count - 1}) {
            batch.Insert(keys[i], -1);
            single.Insert(keys[i], -1);
        }
        batch.Reserve(batch.Size() + keys.size());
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
        for (G2BsEntity* key : keys) {
            ASSERT_NE(batch.Find(key), nullptr);
            EXPECT_EQ(batch.Find(key)->value, single.Find(key)->value);
        }
    }
}
