# SPDX-License-Identifier: MIT
# Packages: `cpack -G DEB` and `cpack -G TGZ` in the build folder (tools/deb-build.sh makes
# the Debian packages as they are meant to be built: prefix /usr, so that the libraries go to
# the multiarch folder, with QRUTGEOM2D_DEBIAN_PACKAGES=ON).
# The .deb files are split as distributions split a library and its programs:
#   libqrutgeom2d<SOVERSION>  the shared libraries (Runtime)
#   libqrutgeom2d-dev         headers, link names, package config, pkg-config (Development)
#   g2d-viewer, g2d-import,   each program with its manual page (and the viewer's desktop
#   g2d-export                entry and MIME type)
#   libqrutgeom2d-doc         the API reference, when it was built (Documentation)
# The tar package holds everything in one tree.
set(QRUTGEOM2D_PACKAGE_MAINTAINER "The QrUtGeom2D authors <qrutgeom2d@example.org>" CACHE STRING
    "Maintainer field of the Debian packages (name <address>)")
string(REPLACE "." "" _qrutgeom2d_so_digits "${QRUTGEOM2D_SOVERSION}")
set(QRUTGEOM2D_DEB_RUNTIME "libqrutgeom2d${QRUTGEOM2D_SOVERSION}")
set(QRUTGEOM2D_DEB_NAMES
    "${QRUTGEOM2D_DEB_RUNTIME};libqrutgeom2d-dev;g2d-viewer;g2d-import;g2d-export;libqrutgeom2d-doc")
set(QRUTGEOM2D_DEB_COMPONENTS "Runtime;Development;Viewer;Import;Export;Documentation")

# The Debian files each package carries in /usr/share/doc/<package>: the copyright (the
# licence in the machine-readable form) and a changelog.
if(QRUTGEOM2D_DEBIAN_PACKAGES)
    set(deb_dir "${PROJECT_BINARY_DIR}/debian")
    file(READ "${PROJECT_SOURCE_DIR}/LICENSE" licence)
    string(REGEX REPLACE "\n$" "" licence "${licence}")
    string(REGEX REPLACE "\n\n" "\n.\n" licence "${licence}")
    string(REGEX REPLACE "\n" "\n " licence "${licence}")
    string(TIMESTAMP year "%Y" UTC)
    string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
    file(WRITE "${deb_dir}/copyright"
        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
        "Upstream-Name: QrUtGeom2D\n\n"
        "Files: *\nCopyright: ${year} The QrUtGeom2D authors\nLicense: Expat\n ${licence}\n")
    file(WRITE "${deb_dir}/changelog.Debian"
        "qrutgeom2d (${PROJECT_VERSION}-1) unstable; urgency=medium\n\n"
        "  * Release ${PROJECT_VERSION}; see /usr/share/doc/libqrutgeom2d-dev for the changes.\n\n"
        " -- ${QRUTGEOM2D_PACKAGE_MAINTAINER}  ${date}\n")
    find_program(QRUTGEOM2D_GZIP NAMES gzip REQUIRED)
    execute_process(COMMAND "${QRUTGEOM2D_GZIP}" -9nf "${deb_dir}/changelog.Debian")
    foreach(name component IN ZIP_LISTS QRUTGEOM2D_DEB_NAMES QRUTGEOM2D_DEB_COMPONENTS)
        if((component STREQUAL "Viewer" AND NOT TARGET g2d-viewer)
           OR (component STREQUAL "Import" AND NOT TARGET g2d-import)
           OR (component STREQUAL "Export" AND NOT TARGET g2d-export)
           OR (component STREQUAL "Documentation" AND NOT QRUTGEOM2D_BUILD_DOCS))
            continue()
        endif()
        install(FILES "${deb_dir}/copyright" "${deb_dir}/changelog.Debian.gz"
            DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/${name}" COMPONENT ${component})
    endforeach()
endif()

set(CPACK_PACKAGE_NAME "qrutgeom2d")
set(CPACK_PACKAGE_VENDOR "The QrUtGeom2D authors")
set(CPACK_PACKAGE_CONTACT "${QRUTGEOM2D_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_SOURCE_DIR}/packaging/CPackProject.cmake")
set(CPACK_STRIP_FILES ON)
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)

