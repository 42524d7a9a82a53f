#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Drives g2d-viewer with real X events on a running X server (DISPLAY set, for instance by
# xvfb-run) and checks that it edits like a drawing tool and never loses the user's work.
# Each section starts a viewer of its own:
#   edit       draw, band-select, delete, undo and redo (undo back to the saved drawing
#              clears the unsaved mark), pan (Pan state, middle button, arrow key), wheel
#              zoom, save; screenshot of the drawing and the status bar
#   snap       a segment pressed near an end point starts exactly there
#   zoom       the fit is centred; 110 notches past the camera's zoom limit and back keep the view
#   pick       a click a few pixels beside a line picks it at any zoom
#   move       the Move state drags the selection; the index finds it at its new place; undo
#              restores every digit; Space+drag pans; the Zoom state zooms to a dragged box
#   quit       Ctrl+Q and closing the window with unsaved changes ask; cancel keeps the
#              window, save writes and quits
#   signal     SIGTERM or SIGINT with unsaved changes keeps them in FILE.autosave (then .1, ...),
#              not in FILE; the next start offers it in the banner, F2 opens it, saving removes
#              it, and an autosave identical to the file is not offered again
#   notdrawing a PNG given as the file is refused, unmarked, and never written; a name that
#              does not exist saves to a .g2d name beside it
#   narrow     at 640x480 the banner wraps and the status bar fits, whole or shortened in the
#              middle, never cut at the end
#   readonly   a save into a read-only directory fails with the reason and keeps everything;
#              Save As writes elsewhere
#   symlink    a file reached through a symbolic link is saved through it, its mode kept;
#              a byte-order mark is accepted
#   truncated  a 10^5-entity file cut short opens with the entities before the damage,
#              marked modified, and is not saved over unasked
#   reread     Ctrl+R asks first; a directory in place of the file is reported; a damaged
#              file read again can be undone; saving over it keeps numbered copies
#   proc       starting on /proc/self/mem reports the reason instead of ending the viewer
# Usage: viewer_gui_test.sh VIEWER_BINARY [SCREENSHOT_OUT] [SECTION...]   (default: all)
set -euo pipefail

