#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the library into a temporary prefix and builds and runs a host project against it
# with find_package(QrUtGeom2D CONFIG REQUIRED); also checks the pkg-config file.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DQRUTGEOM2D_BUILD_TESTS=OFF -DQRUTGEOM2D_BUILD_EXAMPLES=OFF >/dev/null
cmake --build "$work/build" -j "$jobs" >/dev/null
cmake --install "$work/build" --prefix "$work/prefix" >/dev/null

cmake -S tests/consumer -B "$work/consumer" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/consumer" >/dev/null
LD_LIBRARY_PATH="$work/prefix/lib:$work/prefix/lib64:${LD_LIBRARY_PATH:-}" "$work/consumer/consumer"

# The indexed model, when it was built (Boost's headers found): its own export set.
if [ -n "$(find "$work/prefix" -name QrUtGeom2DIndexTargets.cmake)" ]; then
    cmake -S tests/consumer-index -B "$work/consumer-index" -G Ninja \
        -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
    cmake --build "$work/consumer-index" >/dev/null
    LD_LIBRARY_PATH="$work/prefix/lib:$work/prefix/lib64:${LD_LIBRARY_PATH:-}" \
        "$work/consumer-index/consumer-index"
fi

pcdir=$(dirname "$(find "$work/prefix" -name QrUtGeom2D.pc | head -n 1)")
flags=$(PKG_CONFIG_PATH="$pcdir" pkg-config --cflags --libs QrUtGeom2D)
g++ -std=c++17 tests/consumer/main.cpp $flags -o "$work/consumer-pc"
LD_LIBRARY_PATH="$work/prefix/lib:$work/prefix/lib64:${LD_LIBRARY_PATH:-}" "$work/consumer-pc" >/dev/null
# Vendored with add_subdirectory: the host builds, and no test or example target exists.
cmake -S tests/subproject -B "$work/sub" -G Ninja -DQRUTGEOM2D_SOURCE_DIR="$PWD" >/dev/null
cmake --build "$work/sub" -j "$jobs" >/dev/null
"$work/sub/host" >/dev/null
if cmake --build "$work/sub" --target help | grep -E -q "_tests|demo|viewer"; then
    echo "add_subdirectory build defines test or example targets"; exit 1
fi

echo "install check passed: find_package, pkg-config and add_subdirectory hosts built and ran"
