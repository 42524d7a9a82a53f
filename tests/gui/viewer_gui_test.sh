#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Drives g2d-viewer with real X events on a running X server (DISPLAY set, for instance by
# xvfb-run): draws a segment, rubber-band selects two entities and deletes them, pans, zooms
# and saves with Ctrl+S; then checks the saved file and a screenshot of the window, and that a
# damaged file read with Ctrl+R leaves the drawing on screen as it was.
# Usage: viewer_gui_test.sh VIEWER_BINARY [SCREENSHOT_OUT]
set -euo pipefail

viewer=$1
shot_out=${2:-}
: "${DISPLAY:?needs an X server (run under xvfb-run)}"
export SDL_RENDER_DRIVER=software

work=$(mktemp -d)
viewer_pid=
cleanup() {
    if [[ -n "$viewer_pid" ]] && kill -0 "$viewer_pid" 2>/dev/null; then
        kill "$viewer_pid" 2>/dev/null || true
        wait "$viewer_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    echo "--- viewer output" >&2
    cat "$work/out.txt" >&2 || true
    cat "$work/err.txt" >&2 || true
    exit 1
}

# Waits (up to 15 s) until the viewer has printed a line matching the pattern.
wait_for() {
    local pattern=$1 i
    for ((i = 0; i < 150; i++)); do
        grep -qE "$pattern" "$work/out.txt" && return 0
        kill -0 "$viewer_pid" 2>/dev/null || fail "viewer exited while waiting for '$pattern'"
        sleep 0.1
    done
    fail "timed out waiting for '$pattern'"
}

# Counts the lines printed so far, so that a later wait looks only at what follows.
mark() { wc -l <"$work/out.txt"; }
wait_after() {
    local start=$1 pattern=$2 i
    for ((i = 0; i < 150; i++)); do
        tail -n +"$((start + 1))" "$work/out.txt" | grep -qE "$pattern" && return 0
        kill -0 "$viewer_pid" 2>/dev/null || fail "viewer exited while waiting for '$pattern'"
        sleep 0.1
    done
    fail "timed out waiting for '$pattern'"
}

# The camera as last printed: "camera viewport X0 Y0 X1 Y1 region XMIN YMIN XMAX YMAX zoom Z".
camera() { grep '^camera ' "$work/out.txt" | tail -n 1; }

# The camera's rule, applied to the printed set-up: the viewport's integer centre column meets
# the region's centre, the viewport's top row meets the region's top edge; offsets into pixels
# are truncated toward zero.
to_world() { # px py -> "x y"
    camera | awk -v px="$1" -v py="$2" '{
        vcx = int(($3 + $5) / 2); wcx = ($8 + $10) / 2; vtop = $4; wtop = $11; z = $13
        printf "%.9g %.9g\n", wcx + (px - vcx) / z, (vtop - py) / z + wtop }'
}
to_pixel() { # x y -> "px py"
    camera | awk -v x="$1" -v y="$2" '{
        vcx = int(($3 + $5) / 2); wcx = ($8 + $10) / 2; vtop = $4; wtop = $11; z = $13
        printf "%d %d\n", int((x - wcx) * z) + vcx, int((wtop - y) * z) + vtop }'
}
zoom() { camera | awk '{ print $13 }'; }

# Press, a few moves, release: a drag the way a hand makes it.
drag() { # x1 y1 x2 y2
    local x1=$1 y1=$2 x2=$3 y2=$4 i
    xdotool mousemove --window "$win" "$x1" "$y1"
    sleep 0.1
    xdotool mousedown 1
    sleep 0.1
    for i in 1 2 3 4; do
        xdotool mousemove --window "$win" $((x1 + (x2 - x1) * i / 4)) $((y1 + (y2 - y1) * i / 4))
        sleep 0.05
    done
    sleep 0.1
    xdotool mouseup 1
    sleep 0.2
}

key() { # keysym expected-output
    local start
    start=$(mark)
    xdotool key --clearmodifiers "$1"
    wait_after "$start" "$2"
}

