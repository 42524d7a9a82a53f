#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# g2d-export's exit status and refusals: 0 and the files of the format for a good drawing (a
# shapefile's companions replaced with it); 1, every previous output file untouched and no
# temporary left, for a damaged drawing, an output that is the drawing, a FIFO, or a read-only
# file (or companion) unless --force, a --layer the drawing lacks; 2 for bad arguments and an
# unknown extension. A drawing of several layers to a format of one layer a file: a file per
# layer named after it (made safe, collisions numbered), none written when any is refused.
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
for row in "damaged.g2d|old.geojson|not a drawing" "one.g2d|pipe.geojson|a FIFO" \
    "one.g2d|locked.geojson|read-only" "one.g2d|one.g2d.geojson|" ; do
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
"$import" --quiet "$dir/one.geojson" "$dir/one2.g2d"
status_of "$export" --quiet "$dir/one2.g2d" "$dir/out.shp"
[[ $status == 1 ]] && grep -qF "out.dbf" "$dir/err" || fail "read-only companion: $status $(cat "$dir/err")"
cmp -s "$dir/out.shp" "$dir/out-before.shp" || fail "the .shp was replaced beside a read-only .dbf"
"$export" --quiet --force "$dir/one2.g2d" "$dir/out.shp" || fail "--force: $?"
[[ "$(stat -c %a "$dir/out.dbf")" == 444 ]] || fail "--force did not keep the mode"
"$export" --quiet --force "$dir/one.g2d" "$dir/locked.geojson" || fail "--force geojson: $?"
grep -q '"a b"' "$dir/locked.geojson" || fail "--force did not write"

# Several layers to a format of one layer a file: a file per layer, OUTPUT's stem, "_" and the
# layer's name made safe for a file name; names that would be the same (letter case aside)
# numbered in layer order.
cat >"$dir/many.g2d" <<'G2D'
6
Feature "a b" 1 "k" "1" Segment 0 0 1 1 0.5 
Feature "a_b" 1 "k" "2" Segment 0 0 2 2 0.5 
Feature "A/B" 1 "k" "3" Segment 0 0 3 3 0.5 
Feature ".hidden" 1 "k" "4" Segment 0 0 4 4 0.5 
Feature "Zürich" 1 "k" "5" Segment 0 0 5 5 0.5 
Feature "a b" 1 "k" "6" Segment 0 0 6 6 0.5 
G2D
mkdir "$dir/many"
"$export" --quiet "$dir/many.g2d" "$dir/many/m.geojson" || fail "one file per layer: $?"
# file|layer|values of k
for row in "m_a_b.geojson|a b|1 6" "m_a_b_2.geojson|a_b|2" "m_A_B_3.geojson|A/B|3" \
    "m__hidden.geojson|.hidden|4" "m_Zürich.geojson|Zürich|5"; do
    IFS='|' read -r file layer values <<<"$row"
    [[ -s "$dir/many/$file" ]] || fail "no $file: $(ls "$dir/many")"
    got=$(ogrinfo -ro -al -q "$dir/many/$file" | sed -n 's/^  k (String) = //p' | xargs)
    [[ "$got" == "$values" ]] || fail "$file: k = $got, not $values"
    ogrinfo -ro -q "$dir/many/$file" | grep -qF "$layer" || fail "$file: not the layer $layer"
done
[[ "$(ls "$dir/many" | wc -l)" == 5 && ! -e "$dir/many/m.geojson" ]] || fail "files: $(ls "$dir/many")"
# --layer picks layers (a name it lacks is refused, naming the layers); one left is one file.
"$export" --quiet --layer "A/B" "$dir/many.g2d" "$dir/many/ab.geojson" || fail "--layer: $?"
[[ "$(ogrinfo -ro -al -q "$dir/many/ab.geojson" | grep -c 'k (String) = 3')" == 1 ]] ||
    fail "--layer A/B"
"$export" --quiet --layer "a_b" --layer "Zürich" "$dir/many.g2d" "$dir/many/two.gpkg" ||
    fail "--layer twice to a GeoPackage"
[[ "$(ogrinfo -ro -q "$dir/many/two.gpkg" | grep -c ':')" == 2 ]] || fail "two.gpkg: 2 layers"
status_of "$export" --quiet --layer roads "$dir/many.g2d" "$dir/many/r.geojson"
[[ $status == 1 ]] && grep -qF 'no layer "roads" in' "$dir/err" && grep -qF "a b, a_b, A/B" "$dir/err" ||
    fail "--layer roads: $status $(cat "$dir/err")"
[[ ! -e "$dir/many/r.geojson" ]] || fail "r.geojson written for a layer the drawing lacks"
# One refused file stops them all: a read-only .dbf of one layer's shapefile, or a layer's
# file that is the drawing itself; every other file stays as it was or unwritten.
mkdir "$dir/shp"
"$export" --quiet "$dir/two.g2d" "$dir/shp/s.shp" || fail "two layers to shapefiles: $?"
for part in shp shx dbf; do
    [[ -s "$dir/shp/s_a.$part" && -s "$dir/shp/s_b.$part" ]] || fail "no s_a/s_b.$part"
done
cp "$dir/shp/s_a.shp" "$dir/s_a-before.shp"
chmod 444 "$dir/shp/s_b.dbf"
printf '2\nFeature "a" 0 Segment 5 5 9 9 0.5 \nFeature "b" 0 Segment 1 1 2 2 0.5 \n' >"$dir/two2.g2d"
status_of "$export" --quiet "$dir/two2.g2d" "$dir/shp/s.shp"
[[ $status == 1 ]] && grep -qF "s_b.dbf" "$dir/err" || fail "read-only s_b.dbf: $status $(cat "$dir/err")"
cmp -s "$dir/shp/s_a.shp" "$dir/s_a-before.shp" || fail "s_a.shp replaced though s_b.dbf was refused"
cp "$dir/two.g2d" "$dir/shp/d_a.geojson"
status_of "$export" --quiet --format GeoJSON "$dir/shp/d_a.geojson" "$dir/shp/d.geojson"
[[ $status == 1 ]] && grep -qF "is the input" "$dir/err" || fail "a layer's file over the drawing: $status"
cmp -s "$dir/two.g2d" "$dir/shp/d_a.geojson" || fail "the drawing changed"
[[ ! -e "$dir/shp/d_b.geojson" ]] || fail "d_b.geojson written though d_a.geojson was refused"

"$export" --help | grep -qF 'OUTPUT'"'"'s stem + "_" + the layer'"'"'s name' || fail "--help: the file per layer"
leftovers=$(find "$dir" -name '.g2d-export-*' | wc -l)
[[ $leftovers == 0 ]] || fail "temporaries left: $(ls -a "$dir")"

for args in "$dir/one.g2d $dir/out.xyz" "--format" "$dir/one.g2d" "--bogus $dir/one.g2d $dir/o.gpkg"; do
    # shellcheck disable=SC2086
    status_of "$export" $args
    [[ $status == 2 ]] || fail "bad arguments ($args): status $status"
done
echo "export_cli: all checks passed"
