#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# clang++ builds the default configuration (tests and examples) with warnings as errors and
# with QRUTGEOM2D_BUILD_FUZZERS=ON, so the fuzz targets and every program linking the
# instrumented libraries build together; then all unit tests run.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset clang -DQRUTGEOM2D_BUILD_FUZZERS=ON >/dev/null
cmake --build --preset clang -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --preset clang -j "$jobs"
