#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libFuzzer targets with clang (ASan + UBSan) and runs each one from its committed
# seed corpus (fuzz/corpus/<target>/) for a bounded time. Any finding fails the run: a crash,
# a sanitizer report, a leak, a time-out or a broken property. Prints each target's executions.
# Usage: bash tools/fuzz.sh [seconds per target (default 60)] [target ...]
# New inputs go to build/fuzz/corpus/<target>/, findings to build/fuzz/findings/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-${FUZZ_SECONDS:-60}}
shift || true
build=build/fuzz
jobs=$(nproc 2>/dev/null || echo 2)
((jobs > 8)) && jobs=8

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DQRUTGEOM2D_BUILD_FUZZERS=ON -DQRUTGEOM2D_BUILD_TESTS=OFF \
    -DQRUTGEOM2D_BUILD_EXAMPLES=OFF -DQRUTGEOM2D_WERROR=ON >/dev/null
cmake --build "$build" -j "$jobs"

targets=("$@")
if ((${#targets[@]} == 0)); then
    for dir in fuzz/corpus/*/; do
        targets+=("$(basename "$dir")")
    done
fi

summary="$build/summary.txt"
: >"$summary"
status=0
for target in "${targets[@]}"; do
    binary="$build/fuzz/fuzz_$target"
    seeds="fuzz/corpus/$target"
    work="$build/corpus/$target"
    findings="$build/findings/$target"
    log="$build/$target.log"
    [[ -x "$binary" ]] || { echo "fuzz: no target $binary"; status=1; continue; }
    mkdir -p "$work" "$findings"
    dict=()
    # A dictionary the build writes (from the shape list) comes before a committed one.
    if [[ -f "$build/fuzz/$target.dict" ]]; then
        dict=(-dict="$build/fuzz/$target.dict")
    elif [[ -f "fuzz/$target.dict" ]]; then
        dict=(-dict="fuzz/$target.dict")
    fi
    echo "== fuzz $target for ${seconds}s ($(ls "$seeds" | wc -l) seeds)"
    rc=0
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
        "$binary" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 \
        -rss_limit_mb=2048 -max_len=4096 -artifact_prefix="$findings/" "${dict[@]}" \
        "$work" "$seeds" >"$log" 2>&1 || rc=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *\([0-9]*\).*/\1/p' "$log" | tail -1)
    [[ -n "$runs" ]] || runs=$(sed -n 's/^Done \([0-9]*\) runs.*/\1/p' "$log" | tail -1)
    corpus=$(grep -o 'corp: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*' || true)
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*' || true)
    found=$(find "$findings" -type f | wc -l)
    line="fuzz $target: ${runs:-0} executions in ${seconds}s, corpus $(ls "$seeds" | wc -l) seeds -> ${corpus:-?} units, coverage ${cov:-?} edges, findings $found"
    echo "$line" | tee -a "$summary"
    if ((rc != 0 || found != 0)); then
        echo "fuzz $target FAILED (exit $rc); last lines of $log:"
        tail -60 "$log"
        status=1
    fi
done
exit $status
