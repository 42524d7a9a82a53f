#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Real map data for the viewer's frame-time benchmark: fetches the npm package world-atlas
# (TopoJSON country borders at three resolutions) into a temporary directory, converts it with
# g2d-import and, with --bench, runs `g2d-viewer --bench` on each form side by side under Xvfb
# with SDL's software renderer. Nothing fetched is kept in the source tree.
#   bash benchmarks/world-atlas.sh [--bench | --labels | --frame-goal] [OUT_DIR]
#                                                        (OUT_DIR default: build/world-atlas)
# --labels times the full map with and without `--label name` (the country names), REPEAT
# times interleaved, and prints the medians and their ratio for the whole map and for x4.
# --frame-goal: only the viewer's frame goal: the whole-map frame of the loose segments
# (countries-10m-segments.g2d, each shared border once) against that of every tenth of them
# (countries-10m-segments-tenth.g2d), REPEAT (default 7) runs of each in pairs, the two files
# of a pair one right after the other (which goes first alternates), and the ratio's median over
# the pairs, as the benchmark's goals take theirs over interleaved passes: a slower spell of the
# machine slows both sides of a pair alike (goal <= 1.5), and beside it the frame of the same
# segments as features on four layers in turn (countries-10m-segments-layers.g2d, made from the
# loose segments when missing); with PIXELS=1 also the pixels where the exported view differs
# from the one without levels of detail (ImageMagick's compare; see frame_goal), and of the
# pixels the full view lights, how many the view with levels of detail misses and how many it
# lights besides. Prints
# "frame goal: ..." lines; the data are made first when missing.
#   SHOT=docs/images/viewer-map-loading.png bash benchmarks/world-atlas.sh   (a screenshot too)
# Needs npm, and g2d-import / g2d-viewer built in build/dev (or IMPORT=..., VIEWER=...); the
# benchmark and the screenshot need xvfb-run, the screenshot xdotool and ImageMagick.
set -euo pipefail
cd "$(dirname "$0")/.."
bench=0
labels=0
goal=0
if [[ "${1:-}" == --bench ]]; then
    bench=1
    shift
elif [[ "${1:-}" == --labels ]]; then
    labels=1
    shift
elif [[ "${1:-}" == --frame-goal ]]; then
    goal=1
    shift
fi
out=${1:-build/world-atlas}
import=${IMPORT:-build/dev/apps/import/g2d-import}
viewer=${VIEWER:-build/dev/apps/viewer/g2d-viewer}
[[ -x "$import" ]] || { echo "world-atlas: $import is not built" >&2; exit 1; }
mkdir -p "$out"

