#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The round trip on generated sources: a GeoPackage of three spatial layers (points, two-part
# lines, polygons with holes and several parts; attributes of every type, nulls, quotes,
# spaces, a feature without geometry) and a table, in UTM coordinates; a UTM shapefile; a DXF with CAD layers, colours and
# text; a GeoJSON. Each is imported, exported to its own format and imported again: the two
# drawings must be byte-identical, and `ogrinfo -al` of source and export must agree on the
# layer names, the feature counts, every attribute value, and every coordinate to the float's
# resolution at the offset coordinates.
# Usage: round_trip_test.sh PATH/TO/g2d-import PATH/TO/g2d-export
set -euo pipefail
import=$1 export=$2
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v ogr2ogr >/dev/null || fail "ogr2ogr and ogrinfo are needed (Debian: gdal-bin)"

cat >"$dir/towns.geojson" <<'JSON'
{"type": "FeatureCollection", "features": [
 {"type": "Feature", "properties": {"name": "New York", "pop": 8000000, "area": 783.8, "big": 12345678901, "founded": "1624-01-01"},
  "geometry": {"type": "Point", "coordinates": [585628.1, 4511322.7]}},
 {"type": "Feature", "properties": {"name": "Quote \"Q\", comma", "pop": null, "area": 0.5, "big": 1, "founded": null},
  "geometry": {"type": "Point", "coordinates": [590000.3, 4520000.9]}}]}
JSON
cat >"$dir/roads.geojson" <<'JSON'
{"type": "FeatureCollection", "features": [
 {"type": "Feature", "properties": {"ref": "I-95", "lanes": 4},
  "geometry": {"type": "MultiLineString", "coordinates": [[[580000.1, 4500000.2], [581234.5, 4501234.5]], [[582000.7, 4502000.3], [583000.9, 4503000.1], [584000.2, 4502500.6]]]}},
 {"type": "Feature", "properties": {"ref": "", "lanes": 2},
  "geometry": {"type": "LineString", "coordinates": [[585000.5, 4505000.5], [586000.25, 4506000.75]]}},
 {"type": "Feature", "properties": {"ref": "planned", "lanes": 6}, "geometry": null}]}
JSON
cat >"$dir/parcels.geojson" <<'JSON'
{"type": "FeatureCollection", "features": [
 {"type": "Feature", "properties": {"owner": "Ada", "value": 1.25},
  "geometry": {"type": "Polygon", "coordinates": [[[580000, 4500000], [581000, 4500000], [581000, 4501000], [580000, 4500000]], [[580600.5, 4500200.5], [580800.5, 4500200.5], [580800.5, 4500400.5], [580600.5, 4500200.5]]]}},
 {"type": "Feature", "properties": {"owner": "Bo Li", "value": 3},
  "geometry": {"type": "MultiPolygon", "coordinates": [[[[590000, 4510000], [590100, 4510000], [590100, 4510100], [590000, 4510000]]], [[[591000.1, 4511000.1], [591200.3, 4511000.1], [591200.3, 4511200.3], [591000.1, 4511000.1]]]]}}]}
JSON
printf 'id,note\n1,not a map layer\n' >"$dir/notes.csv"

src=$dir/src out=$dir/out
mkdir -p "$src" "$out"
ogr2ogr -f GPKG "$src/atlas.gpkg" "$dir/towns.geojson" -nln towns -a_srs EPSG:32618
ogr2ogr -f GPKG -update "$src/atlas.gpkg" "$dir/roads.geojson" -nln roads -a_srs EPSG:32618 -nlt MULTILINESTRING
ogr2ogr -f GPKG -update "$src/atlas.gpkg" "$dir/parcels.geojson" -nln parcels -a_srs EPSG:32618 -nlt MULTIPOLYGON
ogr2ogr -f GPKG -update "$src/atlas.gpkg" "$dir/notes.csv" -nln notes
ogr2ogr -f "ESRI Shapefile" "$src/parcels.shp" "$dir/parcels.geojson" -a_srs EPSG:32618
cp "$dir/roads.geojson" "$src/roads.geojson"
# DXF: CAD layers with colours, lines, a hatch and texts (a label style makes TEXT/MTEXT).
cat >"$dir/plan.geojson" <<'JSON'
{"type": "FeatureCollection", "features": [
 {"type": "Feature", "properties": {"Layer": "Walls", "st": "PEN(c:#ff0000)"},
  "geometry": {"type": "LineString", "coordinates": [[0, 0], [10.5, 0], [10.5, 7.25]]}},
 {"type": "Feature", "properties": {"Layer": "Notes", "st": "LABEL(f:\"Arial\",t:\"Room \\\"A\\\" 1\",s:2.5g,a:30,c:#00ff00)"},
  "geometry": {"type": "Point", "coordinates": [2, 3]}},
 {"type": "Feature", "properties": {"Layer": "Walls", "st": "PEN(c:#ff0000)"},
  "geometry": {"type": "LineString", "coordinates": [[0, 7.25], [0, 0]]}},
 {"type": "Feature", "properties": {"Layer": "Notes", "st": "LABEL(f:\"Arial\",t:\"Kitchen\",s:1.5g,a:0,c:#00ff00)"},
  "geometry": {"type": "Point", "coordinates": [6, 4]}}]}
