#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the library into a temporary prefix and builds and runs host projects against it,
# with no LD_LIBRARY_PATH (the programs find the libraries through their RUNPATH and the
# libraries find each other through $ORIGIN):
#   - find_package(QrUtGeom2D CONFIG REQUIRED), a core-only host without Boost, and
#     COMPONENTS Index when the index is installed, a clean failure when it is not;
#   - pkg-config (QrUtGeom2D.pc, QrUtGeom2DIndex.pc);
#   - the C++ examples of docs/entities.md and the README that need only the installed package;
#   - each installed header alone in both include forms (tools/check-headers.sh);
#   - the installed tools (g2d-import, g2d-export, g2d-viewer) run from the prefix through
#     their RUNPATH;
#   - add_subdirectory (vendored): only the libraries build, static unless BUILD_SHARED_LIBS;
#     QRUTGEOM2D_BUILD_INDEX=ON builds the index without Boost, OFF builds none;
#   - FetchContent: a host that installs its program runs it from its install folder, with
#     the default static libraries and with shared ones installed beside it;
#   - each installed shared library exports only the library's own names.
# Usage: bash tools/check-install.sh [--static] [--tests[=FOLDERS]] [--build DIR] [--prefix DIR]
#   --static   build static libraries (BUILD_SHARED_LIBS=OFF)
#   --tests    also build the unit tests in the same build and run them before installing;
#              --tests=index,alloc builds only those folders' test binaries (tests/<folder>)
#   --build    use (and keep) this build folder; default: a temporary one
#   --prefix   check this already installed prefix instead of building one (e.g. an unpacked
#              package); --build is then ignored
#   --unpacked the prefix is a /usr tree unpacked elsewhere (dpkg -x): its libraries carry no
#              RUNPATH, as distributions ship them, so the library folder is named in
#              LD_LIBRARY_PATH for the hosts' runs (dpkg -i'd packages need none:
#              tools/check-deb-install.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
shared=ON
tests=OFF
test_folders=""
build=""
prefix=""
unpacked=0
while (($#)); do
    case "$1" in
        --static) shared=OFF ;;
        --tests) tests=ON ;;
        --tests=*) tests=ON; test_folders=${1#--tests=} ;;
        --build) build=$2; shift ;;
        --prefix) prefix=$(realpath "$2"); shift ;;
        --unpacked) unpacked=1 ;;
        *) echo "usage: $0 [--static] [--tests[=FOLDERS]] [--build DIR] [--prefix DIR [--unpacked]]" >&2; exit 2 ;;
    esac
    shift
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
jobs=$(nproc 2>/dev/null || echo 2)
quiet() { "$@" >"$work/log" 2>&1 || { cat "$work/log"; echo "FAILED: $*"; exit 1; }; }

built=0
if [[ -z "$prefix" ]]; then
    built=1
    build=${build:-$work/build}
    prefix=$work/prefix
    # The shared build installs the tools too (their RUNPATH is checked below).
    folders=()
    [[ -n "$test_folders" ]] && folders=("-DQRUTGEOM2D_TEST_FOLDERS=${test_folders//,/;}")
    bash tools/package-build.sh "$build" -DBUILD_SHARED_LIBS=$shared -DQRUTGEOM2D_BUILD_TESTS=$tests \
        -DQRUTGEOM2D_BUILD_EXAMPLES=$shared "${folders[@]}"
    if [[ "$tests" == ON ]]; then
        quiet ctest --test-dir "$build" -j "$jobs" --output-on-failure --no-tests=error
        tail -n 1 "$work/log"
    fi
    quiet cmake --install "$build" --prefix "$prefix"
fi
unset LD_LIBRARY_PATH
configdir=$(dirname "$(find "$prefix" -name QrUtGeom2DConfig.cmake | head -n 1)")
if ((unpacked)); then
    export LD_LIBRARY_PATH
    LD_LIBRARY_PATH=$(dirname "$(find "$prefix" -name 'libQrUtGeom2D.so.*' | head -n 1)")
fi
pcdir=$(dirname "$(find "$prefix" -name QrUtGeom2D.pc | head -n 1)")
has_index=$([[ -f "$configdir/QrUtGeom2DIndexTargets.cmake" ]] && echo 1 || echo 0)
libs=$(find "$prefix" -name 'lib*.so' | sort)
[[ -n "$libs" || "$shared" == OFF ]] || { echo "no shared library installed in $prefix"; exit 1; }

