// SPDX-License-Identifier: MIT
// Export macro of the QrUtGeom2D shared library: every exported class carries it whole.
#ifndef QRUTGEOM2D_UTG2EXPORT_H
#define QRUTGEOM2D_UTG2EXPORT_H

#if defined(QRUTGEOM2D_STATIC)  // static library: nothing to export or import
#define UTG2_API
#elif defined(_WIN32)
#if defined(QRUTGEOM2D_BUILDING)
#define UTG2_API __declspec(dllexport)
#else
#define UTG2_API __declspec(dllimport)
#endif
#else
#define UTG2_API __attribute__((visibility("default")))
#endif

// Around the few protected data members of standard-library type that derived classes reach by
// name (the observer list, a state's name, the manager's state list). MSVC's C4251 would warn
// that std::list or std::string has no dll-interface; a host and this DLL share one compiler
// and C++ runtime anyway (a C++ class interface needs that), so both sides use the same
// instantiation and the warning is turned off around exactly these members. Private state of
// standard-library type goes behind a plain pointer instead.
#if defined(_MSC_VER)
#define UTG2_STD_MEMBERS_BEGIN __pragma(warning(push)) __pragma(warning(disable : 4251))
#define UTG2_STD_MEMBERS_END __pragma(warning(pop))
#else
#define UTG2_STD_MEMBERS_BEGIN
#define UTG2_STD_MEMBERS_END
#endif

#endif
