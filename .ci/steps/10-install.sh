#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Host projects outside the tree build and run against an installed prefix (find_package,
# pkg-config, the documentation's examples, add_subdirectory), with no LD_LIBRARY_PATH: once
# with the shared libraries, whose exports are checked, and once with static libraries, whose
# build also runs the unit tests.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash tools/check-install.sh
bash tools/check-install.sh --static --tests
