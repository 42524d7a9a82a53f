# SPDX-License-Identifier: MIT
# The example shapes (apps/shapes): every listed shape, and each shape's own tests.
if(TARGET QrUtGeom2DShapes AND EXISTS "${PROJECT_SOURCE_DIR}/examples/demo/SvgDrawMngr.cpp")
    file(GLOB shape_tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/apps/shapes/*.cpp")
    set(demo "${PROJECT_SOURCE_DIR}/examples/demo")
    add_executable(qrutgeom2d_shapes_tests ${shape_tests} "${demo}/SvgDrawMngr.cpp"
        "${demo}/DemoView.cpp" "${demo}/EntityLabels.cpp"
        "${PROJECT_SOURCE_DIR}/apps/svg/SvgShapeWriter.cpp")
    target_include_directories(qrutgeom2d_shapes_tests PRIVATE "${demo}" "${PROJECT_SOURCE_DIR}/apps/svg")
    target_compile_definitions(qrutgeom2d_shapes_tests PRIVATE QRUTGEOM2D_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    target_link_libraries(qrutgeom2d_shapes_tests PRIVATE QrUtGeom2DShapes GTest::gtest_main)
    set_target_properties(qrutgeom2d_shapes_tests PROPERTIES CXX_EXTENSIONS OFF)
    target_compile_features(qrutgeom2d_shapes_tests PRIVATE cxx_std_17)
    qrutgeom2d_strict_warnings(qrutgeom2d_shapes_tests)
    gtest_discover_tests(qrutgeom2d_shapes_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "unit")
endif()
