# SPDX-License-Identifier: MIT
# Build helpers shared by every target of this project.

# The include forms hosts use: "ZnBase/ZnMB2DT.h", "UtG2DefaultModel.h", "G2BsEntity.h".
function(qrutgeom2d_public_includes target)
    target_include_directories(${target} PUBLIC
        "$<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>"
        "$<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>"
        "$<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/siblings>"
        "$<BUILD_INTERFACE:${QRUTGEOM2D_GENERATED_DIR}>"
        "$<INSTALL_INTERFACE:${QRUTGEOM2D_INSTALL_INCLUDEDIR}>")
endfunction()

# Strict warnings on this project's own targets only; never PUBLIC.
function(qrutgeom2d_strict_warnings)
    foreach(target IN LISTS ARGN)
        if(MSVC)
            target_compile_options(${target} PRIVATE /W4 $<$<BOOL:${QRUTGEOM2D_WERROR}>:/WX>)
        else()
            target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic
                $<$<BOOL:${QRUTGEOM2D_WERROR}>:-Werror>)
        endif()
    endforeach()
endfunction()
