# SPDX-License-Identifier: MIT
# Smoke test of the demo host program: it runs its whole session and checks its own results;
# the test passes when the demo exits 0 (every check held, no sanitizer report) and prints no
# mismatch.
if(TARGET qrutgeom2d-demo)
    add_test(NAME demo.session
        COMMAND qrutgeom2d-demo --out "${CMAKE_CURRENT_BINARY_DIR}/demo-output")
    set_tests_properties(demo.session PROPERTIES
        LABELS "demo"
        FAIL_REGULAR_EXPRESSION "MISMATCH")
endif()
