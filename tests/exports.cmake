# SPDX-License-Identifier: MIT
# Each shared library exports only the project's own names (tools/check-exports.sh).
if(QRUTGEOM2D_LIBRARY_TYPE STREQUAL "SHARED" AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
    find_program(QRUTGEOM2D_NM NAMES nm)
    find_program(QRUTGEOM2D_BASH NAMES bash)
    if(QRUTGEOM2D_NM AND QRUTGEOM2D_BASH)
        foreach(lib IN ITEMS ReReva VuZeduzu QrUtGeom2D QrUtGeom2DIndex)
            if(TARGET ${lib})
                add_test(NAME exports.${lib}
                    COMMAND "${QRUTGEOM2D_BASH}" "${PROJECT_SOURCE_DIR}/tools/check-exports.sh"
                            "$<TARGET_FILE:${lib}>")
                set_tests_properties(exports.${lib} PROPERTIES LABELS "unit")
            endif()
        endforeach()
    endif()
endif()
