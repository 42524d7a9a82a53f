#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Debian packages installed into this machine with dpkg -i, their tools and find_package
# and pkg-config hosts run, then purged. CI runs as root; a developer's run without root
# skips this step and says so.
set -euo pipefail
cd "$(dirname "$0")/../.."
if ((EUID != 0)); then
    echo "note: not root: the dpkg -i check is skipped (run bash tools/check-deb-install.sh as root)"
    exit 0
fi
bash tools/check-deb-install.sh build/package
