#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs every libFuzzer target from its committed seed corpus for a bounded time (60 s each by
# default, FUZZ_SECONDS to change) and fails on any finding; prints the executions per target.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash tools/fuzz.sh "${FUZZ_SECONDS:-60}"