JSON
ogr2ogr -f DXF "$src/plan.dxf" "$dir/plan.geojson" -sql "SELECT Layer, st AS OGR_STYLE FROM plan"

# name|import options|coordinate tolerance (the float's step at the offset coordinates)
for row in "atlas.gpkg|--offset auto|0.001" "parcels.shp|--offset auto|0.001" \
    "roads.geojson|--offset 580000,4500000|0.001" "plan.dxf||0"; do
    IFS='|' read -r name options tolerance <<<"$row"
    # shellcheck disable=SC2086
    "$import" --quiet $options "$src/$name" "$dir/$name.1.g2d" || fail "$name: import"
    "$export" --quiet "$dir/$name.1.g2d" "$out/$name" || fail "$name: export"
    # shellcheck disable=SC2086
    "$import" --quiet $options "$out/$name" "$dir/$name.2.g2d" || fail "$name: second import"
    cmp "$dir/$name.1.g2d" "$dir/$name.2.g2d" || fail "$name: the drawings differ"
    python3 "$here/compare_ogrinfo.py" "$src/$name" "$out/$name" --tolerance "$tolerance" ||
        fail "$name: ogrinfo of source and export differ"
done
grep -q ' Text 6 4 1.5 0 "Kitchen" ' "$dir/plan.dxf.1.g2d" || fail "no text from the DXF"
grep -q '^Layer "Walls" 255 0 0 1' "$dir/plan.dxf.1.g2d" || fail "the DXF layer colour"
grep -q '^Origin ' "$dir/atlas.gpkg.1.g2d" || fail "no origin in the offset drawing"

# The formats without a round trip here still take a drawing of one layer.
"$export" "$dir/roads.geojson.1.g2d" "$out/roads.fgb" 2>"$dir/err" || fail "FlatGeobuf"
grep -q "note: 1 features without geometry: FlatGeobuf cannot hold them" "$dir/err" ||
    fail "FlatGeobuf note: $(cat "$dir/err")"
ogr2ogr -f GeoJSON "$dir/drawn.geojson" "$src/roads.geojson" -where "ref <> 'planned'"
"$export" --quiet "$dir/roads.geojson.1.g2d" "$out/roads.csv" || fail "CSV"
head -1 "$out/roads.csv" | grep -q '^WKT,' || fail "CSV without WKT: $(head -1 "$out/roads.csv")"
python3 "$here/compare_ogrinfo.py" "$dir/drawn.geojson" "$out/roads.fgb" --tolerance 0.001 ||
    fail "FlatGeobuf differs"
# A drawing of several layers to a format of one layer a file: a file per layer, each as
# the source's layer.
"$export" --quiet "$dir/atlas.gpkg.1.g2d" "$out/atlas.geojson" || fail "atlas to GeoJSON files"
for layer in towns roads parcels; do
    ogr2ogr -f GPKG "$dir/$layer-only.gpkg" "$src/atlas.gpkg" "$layer"
    python3 "$here/compare_ogrinfo.py" "$dir/$layer-only.gpkg" "$out/atlas_$layer.geojson" \
        --tolerance 0.001 || fail "atlas_$layer.geojson differs from the layer $layer"
done
[[ ! -e "$out/atlas.geojson" ]] || fail "atlas.geojson written beside the layers' files"
echo "round_trip: all checks passed"
