#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The screenshot of docs/viewer.md and docs/import.md: a real g2d-viewer window under Xvfb on
# the world atlas's small TopoJSON (npm world-atlas, countries-110m.json: the layers countries
# and land, each country with its name), imported with g2d-import; the country names labelled
# (--label name), the layer panel open (Ctrl+L) with the land layer hidden by a click, and a
# country identified (i, then a click on it). Fetches into a temporary directory; keeps only
# the picture.
#   bash tools/screenshot-layers.sh [OUTPUT.png]   (default docs/images/viewer-layers.png)
# Needs npm, xvfb-run, xdotool and ImageMagick, and the tools built in build/dev (or IMPORT=...,
# VIEWER=...).
set -euo pipefail
cd "$(dirname "$0")/.."
shot=${1:-docs/images/viewer-layers.png}
import=${IMPORT:-build/dev/apps/import/g2d-import}
viewer=${VIEWER:-build/dev/apps/viewer/g2d-viewer}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && npm pack --silent world-atlas@2 >/dev/null && tar xzf world-atlas-*.tgz)
"$import" --quiet "$work/package/countries-110m.json" "$work/atlas.g2d"
xvfb-run -a -s "-screen 0 1100x700x24 -nolisten tcp" bash -c '
    set -euo pipefail
    viewer=$1 drawing=$2 shot=$3
    trace=$(mktemp)
    "$viewer" --trace --software --size 1024x640 --label name "$drawing" >"$trace" 2>&1 &
    pid=$!
    win=$(timeout 15 xdotool search --sync --name "^g2d-viewer" | head -n 1)
    for ((i = 0; i < 100; i++)); do
        grep -q "^status read " "$trace" && break
        sleep 0.1
    done
    xdotool windowmove --sync "$win" 0 0 windowfocus --sync "$win" 2>/dev/null || true
    sleep 0.3
    key() { xdotool key --clearmodifiers "$1"; sleep 0.3; }
    click() { xdotool mousemove --window "$win" "$1" "$2" click 1; sleep 0.4; }
    key ctrl+l
    # The layer panel: the second row is land (the panel is traced with its place).
    read -r px py pw rows <<<"$(grep "^layer panel " "$trace" | tail -n 1 | awk "{ print \$3, \$4, \$5, \$8 }")"
    click $((px + pw / 2)) $((py + 8 + 2 * rows + rows / 2))
    key i
    click 360 370   # Brazil
    xdotool mousemove --window "$win" 560 330  # the readout: a point in Africa
    sleep 0.3
    import -window "$win" "$shot"
    key ctrl+q
    key d 2>/dev/null || true
    wait "$pid" || true
    rm -f "$trace"' _ "$viewer" "$work/atlas.g2d" "$shot"
echo "screenshot: $shot ($(stat -c %s "$shot") bytes)"
