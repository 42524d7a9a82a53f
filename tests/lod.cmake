# SPDX-License-Identifier: MIT
# The viewer's level-of-detail rules and its progress stream, without SDL or X.
if(TARGET QrUtGeom2DViewerFiles)
    file(GLOB lod_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/lod/*.cpp")
    add_executable(qrutgeom2d_lod_tests ${lod_sources})
    target_link_libraries(qrutgeom2d_lod_tests PRIVATE QrUtGeom2DViewerFiles QrUtGeom2DShapes
        GTest::gtest_main)
    set_target_properties(qrutgeom2d_lod_tests PROPERTIES CXX_EXTENSIONS OFF)
    target_compile_features(qrutgeom2d_lod_tests PRIVATE cxx_std_17)
    qrutgeom2d_strict_warnings(qrutgeom2d_lod_tests)
    gtest_discover_tests(qrutgeom2d_lod_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "unit")
endif()