host() {  # host NAME SOURCE-DIR [cmake args...]: configure, build and run a consumer project
    local name=$1 dir=$2; shift 2
    quiet cmake -S "$dir" -B "$work/$name" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" "$@"
    quiet cmake --build "$work/$name" -j "$jobs"
    for exe in $(find "$work/$name" -maxdepth 1 -type f -executable); do
        (cd "$work/$name" && "$exe") >"$work/run.log" 2>&1 || { cat "$work/run.log"; echo "FAILED: $exe"; exit 1; }
    done
    echo "ok: $name"
}

bash tools/check-headers.sh "$prefix"

# Installed tools find the libraries from their own place (a RUNPATH relative to bin/, or
# none under /usr, where the libraries are in the linker's folders).
for tool in g2d-import g2d-export g2d-viewer; do
    exe="$prefix/bin/$tool"
    [[ -x "$exe" ]] || continue
    if ldd "$exe" | grep -q 'not found'; then
        ldd "$exe"; echo "FAILED: $tool does not find its libraries"; exit 1
    fi
    "$exe" --help >/dev/null || { echo "FAILED: $exe --help"; exit 1; }
    runpath=$(readelf -d "$exe" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/RUNPATH \1/p')
    echo "ok: installed $tool runs (${runpath:-no RUNPATH})"
done

# The core alone, by a host that has no Boost.
host consumer tests/consumer -DCMAKE_DISABLE_FIND_PACKAGE_Boost=ON
# Versions: while the major version is 0, another minor version is not accepted.
read -r major minor _ < <(sed -n 's/^#define QRUTGEOM2D_VERSION_STRING "\([0-9]*\)\.\([0-9]*\)\.\([0-9]*\)"/\1 \2 \3/p' \
    "$(find "$prefix" -name UtG2Version.h | head -n 1)")
if ((major == 0)); then
    others=("0.$((minor + 1))")
    ((minor > 0)) && others+=("0.$((minor - 1))")
    for wanted in "${others[@]}"; do
        if cmake -S tests/consumer -B "$work/version-$wanted" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
            -DQRUTGEOM2D_WANTED_VERSION="$wanted" >"$work/log" 2>&1; then
            echo "FAILED: find_package(QrUtGeom2D $wanted) accepted version $major.$minor"; exit 1
        fi
    done
    echo "ok: find_package refuses ${others[*]} (SameMinorVersion)"
fi
host consumer-docs tests/consumer-docs -DCMAKE_DISABLE_FIND_PACKAGE_Boost=ON \
    -DQRUTGEOM2D_SOURCE_DIR="$src"
if ((has_index)); then
    host consumer-index tests/consumer-index -DCMAKE_DISABLE_FIND_PACKAGE_Boost=ON
    # The same prefix without the index: asking for it fails with a message that says so.
    cp -a "$prefix" "$work/no-index"
    find "$work/no-index" -name 'QrUtGeom2DIndexTargets*.cmake' -delete
    if cmake -S tests/consumer-index -B "$work/no-index-build" -G Ninja \
        -DCMAKE_PREFIX_PATH="$work/no-index" >"$work/log" 2>&1; then
        echo "FAILED: COMPONENTS Index configured although the index is not installed"; exit 1
    fi
    tr -s ' \n' ' ' <"$work/log" | grep -q "lacks the required component(s): Index" \
        || { cat "$work/log"; echo "FAILED: no clear message for the missing component"; exit 1; }
    echo "ok: COMPONENTS Index fails cleanly where the index is not installed"
else
    echo "note: the index was not installed (QRUTGEOM2D_BUILD_INDEX=OFF); its checks are skipped"
fi

# pkg-config: the host passes the library folder as its RUNPATH, as for any non-system prefix.
# A tree configured for /usr names prefix=/usr: a copy of it elsewhere is used as pkg-config
# relocates any package, by naming the prefix.
pc() {
    PKG_CONFIG_PATH="$pcdir" pkg-config --define-variable=prefix="$prefix" "$@"
}
pc_host() {  # pc_host MODULE SOURCE
    local module=$1 source=$2 out="$work/pc-$1"
    g++ -std=c++17 "$source" $(pc --cflags "$module") $(pc --libs "$module") \
        -Wl,-rpath,"$(pc --variable=libdir "$module")" -o "$out"
    "$out" >/dev/null
    echo "ok: pkg-config $module"
}
pc_host QrUtGeom2D tests/consumer/main.cpp
if ((has_index)); then
    pc_host QrUtGeom2DIndex tests/consumer-index/main.cpp
fi

if [[ "$shared" == ON && -n "$libs" ]]; then
    bash tools/check-exports.sh $libs
fi

if ((built)); then
    # Absolute install directories: the pkg-config file names them as they are.
    quiet cmake -S . -B "$work/absolute" -G Ninja -DQRUTGEOM2D_BUILD_TESTS=OFF \
        -DQRUTGEOM2D_BUILD_EXAMPLES=OFF -DCMAKE_INSTALL_PREFIX=/opt/q \
        -DCMAKE_INSTALL_LIBDIR=/opt/q/lib64 -DCMAKE_INSTALL_INCLUDEDIR=/opt/q/inc
    for pcfile in "$work/absolute/QrUtGeom2D.pc" "$work/absolute/QrUtGeom2DIndex.pc"; do
        [[ -f "$pcfile" ]] || continue
        grep -qx 'libdir=/opt/q/lib64' "$pcfile" && grep -qx 'includedir=/opt/q/inc' "$pcfile" \
            || { cat "$pcfile"; echo "FAILED: $pcfile with absolute install directories"; exit 1; }
    done
    echo "ok: pkg-config files with absolute install directories"

    # Vendored with add_subdirectory: the host builds, and no test or example target exists.
    # BUILD_SHARED_LIBS unset (the shared run) or OFF (the static run): static libraries.
    sub_args=()
    [[ "$shared" == OFF ]] && sub_args+=(-DBUILD_SHARED_LIBS=OFF)
    quiet cmake -S tests/subproject -B "$work/sub" -G Ninja -DQRUTGEOM2D_SOURCE_DIR="$src" "${sub_args[@]}"
    quiet cmake --build "$work/sub" -j "$jobs"
    "$work/sub/host" >/dev/null
    if [[ -n "$(find "$work/sub" -name 'lib*.so*')" ]]; then
        echo "FAILED: add_subdirectory without BUILD_SHARED_LIBS built shared libraries"; exit 1
    fi
    if cmake --build "$work/sub" --target help | grep -E -q "_tests|demo|viewer"; then
        echo "add_subdirectory build defines test or example targets"; exit 1
    fi
    if grep -q "^CMAKE_BUILD_TYPE:STRING=." "$work/sub/CMakeCache.txt"; then
        echo "add_subdirectory build set the host's CMAKE_BUILD_TYPE"; exit 1
    fi
    echo "ok: add_subdirectory (static libraries unless BUILD_SHARED_LIBS says otherwise)"

    # The rest does not depend on the libraries this run installed: the shared run does it.
    if [[ "$shared" == OFF ]]; then
        echo "install check passed (static libraries)"
        exit 0
    fi

    # QRUTGEOM2D_BUILD_INDEX: ON builds the index with nothing beyond the standard library (Boost
    # out of sight); OFF builds none.
    quiet cmake -S tests/subproject -B "$work/sub-on" -G Ninja -DQRUTGEOM2D_SOURCE_DIR="$src" \
        -DQRUTGEOM2D_BUILD_INDEX=ON -DCMAKE_DISABLE_FIND_PACKAGE_Boost=ON
    if ! cmake --build "$work/sub-on" --target help | grep -q QrUtGeom2DIndex; then
        echo "FAILED: QRUTGEOM2D_BUILD_INDEX=ON defines no index"; exit 1
    fi
    quiet cmake -S tests/subproject -B "$work/sub-off" -G Ninja -DQRUTGEOM2D_SOURCE_DIR="$src" \
        -DQRUTGEOM2D_BUILD_INDEX=OFF
    if cmake --build "$work/sub-off" --target help | grep -q QrUtGeom2DIndex; then
        echo "FAILED: QRUTGEOM2D_BUILD_INDEX=OFF still defines the index"; exit 1
    fi
    echo "ok: QRUTGEOM2D_BUILD_INDEX=ON builds the index without Boost, OFF builds none"

    # FetchContent: the host installs its program and runs it from the install folder, where
    # the build folder is gone.
    for form in static shared; do
        args=(-DQRUTGEOM2D_SOURCE_DIR="$src")
        [[ "$form" == shared ]] && args+=(-DBUILD_SHARED_LIBS=ON -DQRUTGEOM2D_INSTALL=ON)
        quiet cmake -S tests/fetchcontent -B "$work/fetch-$form" -G Ninja "${args[@]}" \
            -DCMAKE_INSTALL_PREFIX="$work/fetch-$form-prefix"
        quiet cmake --build "$work/fetch-$form" -j "$jobs"
        quiet cmake --install "$work/fetch-$form"
        rm -rf "$work/fetch-$form"
        (cd / && "$work/fetch-$form-prefix/bin/fetch-host") >"$work/run.log" 2>&1 \
            || { cat "$work/run.log"; echo "FAILED: the FetchContent host ($form) from its install folder"; exit 1; }
        echo "ok: FetchContent host ($form libraries) runs from its install folder: $(cat "$work/run.log")"
    done
fi
echo "install check passed ($([[ $shared == ON ]] && echo shared || echo static) libraries)"
