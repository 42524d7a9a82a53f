# SPDX-License-Identifier: MIT
# The C++ examples of the README and of docs/entities.md are built and run as tests, so that
# they stay true (tests/consumer-docs builds the same ones against the installed package).
include("${PROJECT_SOURCE_DIR}/cmake/QrUtGeom2DDocExamples.cmake")
foreach(doc IN ITEMS README.md docs/entities.md)
    if(NOT EXISTS "${PROJECT_SOURCE_DIR}/${doc}")
        continue()
    endif()
    qrutgeom2d_doc_examples("${PROJECT_SOURCE_DIR}/${doc}" "${CMAKE_CURRENT_BINARY_DIR}/readme"
        sources)
    foreach(source IN LISTS sources)
        get_filename_component(name "${source}" NAME_WE)
        set(target qrutgeom2d_${name})
        add_executable(${target} "${source}")
        target_link_libraries(${target} PRIVATE QrUtGeom2D QrUtGeom2DShapes)
        qrutgeom2d_strict_warnings(${target})
        add_test(NAME doc.${name} COMMAND ${target}
            WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/readme")
        set_tests_properties(doc.${name} PROPERTIES LABELS "unit")
    endforeach()
endforeach()
