// SPDX-License-Identifier: MIT
// Export macro of the entity layer's shared library.
#ifndef REREVA_EXPORT_H
#define REREVA_EXPORT_H

#if defined(REREVA_STATIC)  // static library: nothing to export or import
#define REREVA_API
#elif defined(_WIN32)
#if defined(REREVA_BUILDING)
#define REREVA_API __declspec(dllexport)
#else
#define REREVA_API __declspec(dllimport)
#endif
#else
#define REREVA_API __attribute__((visibility("default")))
#endif

#endif
