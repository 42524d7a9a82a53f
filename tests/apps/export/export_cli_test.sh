#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# g2d-export's exit status and refusals: 0 and the files of the format for a good drawing (a
# shapefile's companions replaced with it); 1, every previous output file untouched and no
# temporary left, for a damaged drawing, a drawing of several layers to a one-layer format, an
# output that is the drawing, a FIFO, or a read-only file (or companion) unless --force; 2 for
# bad arguments and an unknown extension.
# Usage: export_cli_test.sh PATH/TO/g2d-import PATH/TO/g2d-export
set -euo pipefail
import=$1 export=$2
dir=$(mktemp -d)
trap 'chmod -R u+w "$dir"; rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
status_of() {
    set +e
    timeout 20 "$@" 2>"$dir/err"
    status=$?
    set -e
}

cat >"$dir/one.geojson" <<'JSON'
{"type": "FeatureCollection", "features": [
 {"type": "Feature", "properties": {"name": "a b"}, "geometry": {"type": "LineString", "coordinates": [[0, 0], [1, 1]]}}]}
JSON
"$import" --quiet "$dir/one.geojson" "$dir/one.g2d"
# Two layers: a drawing made by hand in the text form.
cat >"$dir/two.g2d" <<'G2D'
3
Layer "a" 1 2 3 1 
Feature "a" 1 "k" "v" Segment 0 0 1 1 0.5 
Feature "b" 0 Circle 5 5 1 0.5 
G2D

"$export" --quiet "$dir/one.g2d" "$dir/out.shp" || fail "shapefile: status $?"
for part in shp shx dbf; do [[ -s "$dir/out.$part" ]] || fail "no out.$part"; done
cp "$dir/out.dbf" "$dir/out-before.dbf"
"$export" --quiet "$dir/two.g2d" "$dir/two.gpkg" || fail "two layers to a GeoPackage: $?"
[[ "$(ogrinfo -ro -q "$dir/two.gpkg" | grep -c ':')" == 2 ]] || fail "two.gpkg layers"

printf 'old\n' >"$dir/old.geojson"
printf '2\nPolyline 2 0 0\n' >"$dir/damaged.g2d"
mkfifo "$dir/pipe.geojson"
printf 'locked\n' >"$dir/locked.geojson"
chmod 444 "$dir/locked.geojson"
for row in "damaged.g2d|old.geojson|not a drawing" "two.g2d|old.geojson|holds one layer and the drawing has 2 (a, b)" \
    "one.g2d|pipe.geojson|a FIFO" "one.g2d|locked.geojson|read-only" "one.g2d|one.g2d.geojson|" ; do
    IFS='|' read -r drawing output says <<<"$row"
    [[ -n "$says" ]] || continue
    status_of "$export" --quiet "$dir/$drawing" "$dir/$output"
    [[ $status == 1 ]] || fail "$drawing to $output: status $status"
    grep -qF "$says" "$dir/err" || fail "$drawing to $output: message $(cat "$dir/err")"
done
[[ "$(cat "$dir/old.geojson")" == old && "$(cat "$dir/locked.geojson")" == locked ]] ||
    fail "a refused output changed"
# The drawing itself, by its name or a hard link, with the format given.
ln "$dir/one.g2d" "$dir/link.geojson"
for output in one.g2d link.geojson; do
    cp "$dir/one.g2d" "$dir/one-before.g2d"
    status_of "$export" --quiet --format GeoJSON "$dir/one.g2d" "$dir/$output"
    [[ $status == 1 ]] && grep -qF "is the input" "$dir/err" || fail "$output: $status $(cat "$dir/err")"
    cmp -s "$dir/one.g2d" "$dir/one-before.g2d" || fail "$output: the drawing changed"
done
# A read-only companion stops the whole shapefile: not one of its files is replaced.
chmod 444 "$dir/out.dbf"
cp "$dir/out.shp" "$dir/out-before.shp"
status_of "$export" --quiet "$dir/two.g2d" "$dir/out.shp"
[[ $status == 1 ]] || fail "shapefile of two layers: $status"
"$import" --quiet "$dir/one.geojson" "$dir/one2.g2d"
status_of "$export" --quiet "$dir/one2.g2d" "$dir/out.shp"
[[ $status == 1 ]] && grep -qF "out.dbf" "$dir/err" || fail "read-only companion: $status $(cat "$dir/err")"
cmp -s "$dir/out.shp" "$dir/out-before.shp" || fail "the .shp was replaced beside a read-only .dbf"
"$export" --quiet --force "$dir/one2.g2d" "$dir/out.shp" || fail "--force: $?"
[[ "$(stat -c %a "$dir/out.dbf")" == 444 ]] || fail "--force did not keep the mode"
"$export" --quiet --force "$dir/one.g2d" "$dir/locked.geojson" || fail "--force geojson: $?"
grep -q '"a b"' "$dir/locked.geojson" || fail "--force did not write"
leftovers=$(find "$dir" -name '.g2d-export-*' | wc -l)
[[ $leftovers == 0 ]] || fail "temporaries left: $(ls -a "$dir")"

for args in "$dir/one.g2d $dir/out.xyz" "--format" "$dir/one.g2d" "--bogus $dir/one.g2d $dir/o.gpkg"; do
    # shellcheck disable=SC2086
    status_of "$export" $args
    [[ $status == 2 ]] || fail "bad arguments ($args): status $status"
done
echo "export_cli: all checks passed"
