# SPDX-License-Identifier: MIT
# Writing a user's file without replacing one they did not choose (apps/files).
if(TARGET QrUtGeom2DCarefulFile)
    add_executable(qrutgeom2d_files_tests "${CMAKE_CURRENT_SOURCE_DIR}/apps/files/CarefulFileTest.cpp")
    target_link_libraries(qrutgeom2d_files_tests PRIVATE QrUtGeom2DCarefulFile GTest::gtest_main)
    set_target_properties(qrutgeom2d_files_tests PROPERTIES CXX_EXTENSIONS OFF)
    target_compile_features(qrutgeom2d_files_tests PRIVATE cxx_std_17)
    qrutgeom2d_strict_warnings(qrutgeom2d_files_tests)
    gtest_discover_tests(qrutgeom2d_files_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "unit")
endif()
