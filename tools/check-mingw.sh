#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Windows, cross-built with mingw-w64 on Linux and run under wine64:
#   1. GoogleTest (Debian's sources in /usr/src/googletest) and the library, its index and
#      its tests, as DLLs, with warnings as errors (the example programs are
#      Linux-only: the viewer's file handling uses POSIX calls);
#   2. every unit test under wine64 (through CMake's emulator);
#   3. the installed package: a find_package host of the core and one of the index, built
#      against the install folder alone and run under wine64;
#   4. the DLLs import only from Windows, the C runtime, the compiler's runtime and each other;
#   5. the exported classes keep MSVC's dll-interface rule (tools/check-dll-interface.py);
#   6. the library proper includes no POSIX-only header outside a Linux-only guard (mingw-w64
#      has some of them, so the cross build alone would not show it).
# Needs: g++-mingw-w64-x86-64-posix, wine64, libgtest-dev, ninja-build.
# Usage: bash tools/check-mingw.sh [BUILD-DIR (default build/mingw)]
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
build=$(realpath -m "${1:-build/mingw}")
jobs=$(nproc 2>/dev/null || echo 2)
toolchain=$src/cmake/toolchains/mingw-w64-x86_64.cmake
triplet=x86_64-w64-mingw32
cxx=$(command -v $triplet-g++-posix) || { echo "mingw-w64 (g++-mingw-w64-x86-64-posix) is not installed" >&2; exit 1; }
wine=$(command -v wine64 || command -v /usr/lib/wine/wine64) \
    || { echo "wine64 is not installed" >&2; exit 1; }
mkdir -p "$build"
log=$build/step.log
quiet() { "$@" >"$log" 2>&1 || { tail -n 60 "$log"; echo "FAILED: $*"; exit 1; }; }

# wine: its own prefix under the build folder, quiet, no prompts for Mono or Gecko; the DLLs of
# the compiler's runtime (libstdc++, libgcc, winpthread) found through WINEPATH.
export WINEPREFIX=$build/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
gcc_runtime=$(dirname "$("$cxx" -print-file-name=libstdc++-6.dll)")
pthread_runtime=$(dirname "$("$cxx" -print-file-name=libwinpthread-1.dll)")
winpath() {  # winpath DIR...: the folders as wine's Z: drive paths, ';'-separated
    local out="" dir
    for dir in "$@"; do out+="Z:${dir//\//\\};"; done
    printf '%s' "${out%;}"
}
export WINEPATH
WINEPATH=$(winpath "$gcc_runtime" "$pthread_runtime" "$build/lib/bin")
quiet "$wine" wineboot --init
echo "ok: wine prefix ready ($("$wine" --version))"

# 1. GoogleTest for the cross build.
deps=$build/deps
if [[ ! -f "$deps/lib/cmake/GTest/GTestConfig.cmake" ]]; then
    quiet cmake -S /usr/src/googletest -B "$build/gtest" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON -DCMAKE_INSTALL_PREFIX="$deps"
    quiet cmake --build "$build/gtest" -j "$jobs"
    quiet cmake --install "$build/gtest"
fi

start=$SECONDS
quiet cmake -S . -B "$build/lib" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DQRUTGEOM2D_WERROR=ON -DQRUTGEOM2D_BUILD_INDEX=ON \
    -DQRUTGEOM2D_BUILD_EXAMPLES=OFF \
    -DGTest_DIR="$deps/lib/cmake/GTest" -DCMAKE_RUNTIME_OUTPUT_DIRECTORY="$build/lib/bin" \
    -DCMAKE_INSTALL_PREFIX="$build/prefix"
quiet cmake --build "$build/lib" -j "$jobs"
echo "ok: cross build with warnings as errors ($((SECONDS - start))s)"

