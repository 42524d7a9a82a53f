# shellcheck shell=bash
# SPDX-License-Identifier: MIT
# Helpers shared by the GUI tests, sourced after the test has set `viewer` (the binary) and
# `work` (its scratch directory). They drive one viewer at a time: `start` sets viewer_pid,
# win, out and err (the viewer's stdout and stderr); `section` names the part of the test a
# failure is in.
viewer_pid=
out=
err=
runs=0
section=${section:-main}
: "${viewer:?set viewer before sourcing}" "${work:?set work before sourcing}"

fail() {
    echo "FAIL [$section]: $*" >&2
    echo "--- viewer output" >&2
    cat "$out" >&2 || true
    cat "$err" >&2 || true
    exit 1
}

# Starts the viewer on a file and waits for its window and for a line of its output.
start() { # file first-line-pattern [option...]
    local file=$1 first=$2
    shift 2
    runs=$((runs + 1))
    out=$work/out-$runs.txt
    err=$work/err-$runs.txt
    XDG_CONFIG_HOME=$work/config "$viewer" --trace --size 800x600 "$@" "$file" >"$out" 2>"$err" &
    viewer_pid=$!
    win=$(timeout 15 xdotool search --sync --pid "$viewer_pid" --name '^g2d-viewer' | head -n 1) ||
        fail "no viewer window appeared"
    wait_for "$first"
    xdotool windowfocus --sync "$win" 2>/dev/null || true
}

# Waits (up to 15 s) until the viewer has printed a line matching the pattern after line
# `start` of its output.
mark() { wc -l <"$out"; }
wait_after() {
    local start=$1 pattern=$2 i
    for ((i = 0; i < 150; i++)); do
        tail -n +"$((start + 1))" "$out" | grep -qE "$pattern" && return 0
        kill -0 "$viewer_pid" 2>/dev/null || fail "viewer exited while waiting for '$pattern'"
        sleep 0.1
    done
    fail "timed out waiting for '$pattern'"
}
wait_for() { wait_after 0 "$1"; }

# Waits (up to 10 s) for the viewer to end and checks that its exit status is 0.
ended() { # what-ended-it
    local i status=0
    for ((i = 0; i < 100; i++)); do
        kill -0 "$viewer_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$viewer_pid" 2>/dev/null && fail "the viewer did not end after $1"
    wait "$viewer_pid" || status=$?
    viewer_pid=
    ((status == 0)) || fail "the viewer exited with status $status after $1"
}
alive() { kill -0 "$viewer_pid" 2>/dev/null || fail "the viewer ended: $*"; }
# Waits (up to 5 s) for the window's title to match a glob pattern.
wait_title() { # glob what
    local i
    for ((i = 0; i < 50; i++)); do
        # shellcheck disable=SC2053
        [[ "$(xdotool getwindowname "$win")" == $1 ]] && return 0
        sleep 0.1
    done
    fail "$2: $(xdotool getwindowname "$win")"
}

# The camera as last printed: "camera viewport X0 Y0 X1 Y1 region XMIN YMIN XMAX YMAX zoom Z".
camera() { grep '^camera ' "$out" | tail -n 1; }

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
    sleep 0.05
    xdotool mousedown 1
    sleep 0.05
    for i in 1 2 3 4; do
        xdotool mousemove --window "$win" $((x1 + (x2 - x1) * i / 4)) $((y1 + (y2 - y1) * i / 4))
        sleep 0.03
    done
    sleep 0.05
    xdotool mouseup 1
}


key() { # keysym expected-output
    local start
    start=$(mark)
    xdotool key --clearmodifiers "$1"
    wait_after "$start" "$2"
}
