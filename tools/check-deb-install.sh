#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Debian packages installed into this machine as a user installs them: builds them
# (tools/deb-build.sh, lintian with no error), installs every one with `dpkg -i`, then
#   - g2d-import converts a generated GeoJSON file of two layers with attributes, g2d-export
#     writes the drawing back out (a GeoPackage, and a GeoJSON file per layer) and g2d-import
#     reads the GeoPackage into the same drawing; g2d-viewer --bench draws it and a generated
#     drawing under Xvfb; all from /usr/bin with no RUNPATH and no LD_LIBRARY_PATH;
#   - the manual pages, desktop entry and MIME type are where the desktop looks for them;
#   - find_package hosts (core and Index) and a pkg-config host build against /usr and run;
# and removes the packages again (also when a check fails). Needs root and the packages'
# dependencies (SDL2, SDL2_ttf, GDAL: their -dev packages in .ci/packages.txt bring them).
# Refuses to run when any of these packages is already installed: it never replaces or removes
# what the machine had. CI runs it (.ci/steps/12-deb-install.sh).
# Usage: bash tools/check-deb-install.sh [BUILD-DIR (default build/package)]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/package}
((EUID == 0)) || { echo "check-deb-install: needs root (dpkg -i into this machine)" >&2; exit 1; }
for tool in xvfb-run dpkg-deb ogr2ogr; do
    command -v "$tool" >/dev/null || { echo "check-deb-install: $tool is missing" >&2; exit 1; }
done

