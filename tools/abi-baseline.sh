#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Refreshes the binary-interface baseline under abi/ from a fresh build of the working tree:
# one abidw dump per shared library. Run at a release (after the version change) and commit
# abi/ with it; tools/check-abi.sh then compares later builds with it.
# Usage: bash tools/abi-baseline.sh [BUILD-DIR (default build/package)]
set -euo pipefail
exec bash "$(dirname "$0")/check-abi.sh" --update "$@"
