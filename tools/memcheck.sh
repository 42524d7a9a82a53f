#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs every test binary of the developer build (the dev preset: RelWithDebInfo, no
# sanitizers; built here when it is not up to date), and the demo host, under valgrind
# memcheck: any error, or any definite, indirect or possible leak, fails the run. Prints each
# binary's error and leak figures. Sharing the developer build saves CI a whole build.
# Usage: bash tools/memcheck.sh        (QRUTGEOM2D_RANDOM_STEPS defaults to 5000 here)
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/dev
jobs=$(nproc 2>/dev/null || echo 2)
((jobs > 8)) && jobs=8

cmake --preset dev >/dev/null
cmake --build --preset dev -j "$jobs"

# The randomised model test runs a shorter sequence here: valgrind is some 30 times slower.
export QRUTGEOM2D_RANDOM_STEPS=${QRUTGEOM2D_RANDOM_STEPS:-5000}

programs=()
for binary in "$build"/tests/qrutgeom2d_*_tests; do
    # The thread-contract tests belong to ThreadSanitizer (their own CI step, and the ASan
    # run): valgrind runs their eight threads one at a time, some 5 minutes for nothing new.
    [[ "$(basename "$binary")" == qrutgeom2d_threads_tests ]] && continue
    [[ -x "$binary" ]] && programs+=("$binary")
done
demo=$(find "$build/examples" -maxdepth 2 -type f -name qrutgeom2d-demo -perm -u+x 2>/dev/null | head -1)
((${#programs[@]})) || { echo "memcheck: no test binaries in $build/tests"; exit 1; }

logs="$build/memcheck"  # each binary's valgrind log and output
mkdir -p "$logs"
summary="$logs/summary.txt"
: >"$summary"
rm -f "$logs"/*.line "$logs"/*.failed  # nothing of an earlier run counts

# One binary under valgrind: its figures go to $logs/NAME.line, and NAME.failed marks a
# failure. valgrind runs a program on one core, so the binaries run side by side, as many at
# once as there are cores (8 at most).
check() {
    local program=$1 name rc=0 log errors lost tests line
    name=$(basename "$program")
    log="$logs/$name.valgrind.log"
    local args=()
    [[ "$name" == qrutgeom2d-demo ]] && args=(--out "$logs/demo-output")
    rm -f "$logs/$name.failed"
    valgrind --tool=memcheck --error-exitcode=99 --leak-check=full \
        --show-leak-kinds=definite,indirect,possible \
        --errors-for-leak-kinds=definite,indirect,possible \
        --track-origins=yes --log-file="$log" "$program" "${args[@]}" >"$logs/$name.out" 2>&1 || rc=$?
    errors=$(sed -n 's/.*ERROR SUMMARY: \([0-9,]*\) errors.*/\1/p' "$log" | tail -1 | tr -d ,)
    lost=$(awk '/definitely lost:|indirectly lost:|possibly lost:/ {gsub(",", "", $4); s += $4} END {print s + 0}' "$log")
    tests=$(sed -n 's/.*\[==========\] \([0-9]*\) tests\{0,1\} from.*ran.*/\1/p' "$logs/$name.out" | tail -1)
    line="memcheck $name: ${tests:+$tests tests, }${errors:-?} errors, $lost bytes leaked (exit $rc)"
    echo "$line" >"$logs/$name.line"
    if ((rc != 0)) || [[ "${errors:-1}" != 0 ]] || ((lost != 0)); then
        : >"$logs/$name.failed"
    fi
}

# The slowest binaries start first, so that the last to finish is not a long one started late.
ordered=()
for slow in qrutgeom2d_index_tests qrutgeom2d_model_tests; do
    for program in "${programs[@]}"; do
        [[ "$(basename "$program")" == "$slow" ]] && ordered+=("$program")
    done
done
for program in "${programs[@]}" ${demo:+"$demo"}; do
    case "$(basename "$program")" in
        qrutgeom2d_index_tests | qrutgeom2d_model_tests) ;;
        *) ordered+=("$program") ;;
    esac
done
running=0
for program in "${ordered[@]}"; do
    if ((running >= jobs)); then
        wait -n || true
        running=$((running - 1))
    fi
    check "$program" &
    running=$((running + 1))
done
wait

status=0
for program in "${programs[@]}" ${demo:+"$demo"}; do
    name=$(basename "$program")
    if [[ ! -f "$logs/$name.line" ]]; then
        echo "memcheck $name: no result" | tee -a "$summary"
        status=1
        continue
    fi
    tee -a "$summary" <"$logs/$name.line"
    if [[ -f "$logs/$name.failed" ]]; then
        echo "memcheck $name FAILED; see $logs/$name.valgrind.log"
        tail -40 "$logs/$name.valgrind.log"
        tail -20 "$logs/$name.out"
        status=1
    fi
done
grep -h "model steps checked" "$logs"/*.out 2>/dev/null | sed 's/^/memcheck: /' || true
exit $status
