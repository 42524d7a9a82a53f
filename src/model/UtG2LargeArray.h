// SPDX-License-Identifier: MIT
// Allocator for the models' large internal arrays (entity pointers, the pointer table, the
// index's nodes). A walk over 10^7 entities touches tens of MiB; on 4 KiB pages every few
// hundred entities cost an address-translation miss, on 2 MiB pages one in tens of thousands.
// An allocation of at least 2 MiB is placed on 2 MiB-aligned memory, rounded up to whole
// 2 MiB pages, and on Linux the kernel is asked to back it with transparent huge pages
// (madvise MADV_HUGEPAGE; a kernel that does not offer them keeps 4 KiB pages and the request
// is ignored). Smaller allocations, and every allocation on other systems, are plain
// operator new. Memory comes from the replaceable global operator new (the aligned form for
// large ones), so a host's allocator and allocation-failure tests see it as any other.
//
// Threads: stateless; any number of threads may allocate and free at once.
// Failure: allocate throws std::bad_alloc (std::bad_array_new_length for a count whose size
// overflows) and has then allocated nothing.
#ifndef QRUTGEOM2D_UTG2LARGEARRAY_H
#define QRUTGEOM2D_UTG2LARGEARRAY_H

#include <cstddef>
#include <limits>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace utg2 {

/// Size of a huge page, and the size from which an allocation is placed on them.
inline constexpr std::size_t kLargePageBytes = std::size_t(2) << 20;

/// Bytes reserved for an allocation of `bytes`: whole huge pages from kLargePageBytes up.
constexpr std::size_t LargeArrayReservedBytes(std::size_t bytes) noexcept
{
    if (bytes < kLargePageBytes) {
        return bytes;
    }
    return (bytes + kLargePageBytes - 1) / kLargePageBytes * kLargePageBytes;
}

/// Raw storage of `bytes` bytes aligned for `alignment`: on huge pages from `fromBytes` (at
/// least kLargePageBytes), a plain allocation below.
inline void* AllocateLargeArray(std::size_t bytes, std::size_t alignment,
                                std::size_t fromBytes = kLargePageBytes)
{
    if (bytes < fromBytes || bytes < kLargePageBytes) {
        if (alignment > __STDCPP_DEFAULT_NEW_ALIGNMENT__) {
            return ::operator new(bytes, std::align_val_t(alignment));
        }
        return ::operator new(bytes);
    }
    const std::size_t reserved = LargeArrayReservedBytes(bytes);
    void* memory = ::operator new(reserved, std::align_val_t(kLargePageBytes));
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Advice only: where the kernel refuses it, the memory stays on ordinary pages.
    static_cast<void>(::madvise(memory, reserved, MADV_HUGEPAGE));
#endif
    return memory;
}

/// Gives back storage from AllocateLargeArray with the same `bytes`, `alignment` and
/// `fromBytes`.
inline void FreeLargeArray(void* memory, std::size_t bytes, std::size_t alignment,
                           std::size_t fromBytes = kLargePageBytes) noexcept
{
    if (bytes < fromBytes || bytes < kLargePageBytes) {
        if (alignment > __STDCPP_DEFAULT_NEW_ALIGNMENT__) {
            ::operator delete(memory, std::align_val_t(alignment));
        } else {
            ::operator delete(memory);
        }
        return;
    }
    ::operator delete(memory, std::align_val_t(kLargePageBytes));
}

/// A standard allocator over AllocateLargeArray, for std::vector and the models' own tables:
/// arrays of `FromBytes` or more go on huge pages. A caller whose arrays are many and middling
/// raises `FromBytes`: rounding to whole 2 MiB pages costs memory that small arrays do not
/// win back in time. Stateless: every instance frees what any other allocated.
template <typename T, std::size_t FromBytes = kLargePageBytes>
struct LargeArrayAllocator
{
    using value_type = T;
    template <typename U>
    struct rebind
    {
        using other = LargeArrayAllocator<U, FromBytes>;
    };

    LargeArrayAllocator() noexcept = default;
    template <typename U>
    LargeArrayAllocator(const LargeArrayAllocator<U, FromBytes>& /*other*/) noexcept  // NOLINT
    {}

    T* allocate(std::size_t count)
    {
        if (count > std::numeric_limits<std::size_t>::max() / sizeof(T)) {
            throw std::bad_array_new_length();
        }
        return static_cast<T*>(AllocateLargeArray(count * sizeof(T), alignof(T), FromBytes));
    }
    void deallocate(T* memory, std::size_t count) noexcept
    {
        FreeLargeArray(memory, count * sizeof(T), alignof(T), FromBytes);
    }

    template <typename U>
    bool operator==(const LargeArrayAllocator<U, FromBytes>& /*other*/) const noexcept
    {
        return true;
    }
    template <typename U>
    bool operator!=(const LargeArrayAllocator<U, FromBytes>& /*other*/) const noexcept
    {
        return false;
    }
};

}  // namespace utg2

#endif
