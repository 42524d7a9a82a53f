// SPDX-License-Identifier: MIT
// Allocation failure on demand for the model tests: the test binary replaces the global
// operator new, which throws std::bad_alloc on the k-th call once armed.
#ifndef QRUTGEOM2D_TESTS_MODEL_FAILINGALLOCATION_H
#define QRUTGEOM2D_TESTS_MODEL_FAILINGALLOCATION_H

namespace modeltest {

/// Arms the failure: the `k`-th operator new from now throws (0 disarms). Returns how many
/// calls were still left before the previous arming would have fired (0 when it fired or was
/// not armed).
long FailAllocationIn(long k);

}  // namespace modeltest

#endif
