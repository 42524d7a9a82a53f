// SPDX-License-Identifier: MIT
// GDAL's messages kept for a report instead of going to stderr, shared by the import and the
// export. GDAL's error handler and last error are per thread: one of these affects only the
// thread that made it, and must be destroyed on that thread.
#ifndef QRUTGEOM2D_IMPORT_GDALQUIETERRORS_H
#define QRUTGEOM2D_IMPORT_GDALQUIETERRORS_H

#include <string>

#include <cpl_error.h>

/// While one lives, GDAL's messages on this thread are kept (CPLGetLastErrorMsg) and not
/// printed.
class QuietErrors
{
public:
    /// Keeps the messages from now on, the last one cleared.
    QuietErrors()
    {
        CPLPushErrorHandler(CPLQuietErrorHandler);
        CPLErrorReset();
    }
    /// Prints them again, as before.
    ~QuietErrors() { CPLPopErrorHandler(); }
    QuietErrors(const QuietErrors&) = delete;
    QuietErrors& operator=(const QuietErrors&) = delete;

    /// The last message kept, or `fallback` when there is none.
    static std::string Last(const std::string& fallback)
    {
        const char* message = CPLGetLastErrorMsg();
        return message != nullptr && *message != '\0' ? std::string(message) : fallback;
    }
};

#endif
