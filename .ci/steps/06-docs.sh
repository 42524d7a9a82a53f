#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The API reference builds with Doxygen with no warning (every public member documented).
set -euo pipefail
bash "$(dirname "$0")/../../tools/check-docs.sh"
