#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Configures and builds the libraries as they are packaged and installed: RelWithDebInfo (the
# binary-interface check reads the debug information), prefix /usr, examples off, warnings as
# errors; the arguments given change any of that (tools/deb-build.sh turns on the tools, the
# API reference and the Debian layout). The install, package and binary-interface checks
# share this build.
# Usage: bash tools/package-build.sh BUILD-DIR [extra cmake arguments...]
set -euo pipefail
(($#)) || { echo "usage: $0 BUILD-DIR [cmake arguments...]" >&2; exit 2; }
build=$1
mkdir -p "$(dirname "$build")"
shift
cd "$(dirname "$0")/.."
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
    -DQRUTGEOM2D_BUILD_EXAMPLES=OFF -DQRUTGEOM2D_BUILD_TESTS=OFF -DQRUTGEOM2D_WERROR=ON \
    -DQRUTGEOM2D_DEBIAN_PACKAGES=OFF -DQRUTGEOM2D_BUILD_DOCS=OFF "$@" \
    >"$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 1; }
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" >"$build.build.log" 2>&1 \
    || { cat "$build.build.log"; exit 1; }
rm -f "$build.configure.log" "$build.build.log"
