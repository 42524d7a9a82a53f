#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The viewer's GUI test: builds g2d-viewer with the GUI test registered and runs it under a
# virtual X server (xvfb-run, from .ci/packages.txt).
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset dev -B build/gui -DQRUTGEOM2D_GUI_TESTS=ON >/dev/null
cmake --build build/gui -j "$(nproc 2>/dev/null || echo 2)" --target g2d-viewer
ctest --test-dir build/gui -L gui --output-on-failure --no-tests=error
