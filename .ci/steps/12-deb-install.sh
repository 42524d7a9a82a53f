#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Debian packages installed into this machine with dpkg -i, their tools and a
# find_package host run, then removed (CI runs as root).
set -euo pipefail
cd "$(dirname "$0")/../.."
bash tools/check-deb-install.sh build/package
