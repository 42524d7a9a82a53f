#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that each shared library given exports only this project's own names: its classes and
# functions (UtG2*, Vr*, Bs*, G2BsEntity, ZnSerializableObj), their virtual tables, type
# information and thunks. Lists anything else that `nm -DC --defined-only` shows and fails.
# Usage: bash tools/check-exports.sh LIBRARY.so...
set -euo pipefail
(($#)) || { echo "usage: $0 LIBRARY.so..." >&2; exit 2; }
own='(UtG2|Vr|Bs|G2BsEntity|ZnSerializableObj)'
allowed="^((vtable|typeinfo|typeinfo name|VTT) for |(non-)?virtual thunk to )?$own"
status=0
for lib in "$@"; do
    names=$(nm -DC --defined-only "$lib" | sed -E 's/^[0-9a-fA-F]* *[A-Za-z] //')
    if [[ -z "$names" ]]; then
        echo "$lib: exports nothing"; status=1; continue
    fi
    foreign=$(grep -Ev "$allowed" <<<"$names" || true)
    if [[ -n "$foreign" ]]; then
        echo "$lib exports names that are not the library's own (add them to cmake/QrUtGeom2D.map"
        echo "only if hosts must see them; otherwise keep them out of the exported interface):"
        sed 's/^/    /' <<<"$foreign"
        status=1
    else
        echo "$lib: $(wc -l <<<"$names") exported names, all the library's own"
    fi
done
exit $status
