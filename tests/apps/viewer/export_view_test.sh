#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# g2d-viewer --export-view from the command line, with no display (SDL's dummy driver): the SVG
# and the PNG of the whole drawing are written at the size asked, and a drawing that does not
# read whole exports nothing and fails.
set -euo pipefail
viewer=$1
sample=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SDL_VIDEODRIVER=dummy SDL_RENDER_DRIVER=software XDG_CONFIG_HOME=$work/config
fail() { echo "FAIL: $*" >&2; exit 1; }

"$viewer" --export-view "$work/view.svg" --size 640x480 "$sample" | grep -q "to $work/view.svg" ||
    fail "no SVG export reported"
head -c 200 "$work/view.svg" | grep -q '<svg xmlns="http://www.w3.org/2000/svg" width="640" height="480"' ||
    fail "the SVG is not 640x480"
grep -q '<line ' "$work/view.svg" || fail "the SVG has no shapes"
"$viewer" --export-view "$work/view.png" --size 640x480 "$sample" >/dev/null || fail "no PNG export"
[[ $(head -c 8 "$work/view.png" | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] ||
    fail "view.png is not a PNG"
[[ $(od -An -tu1 -j16 -N8 "$work/view.png" | tr -s ' ') == " 0 0 2 128 0 0 1 224" ]] ||
    fail "view.png is not 640x480"

printf '3\nSegment 0 0 1 1 0.5 \n' >"$work/cut.g2d"
if "$viewer" --export-view "$work/cut.svg" "$work/cut.g2d" 2>"$work/err.txt"; then
    fail "a damaged drawing was exported"
fi
[[ ! -e $work/cut.svg ]] || fail "a damaged drawing's view was written"
[[ ! -e $work/config ]] || fail "an export run wrote the recent files"
echo "export_view: ok"