# 2. The unit tests under wine64. Left out: the allocation-failure tests (the cases named
# OutOfMemory..., the AllocationFailure suite), which fail allocations made inside the library.
# Windows has no symbol interposition, so a program's replacement of operator new does not
# reach allocations inside a DLL (the Linux runs cover them). Under load, wine now and then
# fails to start a test process at all (it ends at once, printing nothing); a test is run up to
# three times so that such a start does not count, and every retry is listed.
start=$SECONDS
quiet ctest --test-dir "$build/lib" -j "$jobs" --output-on-failure --no-tests=error -L unit \
    -E 'OutOfMemory|^AllocationFailure\.' --repeat until-pass:3
grep -E 'tests passed|tests failed' "$log"
grep -E 'Test +#[0-9]+: .*\*\*\*Failed' "$log" | sed 's/^/retried: /' || true
echo "ok: unit tests under wine64 ($((SECONDS - start))s)"

# 3. The installed package, used by hosts that see only the install folder.
rm -rf "$build/prefix"
quiet cmake --install "$build/lib"
WINEPATH=$(winpath "$gcc_runtime" "$pthread_runtime" "$build/prefix/bin")
for host in consumer consumer-index; do
    rm -rf "${build:?}/$host"  # a fresh host each time: its cache must not keep an old version
    quiet cmake -S "tests/$host" -B "$build/$host" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DQrUtGeom2D_DIR="$build/prefix/lib/cmake/QrUtGeom2D"
    quiet cmake --build "$build/$host" -j "$jobs"
    for exe in "$build/$host"/*.exe; do
        "$wine" "$exe" >"$log" 2>&1 || { cat "$log"; echo "FAILED: $exe under wine64"; exit 1; }
        tr -d '\r' <"$log" | head -n 1
    done
    echo "ok: installed-package host $host under wine64"
done

# 4. What the DLLs import.
allowed='^(kernel32|msvcrt|ucrtbase|api-ms-win-.*|user32|advapi32|libstdc\+\+-6|libgcc_s_seh-1|libwinpthread-1|librereva|libvuzeduzu|libqrutgeom2d|libqrutgeom2dindex)\.dll$'
for dll in "$build"/prefix/bin/*.dll; do
    while read -r name; do
        echo "$name" | tr 'A-Z' 'a-z' | grep -Eq "$allowed" \
            || { echo "FAILED: $(basename "$dll") imports $name"; exit 1; }
    done < <($triplet-objdump -p "$dll" | sed -n 's/^\s*DLL Name: //p')
done
echo "ok: the DLLs import only Windows, the C runtime and the compiler's runtime"

# 5. MSVC's C4251/C4275, read off the headers as a Windows compiler sees them.
if command -v clang++ >/dev/null; then
    python3 tools/check-dll-interface.py | tail -n 1
else
    echo "note: clang++ is not installed; the dll-interface check is skipped"
fi
# 6. No POSIX-only header in the library proper (the standard library only), except one that
#    the line just before confines to Linux (`#if defined(__linux__)`), for a Linux-only
#    refinement such as huge-page advice that other systems simply go without.
posix='^\s*#\s*include\s*<(unistd|pthread|dlfcn|fcntl|dirent|poll|termios|strings|libgen|glob|fnmatch|sched|semaphore|spawn|syslog|pwd|grp|netdb)\.h>|^\s*#\s*include\s*<(sys|netinet|arpa)/'
unconfined=0
while IFS=: read -r file line _; do
    if ! sed -n "$((line - 1))p" "$file" | grep -qE '^\s*#\s*if\s+defined\(__linux__\)\s*$'; then
        echo "$file:$line: $(sed -n "${line}p" "$file")"
        unconfined=1
    fi
done < <(grep -rnE "$posix" include src ZnBase siblings || true)
if ((unconfined)); then
    echo "FAILED: the library proper includes POSIX-only headers (above)"; exit 1
fi
echo "ok: no POSIX-only header in include/, src/, ZnBase/, siblings/"
echo "mingw-w64 check passed"
