#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Compares the binary interface of each shared library, freshly built (tools/package-build.sh)
# and read by abidw (abigail-tools) with the installed public headers, with the baseline
# committed under abi/. Prints what changed. Fails when the interface changed while the SONAME
# (SOVERSION) stayed the same; a changed SONAME announces the change and passes, and then the
# baseline is refreshed with tools/abi-baseline.sh (see CONTRIBUTING.md).
# Usage: bash tools/check-abi.sh [--update] [BUILD-DIR (default build/package)]
#   --update   write the fresh dumps to abi/ instead of comparing (what abi-baseline.sh does)
set -euo pipefail
cd "$(dirname "$0")/.."
update=0
if [[ "${1:-}" == "--update" ]]; then
    update=1
    shift
fi
build=${1:-build/package}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for tool in abidw abidiff; do
    command -v "$tool" >/dev/null || { echo "$tool not found (Debian package abigail-tools)"; exit 1; }
done

bash tools/package-build.sh "$build"
DESTDIR="$work/root" cmake --install "$build" >/dev/null
headers=$(dirname "$(find "$work/root" -name UtG2DefaultModel.h | head -n 1)")
libs=$(find "$work/root" -name 'lib*.so' | sort)
[[ -n "$libs" ]] || { echo "no shared library in the build"; exit 1; }

soname_of() { sed -n "s/.*<abi-corpus [^>]*soname='\([^']*\)'.*/\1/p" "$1" | head -n 1; }
status=0
mkdir -p "$work/fresh"
for lib in $libs; do
    name=$(basename "$lib" .so)
    fresh="$work/fresh/$name.abi"
    abidw --headers-dir "$headers" --drop-private-types --no-corpus-path --no-comp-dir-path \
        --no-show-locs --no-architecture --out-file "$fresh" "$lib"
    if ((update)); then
        mkdir -p abi
        cp "$fresh" "abi/$name.abi"
        echo "abi/$name.abi: baseline of $(soname_of "$fresh")"
        continue
    fi
    baseline="abi/$name.abi"
    if [[ ! -f "$baseline" ]]; then
        echo "$name: no baseline $baseline (a new library? run bash tools/abi-baseline.sh)"
        status=1
        continue
    fi
    rc=0
    abidiff --no-default-suppression "$baseline" "$fresh" >"$work/diff" 2>&1 || rc=$?
    if ((rc & 1 || rc & 2)); then
        cat "$work/diff"; echo "$name: abidiff failed (exit $rc)"; status=1; continue
    fi
    old=$(soname_of "$baseline")
    new=$(soname_of "$fresh")
    if ((rc == 0)); then
        echo "$name: binary interface unchanged ($new)"
    elif [[ "$old" != "$new" ]]; then
        cat "$work/diff"
        echo "$name: binary interface changed with the SONAME ($old -> $new): announced."
        echo "    Refresh the baseline: bash tools/abi-baseline.sh"
    else
        cat "$work/diff"
        echo "$name: FAILED: the binary interface changed (above) but the SONAME is still $new."
        echo "    Either keep the interface (for example behind the private pointer), or, at a"
        echo "    release, raise the minor version in CMakeLists.txt (while the major version is 0)"
        echo "    and refresh the baseline with bash tools/abi-baseline.sh (CONTRIBUTING.md)."
        status=1
    fi
done
exit $status