set(CPACK_DEB_COMPONENT_INSTALL ON)
get_cmake_property(_qrutgeom2d_components COMPONENTS)
set(CPACK_COMPONENTS_ALL "")
foreach(component IN LISTS QRUTGEOM2D_DEB_COMPONENTS)
    if(component IN_LIST _qrutgeom2d_components)
        list(APPEND CPACK_COMPONENTS_ALL ${component})
    endif()
endforeach()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)  # the Debian revision of this packaging
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QRUTGEOM2D_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # dpkg-shlibdeps (dpkg-dev) fills in Depends
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# dpkg-shlibdeps finds this project's own libraries in the package being made.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
    "${PROJECT_BINARY_DIR}/_CPack_Packages/${CMAKE_SYSTEM_NAME}/DEB/qrutgeom2d-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}/Runtime${CMAKE_INSTALL_FULL_LIBDIR}")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME "${QRUTGEOM2D_DEB_RUNTIME}")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION "libs")
# The dynamic linker's cache is refreshed by dpkg's ldconfig trigger.
file(WRITE "${PROJECT_BINARY_DIR}/debian/triggers" "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA "${PROJECT_BINARY_DIR}/debian/triggers")
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "C++ library for interactive 2D drawing and viewing applications
QrUtGeom2D is a C++17 class library for interactive 2D drawing and viewing
applications: an entity model with spatial queries and observers, mouse
interaction states, a 2D camera and a text form of a model.
.
This package holds the shared libraries.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME "libqrutgeom2d-dev")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION "libdevel")
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS Runtime)
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION "C++ library for interactive 2D drawing applications (development)
QrUtGeom2D is a C++17 class library for interactive 2D drawing and viewing
applications: an entity model with spatial queries and observers, mouse
interaction states, a 2D camera and a text form of a model.
.
This package holds the headers, the CMake package configuration and the
pkg-config files.")

set(CPACK_DEBIAN_VIEWER_PACKAGE_NAME "g2d-viewer")
set(CPACK_DEBIAN_VIEWER_PACKAGE_SECTION "graphics")
set(CPACK_COMPONENT_VIEWER_DEPENDS Runtime)
set(CPACK_COMPONENT_VIEWER_DESCRIPTION "viewer and editor of 2D drawings
g2d-viewer opens a drawing (.g2d) or a vector map that GDAL reads in a window,
where it can be panned, zoomed, selected, drawn on, edited, undone and saved.
It never drops unsaved changes without asking.")

set(CPACK_DEBIAN_IMPORT_PACKAGE_NAME "g2d-import")
set(CPACK_DEBIAN_IMPORT_PACKAGE_SECTION "graphics")
set(CPACK_COMPONENT_IMPORT_DEPENDS Runtime)
set(CPACK_COMPONENT_IMPORT_DESCRIPTION "converter of vector maps into 2D drawings
g2d-import reads any vector source that GDAL/OGR opens (GeoJSON, Shapefile,
GeoPackage, DXF, GPX, ...) and writes its shapes as a .g2d drawing, which
g2d-viewer opens.")

set(CPACK_DEBIAN_EXPORT_PACKAGE_NAME "g2d-export")
set(CPACK_DEBIAN_EXPORT_PACKAGE_SECTION "graphics")
set(CPACK_COMPONENT_EXPORT_DEPENDS Runtime)
set(CPACK_COMPONENT_EXPORT_DESCRIPTION "converter of 2D drawings back into vector maps
g2d-export writes a .g2d drawing out through GDAL/OGR as GeoJSON, GeoPackage,
ESRI Shapefile, DXF, FlatGeobuf or CSV, with its layers, attributes, texts and
coordinate origin, as g2d-import read them.")

set(CPACK_DEBIAN_DOCUMENTATION_PACKAGE_NAME "libqrutgeom2d-doc")
set(CPACK_DEBIAN_DOCUMENTATION_PACKAGE_SECTION "doc")
set(CPACK_DEBIAN_DOCUMENTATION_PACKAGE_ARCHITECTURE "all")
set(CPACK_COMPONENT_DOCUMENTATION_DESCRIPTION "API reference of QrUtGeom2D
The API reference of the QrUtGeom2D C++ library in HTML, with the guides to
the entity model, the viewer, the import, performance and reliability.")
include(CPack)
