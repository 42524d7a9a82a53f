#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Drives g2d-viewer on map files with real X events on a running X server (DISPLAY set, for
# instance by xvfb-run): opens a GeoJSON file through the import, zooms, pans, selects a line
# by clicking it, moves it (its handles follow, the file saved has its points shifted) and
# undoes the move, and saves, then checks that the text form went beside the source (which
# is left as it was) with the source's coordinates. A large GeoJSON file shows the progress bar in
# the window while it is read (checked on a screenshot) and Esc cancels the read.
# Usage: import_gui_test.sh VIEWER_BINARY [SCREENSHOT_OUT]
set -euo pipefail

viewer=$1
shot_out=${2:-}
: "${DISPLAY:?needs an X server (run under xvfb-run)}"

work=$(mktemp -d)
# shellcheck source=tests/apps/viewer/gui_common.sh
source "$(dirname "$0")/gui_common.sh"
cleanup() {
    if [[ -n "$viewer_pid" ]] && kill -0 "$viewer_pid" 2>/dev/null; then
        kill "$viewer_pid" 2>/dev/null || true
        wait "$viewer_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

quit_viewer() {
    xdotool key --clearmodifiers ctrl+q
    ended "Ctrl+Q"
}

# --- a small map: a line, a polygon with a hole, a point -----------------------------------
cat >"$work/map.geojson" <<'JSON'
{"type": "FeatureCollection", "features": [
 {"type": "Feature", "properties": {"name": "road"}, "geometry":
   {"type": "LineString", "coordinates": [[10, 10], [60, 10], [60, 60]]}},
 {"type": "Feature", "properties": {"name": "park"}, "geometry":
   {"type": "Polygon", "coordinates": [[[100, 20], [150, 20], [150, 70], [100, 70], [100, 20]],
                                       [[120, 40], [130, 40], [130, 50], [120, 40]]]}},
 {"type": "Feature", "properties": {"name": "well"}, "geometry":
   {"type": "Point", "coordinates": [200, 100]}}]}
JSON
cp "$work/map.geojson" "$work/original.geojson"

start "$work/map.geojson" '^status read 4 entities from .*map\.geojson$' --software
sleep 0.3
title=$(xdotool getwindowname "$win")
[[ "$title" == *"map.geojson.g2d"* ]] || fail "the title does not name the file saved to: $title"

# Zoom in about the centre, then pan: the camera follows.
before=$(zoom)
key plus '^camera '
awk -v a="$before" -v b="$(zoom)" 'BEGIN { r = b / a; exit !(r > 1.249 && r < 1.251) }' ||
    fail "+ did not zoom in by 1.25 ($before -> $(zoom))"
key p '^state Pan'
before=$(camera)
drag 400 300 360 280
[[ "$(camera)" != "$before" ]] || fail "panning did not move the camera"

# Select the line by clicking on its first piece.
key s '^state Select'
read -r px py <<<"$(to_pixel 35 10)"
start=$(mark)
xdotool mousemove --window "$win" "$px" "$py" click 1
wait_after "$start" '^status selected 1$'

# Move it with the Move state: its end-point handles are drawn at the new place, the file
# saved gets every point shifted by the drag, and undoing the move brings the points back.
z=$(zoom)
key m '^state Move'
start=$(mark)
drag "$px" "$py" $((px + 30)) $((py - 15))
wait_after "$start" '^status moved 1$'
sleep 0.3
import -window "$win" "$work/moved.png" 2>/dev/null || fail "no screenshot"
read -r hx hy <<<"$(to_pixel "$(awk -v z="$z" 'BEGIN { print 60 + 30 / z }')" \
    "$(awk -v z="$z" 'BEGIN { print 60 + 15 / z }')")"
handle=$(convert "$work/moved.png" -crop "5x5+$((hx - 2))+$((hy - 2))" -fill black \
    +opaque "rgb(255,170,30)" -format "%[fx:int(mean*w*h*3)]" info:)
((handle > 0)) || fail "no handle at the moved line's last point ($hx, $hy)"
key ctrl+s '^status saved 6 entities to .*map\.geojson\.g2d$'
read -r _ _ x1 y1 x2 y2 x3 y3 _ <<<"$(grep -o ' Polyline 3 .*' "$work/map.geojson.g2d")"
awk -v z="$z" -v p="$x1 $y1 $x2 $y2 $x3 $y3" 'function abs(v) { return v < 0 ? -v : v }
    BEGIN { split(p, q, " "); split("10 10 60 10 60 60", o, " ")
            for (i = 1; i <= 6; ++i) {
                want = o[i] + (i % 2 ? 30 : 15) / z
                if (abs(q[i] - want) > 1e-3) exit 1 } }' ||
    fail "the moved line: $x1 $y1 $x2 $y2 $x3 $y3, expected +(30 15) pixels at zoom $z"
key ctrl+z '^status undid move of 1$'

# Save: the text form goes beside the source, which stays as it was.
key ctrl+s '^status saved 6 entities to .*map\.geojson\.g2d$'
saved=$work/map.geojson.g2d
# (the origin and the layer, then each part as a feature with its attributes)
[[ "$(sed -n 1p "$saved")" == 6 ]] || fail "saved count: $(sed -n 1p "$saved")"
grep -q '^Feature "map" 2 "name" "road" .* Polyline 3 10 10 60 10 60 60 ' "$saved" ||
    fail "the line: $(cat "$saved")"
grep -q ' Polyline 5 100 20 150 20 150 70 100 70 100 20 ' "$saved" || fail "the outline"
grep -q ' Polyline 4 120 40 130 40 130 50 120 40 ' "$saved" || fail "the hole"
grep -q ' Circle 200 100 ' "$saved" || fail "the point"
cmp -s "$work/map.geojson" "$work/original.geojson" || fail "the GeoJSON source changed"
quit_viewer


# --- a large map: the progress bar while it reads, and Esc cancels ------------------------
awk 'BEGIN {
    printf "{\"type\": \"FeatureCollection\", \"features\": [\n"
    for (f = 0; f < 16000; ++f) {
        printf "%s{\"type\": \"Feature\", \"properties\": {}, \"geometry\": {\"type\": \"LineString\", \"coordinates\": [", (f ? ",\n" : "")
        for (i = 0; i < 200; ++i) printf "%s[%d.5, %d.25]", (i ? "," : ""), f + i, (f * 7 + i * 3) % 1000
        printf "]}}"
    }
    printf "]}\n" }' >"$work/big.geojson"
