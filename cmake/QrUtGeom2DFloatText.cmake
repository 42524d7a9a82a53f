# SPDX-License-Identifier: MIT
# Floating-point text for UtG2TextForm: std::from_chars where the standard library has it for
# float and double (libstdc++ 11 and later), else the header-only fast_float (Debian's
# libfast-float-dev), taken at build time only: its headers are a private include path of the
# library, nothing of it is installed or in the link interface, and the library needs nothing
# of it at run time. QRUTGEOM2D_FLOAT_TEXT picks one: AUTO (the default), STD or FAST_FLOAT
# (which lets a libstdc++ build check the fallback against the same tests).
set(QRUTGEOM2D_FLOAT_TEXT AUTO CACHE STRING
    "Floating-point text parser: AUTO, STD (std::from_chars) or FAST_FLOAT (fast_float headers)")
set_property(CACHE QRUTGEOM2D_FLOAT_TEXT PROPERTY STRINGS AUTO STD FAST_FLOAT)

include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_QUIET ON)
set(CMAKE_REQUIRED_FLAGS "${CMAKE_CXX17_STANDARD_COMPILE_OPTION}")
check_cxx_source_compiles([[
#include <charconv>
int main()
{
    const char text[] = "1.5";
    float f = 0;
    double d = 0;
    auto a = std::from_chars(text, text + 3, f);
    auto b = std::from_chars(text, text + 3, d);
    return a.ptr == b.ptr ? 0 : 1;
}
]] QRUTGEOM2D_HAVE_FLOAT_FROM_CHARS)
unset(CMAKE_REQUIRED_FLAGS)
unset(CMAKE_REQUIRED_QUIET)

set(_qrutgeom2d_float_text "${QRUTGEOM2D_FLOAT_TEXT}")
if(_qrutgeom2d_float_text STREQUAL "AUTO")
    if(QRUTGEOM2D_HAVE_FLOAT_FROM_CHARS)
        set(_qrutgeom2d_float_text STD)
    else()
        set(_qrutgeom2d_float_text FAST_FLOAT)
    endif()
endif()

if(_qrutgeom2d_float_text STREQUAL "STD")
    if(NOT QRUTGEOM2D_HAVE_FLOAT_FROM_CHARS)
        message(FATAL_ERROR "QRUTGEOM2D_FLOAT_TEXT=STD, but this standard library has no "
                            "std::from_chars for float and double.")
    endif()
elseif(_qrutgeom2d_float_text STREQUAL "FAST_FLOAT")
    find_path(QRUTGEOM2D_FAST_FLOAT_INCLUDE_DIR fast_float/fast_float.h
        DOC "Folder holding fast_float/fast_float.h (header-only, needed at build time only)")
    if(NOT QRUTGEOM2D_FAST_FLOAT_INCLUDE_DIR)
        message(FATAL_ERROR "This standard library has no std::from_chars for float and double "
                            "(libc++, for one): install the header-only fast_float "
                            "(Debian: libfast-float-dev) or set QRUTGEOM2D_FAST_FLOAT_INCLUDE_DIR "
                            "to the folder holding fast_float/fast_float.h.")
    endif()
    # Only the one source that parses numbers sees it; the library's users never do.
    set_source_files_properties("${PROJECT_SOURCE_DIR}/src/model/UtG2TextForm.cpp"
        TARGET_DIRECTORY QrUtGeom2D
        PROPERTIES INCLUDE_DIRECTORIES "${QRUTGEOM2D_FAST_FLOAT_INCLUDE_DIR}"
                   COMPILE_DEFINITIONS QRUTGEOM2D_FAST_FLOAT)
else()
    message(FATAL_ERROR "QRUTGEOM2D_FLOAT_TEXT must be AUTO, STD or FAST_FLOAT, not "
                        "\"${QRUTGEOM2D_FLOAT_TEXT}\".")
endif()
message(STATUS "QrUtGeom2D: floating-point text through ${_qrutgeom2d_float_text}")
unset(_qrutgeom2d_float_text)