viewer=$1
shot_out=${2:-}
shift $(($# >= 2 ? 2 : 1))
sections=("$@")
((${#sections[@]})) ||
    sections=(edit snap zoom pick move quit signal notdrawing narrow readonly symlink truncated reread proc)
: "${DISPLAY:?needs an X server (run under xvfb-run)}"
export SDL_RENDER_DRIVER=software

work=$(mktemp -d)
# shellcheck source=tests/gui/gui_common.sh
source "$(dirname "$0")/gui_common.sh"
cleanup() {
    if [[ -n "$viewer_pid" ]] && kill -0 "$viewer_pid" 2>/dev/null; then
        kill -KILL "$viewer_pid" 2>/dev/null || true
        wait "$viewer_pid" 2>/dev/null || true
    fi
    chmod -R u+w "$work" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# A band dragged between two world points; waits for the selection count it should give.
band() { # x1 y1 x2 y2 count
    local bx1 by1 bx2 by2 start
    read -r bx1 by1 <<<"$(to_pixel "$1" "$2")"
    read -r bx2 by2 <<<"$(to_pixel "$3" "$4")"
    start=$(mark)
    drag "$bx1" "$by1" "$bx2" "$by2"
    wait_after "$start" "^status selected $5\$"
}


# Brightest grey in a 5x5 patch around a pixel of a screenshot (0 black, 1 white).
brightest_at() { # shot px py
    convert "$1" -crop "5x5+$(($2 - 2))+$(($3 - 2))" +repage -colorspace Gray \
        -format '%[fx:maxima]' info:
}

five_entities() {
    cat >"$1" <<'MODEL'
5
Segment 10 10 60 10 0.5 
Rectangle 20 30 50 60 0.5 
Circle 120 80 15 0.5 
Segment 150 20 190 50 0.5 
Rectangle 160 100 190 140 0.5 
MODEL
}

# --- edit ------------------------------------------------------------------------------------
section_edit() {
    five_entities "$work/model.g2d"
    cp "$work/model.g2d" "$work/original.g2d"
    start "$work/model.g2d" '^status read 5 entities'

    # A segment between two pixels; undo and redo of drawing it.
    key l '^state Segment'
    read -r sx1 sy1 <<<"$(to_world 250 60)"
    read -r sx2 sy2 <<<"$(to_world 420 160)"
    seg_zoom=$(zoom)
    start=$(mark)
    drag 250 60 420 160
    wait_after "$start" '^status added a Segment$'
    key ctrl+z '^status undid add of 1$'
    key ctrl+y '^status redid add of 1$'


    # A band from left to right selects only what lies wholly inside: the circle and the
    # second segment, not the second rectangle it cuts. Delete, undo, save, redo.
    key s '^state Select'
    band 100 102 195 15 2
    key Delete '^status deleted 2$'
    key ctrl+z '^status undid delete of 2$'
    key ctrl+s '^status saved 6 entities'
    diff <(head -n 6 "$work/model.g2d" | tail -n 5) <(tail -n 5 "$work/original.g2d") >/dev/null ||
        fail "undoing the delete did not put the entities back in their places"
    key ctrl+shift+z '^status redid delete of 2$'
    # Undoing back to what was saved clears the unsaved mark; redoing sets it again.
    wait_title '*model.g2d\*' "the redo after the save is not marked unsaved"
    key ctrl+z '^status undid delete of 2$'
    wait_title '*model.g2d' "undoing back to the saved drawing still shows unsaved changes"
    key ctrl+shift+z '^status redid delete of 2$'
    wait_title '*model.g2d\*' "redoing after the saved drawing is not marked unsaved"

    # A band from right to left also takes what it only touches.
    band 55 50 35 40 1
    key Escape '^status selected 0$'

    # Pan with the Pan state, with the middle button and with an arrow key.
    key p '^state Pan'
    before=$(camera)
    drag 400 300 440 330
    sleep 0.2
    [[ "$(camera)" != "$before" ]] || fail "panning did not move the camera"
    key s '^state Select'
    before=$(camera)
    xdotool mousemove --window "$win" 300 300 mousedown 2 mousemove --window "$win" 330 310 \
        mousemove --window "$win" 360 320 mouseup 2
    sleep 0.2
    [[ "$(camera)" != "$before" ]] || fail "the middle button did not pan"
    before=$(camera)
    key Left '^camera '
    [[ "$(camera)" != "$before" ]] || fail "an arrow key did not pan"

    # Two wheel notches zoom out by 1.25 squared.
    before_zoom=$(zoom)
    xdotool mousemove --window "$win" 400 300
    sleep 0.1
    start=$(mark)
    xdotool click --repeat 2 --delay 50 5
    for ((i = 0; i < 50; i++)); do
        (($(tail -n +"$((start + 1))" "$out" | grep -c '^camera ') >= 2)) && break
        sleep 0.1
    done
    awk -v a="$before_zoom" -v b="$(zoom)" 'BEGIN { r = b / a; exit !(r > 0.639 && r < 0.641) }' ||
        fail "two wheel notches did not zoom out by 1.25 squared ($before_zoom -> $(zoom))"

    # Save and check the file: the untouched entities in their order, then the segment.
    key ctrl+s '^status saved 4 entities'
    [[ "$(sed -n 1p "$work/model.g2d")" == 4 ]] || fail "saved count is not 4"
    expected=$(sed -n '2p;3p;6p' "$work/original.g2d")
    actual=$(sed -n '2,4p' "$work/model.g2d")
    [[ "$actual" == "$expected" ]] ||
        fail "the untouched entities changed or moved: got '$actual', expected '$expected'"
    read -r name x1 y1 x2 y2 _ <<<"$(sed -n 5p "$work/model.g2d")"
    [[ "$name" == Segment ]] || fail "the fourth entity is not the drawn segment"
    awk -v x1="$x1" -v y1="$y1" -v x2="$x2" -v y2="$y2" -v ex1="$sx1" -v ey1="$sy1" \
        -v ex2="$sx2" -v ey2="$sy2" -v z="$seg_zoom" 'function abs(v) { return v < 0 ? -v : v }
        BEGIN { px = 1 / z
                exit !(abs(x1 - ex1) <= px && abs(y1 - ey1) <= px &&
                       abs(x2 - ex2) <= px && abs(y2 - ey2) <= px) }' ||
        fail "drawn segment ($x1 $y1)-($x2 $y2), expected ($sx1 $sy1)-($sx2 $sy2) within a pixel"

    # Two edits after the save, one undone: still unsaved.
    key l '^state Segment'
    start=$(mark)
    drag 600 400 650 450
    wait_after "$start" '^status added a Segment$'
    start=$(mark)
    drag 600 450 650 500
    wait_after "$start" '^status added a Segment$'
    key ctrl+z '^status undid add of 1$'
    wait_title '*model.g2d\*' "undoing one of two edits after the save cleared the unsaved mark"
    key ctrl+z '^status undid add of 1$'
    wait_title '*model.g2d' "undoing both edits after the save still shows unsaved changes"
    key s '^state Select'

    # The screenshot: ink where the camera puts the kept entities, none where the deleted ones
    # were; the status bar drawn in the window's bottom rows, with text on it.
    key f '^camera '
    sleep 0.2
    import -window "$win" "$work/shot.png" || fail "no screenshot"
    for point in "35 10 the first segment's middle" "20 45 the first rectangle's left edge" \
        "175 140 the second rectangle's top edge"; do
        read -r wx wy what <<<"$point"
        read -r px py <<<"$(to_pixel "$wx" "$wy")"
        awk -v v="$(brightest_at "$work/shot.png" "$px" "$py")" 'BEGIN { exit !(v > 0.5) }' ||
            fail "nothing drawn at $what (world $wx $wy)"
    done
    for point in "135 80 the deleted circle" "170 35 the deleted segment"; do
        read -r wx wy what <<<"$point"
        read -r px py <<<"$(to_pixel "$wx" "$wy")"
        awk -v v="$(brightest_at "$work/shot.png" "$px" "$py")" 'BEGIN { exit !(v < 0.3) }' ||
            fail "something drawn at $what (world $wx $wy)"
    done
    bar=$(camera | awk '{ print $6 }')
    read -r mean peak <<<"$(convert "$work/shot.png" -crop "800x$((600 - bar))+0+$bar" +repage \
        -colorspace Gray -format '%[fx:mean] %[fx:maxima]' info:)"
    awk -v m="$mean" -v p="$peak" 'BEGIN { exit !(m > 0.1 && m < 0.3 && p > 0.7) }' ||
        fail "no status bar with text below the drawing (mean $mean, brightest $peak)"

    # For the documentation: everything selected (thick, with handles) and the key overlay.
    if [[ -n "$shot_out" ]]; then
        key ctrl+a '^status selected 4$'
        xdotool key --clearmodifiers F1
        sleep 0.3
        import -window "$win" "$shot_out"
        xdotool key --clearmodifiers F1
    fi

    key ctrl+q '^quit$'
    ended "Ctrl+Q"
}

# --- snap ------------------------------------------------------------------------------------
section_snap() {
    five_entities "$work/snap.g2d"
    start "$work/snap.g2d" '^status read 5 entities'
    key l '^state Segment'
    # Pressed 3 pixels from the end (60, 10) of the first segment: the new one starts there.
    read -r px py <<<"$(to_pixel 60 10)"
    start=$(mark)
    drag $((px + 3)) $((py - 2)) 500 100
    wait_after "$start" '^status added a Segment \(snapped\)$'
    key ctrl+s '^status saved 6 entities'
    read -r name x1 y1 _ <<<"$(sed -n 7p "$work/snap.g2d")"
    [[ "$name $x1 $y1" == "Segment 60 10" ]] ||
        fail "the new segment starts at ($x1 $y1), not at the end point (60 10)"
    key ctrl+q '^quit$'
    ended "quitting"
}

# --- zoom ------------------------------------------------------------------------------------
section_zoom() {
    five_entities "$work/zoom.g2d"
    start "$work/zoom.g2d" '^status read 5 entities'

    # Regression: the fit hung the drawing from the top with the spare room below. The
    # drawing's extent (x 10..190, y 10..140, plus 5 %) is centred in the viewport.
    read -r left top <<<"$(to_pixel 1 146.5)"
    read -r right bottom <<<"$(to_pixel 199 3.5)"
    camera | awk -v l="$left" -v t="$top" -v r="$right" -v b="$bottom" \
        'function abs(v) { return v < 0 ? -v : v }
         { exit !(abs(l - ($5 - r)) <= 2 && abs(t - ($6 - b)) <= 2) }' ||
        fail "the fit is not centred: extent at pixels ($left $top)-($right $bottom) in '$(camera)'"

    # Regression: past the camera's zoom limit the view region kept scaling while the zoom
    # stayed clamped, so that 110 notches out and as many back in lost the view. Now the
    # notches the camera cannot follow change nothing, and coming back restores the view.
    xdotool mousemove --window "$win" 400 300
    sleep 0.1
    before=$(camera)
    start=$(mark)
    xdotool click --repeat 110 --delay 2 5
    for ((i = 0; i < 150; i++)); do
        (($(tail -n +"$((start + 1))" "$out" | grep -c '^camera ') >= 110)) && break
        sleep 0.1
    done
    refused=$(tail -n +"$((start + 1))" "$out" | grep -c '^status zoom limit reached$' || true)
    start=$(mark)
    xdotool click --repeat $((110 - refused)) --delay 2 4
    for ((i = 0; i < 150; i++)); do
        (($(tail -n +"$((start + 1))" "$out" | grep -c '^camera ') >= 110 - refused)) && break
        sleep 0.1
    done
    awk -v a="$before" -v b="$(camera)" -v refused="$refused" 'function abs(v) { return v < 0 ? -v : v }
        BEGIN { split(a, p, " "); split(b, q, " "); px = 1 / p[13]
                exit !(refused > 0 && abs(p[8] - q[8]) < px && abs(p[9] - q[9]) < px &&
                       abs(p[10] - q[10]) < px && abs(p[11] - q[11]) < px &&
                       abs(q[13] / p[13] - 1) < 1e-6) }' ||
        fail "110 notches out and back in did not restore the view: '$before' -> '$(camera)' ($refused refused)"

    key ctrl+q '^quit$'
    ended "quitting"
}

# --- pick ------------------------------------------------------------------------------------
# Regression: shapes from a file kept their pick reach in world units, so that at the
# whole-drawing view of a large drawing a click on a line missed it.
section_pick() {
    printf '2\nSegment 0 50000 100000 50000 0.5 \nSegment 0 0 100000 100000 0.5 \n' >"$work/pick.g2d"
    start "$work/pick.g2d" '^status read 2 entities'
    # Two pixels below the first line, at a zoom where its tolerance is far below a pixel.
    read -r px py <<<"$(to_pixel 20000 50000)"
    start=$(mark)
    xdotool mousemove --window "$win" "$px" $((py + 2)) click 1
    wait_after "$start" '^status selected'
    tail -n +"$((start + 1))" "$out" | grep -q '^status selected 1$' ||
        fail "a click two pixels beside a line did not pick it"
    key ctrl+q '^quit$'
    ended "quitting"
}

# --- move ------------------------------------------------------------------------------------
section_move() {
    five_entities "$work/move.g2d"
    cp "$work/move.g2d" "$work/move-original.g2d"
    start "$work/move.g2d" '^status read 5 entities'

    # Move the circle (centre 120 80, radius 15) by a whole number of pixels.
    key m '^state Move'
    read -r px py <<<"$(to_pixel 135 80)"
    z=$(zoom)
    start=$(mark)
    drag "$px" "$py" $((px + 40)) $((py + 20))
    wait_after "$start" '^status moved 1$'
    wait_title '*move.g2d\*' "a move does not mark the drawing unsaved"
    key ctrl+s '^status saved 5 entities'
    read -r name cx cy r _ <<<"$(sed -n 4p "$work/move.g2d")"
    awk -v cx="$cx" -v cy="$cy" -v z="$z" 'function abs(v) { return v < 0 ? -v : v }
        BEGIN { exit !(abs(cx - (120 + 40 / z)) < 1e-3 && abs(cy - (80 - 20 / z)) < 1e-3) }' ||
        fail "the circle moved to ($cx $cy), expected (120 80) + (40 -20) pixels at zoom $z"

    # The index was told: a band around the new place finds the circle, one around the old
    # place does not.
    key s '^state Select'
    band "$(awk -v c="$cx" 'BEGIN { print c - 17 }')" "$(awk -v c="$cy" 'BEGIN { print c + 17 }')" \
        "$(awk -v c="$cx" 'BEGIN { print c + 17 }')" "$(awk -v c="$cy" 'BEGIN { print c - 17 }')" 1
    band 104 96 136 64 0

    key ctrl+z '^status undid move of 1$'
    key ctrl+s '^status saved 5 entities'
    cmp -s "$work/move.g2d" "$work/move-original.g2d" || fail "undoing the move did not restore the file"

    # Space held with the left button pans in any state, and draws nothing.
    key l '^state Segment'
    before=$(camera)
    xdotool keydown space
    drag 400 300 450 330
    xdotool keyup space
    sleep 0.2
    [[ "$(camera)" != "$before" ]] || fail "Space+drag did not pan"
    grep -q '^status added' <(tail -n +"$start" "$out") && fail "Space+drag drew a segment"

    # The Zoom state shows the dragged box: its width fills the window's width.
    key z '^state Zoom'
    start=$(mark)
    drag 200 150 400 250
    wait_after "$start" '^camera '
    sleep 0.2
    awk -v a="$before" -v b="$(camera)" 'BEGIN { split(b, q, " "); exit !(q[13] > 0) }' ||
        fail "no camera after the zoom box"
    read -r ratio <<<"$(grep '^camera ' "$out" | tail -n 2 | awk '{ z[NR] = $13 } END { print z[2] / z[1] }')"
    awk -v r="$ratio" 'BEGIN { exit !(r > 3.9 && r < 4.1) }' ||
        fail "a 200-pixel box in an 800-pixel window zoomed by $ratio, not 4"
    key ctrl+q '^quit$'
    ended "quitting"
}

# --- quit ------------------------------------------------------------------------------------
# Regression: Ctrl+Q, closing the window and SIGTERM ended the viewer at once while the title
# showed unsaved changes.
section_quit() {
    five_entities "$work/quit.g2d"
    start "$work/quit.g2d" '^status read 5 entities'
    key ctrl+a '^status selected 5$'
    key Delete '^status deleted 5$'
    wait_title '*quit.g2d\**' "the title does not mark unsaved changes"
    key ctrl+q '^prompt unsaved'
    sleep 0.3
    alive "Ctrl+Q with unsaved changes did not ask"
    key Escape '^prompt closed'
    sleep 0.3
    alive "cancelling the prompt ended the viewer"
    cmp -s "$work/quit.g2d" <(five_entities /dev/stdout) || fail "the file changed before a save"
    # Closing the window, as a window manager asks for it, asks the same.
    start=$(mark)
    python3 "$(dirname "$0")/close_window.py" "$win" || fail "could not ask the window to close"
    wait_after "$start" '^prompt unsaved'
    key Escape '^prompt closed'
    sleep 0.3
    alive "closing the window with unsaved changes ended the viewer"
    key ctrl+q '^prompt unsaved'
    key s '^quit$'
    ended "saving from the quit prompt"
    [[ "$(cat "$work/quit.g2d")" == 0 ]] || fail "saving from the prompt did not write the drawing"
}

# --- signal ----------------------------------------------------------------------------------
section_signal() {
    five_entities "$work/signal.g2d"
    start "$work/signal.g2d" '^status read 5 entities'
    key ctrl+a '^status selected 5$'
    key Delete '^status deleted 5$'
    kill -TERM "$viewer_pid"
    ended "SIGTERM"
    [[ "$(cat "$work/signal.g2d.autosave" 2>/dev/null)" == 0 ]] ||
        fail "SIGTERM did not keep the unsaved drawing in signal.g2d.autosave"
    cmp -s "$work/signal.g2d" <(five_entities /dev/stdout) || fail "SIGTERM wrote over the file"
    grep -q 'unsaved changes kept in .*signal.g2d.autosave' "$err" || fail "stderr does not say where"

    # A second session stopped by SIGINT keeps the first one's autosave.
    start "$work/signal.g2d" '^banner .*signal.g2d.autosave holds unsaved changes'
    key ctrl+a '^status selected 5$'
    key Delete '^status deleted 5$'
    kill -INT "$viewer_pid"
    ended "SIGINT"
    [[ "$(cat "$work/signal.g2d.autosave")" == 0 ]] || fail "the first autosave was replaced"
    [[ "$(cat "$work/signal.g2d.autosave.1" 2>/dev/null)" == 0 ]] ||
        fail "the second session's changes are not in signal.g2d.autosave.1"

    # F2 opens the autosave the banner offers; Ctrl+Z goes back to the file, and a save then
    # keeps the autosave (its changes are not in the file); Ctrl+Y brings them back, and saving
    # them removes that autosave; the other one, identical to the file now, is not offered again.
    start "$work/signal.g2d" '^banner .*signal.g2d.autosave holds unsaved changes'
    key F2 '^status opened the changes kept in .*signal.g2d.autosave: Ctrl\+S saves them'
    wait_title '*signal.g2d\*' "the opened autosave is not marked unsaved"
    key ctrl+z '^status undid read of the file$'
    wait_title '*signal.g2d' "undoing the opened autosave does not come back to the file"
    key ctrl+s '^status saved 5 entities'
    [[ -e "$work/signal.g2d.autosave" ]] || fail "a save without the autosave's changes removed it"
    key ctrl+y '^status redid read of the file$'
    key ctrl+s '^removed .*signal.g2d.autosave$'
    [[ "$(cat "$work/signal.g2d")" == 0 ]] || fail "saving the opened autosave did not write it"
    [[ ! -e "$work/signal.g2d.autosave" ]] || fail "the saved autosave is still there"
    [[ -e "$work/signal.g2d.autosave.1" ]] || fail "an autosave that was not opened was removed"
    key ctrl+q '^quit$'
    ended "quitting"
    start "$work/signal.g2d" '^status read 0 entities'
    sleep 0.3
    grep -q '^banner .*autosave' "$out" && fail "an autosave identical to the file was offered"
    key ctrl+q '^quit$'
    ended "quitting"
}

# --- notdrawing ------------------------------------------------------------------------------
# Regression: a PNG opened by mistake showed as a damaged drawing of 0 entities, marked
# modified, and saving replaced it with drawing text; a name that did not exist got drawing
# text under its own (".json") name.
section_notdrawing() {
    convert -size 4x4 xc:red "$work/picture.png"
    cp "$work/picture.png" "$work/picture-original.png"
    start "$work/picture.png" '^banner .*picture.png: not a drawing \(binary data\): nothing opened'
    wait_title '*picture.png.g2d' "the title does not name the drawing a save would write"
    [[ "$(xdotool getwindowname "$win")" != *'*' ]] || fail "a refused file is marked modified"
    key ctrl+q '^quit$'
    ended "quitting after a refused file"
    cmp -s "$work/picture.png" "$work/picture-original.png" || fail "the PNG changed"
    [[ ! -e "$work/picture.png.unreadable" && ! -e "$work/picture.png.g2d" ]] ||
        fail "files were made beside the PNG: $(ls "$work")"

    start "$work/nosuch.json" '^status .*nosuch.json does not exist yet: Ctrl\+S creates .*nosuch\.json\.g2d$'
    key l '^state Segment'
    start=$(mark)
    drag 300 200 400 250
    wait_after "$start" '^status added a Segment$'
    key ctrl+s '^status saved 1 entities to .*nosuch\.json\.g2d$'
    [[ ! -e "$work/nosuch.json" ]] || fail "drawing text was written under the .json name"
    key ctrl+q '^quit$'
    ended "quitting"
}

# --- narrow ----------------------------------------------------------------------------------
# Regression: at 800x600 the banner and the status bar were cut off mid-word.
section_narrow() {
    mkdir -p "$work/a-rather-long-folder-name-for-a-narrow-window"
    local file=$work/a-rather-long-folder-name-for-a-narrow-window/narrow.g2d
    five_entities "$file"
    printf '0\n' >"$file.autosave"
    start "$file" '^banner lines' --size 640x480
    local banner lines
    banner=$(grep '^banner [^l]' "$out" | tail -n 1 | cut -c 8-)
    lines=$(grep '^banner lines' "$out" | tail -n 1)
    [[ "$lines" == "banner lines "[2-9]" of 640 "* ]] || fail "the banner is not wrapped at 640: $lines"
    # Each line fits (8 pixels of margin each side), and together they hold the whole text
    # (a path too long for a line is broken between characters, not at a space).
    awk -v text="$banner" '{
        n = split($0, part, / \| /); joined = ""
        for (i = 2; i <= n; ++i) {
            colon = index(part[i], ": "); width = substr(part[i], 1, colon - 1) + 0
            if (width > 624) exit 1
            joined = joined substr(part[i], colon + 2) }
        gsub(/ /, "", joined); gsub(/ /, "", text)
        exit joined != text }' <<<"$lines" || fail "the banner lines do not hold the banner: '$lines' for '$banner'"
    # The status bar's two lines fit the window, the message whole.
    wait_for '^bar [0-9]+,[0-9]+ of 640: \[Select\]  read 5 entities from .*narrow\.g2d'
    grep '^bar ' "$out" | tail -n 1 | awk '{ split($2, w, ","); exit !(w[1] <= 640 && w[2] <= 640) }' ||
        fail "the status bar is wider than the window: $(grep '^bar ' "$out" | tail -n 1)"
    # A message too long for the bar is shortened in the middle: its end, the reason, is read.
    chmod 555 "$(dirname "$file")"
    key ctrl+a '^status selected 5$'
    key Delete '^status deleted 5$'
    key ctrl+s '^status not saved: .*Permission denied'
    chmod 755 "$(dirname "$file")"
    wait_for '^bar [0-9]+,[0-9]+ of 640: \[Select\]  not saved: .*….*Permission denied \|\| '
    grep '^bar ' "$out" | tail -n 1 | awk '{ split($2, w, ","); exit !(w[1] <= 640 && w[2] <= 640) }' ||
        fail "the status bar is wider than the window: $(grep '^bar ' "$out" | tail -n 1)"
    key ctrl+q '^prompt unsaved'
    key d '^quit$'
    ended "quitting"
}

# --- readonly --------------------------------------------------------------------------------
# Regression: a failed save gave no reason and offered no other place to save.
section_readonly() {
    mkdir -p "$work/locked"
    five_entities "$work/locked/model.g2d"
    start "$work/locked/model.g2d" '^status read 5 entities'
    key ctrl+a '^status selected 5$'
    key Delete '^status deleted 5$'
    chmod 555 "$work/locked"
    key ctrl+s '^status not saved: .*Permission denied'
    chmod 755 "$work/locked"
    wait_title '*model.g2d\**' "a failed save cleared the unsaved mark"
    cmp -s "$work/locked/model.g2d" <(five_entities /dev/stdout) || fail "the failed save changed the file"
    [[ "$(ls -A "$work/locked")" == model.g2d ]] || fail "the failed save left a file behind"
    key ctrl+shift+s '^prompt path'
    xdotool key --clearmodifiers ctrl+u
    xdotool type --delay 10 "$work/elsewhere.g2d"
    key Return '^status saved 0 entities to .*elsewhere.g2d'
    [[ "$(cat "$work/elsewhere.g2d")" == 0 ]] || fail "Save As did not write the drawing"
    wait_title '*elsewhere.g2d' "the title does not name the new file"
    key ctrl+q '^quit$'
    ended "quitting"
}

# --- symlink ---------------------------------------------------------------------------------
# Regression: saving replaced a symbolic link by a regular file (the file it named kept the old
# text) and gave a 0600 file mode 0644; a file starting with a byte-order mark was rejected.
section_symlink() {
    mkdir -p "$work/real" "$work/links"
    printf '\xef\xbb\xbf2\nSegment 1 2 3 4 0.5 \nCircle 5 6 7 0.5 \n' >"$work/real/drawing.g2d"
    chmod 600 "$work/real/drawing.g2d"
    ln -s ../real/drawing.g2d "$work/links/drawing.g2d"
    start "$work/links/drawing.g2d" '^status read 2 entities'
    key ctrl+a '^status selected 2$'
    key Delete '^status deleted 2$'
    key ctrl+s '^status saved 0 entities'
    [[ -L "$work/links/drawing.g2d" ]] || fail "the symbolic link was replaced"
    [[ "$(cat "$work/real/drawing.g2d")" == 0 ]] || fail "the file the link names was not written"
    [[ "$(stat -c %a "$work/real/drawing.g2d")" == 600 ]] ||
        fail "the mode became $(stat -c %a "$work/real/drawing.g2d")"
    key ctrl+q '^quit$'
    ended "quitting"
}

# --- truncated -------------------------------------------------------------------------------
# Regression: a damaged file opened as an empty drawing, unmarked, and the next Ctrl+S wrote
# the empty drawing over it.
section_truncated() {
    # One long line across the middle, then 99999 short segments in the lower part; the last
    # 20 bytes are cut off, inside the last segment.
    awk 'BEGIN { print 100000; print "Segment 0 50000 100000 50000 0.5 "
                 for (i = 1; i < 100000; i++) {
                     x = (i % 2500) * 40; y = int(i / 2500) * 1000
                     printf "Segment %d %d %d %d 0.5 \n", x, y, x + 20, y + 5 } }' >"$work/full.g2d"
    head -c -20 "$work/full.g2d" >"$work/cut.g2d"
    cp "$work/cut.g2d" "$work/cut-original.g2d"
    start "$work/cut.g2d" '^banner damaged file: showing the 99999 entities before the damage'
    grep -q 'reading stopped at entity 100000 of 100000' "$err" || fail "stderr does not say where"
    wait_title '*cut.g2d\**' "the damaged drawing is not marked modified"

    key ctrl+s '^prompt overwrite'
    key Escape '^prompt closed'
    key ctrl+q '^prompt unsaved'
    key d '^quit$'
    ended "quitting"
    cmp -s "$work/cut.g2d" "$work/cut-original.g2d" || fail "the damaged file was written over"
    [[ ! -e "$work/cut.g2d.unreadable" ]] || fail "a copy was made without a save"
}

# --- reread ----------------------------------------------------------------------------------
# Regression: with an edit pending, Ctrl+R on a file replaced by a directory ended the viewer
# (an uncaught exception), and Ctrl+R replaced edits without asking; a second failed read
# overwrote the first .unreadable copy.
section_reread() {
    five_entities "$work/again.g2d"
    start "$work/again.g2d" '^status read 5 entities'
    key ctrl+a '^status selected 5$'
    key Delete '^status deleted 5$'
    mv "$work/again.g2d" "$work/again.bak"
    mkdir "$work/again.g2d"
    key ctrl+r '^prompt unsaved'
    key Escape '^prompt closed'
    key ctrl+r '^prompt unsaved'
    key d 'cannot be read: Is a directory'
    sleep 0.2
    alive "reading a directory ended the viewer"
    rmdir "$work/again.g2d"

    printf '4\nSegment 10 10 60 10 0.5 \nRectangle 20 30' >"$work/again.g2d"
    cp "$work/again.g2d" "$work/damaged-1.g2d"
    key ctrl+r '^prompt unsaved'
    key d '^banner damaged file: showing the 1 entities'
    key ctrl+z '^status undid read of the file$'
    key ctrl+s '^prompt overwrite'
    key o '^status saved; the file that did not read is kept as .*again.g2d.unreadable$'
    [[ "$(cat "$work/again.g2d")" == 0 ]] || fail "the drawing was not saved"
    cmp -s "$work/again.g2d.unreadable" "$work/damaged-1.g2d" || fail "the damaged file was not kept"

    printf '2\nCircle 1 2' >"$work/again.g2d"
    cp "$work/again.g2d" "$work/damaged-2.g2d"
    key ctrl+r '^banner damaged file: showing the 0 entities'
    key ctrl+s '^prompt overwrite'
    key o 'kept as .*again.g2d.unreadable.1$'
    cmp -s "$work/again.g2d.unreadable" "$work/damaged-1.g2d" || fail "the first copy was overwritten"
    cmp -s "$work/again.g2d.unreadable.1" "$work/damaged-2.g2d" || fail "the second copy is wrong"
    key ctrl+q '^quit$'
    ended "quitting"
}

# --- proc ------------------------------------------------------------------------------------
section_proc() {
    start /proc/self/mem '^banner /proc/self/mem: cannot be read: Input/output error'
    sleep 0.2
    alive "an unreadable file ended the viewer"
    key ctrl+q '^quit$'
    ended "quitting"
}

began=$(date +%s)
for section in "${sections[@]}"; do
    "section_$section"
    echo "ok: $section"
done
echo "PASS: ${sections[*]} ($(($(date +%s) - began)) s)"
