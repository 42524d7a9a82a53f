// SPDX-License-Identifier: MIT
// Export macro of the viewer layer's shared library.
#ifndef VUZEDUZU_EXPORT_H
#define VUZEDUZU_EXPORT_H

#if defined(VUZEDUZU_STATIC)  // static library: nothing to export or import
#define VUZEDUZU_API
#elif defined(_WIN32)
#if defined(VUZEDUZU_BUILDING)
#define VUZEDUZU_API __declspec(dllexport)
#else
#define VUZEDUZU_API __declspec(dllimport)
#endif
#else
#define VUZEDUZU_API __attribute__((visibility("default")))
#endif

#endif
