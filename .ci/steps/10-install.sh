#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The package as a host meets it, with no LD_LIBRARY_PATH anywhere. One shared build
# (build/package) serves three checks: the installed prefix (find_package with and without
# the Index component, a host without Boost, pkg-config, the documentation's examples,
# add_subdirectory, the exported names), the CPack .deb unpacked with dpkg -x, and the binary
# interface against abi/. Then a static build runs the unit tests of the index, the states,
# the camera, the draw manager, the values, threads and allocation failure (the model's and
# the tools' tests, the longest to build, run in every other build) and the same host checks.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash tools/check-install.sh --build build/package
bash tools/check-package.sh build/package
bash tools/check-abi.sh build/package
bash tools/check-install.sh --static --tests=values,state,camera,draw,index,threads,alloc --build build/static