bash tools/deb-build.sh "$build"
mapfile -t debs < <(ls "$build"/*.deb)
names=()
for deb in "${debs[@]}"; do
    names+=("$(dpkg-deb -f "$deb" Package)")
done
for name in "${names[@]}"; do
    if dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q "ok installed"; then
        echo "check-deb-install: $name is already installed; not touching it" >&2; exit 1
    fi
done

work=$(mktemp -d)
cleanup() {
    dpkg --purge "${names[@]}" >"$work/remove.log" 2>&1 || cat "$work/remove.log"
    for name in "${names[@]}"; do
        if dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q "ok installed"; then
            echo "check-deb-install: $name is still installed" >&2
        fi
    done
    rm -rf "$work"
}
trap cleanup EXIT
quiet() { "$@" >"$work/log" 2>&1 || { cat "$work/log"; echo "FAILED: $*"; exit 1; }; }

quiet dpkg -i "${debs[@]}"
echo "ok: dpkg -i ${names[*]}"
unset LD_LIBRARY_PATH
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)

# The tools, from /usr/bin.
for exe in /usr/bin/g2d-import /usr/bin/g2d-export /usr/bin/g2d-viewer; do
    [[ -x "$exe" ]] || { echo "FAILED: $exe is not installed"; exit 1; }
    ! readelf -d "$exe" | grep -q RUNPATH || { echo "FAILED: $exe has a RUNPATH"; exit 1; }
done
cat >"$work/roads.geojson" <<'JSON'
{"type": "FeatureCollection", "features": [
 {"type": "Feature", "properties": {}, "geometry":
   {"type": "LineString", "coordinates": [[0, 0], [40, 30], [80, 10]]}},
 {"type": "Feature", "properties": {}, "geometry":
   {"type": "Polygon", "coordinates": [[[10, 10], [30, 10], [30, 25], [10, 10]]]}},
 {"type": "Feature", "properties": {}, "geometry":
   {"type": "Point", "coordinates": [50, 50]}}]}
JSON
quiet g2d-import "$work/roads.geojson" "$work/roads.g2d"
# The three features come out as two polylines and a circle (with whatever layer and origin
# records the import adds around them).
[[ "$(grep -c 'Polyline ' "$work/roads.g2d")" == 2 && "$(grep -c 'Circle ' "$work/roads.g2d")" == 1 ]] \
    || { cat "$work/roads.g2d"; echo "FAILED: g2d-import output"; exit 1; }
echo "ok: g2d-import wrote $(head -n 1 "$work/roads.g2d") entities: $(tail -n 1 "$work/log")"
# The round trip: a GeoPackage of two layers with attributes, imported, exported and imported
# again into the same drawing; to GeoJSON, a file per layer.
ogr2ogr -f GPKG "$work/map.gpkg" "$work/roads.geojson" -nln roads
cat >"$work/towns.geojson" <<'JSON'
{"type": "FeatureCollection", "features": [
 {"type": "Feature", "properties": {"name": "New York", "people": 8}, "geometry":
   {"type": "Point", "coordinates": [5, 5]}}]}
JSON
ogr2ogr -f GPKG -update "$work/map.gpkg" "$work/towns.geojson" -nln towns
quiet g2d-import "$work/map.gpkg" "$work/map.g2d"
mkdir "$work/out"
quiet g2d-export "$work/map.g2d" "$work/out/map.gpkg"
quiet g2d-import "$work/out/map.gpkg" "$work/map2.g2d"
cmp -s "$work/map.g2d" "$work/map2.g2d" || { diff "$work/map.g2d" "$work/map2.g2d" | head; echo "FAILED: the round trip changed the drawing"; exit 1; }
quiet g2d-export "$work/map.g2d" "$work/out/map.geojson"
grep -q '"New York"' "$work/out/map_towns.geojson" && [[ -s "$work/out/map_roads.geojson" ]] \
    || { ls "$work/out"; echo "FAILED: g2d-export's file per layer"; exit 1; }
echo "ok: g2d-export round trip (import, export, import: the same $(head -n 1 "$work/map.g2d") entities); $(tail -n 1 "$work/log")"
for args in "--bench --software --size 320x240 --frames 3 --entities 2000" \
            "--bench --software --size 320x240 --frames 3 $work/roads.g2d"; do
    # shellcheck disable=SC2086
    quiet xvfb-run -a -s "-screen 0 640x480x24" g2d-viewer $args
    echo "ok: g2d-viewer ${args/$work\//}: $(grep -m 1 -i 'whole' "$work/log" || tail -n 1 "$work/log")"
done

# What the desktop reads.
for file in /usr/share/man/man1/g2d-viewer.1.gz /usr/share/man/man1/g2d-import.1.gz \
    /usr/share/man/man1/g2d-export.1.gz \
    /usr/share/applications/g2d-viewer.desktop /usr/share/mime/packages/g2d.xml; do
    [[ -s "$file" ]] || { echo "FAILED: $file is not installed"; exit 1; }
done
zcat /usr/share/man/man1/g2d-viewer.1.gz | grep -q '^\.TH G2D-VIEWER 1' || { echo "FAILED: man page"; exit 1; }
grep -q '^MimeType=application/x-g2d;' /usr/share/applications/g2d-viewer.desktop \
    && grep -q 'glob pattern="\*\.g2d"' /usr/share/mime/packages/g2d.xml \
    || { echo "FAILED: the desktop entry or the MIME type"; exit 1; }
if command -v desktop-file-validate >/dev/null; then
    quiet desktop-file-validate /usr/share/applications/g2d-viewer.desktop
fi
echo "ok: manual pages, desktop entry and MIME type (*.g2d: application/x-g2d) installed"

# Hosts against the installed packages: no CMAKE_PREFIX_PATH, no RUNPATH needed.
for host in consumer consumer-index; do
    quiet cmake -S "tests/$host" -B "$work/$host" -G Ninja
    quiet cmake --build "$work/$host"
    quiet "$work/$host/$host"
    echo "ok: find_package host $host: $(cat "$work/log")"
done
pkgflags=$(pkg-config --cflags --libs QrUtGeom2D)
[[ "$pkgflags" != *"-L/usr/lib"* && "$pkgflags" != *"-I/usr/include "* ]] \
    || { echo "FAILED: pkg-config gives system folders: $pkgflags"; exit 1; }
# shellcheck disable=SC2086
quiet g++ -std=c++17 tests/consumer/main.cpp $pkgflags -o "$work/pc-host"
quiet "$work/pc-host"
echo "ok: pkg-config host ($pkgflags)"
[[ -d "/usr/share/doc/QrUtGeom2D/html" ]] && echo "ok: API reference in /usr/share/doc/QrUtGeom2D/html"
[[ -f "/usr/lib/$multiarch/libQrUtGeom2D.so.$(dpkg-deb -f "$(ls "$build"/libqrutgeom2d[0-9]*.deb)" Package | sed 's/^libqrutgeom2d//')" ]] \
    || { echo "FAILED: the library is not in /usr/lib/$multiarch"; exit 1; }
echo "Debian package install check passed"
