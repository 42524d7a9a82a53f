# SPDX-License-Identifier: MIT
# Every public header compiles on its own, as C++17 and as C++20, with strict warnings.
file(GLOB qrutgeom2d_public_headers CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/include/*.h"
    "${PROJECT_SOURCE_DIR}/siblings/*.h"
    "${PROJECT_SOURCE_DIR}/ZnBase/*.h")
set(qrutgeom2d_header_sources "")
foreach(header IN LISTS qrutgeom2d_public_headers)
    get_filename_component(name "${header}" NAME_WE)
    set(source "${CMAKE_CURRENT_BINARY_DIR}/header_check/${name}.cpp")
    file(CONFIGURE OUTPUT "${source}" CONTENT "#include \"${header}\"\n#include \"${header}\"\n")
    list(APPEND qrutgeom2d_header_sources "${source}")
endforeach()
foreach(standard IN ITEMS 17 20)
    add_library(qrutgeom2d_headers_cxx${standard} OBJECT ${qrutgeom2d_header_sources})
    target_link_libraries(qrutgeom2d_headers_cxx${standard} PRIVATE QrUtGeom2D)
    if(TARGET QrUtGeom2DIndex)
        target_link_libraries(qrutgeom2d_headers_cxx${standard} PRIVATE QrUtGeom2DIndex)
    endif()
    set_target_properties(qrutgeom2d_headers_cxx${standard} PROPERTIES
        CXX_STANDARD ${standard} CXX_STANDARD_REQUIRED ON CXX_EXTENSIONS OFF)
    qrutgeom2d_strict_warnings(qrutgeom2d_headers_cxx${standard})
endforeach()
