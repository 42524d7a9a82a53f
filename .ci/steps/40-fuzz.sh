#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs every libFuzzer target from its committed seed corpus and fails on any finding; prints
# the executions per target. Time-boxed by wall clock: FUZZ_BUDGET seconds in all (45 by
# default) shared evenly by the targets, so a new target does not lengthen the run;
# FUZZ_SECONDS, when set, gives each target that many seconds instead.
set -euo pipefail
cd "$(dirname "$0")/../.."
targets=$(find fuzz/corpus -mindepth 1 -maxdepth 1 -type d | wc -l)
((targets > 0)) || { echo "fuzz: no seed corpora under fuzz/corpus"; exit 1; }
seconds=${FUZZ_SECONDS:-$(( ${FUZZ_BUDGET:-45} / targets ))}
((seconds >= 10)) || seconds=10
bash tools/fuzz.sh "$seconds"
