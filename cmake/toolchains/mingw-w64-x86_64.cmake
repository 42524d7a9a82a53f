# SPDX-License-Identifier: MIT
# Cross build for 64-bit Windows with mingw-w64 (Debian: g++-mingw-w64-x86-64-posix, the
# POSIX thread model, which has std::thread and std::mutex). Programs built here run under
# wine64 when it is installed: CMake's emulator runs the tests (and GoogleTest's discovery).
#   cmake -S . -B build/mingw -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QRUTGEOM2D_MINGW_TRIPLET x86_64-w64-mingw32)

find_program(CMAKE_CXX_COMPILER NAMES ${QRUTGEOM2D_MINGW_TRIPLET}-g++-posix ${QRUTGEOM2D_MINGW_TRIPLET}-g++)
find_program(CMAKE_C_COMPILER NAMES ${QRUTGEOM2D_MINGW_TRIPLET}-gcc-posix ${QRUTGEOM2D_MINGW_TRIPLET}-gcc)
find_program(CMAKE_RC_COMPILER NAMES ${QRUTGEOM2D_MINGW_TRIPLET}-windres)

list(APPEND CMAKE_FIND_ROOT_PATH /usr/${QRUTGEOM2D_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(QRUTGEOM2D_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(QRUTGEOM2D_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${QRUTGEOM2D_WINE}")
endif()
