# SPDX-License-Identifier: MIT
# The viewer driven through real X events (label "gui"). Needs a virtual X server and the
# tools that drive and photograph it; off by default so that the unit-test runs need no X.
# .ci/steps/50-gui.sh turns it on in a build of its own.
option(QRUTGEOM2D_GUI_TESTS "Register the viewer's X11 test (needs xvfb-run, xdotool, ImageMagick)" OFF)

if(QRUTGEOM2D_GUI_TESTS)
    find_program(QRUTGEOM2D_XVFB_RUN xvfb-run)
    find_program(QRUTGEOM2D_XDOTOOL xdotool)
    find_program(QRUTGEOM2D_IMPORT import)
    find_program(QRUTGEOM2D_CONVERT convert)
    if(NOT TARGET g2d-viewer)
        message(STATUS "QrUtGeom2D: viewer GUI test skipped: g2d-viewer is not built (SDL2 missing)")
    elseif(NOT QRUTGEOM2D_XVFB_RUN OR NOT QRUTGEOM2D_XDOTOOL OR NOT QRUTGEOM2D_IMPORT
           OR NOT QRUTGEOM2D_CONVERT)
        message(STATUS "QrUtGeom2D: viewer GUI test skipped: needs xvfb-run, xdotool and ImageMagick")
    else()
        add_test(NAME viewer_gui
            COMMAND ${QRUTGEOM2D_XVFB_RUN} -a -s "-screen 0 1024x768x24 -nolisten tcp"
                bash "${CMAKE_CURRENT_SOURCE_DIR}/apps/viewer/viewer_gui_test.sh" $<TARGET_FILE:g2d-viewer>)
        set_tests_properties(viewer_gui PROPERTIES LABELS "gui" TIMEOUT 180)
    endif()
endif()

# The viewer's file handling, undo history, fitting of texts, level-of-detail rules and
# progress stream, without SDL or X.
if(TARGET QrUtGeom2DViewerFiles)
    set(viewer_tests "${CMAKE_CURRENT_SOURCE_DIR}/apps/viewer")
    add_executable(qrutgeom2d_viewer_files_tests "${viewer_tests}/ModelFileTest.cpp"
        "${viewer_tests}/UndoStackTest.cpp" "${viewer_tests}/TextFitTest.cpp"
        "${viewer_tests}/LodCanvasTest.cpp" "${viewer_tests}/ProgressStreamTest.cpp"
        "${viewer_tests}/ViewerLayersIndexTest.cpp")
    target_link_libraries(qrutgeom2d_viewer_files_tests PRIVATE QrUtGeom2DViewerFiles
        QrUtGeom2DShapes GTest::gtest_main)
    set_target_properties(qrutgeom2d_viewer_files_tests PROPERTIES CXX_EXTENSIONS OFF)
    target_compile_features(qrutgeom2d_viewer_files_tests PRIVATE cxx_std_17)
    qrutgeom2d_strict_warnings(qrutgeom2d_viewer_files_tests)
    gtest_discover_tests(qrutgeom2d_viewer_files_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "unit")
endif()

# The viewer's logic in-process: the window on SDL's dummy video driver, driven by pushed
# events. Runs in the plain and the ASan builds, no X needed.
if(TARGET QrUtGeom2DViewerWindow)
    add_executable(qrutgeom2d_viewer_window_tests "${CMAKE_CURRENT_SOURCE_DIR}/apps/viewer/ViewerWindowTest.cpp"
        "${CMAKE_CURRENT_SOURCE_DIR}/apps/viewer/ViewerFeaturesTest.cpp"
        "${CMAKE_CURRENT_SOURCE_DIR}/apps/viewer/ViewerLayersTest.cpp"
        "${CMAKE_CURRENT_SOURCE_DIR}/apps/viewer/DrawDetailTest.cpp")
    target_link_libraries(qrutgeom2d_viewer_window_tests PRIVATE QrUtGeom2DViewerWindow GTest::gtest_main)
    target_compile_definitions(qrutgeom2d_viewer_window_tests PRIVATE
        QRUTGEOM2D_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    if(TARGET QrUtGeom2DImport)
        target_compile_definitions(qrutgeom2d_viewer_window_tests PRIVATE QRUTGEOM2D_VIEWER_IMPORT)
    endif()
    set_target_properties(qrutgeom2d_viewer_window_tests PROPERTIES CXX_EXTENSIONS OFF)
    target_compile_features(qrutgeom2d_viewer_window_tests PRIVATE cxx_std_17)
    qrutgeom2d_strict_warnings(qrutgeom2d_viewer_window_tests)
    gtest_discover_tests(qrutgeom2d_viewer_window_tests DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS "unit" ENVIRONMENT "SDL_VIDEODRIVER=dummy")
endif()

# g2d-viewer --export-view from the command line, headless (SDL's dummy driver).
if(TARGET g2d-viewer)
    add_test(NAME viewer.export_view
        COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/apps/viewer/export_view_test.sh"
            $<TARGET_FILE:g2d-viewer> "${PROJECT_SOURCE_DIR}/apps/viewer/sample.g2d")
    set_tests_properties(viewer.export_view PROPERTIES LABELS "unit" TIMEOUT 60)
endif()
