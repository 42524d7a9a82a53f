# SPDX-License-Identifier: MIT
# The viewer on map files through the GDAL import, driven through real X events (label "gui");
# registered with the viewer's GUI test (QRUTGEOM2D_GUI_TESTS, tests/apps/viewer.cmake) when g2d-viewer
# was built with the import.
if(QRUTGEOM2D_GUI_TESTS AND TARGET g2d-viewer AND TARGET QrUtGeom2DImport
   AND QRUTGEOM2D_XVFB_RUN AND QRUTGEOM2D_XDOTOOL AND QRUTGEOM2D_IMPORT AND QRUTGEOM2D_CONVERT)
    add_test(NAME import_gui
        COMMAND ${QRUTGEOM2D_XVFB_RUN} -a -s "-screen 0 1024x768x24 -nolisten tcp"
            bash "${CMAKE_CURRENT_SOURCE_DIR}/apps/viewer/import_gui_test.sh" $<TARGET_FILE:g2d-viewer>)
    set_tests_properties(import_gui PROPERTIES LABELS "gui" TIMEOUT 120)
elseif(QRUTGEOM2D_GUI_TESTS)
    message(STATUS "QrUtGeom2D: import GUI test skipped: needs g2d-viewer with the GDAL import")
endif()
