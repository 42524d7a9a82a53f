#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The viewer's GUI tests under a virtual X server (xvfb-run, from .ci/packages.txt), run from
# the developer build that the test run has built already. They are registered in it for this
# run only, so that the plain test run never needs an X server.
set -euo pipefail
cd "$(dirname "$0")/../.."
trap 'cmake --preset dev -DQRUTGEOM2D_GUI_TESTS=OFF >/dev/null' EXIT
cmake --preset dev -DQRUTGEOM2D_GUI_TESTS=ON >/dev/null
cmake --build --preset dev -j "$(nproc 2>/dev/null || echo 2)"
ctest --test-dir build/dev -L gui --output-on-failure --no-tests=error
