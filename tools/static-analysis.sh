#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Static analysis of the library and its sibling layers (src/, siblings/, ZnBase/, include/):
# clang-tidy with the committed .clang-tidy (every warning is an error) and cppcheck with
# tools/cppcheck-suppressions.txt. Either one finding anything fails the run.
# Usage: bash tools/static-analysis.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/tidy
jobs=$(nproc 2>/dev/null || echo 2)
((jobs > 8)) && jobs=8

# A configured tree is enough: clang-tidy needs the compile commands and generated headers.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DQRUTGEOM2D_BUILD_TESTS=OFF \
    -DQRUTGEOM2D_BUILD_EXAMPLES=OFF >/dev/null

mapfile -t sources < <(find src siblings -name '*.cpp' | sort)
echo "== clang-tidy on ${#sources[@]} library sources (and the headers they include)"
tidy_status=0
printf '%s\n' "${sources[@]}" |
    xargs -P "$jobs" -n 1 clang-tidy -p "$build" --quiet \
        --extra-arg=-Wno-unknown-warning-option >"$build/clang-tidy.log" 2>&1 || tidy_status=$?
tidy_findings=$(grep -c -E '(warning|error): ' "$build/clang-tidy.log" || true)
if ((tidy_status != 0 || tidy_findings != 0)); then
    cat "$build/clang-tidy.log"
    echo "clang-tidy: $tidy_findings findings"
    exit 1
fi
echo "clang-tidy: 0 findings"

echo "== cppcheck on src/ siblings/ ZnBase/ include/"
cppcheck --std=c++17 --language=c++ --enable=warning,style,performance,portability \
    --inline-suppr --error-exitcode=1 --suppressions-list=tools/cppcheck-suppressions.txt \
    -I include -I siblings -I . -I "$build/generated" -j "$jobs" -q \
    --template='{file}:{line}: {severity} [{id}] {message}' \
    src siblings ZnBase include
echo "cppcheck: 0 findings"
