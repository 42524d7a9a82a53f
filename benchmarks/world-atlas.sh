#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Real map data for the viewer's frame-time benchmark: fetches the npm package world-atlas
# (TopoJSON country borders at three resolutions) into a temporary directory, converts it with
# g2d-import and, with --bench, runs `g2d-viewer --bench` on each form side by side under Xvfb
# with SDL's software renderer. Nothing fetched is kept in the source tree.
#   bash benchmarks/world-atlas.sh [--bench|--labels] [OUT_DIR]  (OUT_DIR default: build/world-atlas)
# --labels times the full map with and without `--label name` (the country names), REPEAT
# times interleaved, and prints the medians and their ratio for the whole map and for x4.
#   SHOT=docs/images/viewer-map-loading.png bash benchmarks/world-atlas.sh   (a screenshot too)
# Needs npm, and g2d-import / g2d-viewer built in build/dev (or IMPORT=..., VIEWER=...); the
# benchmark and the screenshot need xvfb-run, the screenshot xdotool and ImageMagick.
set -euo pipefail
cd "$(dirname "$0")/.."
bench=0
labels=0
if [[ "${1:-}" == --bench ]]; then
    bench=1
    shift
elif [[ "${1:-}" == --labels ]]; then
    labels=1
    shift
fi
out=${1:-build/world-atlas}
import=${IMPORT:-build/dev/apps/import/g2d-import}
viewer=${VIEWER:-build/dev/apps/viewer/g2d-viewer}
[[ -x "$import" ]] || { echo "world-atlas: $import is not built" >&2; exit 1; }
mkdir -p "$out"

fetch=$(mktemp -d)
trap 'rm -rf "$fetch"' EXIT
(cd "$fetch" && npm pack --silent world-atlas@2 >/dev/null && tar xzf world-atlas-*.tgz)
atlas=$fetch/package
cp "$atlas/countries-10m.json" "$atlas/countries-50m.json" "$out/"

# The country outlines (each country's rings, so shared borders twice) at full resolution and
# simplified to a tenth of the segments; the 50m and 110m files as published.
"$import" --layer countries "$atlas/countries-10m.json" "$out/countries-10m.g2d"
"$import" --layer countries --simplify 0.065 "$atlas/countries-10m.json" \
    "$out/countries-10m-simplified.g2d"
"$import" --layer countries "$atlas/countries-50m.json" "$out/countries-50m.g2d"
"$import" --layer countries "$atlas/countries-110m.json" "$out/countries-110m.g2d"
# The same outlines as loose segments, one entity per piece, as a hand-made conversion has them.
# (A feature's polyline follows its layer and attributes on the line: the points are read from
# the word Polyline on.)
awk 'NR == 1 { next } {
    for (p = 1; p <= NF && $p != "Polyline"; ++p) {}
    if (p > NF) next
    n = $(p + 1); for (i = 1; i < n; ++i) {
        print "Segment", $(p + 2 * i), $(p + 1 + 2 * i), $(p + 2 + 2 * i), $(p + 3 + 2 * i), $NF } }
    ' "$out/countries-10m.g2d" >"$out/body.tmp"
{ wc -l <"$out/body.tmp"; cat "$out/body.tmp"; } >"$out/countries-10m-segments.g2d"
rm -f "$out/body.tmp"
ls -l "$out"

run() { xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$viewer" --bench "$@" \
    --software --size 1024x768; }
if ((bench || labels)); then
    [[ -x "$viewer" ]] || { echo "world-atlas: $viewer is not built" >&2; exit 1; }
    echo "== $(uname -srm), $(nproc) cores,$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2)"
    echo "== load before: $(uptime)"
fi
if ((labels)); then
    # Without and with the country names, one after the other, so that the load of a shared
    # machine falls on both alike; the medians of the runs' median frames are compared.
    log=$(mktemp)
    for ((rep = 1; rep <= ${REPEAT:-7}; rep++)); do
        for label in "" "--label name"; do
            echo "== run $rep ${label:-without labels}"
            # shellcheck disable=SC2086
            run "$out/countries-10m.g2d" $label
        done
    done | tee "$log"
    awk '/^== run/ { with = ($4 == "--label") }
        /^whole drawing:/ { w[with, ++nw[with]] = $5 }
        /^zoomed in x4:/ { z[with, ++nz[with]] = $6 }
        function median(a, k, n,    i, j, t, v) {
            for (i = 1; i <= n; i++) v[i] = a[k, i]
            for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
            return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2 }
        END {
            a = median(w, 0, nw[0]); b = median(w, 1, nw[1])
            c = median(z, 0, nz[0]); d = median(z, 1, nz[1])
            printf "== whole map: %.2f ms without labels, %.2f ms with --label name: %.2fx (%d runs)\n", a, b, b / a, nw[1]
            printf "== zoomed in x4: %.2f ms without labels, %.2f ms with --label name: %.2fx\n", c, d, d / c }' "$log"
    rm -f "$log"
    echo "== load after: $(uptime)"
fi

if ((bench)); then
    # The full and the simplified map one after the other, REPEAT times (default 5), about the
    # drawing's centre (open sea at x20 and x100) and about central Europe; a loaded machine
    # varies from run to run, so compare the medians of the runs.
    for ((rep = 1; rep <= ${REPEAT:-5}; rep++)); do
        for at in "" "--at 10,50"; do
            for file in countries-10m.g2d countries-10m-simplified.g2d; do
                # shellcheck disable=SC2086
                run "$out/$file" $at
            done
        done
    done
    run "$out/countries-10m-segments.g2d" --no-lod
    run "$out/countries-10m-segments.g2d"
    run "$out/countries-10m.json"
    run  # the generated drawing of 100000 small shapes
    echo "== load after: $(uptime)"
fi

# With --shot FILE: the map on screen while Ctrl+R reads it again, the progress bar drawn over.
if [[ -n "${SHOT:-}" ]]; then
    xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" bash -c '
        trace=$(mktemp)
        "$0" --trace --software --size 1024x640 "$1" >"$trace" 2>&1 &
        pid=$!
        win=$(timeout 15 xdotool search --sync --name "^g2d-viewer" | head -n 1)
        for ((i = 0; i < 100; i++)); do
            grep -q "^status read " "$trace" && break
            sleep 0.1
        done
        rm -f "$trace"
        xdotool windowfocus --sync "$win" 2>/dev/null || true
        xdotool key --clearmodifiers ctrl+r
        sleep 0.25
        import -window "$win" "$2"
        xdotool key --clearmodifiers ctrl+q
        wait "$pid" || true' "$viewer" "$out/countries-10m.json" "$SHOT"
    echo "== screenshot: $SHOT"
fi
