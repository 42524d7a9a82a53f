#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the API reference with Doxygen (docs/Doxyfile.in) and fails on any warning: every
# public class and member of the installed headers carries a /// line (or ///< after it).
# The reference opens on the README, holds the guides of docs/, and has its search box.
# Usage: bash tools/check-docs.sh [BUILD-DIR (default build/docs)]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/docs}
command -v doxygen >/dev/null || { echo "doxygen not found (Debian package doxygen)"; exit 1; }
cmake -S . -B "$build" -G Ninja -DQRUTGEOM2D_BUILD_TESTS=OFF -DQRUTGEOM2D_BUILD_EXAMPLES=OFF \
    >/dev/null
warnings="$build/docs/warnings.txt"
if ! cmake --build "$build" --target docs >"$build/docs.log" 2>&1 || [[ -s "$warnings" ]]; then
    if [[ -s "$warnings" ]]; then
        sed "s|^$PWD/||" "$warnings"
    else
        cat "$build/docs.log"
    fi
    echo
    echo "API reference FAILED: the public headers above have undocumented or badly documented"
    echo "members. Give each public class, member and free function a /// line before it (or a"
    echo "///< after it), defaulted and deleted copy members included; then run"
    echo "bash tools/check-docs.sh again."
    exit 1
fi
# The reference opens on the README, holds each guide of docs/ and can be searched.
html=$build/docs/html
grep -q "Using it from your build" "$html/index.html" \
    || { echo "FAILED: the main page is not the README ($html/index.html)"; exit 1; }
for guide in docs/*.md; do
    page="$html/md_docs_$(basename "$guide" .md).html"
    [[ -f "$page" ]] || { echo "FAILED: $guide is not in the API reference ($page)"; exit 1; }
done
[[ -f "$html/search/search.js" ]] || { echo "FAILED: the API reference has no search"; exit 1; }
echo "API reference built with no warning: $html/index.html (README as main page, the guides, search)"
