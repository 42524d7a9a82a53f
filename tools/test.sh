#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds everything and runs all tests, in the plain developer build and in the ASan+UBSan
# build. Usage: bash tools/test.sh [dev|asan]   (default: both)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
presets=("$@")
((${#presets[@]})) || presets=(dev asan)
for preset in "${presets[@]}"; do
    echo "== $preset: configure, build, test"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    ctest --preset "$preset" -j "$jobs"
done
