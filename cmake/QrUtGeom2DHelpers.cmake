# SPDX-License-Identifier: MIT
# Build helpers shared by every target of this project.

# The include forms hosts use: "ZnBase/ZnMB2DT.h", "UtG2DefaultModel.h", "G2BsEntity.h", and
# each of them prefixed, <QrUtGeom2D/UtG2DefaultModel.h> (the installed prefix's include folder).
function(qrutgeom2d_public_includes target)
    target_include_directories(${target} PUBLIC
        "$<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>"
        "$<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>"
        "$<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/siblings>"
        "$<BUILD_INTERFACE:${QRUTGEOM2D_GENERATED_DIR}>"
        "$<BUILD_INTERFACE:${QRUTGEOM2D_GENERATED_DIR}/include>"
        "$<INSTALL_INTERFACE:${QRUTGEOM2D_INSTALL_INCLUDEDIR}>"
        "$<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>")
endfunction()

# Strict warnings on this project's own targets only; never PUBLIC.
function(qrutgeom2d_strict_warnings)
    foreach(target IN LISTS ARGN)
        if(MSVC)
            target_compile_options(${target} PRIVATE /W4 $<$<BOOL:${QRUTGEOM2D_WERROR}>:/WX>)
        else()
            target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic
                $<$<BOOL:${QRUTGEOM2D_WERROR}>:-Werror>)
        endif()
    endforeach()
endfunction()

# While the major version is 0 every minor version may change the binary interface, so the
# shared libraries' SONAME carries major.minor; from 1.0 on, the major version alone.
if(PROJECT_VERSION_MAJOR EQUAL 0)
    set(QRUTGEOM2D_SOVERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}")
    set(QRUTGEOM2D_COMPATIBILITY SameMinorVersion)
else()
    set(QRUTGEOM2D_SOVERSION "${PROJECT_VERSION_MAJOR}")
    set(QRUTGEOM2D_COMPATIBILITY SameMajorVersion)
endif()

# Dynamic symbols: only the project's own names leave a shared library (the script's patterns);
# standard-library and Boost template code instantiated inside stays local.
set(QRUTGEOM2D_EXPORT_MAP "${CMAKE_CURRENT_LIST_DIR}/QrUtGeom2D.map")

# Installed programs and libraries find this project's shared libraries through a RUNPATH
# relative to themselves ($ORIGIN), so an installed prefix can move (or be installed with
# `cmake --install --prefix` elsewhere). Distribution packages (QRUTGEOM2D_DEBIAN_PACKAGES)
# carry none, as distributions require: their libraries are in the linker's own folders.
if(QRUTGEOM2D_DEBIAN_PACKAGES)
    set(QRUTGEOM2D_RUNPATH OFF)
else()
    set(QRUTGEOM2D_RUNPATH ON)
endif()
# pkg-config files name the plain prefix under the system prefixes; elsewhere they find the
# prefix from their own place.
if(CMAKE_INSTALL_PREFIX MATCHES "^/usr(/local)?/?$")
    set(QRUTGEOM2D_SYSTEM_PREFIX ON)
else()
    set(QRUTGEOM2D_SYSTEM_PREFIX OFF)
endif()

# An installed program of this project (g2d-viewer, g2d-import, g2d-export): installed into
# the binary folder with its own component (Viewer, Import, Export), finding the shared libraries through a
# RUNPATH relative to itself (see QRUTGEOM2D_RUNPATH).
function(qrutgeom2d_install_tool target)
    if(NOT QRUTGEOM2D_INSTALL)
        return()
    endif()
    if(QRUTGEOM2D_RUNPATH AND NOT APPLE AND NOT WIN32)
        file(RELATIVE_PATH to_libdir "${CMAKE_INSTALL_FULL_BINDIR}" "${CMAKE_INSTALL_FULL_LIBDIR}")
        set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/${to_libdir}")
    endif()
    # g2d-viewer -> component Viewer, g2d-import -> Import, g2d-export -> Export (one Debian
    # package each)
    string(REGEX REPLACE "^g2d-" "" component "${target}")
    string(SUBSTRING "${component}" 0 1 first)
    string(SUBSTRING "${component}" 1 -1 rest)
    string(TOUPPER "${first}" first)
    install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        COMPONENT "${first}${rest}")
