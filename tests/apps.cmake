# SPDX-License-Identifier: MIT
# The applications' tests (apps/), mirroring their folders: tests/apps/<application>/.
file(GLOB app_scripts CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/apps/*.cmake")
foreach(script IN LISTS app_scripts)
    include(${script})
endforeach()