start "$work/big.geojson" '^bar .*big\.geojson: (opening|[0-9]+ %)' --software
import -window "$win" "$work/loading.png" 2>/dev/null || fail "no screenshot"
[[ -n "$shot_out" ]] && cp "$work/loading.png" "$shot_out"
# The bar spans the middle three fifths of the window: its outline is ink, and part of its
# inside is the highlight colour (the filled part, or the sweeping block while GDAL opens).
pixel() { convert "$work/loading.png" -format "%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]" \
    -crop "1x1+$1+$2" info:; }
[[ "$(pixel 400 292)" == "214,220,228" ]] || fail "no bar outline at (400, 292): $(pixel 400 292)"
lit=$(convert "$work/loading.png" -crop 476x12+162+294 -fill black +opaque "rgb(255,170,30)" \
    -format "%[fx:int(mean*w*h*3)]" info:)
((lit > 0)) || fail "nothing of the bar is filled"
start=$(mark)
xdotool key --clearmodifiers Escape
# The window does not wait for GDAL: it is free at once, and says when GDAL is still opening.
wait_after "$start" '^status reading .*big\.geojson cancelled'
tail -n +"$((start + 1))" "$out" | grep -E '^status reading .*cancelled' |
    grep -qvE 'cancelled$|GDAL cannot stop opening it' && fail "the cancel message: $(tail -n 3 "$out")"
key f '^camera '
quit_viewer
echo "import_gui: all checks passed"
