// SPDX-License-Identifier: MIT
#include "FailingAllocator.h"

#include <cstdlib>
#include <new>
#if defined(_WIN32)
#include <malloc.h>  // _aligned_malloc, _aligned_free
#endif

#include "UtG2DefaultModel.h"

namespace {

long g_Countdown = 0;  ///< allocations left before the failing one; 0 when not armed
bool g_Failed = false;

bool FailNow()
{
    if (g_Countdown == 0) {
        return false;
    }
    if (--g_Countdown == 0) {
        g_Failed = true;
        return true;
    }
    return false;
}

void* Allocate(std::size_t size)
{
    if (FailNow()) {
        return nullptr;
    }
    return std::malloc(size == 0 ? 1 : size);
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment)
{
    if (FailNow()) {
        return nullptr;
    }
    const auto align = static_cast<std::size_t>(alignment);
#if defined(_WIN32)
    return _aligned_malloc(size == 0 ? 1 : size, align);
#else
    void* p = nullptr;
    if (posix_memalign(&p, align < sizeof(void*) ? sizeof(void*) : align, size == 0 ? 1 : size) !=
        0) {
        return nullptr;
    }
    return p;
#endif
}

// Windows' aligned blocks come from _aligned_malloc and go back with _aligned_free.
void FreeAligned(void* p)
{
#if defined(_WIN32)
    _aligned_free(p);
#else
    std::free(p);
#endif
}

}  // namespace

namespace alloctest {

void ArmFailure(long k)
{
    g_Failed = false;
    g_Countdown = k;
}

bool Disarm()
{
    g_Countdown = 0;
    return g_Failed;
}

bool FailuresCanBeInjected()
{
    // A tool such as valgrind may put its own functions in the place of these for some
    // callers and not others (the library's allocations, not this binary's): both are tried.
    // Calls through pointers, not a new-expression, which the optimiser may leave out.
    void* (*volatile allocate)(std::size_t) = static_cast<void* (*)(std::size_t)>(&::operator new);
    void (*volatile release)(void*) noexcept = static_cast<void (*)(void*) noexcept>(&::operator delete);
    ArmFailure(1);
    bool direct = false;
    try {
        release(allocate(sizeof(int)));
    } catch (const std::bad_alloc&) {
        direct = true;
    }
    Disarm();
    ArmFailure(1);
    bool library = false;
    try {
        // Made and destroyed inside the library: its state lives behind a private pointer.
        const UtG2DefaultModel model;
    } catch (const std::bad_alloc&) {
        library = true;
    }
    Disarm();
    return direct && library;
}

}  // namespace alloctest

// The replaceable global allocation functions (every form the standard library may call).
void* operator new(std::size_t size)
{
    if (void* p = Allocate(size)) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size);
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    if (void* p = AllocateAligned(size, alignment)) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return operator new(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return AllocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return AllocateAligned(size, alignment);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    FreeAligned(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    FreeAligned(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    FreeAligned(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    FreeAligned(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    FreeAligned(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    FreeAligned(p);
}
