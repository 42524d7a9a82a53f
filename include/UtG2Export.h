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

#endif
