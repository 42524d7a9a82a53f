#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Each installed public header compiles on its own, included twice, in both include forms:
#   #include <QrUtGeom2D/NAME.h>   with -I PREFIX/include            (the prefixed form)
#   #include <NAME.h>              with -I PREFIX/include/QrUtGeom2D (the flat form)
# as C++17 with strict warnings as errors; and the umbrella header QrUtGeom2D.h declares the
# core classes. Usage: bash tools/check-headers.sh PREFIX [COMPILER (default: c++)]
set -euo pipefail
(($#)) || { echo "usage: $0 PREFIX [COMPILER]" >&2; exit 2; }
prefix=$1
cxx=${2:-${CXX:-c++}}
inc="$prefix/include"
[[ -f "$inc/QrUtGeom2D/UtG2DefaultModel.h" ]] || { echo "no headers in $inc/QrUtGeom2D" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
flags=(-std=c++17 -fsyntax-only -Wall -Wextra -Wpedantic -Werror)
mapfile -t headers < <(cd "$inc/QrUtGeom2D" && find . -name '*.h' | sed 's|^\./||' | sort)
failed=0
for header in "${headers[@]}"; do
    name=${header//\//_}
    printf '#include <QrUtGeom2D/%s>\n#include <QrUtGeom2D/%s>\n' "$header" "$header" >"$work/p_$name.cpp"
    printf '#include <%s>\n#include <%s>\n' "$header" "$header" >"$work/f_$name.cpp"
    "$cxx" "${flags[@]}" -I"$inc" "$work/p_$name.cpp" 2>"$work/log" \
        || { cat "$work/log"; echo "FAILED: <QrUtGeom2D/$header> with -I$inc"; failed=1; }
    "$cxx" "${flags[@]}" -I"$inc/QrUtGeom2D" "$work/f_$name.cpp" 2>"$work/log" \
        || { cat "$work/log"; echo "FAILED: <$header> with -I$inc/QrUtGeom2D"; failed=1; }
done
cat >"$work/umbrella.cpp" <<'CPP'
#include <QrUtGeom2D/QrUtGeom2D.h>
int main()
{
    UtG2DefaultModel model;
    UtG2DefaultStateMngr states;
    UtG2Camera2D camera;
    ZnMB2DT<float> box;
    box.Extend(0.0F, 0.0F);
    return model.GetElementsOverlapedOn(box).empty() && QRUTGEOM2D_VERSION_MAJOR >= 0 ? 0 : 1;
}
CPP
"$cxx" "${flags[@]}" -I"$inc" "$work/umbrella.cpp" 2>"$work/log" \
    || { cat "$work/log"; echo "FAILED: <QrUtGeom2D/QrUtGeom2D.h> does not declare the core"; failed=1; }
# The umbrella names every core header (the index and the export macros excepted).
for header in "${headers[@]}"; do
    case "$header" in
        QrUtGeom2D.h | UtG2IndexedModel.h | *Export.h) continue ;;
    esac
    grep -q "^#include \"$header\"" "$inc/QrUtGeom2D/QrUtGeom2D.h" \
        || { echo "FAILED: QrUtGeom2D.h does not include $header"; failed=1; }
done
((failed == 0)) || exit 1
echo "ok: ${#headers[@]} installed headers compile alone in both include forms; QrUtGeom2D.h has the core"
