#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# clang++ with libc++ (the standard library of macOS and of many clang hosts) builds the
# default configuration with warnings as errors, then all unit tests run. libc++ has no
# floating-point std::from_chars, so this is also the build that reads numbers through the
# fast_float fallback. GoogleTest is built from Debian's sources with libc++ first (the packaged
# one is built for libstdc++); the GDAL import is left out, GDAL's C++ interface being built
# for libstdc++ too.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=$(nproc 2>/dev/null || echo 2)

needed=(libc++-dev libc++abi-dev libfast-float-dev googletest)
missing=()
for pkg in "${needed[@]}"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
if ((${#missing[@]})); then
    echo "== installing: ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

deps=build/libcxx-deps
if [[ ! -f "$deps/prefix/lib/cmake/GTest/GTestConfig.cmake" ]]; then
    cmake -S /usr/src/googletest -B "$deps/googletest" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS=-stdlib=libc++ \
        -DCMAKE_EXE_LINKER_FLAGS=-stdlib=libc++ -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON \
        -DCMAKE_INSTALL_PREFIX="$PWD/$deps/prefix" >/dev/null
    cmake --build "$deps/googletest" -j "$jobs" >/dev/null
    cmake --install "$deps/googletest" >/dev/null
fi

cmake --preset libcxx >/dev/null
grep -q "fast_float" build/libcxx/CMakeCache.txt || { echo "libc++ build: fast_float not found"; exit 1; }
cmake --build --preset libcxx -j "$jobs"
# Every test binary links libc++, none libstdc++.
for binary in build/libcxx/tests/qrutgeom2d_*_tests; do
    if ldd "$binary" | grep -q "libstdc++"; then
        echo "libc++ build: $binary links libstdc++"
        exit 1
    fi
done
ctest --preset libcxx -j "$jobs"
