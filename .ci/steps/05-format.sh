#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The library's sources are formatted as .clang-format says (clang-format --dry-run -Werror).
set -euo pipefail
bash "$(dirname "$0")/../../tools/check-format.sh"
