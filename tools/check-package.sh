#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian and tar packages (tools/deb-build.sh: prefix /usr, lintian with no error),
# checks what each holds (the split into runtime library, -dev, g2d-viewer, g2d-import and
# g2d-export;
# the multiarch folder; copyright files; manual pages, desktop entry and MIME type; no
# RUNPATH), unpacks every .deb with dpkg -x into one temporary root and builds and runs the
# install check's host projects against that root.
# Usage: bash tools/check-package.sh [BUILD-DIR (default build/package)]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/package}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

bash tools/deb-build.sh "$build"
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
soversion=$(sed -n 's/^QRUTGEOM2D_SOVERSION:INTERNAL=//p' "$build/CMakeCache.txt")
[[ -n "$soversion" ]] || soversion=$(ls "$build"/libqrutgeom2d[0-9]*.deb | sed 's/.*libqrutgeom2d\([0-9.]*\)_.*/\1/')
tgz=$(ls "$build"/qrutgeom2d-*.tar.gz)

contains() {  # contains PACKAGE-LISTING-FILE WHAT REGEX...
    local list=$1 what=$2; shift 2
    local re
    for re in "$@"; do
        grep -Eq "$re" "$list" || { echo "FAILED: $what holds nothing matching $re"; exit 1; }
    done
}
lacks() {  # lacks PACKAGE-LISTING-FILE WHAT REGEX
    ! grep -Eq "$3" "$1" || { echo "FAILED: $2 holds $(grep -E "$3" "$1" | head -n 1)"; exit 1; }
}
lib="/usr/lib/$multiarch"
deb() { ls "$build/$1"_*.deb; }
listing() { dpkg-deb -c "$(deb "$1")" | awk '{print $6}' | sed 's|^\./|/|' >"$work/$1.list"; echo "$work/$1.list"; }

runtime=libqrutgeom2d${soversion}
l=$(listing "$runtime")
contains "$l" "$runtime" "^$lib/libQrUtGeom2D\.so\.[0-9.]+$" "^$lib/libReReva\.so\.[0-9.]+$" \
    "^$lib/libVuZeduzu\.so\.[0-9.]+$" "^/usr/share/doc/$runtime/copyright$"
lacks "$l" "$runtime" '\.so$|/include/|\.pc$|\.cmake$|/usr/bin/'
dpkg-deb -I "$(deb "$runtime")" shlibs | grep -q "^libQrUtGeom2D $soversion $runtime" \
    || { echo "FAILED: $runtime has no shlibs entry for libQrUtGeom2D"; exit 1; }

l=$(listing libqrutgeom2d-dev)
contains "$l" libqrutgeom2d-dev "^$lib/libQrUtGeom2D\.so$" '^/usr/include/QrUtGeom2D/UtG2DefaultModel\.h$' \
    '^/usr/include/QrUtGeom2D/QrUtGeom2D\.h$' '^/usr/include/QrUtGeom2D/ZnBase/ZnMB2DT\.h$' \
    "^$lib/cmake/QrUtGeom2D/QrUtGeom2DConfig\.cmake$" "^$lib/pkgconfig/QrUtGeom2D\.pc$" \
    '^/usr/share/doc/libqrutgeom2d-dev/copyright$'
lacks "$l" libqrutgeom2d-dev '\.so\.[0-9]'
dpkg-deb -f "$(deb libqrutgeom2d-dev)" Depends | grep -q "$runtime (=" \
    || { echo "FAILED: libqrutgeom2d-dev does not depend on $runtime"; exit 1; }

if [[ -n "$(ls "$build"/g2d-viewer_*.deb 2>/dev/null)" ]]; then
    l=$(listing g2d-viewer)
    contains "$l" g2d-viewer '^/usr/bin/g2d-viewer$' '^/usr/share/man/man1/g2d-viewer\.1\.gz$' \
        '^/usr/share/applications/g2d-viewer\.desktop$' '^/usr/share/mime/packages/g2d\.xml$' \
        '^/usr/share/doc/g2d-viewer/copyright$'
    dpkg-deb -f "$(deb g2d-viewer)" Depends | grep -q "$runtime (=" \
        || { echo "FAILED: g2d-viewer does not depend on $runtime"; exit 1; }
fi
if [[ -n "$(ls "$build"/g2d-import_*.deb 2>/dev/null)" ]]; then
    l=$(listing g2d-import)
    contains "$l" g2d-import '^/usr/bin/g2d-import$' '^/usr/share/man/man1/g2d-import\.1\.gz$' \
        '^/usr/share/doc/g2d-import/copyright$'
fi
if [[ -n "$(ls "$build"/g2d-export_*.deb 2>/dev/null)" ]]; then
    l=$(listing g2d-export)
    contains "$l" g2d-export '^/usr/bin/g2d-export$' '^/usr/share/man/man1/g2d-export\.1\.gz$' \
        '^/usr/share/doc/g2d-export/copyright$'
    dpkg-deb -f "$(deb g2d-export)" Depends | grep -q "$runtime (=" \
        || { echo "FAILED: g2d-export does not depend on $runtime"; exit 1; }
fi
echo "ok: the Debian packages are split into $(cd "$build" && ls *.deb | sed 's/_.*//' | tr '\n' ' ')"

tar tzf "$tgz" >"$work/tgz.list"
contains "$work/tgz.list" "$(basename "$tgz")" 'libQrUtGeom2D\.so\.[0-9.]+$' '/include/QrUtGeom2D/UtG2DefaultModel\.h$' \
    '/cmake/QrUtGeom2D/QrUtGeom2DConfig\.cmake$' '/pkgconfig/QrUtGeom2D\.pc$'
echo "ok: the tar package holds the libraries, headers, package config and pkg-config file"

for package in "$build"/*.deb; do
    dpkg -x "$package" "$work/root"
done
# Installed under /usr, nothing carries a RUNPATH: the libraries are in the linker's folders.
while read -r elf; do
    if readelf -d "$elf" 2>/dev/null | grep -Eq '\((RUNPATH|RPATH)\)'; then
        echo "FAILED: ${elf#"$work/root"} has a RUNPATH in a /usr package"; exit 1
    fi
done < <(find "$work/root/usr/bin" "$work/root$lib" -type f \( -name '*.so.*' -o -perm -u+x \) 2>/dev/null)
pcs=(PKG_CONFIG_PATH="$work/root$lib/pkgconfig" pkg-config --dont-define-prefix)
if [[ "$(env "${pcs[@]}" --variable=libdir QrUtGeom2D | xargs)" != "$lib" \
      || "$(env "${pcs[@]}" --cflags QrUtGeom2D | xargs)" != "-I/usr/include/QrUtGeom2D" \
      || "$(env "${pcs[@]}" --libs QrUtGeom2D | xargs)" != "-lQrUtGeom2D -lVuZeduzu -lReReva" ]]; then
    cat "$work/root$lib/pkgconfig/QrUtGeom2D.pc"; echo "FAILED: the .pc file under /usr"; exit 1
fi
echo "ok: no RUNPATH under /usr; pkg-config: libdir $lib, -I/usr/include/QrUtGeom2D, no system -L/-I"
bash tools/check-install.sh --prefix "$work/root/usr" --unpacked
