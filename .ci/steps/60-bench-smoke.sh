#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the benchmark binary in Release and runs it briefly on the two smallest sizes: every
# implementation's answers are checked against the default model (exit 1 on a mismatch).
# Timings from this run mean nothing; tools/bench.sh does the real measurement.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake -S . -B build/bench-smoke -G Ninja -DCMAKE_BUILD_TYPE=Release -DQRUTGEOM2D_WERROR=ON \
    -DQRUTGEOM2D_BUILD_BENCHMARKS=ON -DQRUTGEOM2D_BUILD_TESTS=OFF -DQRUTGEOM2D_BUILD_EXAMPLES=OFF
cmake --build build/bench-smoke -j "$(nproc 2>/dev/null || echo 2)" --target qrutgeom2d_bench
build/bench-smoke/benchmarks/qrutgeom2d_bench --benchmark_filter='/(100|1000)(/|$)' \
    --benchmark_min_time=0.001
