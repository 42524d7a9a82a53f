#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian and tar packages with CPack, checks what they hold (libraries, headers,
# package config, pkg-config files, licence), unpacks the .deb with dpkg -x into a temporary
# root and builds and runs the install check's host projects against that root.
# Usage: bash tools/check-package.sh [BUILD-DIR (default build/package)]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/package}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

bash tools/package-build.sh "$build"
rm -f "$build"/qrutgeom2d*.deb "$build"/qrutgeom2d*.tar.gz
(cd "$build" && cpack -G "DEB;TGZ" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$build"/qrutgeom2d_*.deb)
tgz=$(ls "$build"/qrutgeom2d-*.tar.gz)
echo "packages: $(basename "$deb") ($(stat -c %s "$deb") bytes), $(basename "$tgz") ($(stat -c %s "$tgz") bytes)"

for listing in "dpkg-deb -c $deb" "tar tzf $tgz"; do
    $listing >"$work/list"
    for wanted in 'libQrUtGeom2D\.so\.[0-9.]+$' 'libReReva\.so\.[0-9.]+$' 'libVuZeduzu\.so\.[0-9.]+$' \
        '/include/QrUtGeom2D/UtG2DefaultModel\.h$' '/include/QrUtGeom2D/ZnBase/ZnMB2DT\.h$' \
        '/cmake/QrUtGeom2D/QrUtGeom2DConfig\.cmake$' '/pkgconfig/QrUtGeom2D\.pc$' '/LICENSE$'; do
        grep -Eq "$wanted" "$work/list" || { echo "FAILED: ${listing%% *} holds nothing matching $wanted"; exit 1; }
    done
done
echo "ok: both packages hold the libraries, headers, package config, pkg-config file and licence"
dpkg-deb --info "$deb" | grep -E '^ (Package|Version|Depends):'

dpkg -x "$deb" "$work/root"
bash tools/check-install.sh --prefix "$work/root/usr"
