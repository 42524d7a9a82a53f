#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The test binaries and the demo host under valgrind memcheck, in a build without sanitizers:
# zero errors and zero definite, indirect or possible leaks, or the step fails.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash tools/memcheck.sh
