#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The thread-contract tests under ThreadSanitizer: eight readers on each model, and a model read
# while another is changed. The preset builds only the libraries and that one test binary; any
# report fails the run (halt_on_error).
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan
