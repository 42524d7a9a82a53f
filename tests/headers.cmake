# SPDX-License-Identifier: MIT
# Every public header compiles on its own, as C++17 and as C++20, with strict warnings, in the
# flat include form ("UtG2DefaultModel.h", "ZnBase/ZnMB2DT.h"), and as C++17 in the prefixed
# one (<QrUtGeom2D/UtG2DefaultModel.h>). The installed layout is checked the same way by the test
# headers.installed (tools/check-headers.sh on the Development component installed here).
file(GLOB qrutgeom2d_public_headers RELATIVE "${PROJECT_SOURCE_DIR}" CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/include/*.h"
    "${PROJECT_SOURCE_DIR}/siblings/*.h"
    "${PROJECT_SOURCE_DIR}/ZnBase/*.h")
set(qrutgeom2d_header_sources "")
set(qrutgeom2d_prefixed_sources "")
foreach(header IN LISTS qrutgeom2d_public_headers)
    string(REGEX REPLACE "^(include|siblings)/" "" name "${header}")
    string(REPLACE "/" "_" stem "${name}")
    string(REGEX REPLACE "\\.h$" "" stem "${stem}")
    set(source "${CMAKE_CURRENT_BINARY_DIR}/header_check/${stem}.cpp")
    file(CONFIGURE OUTPUT "${source}" CONTENT "#include \"${name}\"\n#include \"${name}\"\n")
    set(prefixed "${CMAKE_CURRENT_BINARY_DIR}/header_check/${stem}_prefixed.cpp")
    file(CONFIGURE OUTPUT "${prefixed}"
        CONTENT "#include <QrUtGeom2D/${name}>\n#include <QrUtGeom2D/${name}>\n")
    list(APPEND qrutgeom2d_header_sources "${source}")
    list(APPEND qrutgeom2d_prefixed_sources "${prefixed}")
endforeach()
foreach(standard IN ITEMS 17 20)
    set(sources ${qrutgeom2d_header_sources})
    if(standard EQUAL 17)  # the include form does not depend on the standard: once is enough
        list(APPEND sources ${qrutgeom2d_prefixed_sources})
    endif()
    add_library(qrutgeom2d_headers_cxx${standard} OBJECT ${sources})
    target_link_libraries(qrutgeom2d_headers_cxx${standard} PRIVATE QrUtGeom2D)
    if(TARGET QrUtGeom2DIndex)
        target_link_libraries(qrutgeom2d_headers_cxx${standard} PRIVATE QrUtGeom2DIndex)
    endif()
    set_target_properties(qrutgeom2d_headers_cxx${standard} PROPERTIES
        CXX_STANDARD ${standard} CXX_STANDARD_REQUIRED ON CXX_EXTENSIONS OFF)
    qrutgeom2d_strict_warnings(qrutgeom2d_headers_cxx${standard})
endforeach()

if(QRUTGEOM2D_INSTALL AND NOT CMAKE_CROSSCOMPILING AND NOT WIN32)
    find_program(QRUTGEOM2D_BASH NAMES bash)
    if(QRUTGEOM2D_BASH)
        set(qrutgeom2d_header_prefix "${CMAKE_CURRENT_BINARY_DIR}/installed-headers")
        add_test(NAME headers.installed
            COMMAND "${QRUTGEOM2D_BASH}" -c "rm -rf \"$1\" && \"$2\" --install \"$3\" --component Development --prefix \"$1\" >/dev/null && bash \"$4\" \"$1\" \"$5\""
                    headers "${qrutgeom2d_header_prefix}" "${CMAKE_COMMAND}" "${PROJECT_BINARY_DIR}"
                    "${PROJECT_SOURCE_DIR}/tools/check-headers.sh" "${CMAKE_CXX_COMPILER}")
        set_tests_properties(headers.installed PROPERTIES LABELS "unit" TIMEOUT 120)
    endif()
endif()
