#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The allocation-failure tests in the ASan+UBSan build (which the README's test command has
# already built and run): prints the failure points each operation covered, and fails when
# the tests fail or were skipped (a skip means no allocation could be made to fail).
set -euo pipefail
cd "$(dirname "$0")/../.."
binary=build/asan/tests/qrutgeom2d_alloc_tests
[[ -x "$binary" ]] || { cmake --preset asan >/dev/null; cmake --build --preset asan --target qrutgeom2d_alloc_tests; }
out=$(ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 "$binary")
grep "failure points" <<<"$out"
if grep -q "SKIPPED" <<<"$out"; then
    echo "allocation-failure tests skipped: no allocation could be made to fail"
    exit 1
fi
