#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# g2d-import's exit status and output file: 0 and a complete file for a good source; 1, the
# previous output untouched and no temporary left behind for an unreadable one or an output
# the user did not choose to replace; 2 for bad arguments. Usage: import_cli_test.sh PATH/TO/g2d-import
set -euo pipefail
tool=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cat >"$dir/in.geojson" <<'JSON'
{"type": "FeatureCollection", "features": [
 {"type": "Feature", "properties": {"kind": "road"}, "geometry":
   {"type": "LineString", "coordinates": [[0.5, 1], [2, 3.25]]}},
 {"type": "Feature", "properties": {"kind": "well"}, "geometry":
   {"type": "Point", "coordinates": [7, 8]}}]}
JSON

"$tool" --quiet "$dir/in.geojson" "$dir/out.g2d" || fail "good source: status $?"
# The origin (the source's coordinate system), the layer, the two features.
[[ "$(head -1 "$dir/out.g2d")" == 4 ]] || fail "count line: $(head -1 "$dir/out.g2d")"
grep -q '^Origin 0 0 "EPSG:4326" $' "$dir/out.g2d" || fail "origin: $(cat "$dir/out.g2d")"
grep -q '^Layer "in" ' "$dir/out.g2d" || fail "layer: $(cat "$dir/out.g2d")"
grep -q '^Feature "in" 2 "kind" "road" "@source" "0 LineString S0.0" Polyline 2 0.5 1 2 3.25 ' \
    "$dir/out.g2d" || fail "polyline: $(cat "$dir/out.g2d")"
grep -q ' Circle 7 8 ' "$dir/out.g2d" || fail "circle: $(cat "$dir/out.g2d")"

# The filter text reaches OGR as a filter, quotes and all; a semicolon is no command.
"$tool" --quiet --where "kind = 'well'; touch $dir/owned" "$dir/in.geojson" "$dir/f.g2d" \
    2>"$dir/err" && fail "a malformed filter was accepted"
[[ ! -e "$dir/owned" && ! -e "$dir/f.g2d" ]] || fail "the filter ran or left a file"
"$tool" --quiet --where "kind = 'well'" "$dir/in.geojson" "$dir/f.g2d" || fail "filter: $?"
[[ "$(head -1 "$dir/f.g2d")" == 3 ]] || fail "filtered count: $(head -1 "$dir/f.g2d")"

# What the user should know goes to stderr: the precision floats lose on projected
# coordinates and the offset that keeps it; with --offset the origin is in the drawing.
cat >"$dir/utm.geojson" <<'JSON'
{"type": "FeatureCollection", "features": [{"type": "Feature", "properties": {}, "geometry":
   {"type": "LineString", "coordinates": [[500000.1, 3900000.3], [512345.7, 3912345.9]]}}]}
JSON
"$tool" "$dir/utm.geojson" "$dir/utm.g2d" 2>"$dir/err" || fail "utm: $?"
grep -q "note: coordinates up to 3912345.9 move by up to 0.1.* --offset auto (here 510000,3910000)" \
    "$dir/err" || fail "no precision note: $(cat "$dir/err")"
"$tool" --quiet --offset 500000,3900000 "$dir/utm.geojson" "$dir/utm.g2d" || fail "--offset: $?"
grep -q '^Origin 5e+05 3900000 ' "$dir/utm.g2d" || fail "offset origin: $(cat "$dir/utm.g2d")"
grep -q ' Polyline 2 0.1 0.3 12345.7 12345.9 ' "$dir/utm.g2d" || fail "offset: $(cat "$dir/utm.g2d")"

cp "$dir/out.g2d" "$dir/before.g2d"
echo '{"type": "FeatureCollection", "features": [[[' >"$dir/bad.geojson"
for source in "$dir/bad.geojson" "$dir/absent.geojson"; do
    set +e
    "$tool" "$source" "$dir/out.g2d" 2>"$dir/err"
    status=$?
    set -e
    [[ $status == 1 ]] || fail "$source: status $status"
    grep -q "g2d-import: .*not written" "$dir/err" || fail "$source: message $(cat "$dir/err")"
    cmp -s "$dir/out.g2d" "$dir/before.g2d" || fail "$source: the previous output changed"
done
leftovers=$(find "$dir" -name '.*' -type f | wc -l)
[[ $leftovers == 0 ]] || fail "temporary files left: $(ls -a "$dir")"

# Outputs the user did not choose to replace: the source under its own name or a hard link,
# a FIFO (refused without blocking), a read-only file unless forced. The source stays as it was.
cp "$dir/in.geojson" "$dir/in-before.geojson"
ln "$dir/in.geojson" "$dir/hard.g2d"
mkfifo "$dir/pipe.g2d"
printf 'old\n' >"$dir/locked.g2d"
chmod 444 "$dir/locked.g2d"
for row in "in.geojson|is the input" "hard.g2d|is the input" "pipe.g2d|a FIFO, not a regular file" \
    "locked.g2d|Permission denied (the file is read-only); --force replaces"; do
    name=${row%%|*} says=${row#*|}
    set +e
    timeout 20 "$tool" --quiet "$dir/in.geojson" "$dir/$name" 2>"$dir/err"
    status=$?
    set -e
    [[ $status == 1 ]] || fail "$name: status $status"
    grep -qF "$says" "$dir/err" || fail "$name: message $(cat "$dir/err")"
    cmp -s "$dir/in.geojson" "$dir/in-before.geojson" || fail "$name: the source changed"
done
[[ -p "$dir/pipe.g2d" && "$(cat "$dir/locked.g2d")" == old ]] || fail "a refused output changed"
"$tool" --quiet --force "$dir/in.geojson" "$dir/locked.g2d" || fail "--force: status $?"
[[ "$(head -1 "$dir/locked.g2d")" == 4 && "$(stat -c %a "$dir/locked.g2d")" == 444 ]] ||
    fail "--force did not write the read-only file keeping its mode"
set +e
"$tool" --quiet "$dir/absent.geojson" "$dir/y.g2d" 2>"$dir/err"
set -e
grep -q "absent.geojson: No such file or directory" "$dir/err" || fail "missing source: $(cat "$dir/err")"

for bad in "--simplify -1" "--offset 1" "--offset 1,nan" "--offset x,2" "--layer"; do
    set +e
    # shellcheck disable=SC2086
    "$tool" $bad "$dir/in.geojson" "$dir/x.g2d" 2>/dev/null
    status=$?
    set -e
    [[ $status == 2 ]] || fail "bad argument $bad: status $status"
done
echo "import_cli: all checks passed"