endfunction()

# One of this project's libraries: `macro_prefix` names its export macro's defines
# (<prefix>_BUILDING while building it, <prefix>_STATIC for it and its users when static).
# Installed shared libraries find their siblings through RPATH $ORIGIN, so a prefix can move.
function(qrutgeom2d_library target macro_prefix)
    get_target_property(type ${target} TYPE)
    target_compile_definitions(${target} PRIVATE ${macro_prefix}_BUILDING)
    if(type STREQUAL "STATIC_LIBRARY")
        target_compile_definitions(${target} PUBLIC ${macro_prefix}_STATIC)
    endif()
    qrutgeom2d_public_includes(${target})
    target_compile_features(${target} PUBLIC cxx_std_17)
    set_target_properties(${target} PROPERTIES
        CXX_EXTENSIONS OFF
        VERSION ${PROJECT_VERSION}
        SOVERSION ${QRUTGEOM2D_SOVERSION})
    if(type STREQUAL "SHARED_LIBRARY" AND NOT APPLE AND NOT WIN32)
        if(QRUTGEOM2D_RUNPATH)
            set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
        endif()
        set_target_properties(${target} PROPERTIES LINK_DEPENDS "${QRUTGEOM2D_EXPORT_MAP}")
        target_link_options(${target} PRIVATE "LINKER:--version-script=${QRUTGEOM2D_EXPORT_MAP}")
        # A library that calls nothing of libc directly still names it (distributions check
        # that every shared library is linked against the C library).
        if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
            target_link_options(${target} PRIVATE "LINKER:--push-state,--no-as-needed,-lc,--pop-state")
        endif()
    endif()
    qrutgeom2d_strict_warnings(${target})
endfunction()

# A pkg-config file for one installed library. Under /usr and /usr/local it names the plain
# prefix (prefix=/usr, libdir=${prefix}/lib/<multiarch>), so pkg-config drops the system
# folders from the flags (`pkg-config --define-variable=prefix=DIR` uses a copy elsewhere);
# with other relative install directories it finds the prefix from its own place (a moved
# prefix still works); absolute install directories are kept as they are.
function(qrutgeom2d_pkgconfig name description requires libs static_defines)
    if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
        set(PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
        set(PC_LIBDIR "${CMAKE_INSTALL_FULL_LIBDIR}")
    elseif(QRUTGEOM2D_SYSTEM_PREFIX)
        string(REGEX REPLACE "(.)/$" "\\1" PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
        set(PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
    else()
        file(RELATIVE_PATH to_prefix "/root/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/root")
        string(REGEX REPLACE "/$" "" to_prefix "${to_prefix}")
        set(PC_PREFIX "\${pcfiledir}/${to_prefix}")
        set(PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
    endif()
    if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
        set(PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
    else()
        set(PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
    endif()
    set(PC_NAME "${name}")
    set(PC_DESCRIPTION "${description}")
    set(PC_REQUIRES "${requires}")
    set(PC_LIBS "${libs}")
    set(PC_CFLAGS "")
    if(QRUTGEOM2D_LIBRARY_TYPE STREQUAL "STATIC")
        foreach(define IN LISTS static_defines)
            string(APPEND PC_CFLAGS " -D${define}_STATIC")
        endforeach()
    endif()
    configure_file("${PROJECT_SOURCE_DIR}/cmake/QrUtGeom2D.pc.in" "${PROJECT_BINARY_DIR}/${name}.pc"
        @ONLY)
    install(FILES "${PROJECT_BINARY_DIR}/${name}.pc" DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig"
        COMPONENT Development)
endfunction()
