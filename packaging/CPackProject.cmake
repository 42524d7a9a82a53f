# SPDX-License-Identifier: MIT
# Read by CPack for each generator. The Debian packages take their synopsis from the first
# line of each component's description, so the project's summary is not put in front of it.
if(CPACK_GENERATOR STREQUAL "DEB")
    unset(CPACK_PACKAGE_DESCRIPTION_SUMMARY)
endif()
