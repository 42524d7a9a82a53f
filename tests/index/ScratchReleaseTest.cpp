// SPDX-License-Identifier: MIT
// The indexed model's per-thread query scratch: after a large answer the thread keeps its
// vectors (so the next large answer costs no allocator work) until the host gives them back
// with ReleaseThreadScratch, also from inside a query's callback. Measured with the C
// library's own heap figures; skipped where a tool replaces the allocator.
#include <gtest/gtest.h>

#include <malloc.h>

#include <cstddef>
#include <list>
#include <memory>
#include <thread>

#include "IndexTestSupport.h"
#include "UtG2IndexedModel.h"

using indextest::TestBox;

namespace {

char* volatile g_Sink = nullptr;


ZnMB2DT<float> Everything()
{
    ZnMB2DT<float> box;
    box.min = ZnV2DT<float>(-1e9F, -1e9F);
    box.max = ZnV2DT<float>(1e9F, 1e9F);
    box.valid = true;
    return box;
}

}  // namespace

TEST(ScratchRelease, TheHostGivesTheThreadsScratchBack)
{
    {
        const std::size_t before = indextest::HeapBytesInUse();
        const auto block = std::make_unique<char[]>(std::size_t{1} << 20);
        g_Sink = block.get();  // kept observable, so the allocation is not optimised away
        const bool followed = indextest::HeapBytesInUse() >= before + (std::size_t{1} << 20);
        g_Sink = nullptr;
        if (!followed) {
            GTEST_SKIP() << "the heap figures do not follow this allocator (a tool replaced it)";
        }
    }
    constexpr int kEntities = 200000;  // hits of 4 bytes: two vectors of about 1 MiB
    UtG2IndexedModel model;
    for (int i = 0; i < kEntities; ++i) {
        const auto x = static_cast<float>(i % 1000);
        const auto y = static_cast<float>(i / 1000);
        model.Add(new TestBox(i, x, y, x + 1, y + 1));
    }
    struct Figures
    {
        long kept = 0;        // bytes the thread kept after its query
        long released = 0;    // bytes given back by ReleaseThreadScratch
        long inVisit = 0;     // bytes given back when a visit that released ended
        std::size_t visited = 0;
    } figures;
    // A thread of its own, so that nothing else on it has scratch.
    std::thread worker([&model, &figures] {
        const auto before = static_cast<long>(indextest::HeapBytesInUse());
        {
            const std::list<G2BsEntity*> all = model.GetElementsOverlapedOn(Everything());
            EXPECT_EQ(all.size(), static_cast<std::size_t>(kEntities));
        }
        const auto afterQuery = static_cast<long>(indextest::HeapBytesInUse());
        figures.kept = afterQuery - before;
        UtG2IndexedModel::ReleaseThreadScratch();
        figures.released = afterQuery - static_cast<long>(indextest::HeapBytesInUse());

        // Released from inside a visit: given back when that visit ends.
        model.ForEachOverlapedOn(Everything(), [](G2BsEntity*) {});  // scratch kept again
        const auto beforeVisit = static_cast<long>(indextest::HeapBytesInUse());
        model.ForEachOverlapedOn(Everything(), [&figures](G2BsEntity*) {
            if (figures.visited++ == 0) {
                UtG2IndexedModel::ReleaseThreadScratch();
            }
        });
        figures.inVisit = beforeVisit - static_cast<long>(indextest::HeapBytesInUse());
        UtG2IndexedModel::ReleaseThreadScratch();  // twice in a row is harmless
    });
    worker.join();
    ASSERT_GT(figures.kept, 0) << "the heap figures followed the test's own allocation";
    constexpr long kScratch = 2L * kEntities * 4;  // hits and sort buffer
    EXPECT_GE(figures.kept, kScratch * 9 / 10) << "the thread keeps its scratch";
    EXPECT_GE(figures.released, kScratch * 9 / 10) << "ReleaseThreadScratch gives it back";
    EXPECT_GE(figures.inVisit, kScratch * 9 / 10) << "released inside a visit, freed after it";
    EXPECT_EQ(figures.visited, static_cast<std::size_t>(kEntities));
    for (G2BsEntity* e : model.Remove(Everything())) {
        delete e;
    }
}
