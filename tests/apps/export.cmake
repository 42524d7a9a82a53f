# SPDX-License-Identifier: MIT
# g2d-export: its refusals and exit status, and the round trip through g2d-import on generated
# sources (needs ogr2ogr and ogrinfo: Debian gdal-bin).
if(TARGET g2d-export)
    add_test(NAME export_cli
        COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/apps/export/export_cli_test.sh"
            $<TARGET_FILE:g2d-import> $<TARGET_FILE:g2d-export>)
    set_tests_properties(export_cli PROPERTIES LABELS "unit" TIMEOUT 60)
    add_test(NAME export_round_trip
        COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/apps/export/round_trip_test.sh"
            $<TARGET_FILE:g2d-import> $<TARGET_FILE:g2d-export>)
    set_tests_properties(export_round_trip PROPERTIES LABELS "unit" TIMEOUT 120)
else()
    message(STATUS "QrUtGeom2D: export tests skipped: g2d-export is not built (GDAL missing)")
endif()
