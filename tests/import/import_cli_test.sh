#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# g2d-import's exit status and output file: 0 and a complete file for a good source; 1, the
# previous output untouched and no temporary left behind for an unreadable one; 2 for bad
# arguments. Usage: import_cli_test.sh PATH/TO/g2d-import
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
[[ "$(head -1 "$dir/out.g2d")" == 2 ]] || fail "count line: $(head -1 "$dir/out.g2d")"
grep -q '^Polyline 2 0.5 1 2 3.25 ' "$dir/out.g2d" || fail "polyline: $(cat "$dir/out.g2d")"
grep -q '^Circle 7 8 ' "$dir/out.g2d" || fail "circle: $(cat "$dir/out.g2d")"

# The filter text reaches OGR as a filter, quotes and all; a semicolon is no command.
"$tool" --quiet --where "kind = 'well'; touch $dir/owned" "$dir/in.geojson" "$dir/f.g2d" \
    2>"$dir/err" && fail "a malformed filter was accepted"
[[ ! -e "$dir/owned" && ! -e "$dir/f.g2d" ]] || fail "the filter ran or left a file"
"$tool" --quiet --where "kind = 'well'" "$dir/in.geojson" "$dir/f.g2d" || fail "filter: $?"
[[ "$(head -1 "$dir/f.g2d")" == 1 ]] || fail "filtered count: $(head -1 "$dir/f.g2d")"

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

set +e
"$tool" --simplify -1 "$dir/in.geojson" "$dir/x.g2d" 2>/dev/null
status=$?
set -e
[[ $status == 2 ]] || fail "bad argument: status $status"
echo "import_cli: all checks passed"
