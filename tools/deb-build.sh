#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian packages as a distribution would: prefix /usr (the libraries go to the
# multiarch folder, /usr/lib/<triplet>), the tools (g2d-viewer, g2d-import, g2d-export) and the API
# reference built with the libraries, each package's copyright and changelog, then
# `cpack -G DEB;TGZ`. Prints the packages, and lintian's verdict when lintian is installed
# (any error fails). Shares the package build with the install check (tools/package-build.sh).
# Usage: bash tools/deb-build.sh [BUILD-DIR (default build/package)]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/package}
extra=()
command -v doxygen >/dev/null && extra+=(-DQRUTGEOM2D_BUILD_DOCS=ON)
bash tools/package-build.sh "$build" -DQRUTGEOM2D_BUILD_EXAMPLES=ON -DQRUTGEOM2D_DEBIAN_PACKAGES=ON \
    "${extra[@]}"
rm -f "$build"/*.deb "$build"/*.ddeb "$build"/qrutgeom2d-*.tar.gz
log=$(mktemp)
trap 'rm -f "$log"' EXIT
(cd "$build" && cpack -G "DEB;TGZ" >"$log" 2>&1) || { cat "$log"; echo "FAILED: cpack"; exit 1; }
for package in "$build"/*.deb "$build"/qrutgeom2d-*.tar.gz; do
    echo "package: $(basename "$package") ($(stat -c %s "$package") bytes)"
done
if command -v lintian >/dev/null; then
    lintian --tag-display-limit 0 "$build"/*.deb >"$log" 2>&1 || true
    errors=$(grep -c '^E: ' "$log" || true)
    warnings=$(grep -c '^W: ' "$log" || true)
    grep -E '^(E|W): ' "$log" || true
    echo "lintian: $errors errors, $warnings warnings"
    ((errors == 0)) || { echo "FAILED: lintian reports errors"; exit 1; }
else
    echo "note: lintian is not installed; the packages were not checked with it"
fi
