// SPDX-License-Identifier: MIT
// A replacement of the global allocation functions for the allocation-failure tests: once
// armed with k, the k-th allocation from then on fails (std::bad_alloc, or null for the
// nothrow forms). Every other allocation goes to malloc, so the sanitizers still see them all.
// One thread only: the tests arm it around one operation on the main thread.
#ifndef QRUTGEOM2D_TESTS_ALLOC_FAILINGALLOCATOR_H
#define QRUTGEOM2D_TESTS_ALLOC_FAILINGALLOCATOR_H

namespace alloctest {

/// From now on, fail the `k`-th allocation (k >= 1); every allocation counts.
void ArmFailure(long k);
/// Stops failing; returns whether the armed allocation was reached (and failed).
bool Disarm();
/// True when this binary's allocation functions are the ones called, from this binary and from
/// the library alike (a tool such as valgrind puts its own in their place; then nothing can be
/// made to fail).
bool FailuresCanBeInjected();

}  // namespace alloctest

#endif
