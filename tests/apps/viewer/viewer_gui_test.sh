#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A smoke test of the real window: g2d-viewer driven with real X events on a running X server
# (DISPLAY set, for instance by xvfb-run). The viewer's logic (states, prompts, undo, saving,
# the autosave, refused files, a narrow window) is tested in-process (ViewerWindowTest.cpp);
# this checks what only a real window shows. Each section starts a viewer of its own, and
# every failing section is reported, not only the first:
#   edit       draw, band-select, delete, undo and redo (undo back to the saved drawing
#              clears the unsaved mark in the title), pan (Pan state, middle button, arrow
#              key), wheel zoom, save; screenshot of the drawing and the status bar
#   quit       Ctrl+Q and closing the window as a window manager asks with unsaved changes
#              ask; cancel keeps the window, save writes and quits
#   tools      measure a distance, export the view (the SVG and PNG show ink), copy, open a
#              second file with Ctrl+O, identify a feature, hide its layer, paste
#   signal     SIGTERM or SIGINT sent to the process with unsaved changes keeps them in
#              FILE.autosave (then .1), not in FILE, exit status 0; the next start offers it
# Usage: viewer_gui_test.sh VIEWER_BINARY [SCREENSHOT_OUT] [SECTION...]   (default: all)
set -euo pipefail

viewer=$1
shot_out=${2:-}
shift $(($# >= 2 ? 2 : 1))
sections=("$@")
((${#sections[@]})) || sections=(edit tools quit signal)
: "${DISPLAY:?needs an X server (run under xvfb-run)}"
export SDL_RENDER_DRIVER=software

work=$(mktemp -d)
# shellcheck source=tests/apps/viewer/gui_common.sh
source "$(dirname "$0")/gui_common.sh"
stop_viewer() {
    if [[ -n "$viewer_pid" ]] && kill -0 "$viewer_pid" 2>/dev/null; then
        kill -KILL "$viewer_pid" 2>/dev/null || true
        wait "$viewer_pid" 2>/dev/null || true
    fi
}
cleanup() {
    stop_viewer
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

# --- tools -----------------------------------------------------------------------------------
section_tools() {
    five_entities "$work/tools.g2d"
    printf '3\nLayer "roads" 220 40 40 1\nFeature "roads" 1 "name" "High Street" %s\n%s\n' \
        'Segment -50 0 50 0 0.5 ' 'Circle 0 0 5 0.5 ' >"$work/second.g2d"
    start "$work/tools.g2d" '^status read 5 entities'
    key d '^state Measure'
    read -r ax ay <<<"$(to_pixel 10 10)"
    read -r bx by <<<"$(to_pixel 60 10)"
    start=$(mark)
    drag "$ax" "$ay" "$bx" "$by"
    wait_after "$start" '^status distance 50 \(dx 50, dy 0\)$'
    key ctrl+e '^status exported the view to .*tools-view.svg and .*tools-view.png$'
    grep -q '<rect x=' "$work/tools-view.svg" || fail "the exported SVG shows no rectangle"
    awk -v p="$(convert "$work/tools-view.png" -colorspace Gray -format '%[fx:maxima]' info:)" \
        'BEGIN { exit !(p > 0.7) }' || fail "the exported PNG shows no ink"
    key s '^state Select'
    key ctrl+a '^status selected 5$'
    key ctrl+c '^status copied 5$'
    key ctrl+o '^prompt open'
    xdotool key --clearmodifiers ctrl+u
    xdotool type --delay 10 "$work/second.g2d"
    key Return '^status read 3 entities from .*second.g2d$'
    key i '^state Identify'
    read -r rx ry <<<"$(to_pixel -40 0)"
    start=$(mark)
    xdotool mousemove --window "$win" "$rx" "$ry" click 1
    wait_after "$start" '^identify Segment$'
    key ctrl+l '^layer panel '
    read -r lx ly lw rows <<<"$(grep '^layer panel ' "$out" | tail -n 1 | awk '{ print $3, $4, $5, $8 }')"
    start=$(mark)
    xdotool mousemove --window "$win" $((lx + lw / 2)) $((ly + 8 + rows * 3 / 2)) click 1
    wait_after "$start" '^status layer roads hidden$'
    key ctrl+v '^status pasted 5$'
    wait_title '*second.g2d\*' "the paste is not marked unsaved"
    key ctrl+s '^status saved 8 entities'
    grep -q '^Layer "roads" 220 40 40 0 *$' "$work/second.g2d" || fail "the hidden layer was not saved"
    key ctrl+q '^quit$'
    ended "Ctrl+Q"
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
}

# Every section runs in a subshell of its own, so that one failing does not hide the others.
began=$(date +%s)
failed=()
for section in "${sections[@]}"; do
    if (trap stop_viewer EXIT; "section_$section"); then
        echo "ok: $section"
    else
        failed+=("$section")
    fi
done
if ((${#failed[@]})); then
    echo "FAILED: ${failed[*]} ($(($(date +%s) - began)) s)"
    exit 1
fi
echo "PASS: ${sections[*]} ($(($(date +%s) - began)) s)"