# --- the model: five entities, in this order --------------------------------------------
cat >"$work/model.g2d" <<'MODEL'
5
Segment 10 10 60 10 0.5 
Rectangle 20 30 50 60 0.5 
Circle 120 80 15 0.5 
Segment 150 20 190 50 0.5 
Rectangle 160 100 190 140 0.5 
MODEL
cp "$work/model.g2d" "$work/original.g2d"

"$viewer" --trace --size 800x600 "$work/model.g2d" >"$work/out.txt" 2>"$work/err.txt" &
viewer_pid=$!

win=$(timeout 15 xdotool search --sync --name '^g2d-viewer' | head -n 1) ||
    fail "no viewer window appeared"
wait_for '^status read 5 entities'
xdotool windowfocus --sync "$win" || true
sleep 0.3

# --- draw a segment between two pixels ----------------------------------------------------
key l '^state Segment'
read -r sx1 sy1 <<<"$(to_world 250 60)"
read -r sx2 sy2 <<<"$(to_world 420 160)"
seg_zoom=$(zoom)
start=$(mark)
drag 250 60 420 160
wait_after "$start" '^status added a Segment'

# --- rubber band from left to right: only what lies wholly inside is selected -----------
# The band, in world units (100, 102)-(195, 15), encloses the circle and the second segment
# and cuts through the second rectangle (y 100..140), which therefore stays unselected.
key s '^state Select'
read -r bx1 by1 <<<"$(to_pixel 100 102)"
read -r bx2 by2 <<<"$(to_pixel 195 15)"
start=$(mark)
drag "$bx1" "$by1" "$bx2" "$by2"
wait_after "$start" '^status selected'
tail -n +"$((start + 1))" "$work/out.txt" | grep -q '^status selected 2$' ||
    fail "the band from left to right did not select exactly the two enclosed entities"
key Delete '^status deleted 2$'

# A band dragged from right to left also takes what it only touches: this one cuts through the
# first rectangle (x 20..50) and encloses nothing.
read -r bx1 by1 <<<"$(to_pixel 55 50)"
read -r bx2 by2 <<<"$(to_pixel 35 40)"
start=$(mark)
drag "$bx1" "$by1" "$bx2" "$by2"
wait_after "$start" '^status selected'
tail -n +"$((start + 1))" "$work/out.txt" | grep -q '^status selected 1$' ||
    fail "the band from right to left did not select the rectangle it cuts"
key Escape '^status selected 0$'

# --- pan, then zoom out two wheel notches about the pointer -------------------------------
key p '^state Pan'
before_pan=$(camera)
start=$(mark)
drag 400 300 440 330
[[ "$(camera)" != "$before_pan" ]] || fail "panning did not move the camera"
before_zoom=$(zoom)
xdotool mousemove --window "$win" 400 300
sleep 0.2
xdotool click 5
sleep 0.2
xdotool click 5
sleep 0.3
awk -v a="$before_zoom" -v b="$(zoom)" 'BEGIN { r = b / a; exit !(r > 0.639 && r < 0.641) }' ||
    fail "two wheel notches did not zoom out by 1.25 squared ($before_zoom -> $(zoom))"

# --- save and check the file ------------------------------------------------------------
key ctrl+s '^status saved 4 entities'

[[ "$(sed -n 1p "$work/model.g2d")" == 4 ]] || fail "saved count is not 4"
expected=$(sed -n '2p;3p;6p' "$work/original.g2d")
actual=$(sed -n '2,4p' "$work/model.g2d")
[[ "$actual" == "$expected" ]] ||
    fail "the untouched entities changed or moved: got '$actual', expected '$expected'"
