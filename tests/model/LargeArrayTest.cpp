// SPDX-License-Identifier: MIT
// The allocator of the models' large arrays: small arrays are plain allocations, large ones
// whole 2 MiB-aligned pages that keep their contents through growth; a failing or oversized
// allocation throws and leaves nothing allocated; on Linux with transparent huge pages offered
// for advised memory, a large array is backed by them.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <limits>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "../../src/model/UtG2LargeArray.h"
#include "support/FailingAllocator.h"

namespace {

using utg2::kLargePageBytes;
using utg2::LargeArrayAllocator;

bool OnLargePage(const void* memory)
{
    return reinterpret_cast<std::uintptr_t>(memory) % kLargePageBytes == 0;  // NOLINT
}

}  // namespace

TEST(LargeArray, LargeArraysSitOnWholeAlignedPagesAndKeepTheirContentsThroughGrowth)
{
    EXPECT_EQ(utg2::LargeArrayReservedBytes(kLargePageBytes - 1), kLargePageBytes - 1);
    EXPECT_EQ(utg2::LargeArrayReservedBytes(kLargePageBytes), kLargePageBytes);
    EXPECT_EQ(utg2::LargeArrayReservedBytes(kLargePageBytes + 1), 2 * kLargePageBytes);

    std::vector<std::uint64_t, LargeArrayAllocator<std::uint64_t>> values;
    const std::size_t n = 3 * kLargePageBytes / sizeof(std::uint64_t) + 5;
    for (std::size_t i = 0; i < n; ++i) {
        values.push_back(i * 2654435761U);
        if (values.capacity() * sizeof(std::uint64_t) >= kLargePageBytes) {
            ASSERT_TRUE(OnLargePage(values.data())) << "at " << i;
        }
    }
    for (std::size_t i = 0; i < n; i += 4099) {
        ASSERT_EQ(values[i], i * 2654435761U);
    }
    values.shrink_to_fit();
    values.resize(10);
    values.shrink_to_fit();  // back below a page: a plain allocation, freed as one
    EXPECT_EQ(values[9], std::uint64_t{9} * 2654435761U);
}

TEST(LargeArray, FailingAndOversizedAllocationsThrowAndAllocateNothing)
{
    LargeArrayAllocator<double> allocator;
    EXPECT_THROW(static_cast<void>(allocator.allocate(std::numeric_limits<std::size_t>::max() / 4)),
                 std::bad_array_new_length);
    if (!alloctest::FailuresCanBeInjected()) {
        GTEST_SKIP() << "this binary's allocation functions are not the ones called";
    }
    for (const std::size_t count : {std::size_t{16}, kLargePageBytes / sizeof(double) * 2}) {
        alloctest::ArmFailure(1);
        EXPECT_THROW(static_cast<void>(allocator.allocate(count)), std::bad_alloc) << count;
        EXPECT_TRUE(alloctest::Disarm()) << count;
    }
}

#if defined(__linux__)
TEST(LargeArray, ALargeArrayIsBackedByHugePagesWhereTheSystemOffersThem)
{
    std::ifstream mode("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string offered((std::istreambuf_iterator<char>(mode)), std::istreambuf_iterator<char>());
    if (offered.find("[always]") == std::string::npos &&
        offered.find("[madvise]") == std::string::npos) {
        GTEST_SKIP() << "transparent huge pages are not offered here: " << offered;
    }
    const std::size_t count = 8 * kLargePageBytes / sizeof(std::uint32_t);
    std::vector<std::uint32_t, LargeArrayAllocator<std::uint32_t>> values(count, 7U);
    const auto begin = reinterpret_cast<std::uintptr_t>(values.data());  // NOLINT

    // The kernel's account of the mapping that holds the array.
    std::ifstream maps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    long hugeKiB = 0;
    while (std::getline(maps, line)) {
        std::uintptr_t low = 0;
        std::uintptr_t high = 0;
        char dash = 0;
        std::istringstream range(line);
        if (range >> std::hex >> low >> dash >> high && dash == '-') {
            inside = low <= begin && begin < high;
            continue;
        }
        if (inside && line.rfind("AnonHugePages:", 0) == 0) {
            hugeKiB = std::stol(line.substr(14));
        }
    }
    if (hugeKiB == 0) {
        // Advice, not a promise: the kernel may have no free huge page right now.
        GTEST_SKIP() << "the kernel gave no huge page to the advised array at this moment";
    }
    EXPECT_GE(hugeKiB, 2048);
}
#endif