frame_goal() {
    [[ -x "$viewer" ]] || { echo "world-atlas: $viewer is not built" >&2; exit 1; }
    local all=$out/countries-10m-segments.g2d tenth=$out/countries-10m-segments-tenth.g2d
    local run_all=() run_tenth=() rep
    view() { xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$viewer" "$@" --software --size 1024x768; }
    whole() { view --bench "$1" | sed -n 's/^whole drawing: median frame \([0-9.]*\) ms.*/\1/p'; }
    for ((rep = 1; rep <= ${REPEAT:-7}; rep++)); do
        if ((rep % 2)); then
            run_all+=("$(whole "$all")")
            run_tenth+=("$(whole "$tenth")")
        else
            run_tenth+=("$(whole "$tenth")")
            run_all+=("$(whole "$all")")
        fi
    done
    python3 - "${run_all[*]}" "${run_tenth[*]}" "$(grep -c . "$all")" "$(grep -c . "$tenth")" <<'PY'
import statistics, sys
a = [float(x) for x in sys.argv[1].split()]
t = [float(x) for x in sys.argv[2].split()]
if len(a) != len(t) or not a or min(t) <= 0:
    sys.exit("frame goal: a run gave no frame time (%s / %s)" % (sys.argv[1], sys.argv[2]))
ma, mt = statistics.median(a), statistics.median(t)
pairs = [x / y for x, y in zip(a, t)]
ratio = statistics.median(pairs)
print("frame goal: %d loose segments %.2f ms, %d (every tenth) %.2f ms (medians of %d runs each: %s / %s)"
      % (int(sys.argv[3]) - 1, ma, int(sys.argv[4]) - 1, mt, len(a), " ".join(sys.argv[1].split()),
         " ".join(sys.argv[2].split())))
print("frame goal: each pair (all / tenth) %s; the medians' ratio %.2fx"
      % (" ".join("%.2f" % r for r in pairs), ma / mt))
print("frame goal: ratio %.2fx (goal <= 1.5x): %s" % (ratio, "met" if ratio <= 1.5 else "not met"))
PY
    # Beside the goal, the frame of a drawing with layers: the same segments as features on four
    # layers in turn (made here from the loose segments when missing or older than they are),
    # whose colour the viewer looks up for every entity and group it draws.
    local layered=$out/countries-10m-segments-layers.g2d run_layered=()
    if [[ ! -s "$layered" || "$all" -nt "$layered" ]]; then
        awk 'NR == 1 { print $1 + 4; print "Layer \"a\" 200 60 60 1"; print "Layer \"b\" 60 200 60 1"
                       print "Layer \"c\" 60 60 200 1"; print "Layer \"d\" 200 200 60 1"; next }
             { print "Feature \"" substr("abcd", NR % 4 + 1, 1) "\" 0 " $0 }' "$all" >"$layered.part"
        mv "$layered.part" "$layered"
    fi
    for ((rep = 1; rep <= ${REPEAT:-7}; rep++)); do
        run_layered+=("$(whole "$layered")")
    done
    python3 - "${run_layered[*]}" <<'PY'
import statistics, sys
runs = [float(x) for x in sys.argv[1].split()]
if not runs:
    sys.exit("frame goal: the layered drawing gave no frame time")
print("frame goal: (context) the same segments as features on four layers in turn: %.2f ms"
      " (median of %d runs: %s)" % (statistics.median(runs), len(runs), " ".join(sys.argv[1].split())))
PY
    # With PIXELS=1: the pixels where the exported view differs from the one drawn without
    # levels of detail (--export-view with and without --no-lod).
    if [[ "${PIXELS:-0}" == 1 ]]; then
        local shots differ
        shots=$(mktemp -d)
        view --export-view "$shots/full.png" --no-lod "$all" >/dev/null
        view --export-view "$shots/lod.png" "$all" >/dev/null
        differ=$(compare -metric AE "$shots/full.png" "$shots/lod.png" null: 2>&1 || true)
        echo "frame goal: pixels where the view with levels of detail differs from the one without: $differ"
        # Lit: any colour but the background (the colour most pixels of the full view have).
        # Missed: lit in the full view, not with levels of detail; extra: the other way round.
        convert "$shots/full.png" -depth 8 "rgb:$shots/full.rgb"
        convert "$shots/lod.png" -depth 8 "rgb:$shots/lod.rgb"
        python3 - "$shots/full.rgb" "$shots/lod.rgb" <<'PY'
import collections, sys
full, lod = (open(p, "rb").read() for p in sys.argv[1:3])
px = lambda b: [b[i:i + 3] for i in range(0, len(b), 3)]
full, lod = px(full), px(lod)
background = collections.Counter(full).most_common(1)[0][0]
lit_full = sum(p != background for p in full)
missed = sum(f != background and l == background for f, l in zip(full, lod))
extra = sum(f == background and l != background for f, l in zip(full, lod))
print("frame goal: pixels lit by the full drawing %d; with levels of detail %d missed, %d extra"
      % (lit_full, missed, extra))
PY
        rm -rf "$shots"
    fi
}
if ((goal)) && [[ -s "$out/countries-10m-segments.g2d" && -s "$out/countries-10m-segments-tenth.g2d" ]]; then
    frame_goal
    exit 0
fi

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
# The same outlines as loose segments, one entity per piece, as a hand-made conversion has them:
# each shared border once (a segment already written, either way round, is left out), in the
# order of the file. Every tenth of them too, for the viewer's frame goal. Each record is
# `Feature ... Polyline N x1 y1 ... xN yN TOLERANCE`: the points are read from the word
# Polyline on, as a feature's layer and attributes come before it.
awk 'NR == 1 { next } {
    at = index($0, " Polyline "); if (at == 0) next
    split(substr($0, at + 10), a, " "); n = a[1]
    for (i = 1; i < n; ++i) {
        x1 = a[2 * i]; y1 = a[2 * i + 1]; x2 = a[2 * i + 2]; y2 = a[2 * i + 3]
        key = (x1 < x2 || (x1 == x2 && y1 <= y2)) ? x1 " " y1 " " x2 " " y2 : x2 " " y2 " " x1 " " y1
        if (key in seen) continue
        seen[key] = 1
        print "Segment", x1, y1, x2, y2, a[2 * n + 2] } }
    ' "$out/countries-10m.g2d" >"$out/body.tmp"
{ wc -l <"$out/body.tmp"; cat "$out/body.tmp"; } >"$out/countries-10m-segments.g2d"
awk 'NR % 10 == 1' "$out/body.tmp" >"$out/tenth.tmp"
{ wc -l <"$out/tenth.tmp"; cat "$out/tenth.tmp"; } >"$out/countries-10m-segments-tenth.g2d"
rm -f "$out/body.tmp" "$out/tenth.tmp"
ls -l "$out"
if ((goal)); then
    frame_goal
    exit 0
fi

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
