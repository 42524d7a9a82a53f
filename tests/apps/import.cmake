# SPDX-License-Identifier: MIT
# The GDAL import and g2d-import's exit status and output file, when GDAL was found.
if(TARGET QrUtGeom2DImport)
    find_package(GDAL CONFIG REQUIRED)
    add_executable(qrutgeom2d_import_tests "${CMAKE_CURRENT_SOURCE_DIR}/apps/import/ImportTest.cpp")
    target_link_libraries(qrutgeom2d_import_tests PRIVATE QrUtGeom2DImport GDAL::GDAL
        GTest::gtest_main)
    set_target_properties(qrutgeom2d_import_tests PROPERTIES CXX_EXTENSIONS OFF)
    target_compile_features(qrutgeom2d_import_tests PRIVATE cxx_std_17)
    qrutgeom2d_strict_warnings(qrutgeom2d_import_tests)
    gtest_discover_tests(qrutgeom2d_import_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "unit")

    add_test(NAME import_cli
        COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/apps/import/import_cli_test.sh" $<TARGET_FILE:g2d-import>)
    set_tests_properties(import_cli PROPERTIES LABELS "unit" TIMEOUT 60)
else()
    message(STATUS "QrUtGeom2D: import tests skipped: g2d-import is not built (GDAL missing)")
endif()
