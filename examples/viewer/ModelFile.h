// SPDX-License-Identifier: MIT
// Reading and writing a model file for the viewer, so that a bad file never costs the drawing
// on screen: a file is read into a new model that the caller takes only when the whole text
// read cleanly, and a file is written next to its target and renamed over it afterwards.
#ifndef QRUTGEOM2D_VIEWER_MODELFILE_H
#define QRUTGEOM2D_VIEWER_MODELFILE_H

#include <cstddef>
#include <memory>
#include <string>

#include "UtG2IndexedModel.h"

/// Where and why reading a model file stopped.
struct ModelFileReport
{
    bool ok = false;               ///< the whole file read cleanly
    bool missing = false;          ///< the file could not be opened at all
    long long declaredCount = -1;  ///< the count at the start of the file, -1 when unreadable
    std::size_t entitiesRead = 0;  ///< entities read before reading stopped
    long long offset = 0;          ///< byte offset at which reading stopped
    long long line = 1;            ///< line (from 1) of that offset
    std::string message;           ///< one line for the title bar and stderr, empty when ok
};

/// Reads `path` into a new model. Returns the model when every entity the count announces was
/// read and only whitespace follows; otherwise null, with the report saying where reading
/// stopped (entity index, byte offset, line). The caller owns the model returned.
std::unique_ptr<UtG2IndexedModel> ReadModelFile(const std::string& path, ModelFileReport& report);

/// Writes the model's text to `path` through a temporary file beside it, renamed over `path`
/// only once complete. False, `path` untouched and `problem` set, when writing failed.
bool WriteModelFile(const std::string& path, UtG2AbstractModel& model, std::string& problem);

#endif
