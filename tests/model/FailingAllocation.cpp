// SPDX-License-Identifier: MIT
// The replaced global operator new and delete behind FailAllocationIn. Kept in a file of its
// own, with no new-expression, so the compiler never pairs these with other allocators.
#include "FailingAllocation.h"

#include <cstdlib>
#include <new>

namespace {
long g_FailIn = 0;  // > 0: calls left until the failing one
}  // namespace

long modeltest::FailAllocationIn(long k)
{
    const long left = g_FailIn;
    g_FailIn = k;
    return left;
}

void* operator new(std::size_t bytes)
{
    if (g_FailIn > 0 && --g_FailIn == 0) {
        throw std::bad_alloc();
    }
    void* p = std::malloc(bytes == 0 ? 1 : bytes);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t /*bytes*/) noexcept
{
    std::free(p);
}

// The array forms too: under ASan the runtime's own array forms would bypass the ones above.
void* operator new[](std::size_t bytes)
{
    return ::operator new(bytes);
}

void operator delete[](void* p) noexcept
{
    ::operator delete(p);
}

void operator delete[](void* p, std::size_t /*bytes*/) noexcept
{
    ::operator delete(p);
}
