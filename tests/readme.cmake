# SPDX-License-Identifier: MIT
# The hosts of the README and of docs/entities.md (examples/hosts) run as tests, so that they
# stay true.
get_property(hosts GLOBAL PROPERTY QRUTGEOM2D_DOC_HOSTS)
foreach(target IN LISTS hosts)
    string(REGEX REPLACE "^qrutgeom2d_" "" name "${target}")
    add_test(NAME doc.${name} COMMAND ${target} WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
    set_tests_properties(doc.${name} PROPERTIES LABELS "unit")
endforeach()
