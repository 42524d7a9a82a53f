#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The round trip on real data: import, export to the source's format, import again; the two
# drawings must be byte-identical and `ogrinfo -al` of source and export must agree on layer
# names, feature counts, every attribute value and every coordinate (exactly, or to the float's
# resolution at the offset coordinates for projected data). The sources:
#   - the world atlas (npm package world-atlas, TopoJSON), each layer as GeoJSON;
#   - world_map.gpkg, a GeoPackage of several layers and a style table (Debian qgis-common);
#   - nc.shp (Debian r-cran-sf) reprojected to UTM zone 17N, imported with --offset auto;
#   - a DXF with CAD layers and text, made with GDAL from world_map.gpkg (country outlines
#     and a label per country);
#   - world_map.gpkg's drawing exported to GeoJSON, which holds one layer a file: a file per
#     layer, each compared with its layer of the GeoPackage.
# Fetches what is missing into the cache directory (npm pack, apt-get download; nothing is
# installed). Needs gdal-bin (ogr2ogr, ogrinfo), npm, python3.
# Usage: benchmarks/round-trip.sh [BUILD_DIR [CACHE_DIR]]   (default: build/dev, ~/.cache/g2d-round-trip)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$root/build/dev}")
cache=${2:-${XDG_CACHE_HOME:-$HOME/.cache}/g2d-round-trip}
import=$build/apps/import/g2d-import
export=$build/apps/export/g2d-export
compare=$root/tests/apps/export/compare_ogrinfo.py
[[ -x $import && -x $export ]] || { echo "build g2d-import and g2d-export first ($build)" >&2; exit 2; }
mkdir -p "$cache"
cd "$cache"
[[ -f world-atlas-2.0.2.tgz ]] || npm pack --silent world-atlas@2.0.2 >/dev/null
ls qgis-common_*.deb >/dev/null 2>&1 || apt-get download qgis-common
ls r-cran-sf_*.deb >/dev/null 2>&1 || apt-get download r-cran-sf
unpacked=$cache/unpacked
if [[ ! -d $unpacked ]]; then
    mkdir -p "$unpacked.tmp"
    tar xzf world-atlas-2.0.2.tgz -C "$unpacked.tmp"
    dpkg-deb -x qgis-common_*.deb "$unpacked.tmp/qgis"
    dpkg-deb -x r-cran-sf_*.deb "$unpacked.tmp/sf"
    mv "$unpacked.tmp" "$unpacked"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
src=$work/src out=$work/out
mkdir -p "$src" "$out"

# The sources, in the source's format each, with the import options they need and how far a
# coordinate may move: one float step at the largest coordinate (180 degrees: 2^-16).
degree=0.0000153
rows=()
for scale in 110m 50m 10m; do
    for layer in countries land; do
        topo=$unpacked/package/$layer-$scale.json
        ogr2ogr -f GeoJSON "$src/$layer-$scale.geojson" "$topo" "$layer" -nln "$layer"
        rows+=("$layer-$scale.geojson||$degree")
    done
done
cp "$unpacked/qgis/usr/share/qgis/resources/data/world_map.gpkg" "$src/world_map.gpkg"
rows+=("world_map.gpkg||$degree")
ogr2ogr -f "ESRI Shapefile" "$src/nc_utm.shp" "$unpacked/sf/usr/lib/R/site-library/sf/shape/nc.shp" \
    -t_srs EPSG:32617
# One float step at the offset coordinates: nc spans about 900 km, so up to 450 km: 2^-5 m.
rows+=("nc_utm.shp|--offset auto|0.03125")
ogr2ogr -f GPKG "$work/plan.gpkg" "$src/world_map.gpkg" -nln plan -nlt GEOMETRY -dialect SQLite \
    -sql "SELECT ST_Boundary(geom) AS geom, 'Borders' AS Layer, 'PEN(c:#0000ff)' AS st FROM countries
        WHERE ST_Boundary(geom) IS NOT NULL"
ogr2ogr -f GPKG -update -append "$work/plan.gpkg" "$src/world_map.gpkg" -nln plan -nlt GEOMETRY \
    -dialect SQLite -sql "SELECT ST_PointOnSurface(geom) AS geom, 'Names' AS Layer,
        'LABEL(f:\"Arial\",t:\"' || replace(NAME, '\"', '') || '\",s:1g,a:0,c:#000000)' AS st
        FROM countries WHERE NAME IS NOT NULL AND ST_PointOnSurface(geom) IS NOT NULL"
ogr2ogr -f DXF "$src/world_plan.dxf" "$work/plan.gpkg" -dialect OGRSQL -sql "SELECT Layer, st AS OGR_STYLE FROM plan"
rows+=("world_plan.dxf||$degree")

failed=0
printf '%-24s %10s %10s %12s  %s\n' source "import s" "export s" "drawing B" "result"
for row in "${rows[@]}"; do
    IFS='|' read -r name options tolerance <<<"$row"
    t0=$(date +%s.%N)
    # shellcheck disable=SC2086
    "$import" --quiet $options "$src/$name" "$work/$name.1.g2d"
    t1=$(date +%s.%N)
    "$export" --quiet "$work/$name.1.g2d" "$out/$name"
    t2=$(date +%s.%N)
    # shellcheck disable=SC2086
    "$import" --quiet $options "$out/$name" "$work/$name.2.g2d"
    same=identical
    cmp -s "$work/$name.1.g2d" "$work/$name.2.g2d" || { same="DRAWINGS DIFFER"; failed=1; }
    result=$(python3 "$compare" "$src/$name" "$out/$name" --tolerance "$tolerance") || failed=1
    printf '%-24s %10.2f %10.2f %12d  drawings %s\n' "$name" "$(echo "$t1 - $t0" | bc)" \
        "$(echo "$t2 - $t1" | bc)" "$(stat -c %s "$work/$name.1.g2d")" "$same"
    echo "    ${result//$out\//}"
done
# The GeoPackage's drawing to a format of one layer a file: world_map_<layer>.geojson each.
"$export" --quiet "$work/world_map.gpkg.1.g2d" "$out/world_map.geojson"
# (The spatial layers: the style table has no geometry, and the import skips it.)
for layer in $(ogrinfo -ro -q "$src/world_map.gpkg" | grep -v '(None)$' |
    sed -n 's/^[0-9]*: \([^ ]*\) (.*/\1/p'); do
    ogr2ogr -f GPKG "$work/$layer.gpkg" "$src/world_map.gpkg" "$layer"
    result=$(python3 "$compare" "$work/$layer.gpkg" "$out/world_map_$layer.geojson" \
        --tolerance "$degree") || failed=1
    echo "world_map.gpkg layer $layer as a GeoJSON file of its own: ${result//$out\//}"
done
# What the import says of the UTM shapefile without the offset.
"$import" "$src/nc_utm.shp" "$work/nc-plain.g2d" 2>&1 | grep note || true
exit $failed
