#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that the library's sources (include/, src/, ZnBase/, siblings/) are formatted as
# .clang-format says. Lists each file that is not and fails; fix with
#   clang-format -i FILE...
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(find include src ZnBase siblings -type f \( -name '*.h' -o -name '*.cpp' \) | sort)
if ! clang-format --dry-run -Werror "${files[@]}" 2>"${TMPDIR:-/tmp}/clang-format.$$"; then
    grep -o '^[^:]*:[0-9]*:[0-9]*: error' "${TMPDIR:-/tmp}/clang-format.$$" | cut -d: -f1 | sort -u \
        | sed 's/^/not formatted: /'
    head -40 "${TMPDIR:-/tmp}/clang-format.$$"
    rm -f "${TMPDIR:-/tmp}/clang-format.$$"
    echo "Format these with: clang-format -i FILE... (the rules are in .clang-format)"
    exit 1
fi
rm -f "${TMPDIR:-/tmp}/clang-format.$$"
echo "format check passed: ${#files[@]} files as .clang-format says"
