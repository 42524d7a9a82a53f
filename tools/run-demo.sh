#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the library and runs the demo host program. Arguments go to the demo.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$(nproc 2>/dev/null || echo 2)" --target qrutgeom2d-demo >/dev/null
exec ./build/dev/examples/demo/qrutgeom2d-demo "$@"
