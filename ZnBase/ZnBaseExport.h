// SPDX-License-Identifier: MIT
// Export macro of the base types. On Windows the entity layer's DLL (ReReva) carries
// ZnSerializableObj and the float specialisations of the value types that exported classes
// hold, so that those classes keep MSVC's dll-interface rule (no C4275, no C4251). It keys on
// ReRevaExport.h's defines: REREVA_BUILDING while ReReva is built, REREVA_STATIC when static.
#ifndef ZNBASE_ZNBASEEXPORT_H
#define ZNBASE_ZNBASEEXPORT_H

#if defined(_WIN32) && defined(REREVA_STATIC)
#define ZNBASE_API
#elif defined(_WIN32) && defined(REREVA_BUILDING)
#define ZNBASE_API __declspec(dllexport)
#elif defined(_WIN32)
#define ZNBASE_API __declspec(dllimport)
#else
#define ZNBASE_API __attribute__((visibility("default")))
#endif

#endif
