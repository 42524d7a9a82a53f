#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Windows: the library, the index and the unit tests cross-built with mingw-w64 (warnings as
# errors), the tests run under wine64, and hosts of the installed package built and run.
set -euo pipefail
bash "$(dirname "$0")/../../tools/check-mingw.sh" build/mingw
