#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# clang-tidy and cppcheck on the library and the sibling layers; any finding fails the step.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash tools/static-analysis.sh