grep -q '^Circle' "$work/model.g2d" && fail "the deleted circle is still saved"
grep -q '^Segment 150 20' "$work/model.g2d" && fail "the deleted segment is still saved"
read -r name x1 y1 x2 y2 _ <<<"$(sed -n 5p "$work/model.g2d")"
[[ "$name" == Segment ]] || fail "the last entity is not the new segment"
awk -v x1="$x1" -v y1="$y1" -v x2="$x2" -v y2="$y2" -v ex1="$sx1" -v ey1="$sy1" \
    -v ex2="$sx2" -v ey2="$sy2" -v z="$seg_zoom" 'function abs(v) { return v < 0 ? -v : v }
    BEGIN { px = 1 / z
            exit !(abs(x1 - ex1) <= px && abs(y1 - ey1) <= px &&
                   abs(x2 - ex2) <= px && abs(y2 - ey2) <= px) }' ||
    fail "new segment ($x1 $y1)-($x2 $y2), expected ($sx1 $sy1)-($sx2 $sy2) within a pixel"

# --- screenshot: the remaining entities stand where the camera puts them -----------------
sleep 0.3
import -window "$win" "$work/shot.png" || fail "no screenshot"
[[ -z "$shot_out" ]] || cp "$work/shot.png" "$shot_out"

# Brightest grey in a 5x5 patch around the pixel of a world point (0 black, 1 white).
brightest() { # x y
    local px py
    read -r px py <<<"$(to_pixel "$1" "$2")"
    convert "$work/shot.png" -crop "5x5+$((px - 2))+$((py - 2))" +repage -colorspace Gray \
        -format '%[fx:maxima]' info:
}
check_ink() { # x y what
    awk -v v="$(brightest "$1" "$2")" 'BEGIN { exit !(v > 0.5) }' ||
        fail "nothing drawn at $3 (world $1 $2)"
}
check_empty() { # x y what
    awk -v v="$(brightest "$1" "$2")" 'BEGIN { exit !(v < 0.3) }' ||
        fail "something drawn at $3 (world $1 $2), which was deleted"
}
check_ink 35 10 "the first segment's middle"
check_ink 20 45 "the first rectangle's left edge"
check_ink 175 140 "the second rectangle's top edge"
check_ink "$(awk -v a="$sx1" -v b="$sx2" 'BEGIN { print (a + b) / 2 }')" \
    "$(awk -v a="$sy1" -v b="$sy2" 'BEGIN { print (a + b) / 2 }')" "the new segment's middle"
check_empty 135 80 "the circle's right edge"
check_empty 170 35 "the second segment's middle"

# --- a bad file costs nothing: Ctrl+R on a damaged file keeps the drawing on screen -------
cp "$work/model.g2d" "$work/saved.g2d"
printf '4\nSegment 10 10 60 10 0.5 \nRectangle 20 30' >"$work/model.g2d"
cp "$work/model.g2d" "$work/damaged.g2d"
key ctrl+r 'reading stopped at entity 2 of 4'
sleep 0.3
title=$(xdotool getwindowname "$win")
[[ "$title" == *"reading stopped at entity 2 of 4"* && "$title" == *"| 4 entities |"* ]] ||
    fail "the title does not show where reading stopped over the kept drawing: $title"
grep -q 'reading stopped at entity 2 of 4 (line 3, byte offset' "$work/err.txt" ||
    fail "stderr does not say where reading stopped"
key ctrl+s '^status saved 4 entities'
cmp -s "$work/model.g2d" "$work/saved.g2d" || fail "saving after a bad read lost part of the drawing"
cmp -s "$work/model.g2d.unreadable" "$work/damaged.g2d" || fail "the damaged file was not kept aside"

# --- Ctrl+Q ends the viewer cleanly --------------------------------------------------------
xdotool key --clearmodifiers ctrl+q
for ((i = 0; i < 100; i++)); do
    kill -0 "$viewer_pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$viewer_pid" 2>/dev/null && fail "Ctrl+Q did not end the viewer"
status=0
wait "$viewer_pid" || status=$?
viewer_pid=
((status == 0)) || fail "the viewer exited with status $status"

echo "PASS: drew, selected, deleted, panned, zoomed and saved through real X events"
