#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the benchmarks in Release, runs them and writes
# benchmarks/results/<date>-<machine>.md with the figures, the ratio behind each goal and a
# log-log plot of query time against N (<date>-<machine>.png beside it).
#
#   bash tools/bench.sh           full run (all shapes, N up to 10^6, the goal figures, memory)
#   bash tools/bench.sh --quick   uniform data only, shorter timing
#   bash tools/bench.sh --smoke   N <= 1000, for checking that everything runs
#
# The goal figures come from interleaved passes inside the binary (see
# benchmarks/BenchGoals.cpp), on the generated data at 10^6 and on the world atlas's loose
# segments (build/world-atlas/countries-10m-segments.g2d, written by
# `bash benchmarks/world-atlas.sh`; without it the atlas columns say "skipped: no data"); every
# ladder figure at 10^6 is the median of 5 repetitions. The run is pinned to one core with
# taskset (BENCH_CPU, default: the last core) and the load average is recorded at its start
# and end. When the atlas, g2d-viewer (build/dev) and xvfb-run are there, a full or quick run
# ends with the viewer's frame goal (`benchmarks/world-atlas.sh --frame-goal`).
#
# Environment: BENCH_FILTER (a --benchmark_filter regex), BENCH_MIN_TIME (seconds per
# benchmark), BENCH_MACHINE (name used in the file name; default: the host name), BENCH_CPU,
# BENCH_ATLAS (another atlas file), BENCH_LARGE=1 (also the goals at 10^7: several minutes
# more and several GB of memory), BENCH_VIEWER=0 (no frame goal), JOBS.
# Needs: cmake, ninja, g++, libbenchmark-dev, python3, gnuplot; optional peers libboost-dev,
# libgeos-dev and qtbase5-dev (each skipped with a configure message when missing).
set -euo pipefail
cd "$(dirname "$0")/.."

mode=full
for arg in "$@"; do
    case "$arg" in
        --quick) mode=quick ;;
        --smoke) mode=smoke ;;
        *) echo "unknown argument: $arg" >&2; exit 2 ;;
    esac
done

case "$mode" in
    full) filter="${BENCH_FILTER:-.}"; min_time="${BENCH_MIN_TIME:-0.05}" ;;
    quick) filter="${BENCH_FILTER:-/uniform/}"; min_time="${BENCH_MIN_TIME:-0.02}" ;;
    smoke) filter="${BENCH_FILTER:-/(100|1000)(/|$)}"; min_time="${BENCH_MIN_TIME:-0.001}" ;;
esac

build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQRUTGEOM2D_BUILD_BENCHMARKS=ON \
    -DQRUTGEOM2D_BUILD_TESTS=OFF -DQRUTGEOM2D_BUILD_EXAMPLES=OFF >/dev/null
cmake --build "$build" -j "${JOBS:-2}" --target qrutgeom2d_bench

machine="${BENCH_MACHINE:-$(hostname -s 2>/dev/null || echo machine)}"
stamp="$(date +%Y-%m-%d)-${machine}"
outdir=benchmarks/results
mkdir -p "$outdir"
json="$build/$stamp.json"
commit="$(git rev-parse --short HEAD 2>/dev/null || echo unknown)"
if [[ -n "$(git status --porcelain --untracked-files=no 2>/dev/null)" ]]; then
    commit="$commit (with local changes)"
fi

cpu="${BENCH_CPU:-$(($(nproc 2>/dev/null || echo 1) - 1))}"
pin=()
if command -v taskset >/dev/null 2>&1; then
    pin=(taskset -c "$cpu")
fi
load_start="$(cut -d' ' -f1-3 /proc/loadavg 2>/dev/null || echo unknown)"
started=$(date +%s)
status=0
"${pin[@]}" "$build/benchmarks/qrutgeom2d_bench" --benchmark_filter="$filter" \
    --benchmark_min_time="$min_time" --benchmark_out="$json" --benchmark_out_format=json || status=$?
elapsed=$(($(date +%s) - started))

# The load at both ends tells whether other work shared the machine during the run.
load_end="$(cut -d' ' -f1-3 /proc/loadavg 2>/dev/null || echo unknown)"

# The viewer's frame goal, on the same core, when everything it needs is there.
frame="$build/$stamp-frame-goal.txt"
rm -f "$frame"
atlas="${BENCH_ATLAS:-build/world-atlas/countries-10m-segments.g2d}"
if [[ "$mode" != smoke && "${BENCH_VIEWER:-1}" != 0 ]]; then
    if [[ -s "$atlas" && -s "$(dirname "$atlas")/countries-10m-segments-tenth.g2d" &&
        -x build/dev/apps/viewer/g2d-viewer && -x build/dev/apps/import/g2d-import ]] &&
        command -v xvfb-run >/dev/null 2>&1; then
        "${pin[@]}" bash benchmarks/world-atlas.sh --frame-goal "$(dirname "$atlas")" >"$frame" 2>&1 ||
            echo "the viewer's frame goal failed (see $frame)" >&2
    else
        echo "viewer frame goal skipped: needs the atlas files (bash benchmarks/world-atlas.sh)," \
            "g2d-viewer and g2d-import in build/dev, and xvfb-run" >&2
    fi
fi
python3 tools/bench_report.py "$json" "$outdir/$stamp.md" "$outdir/$stamp.png" "$commit" \
    "$mode (filter '$filter', min time ${min_time} s), ${pin[*]:-not pinned}, ${elapsed} s; load average (1, 5, 15 min) at the start: ${load_start}, at the end: ${load_end}" \
    "$frame" || status=$?
echo "results: $outdir/$stamp.md, plot: $outdir/$stamp.png"
if ((status != 0)); then
    echo "the run or its report failed (a differing answer is named on the results page)" >&2
fi
exit "$status"
