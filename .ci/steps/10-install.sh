#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A host project outside the tree builds and runs against an installed prefix.
set -euo pipefail
bash "$(dirname "$0")/../../tools/check-install.sh"
