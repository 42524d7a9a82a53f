// SPDX-License-Identifier: MIT
// Reading and writing a model file for the viewer, so that neither a bad file nor a failed
// write ever costs the user's drawing. Reading never throws: every error comes back in the
// report with the operating system's reason, and a damaged text still yields the entities
// before the damage. Writing goes through a synced temporary file in the target's directory
// that replaces the target only once complete, keeping the target's mode and owner.
// Nothing here touches a window, so a worker thread may read a file and hand the result over.
#ifndef QRUTGEOM2D_VIEWER_MODELFILE_H
#define QRUTGEOM2D_VIEWER_MODELFILE_H

#include <cstddef>
#include <memory>
#include <string>

#include "CarefulFile.h"
#include "ProgressStream.h"
#include "UtG2IndexedModel.h"

/// What reading a model file gave.
enum class ReadOutcome {
    Clean,       ///< every entity the count announces was read, then only whitespace
    Missing,     ///< no file at that path: nothing read, no model
    Unreadable,  ///< the file could not be opened or read (error holds errno): no model
    Damaged,     ///< the text is damaged: the model holds the entities before the damage
    NotADrawing  ///< not a drawing at all (binary, or no entity count at the start): no model
};

/// Where and why reading a model file stopped.
struct ModelFileReport
{
    ReadOutcome outcome = ReadOutcome::Unreadable;
    int error = 0;                 ///< errno of the failed open or read, 0 otherwise
    bool byteOrderMark = false;    ///< the text started with a UTF-8 byte-order mark (skipped)
    long long declaredCount = -1;  ///< the count at the start of the file, -1 when unreadable
    std::size_t entitiesRead = 0;  ///< entities read before reading stopped
    long long offset = 0;          ///< byte offset in the file at which reading stopped
    long long line = 1;            ///< line (from 1) of that offset
    std::string message;           ///< one line for the status bar and stderr; empty when clean

    bool Clean() const { return outcome == ReadOutcome::Clean; }
};

/// A new empty model of the kind the viewer shows; the caller owns it.
std::unique_ptr<UtG2IndexedModel> NewViewerModel();

/// Reads `path` into a new model the caller owns. Clean and Damaged give a model (Damaged: the
/// entities before the damage, the report saying where reading stopped by entity, line and
/// byte offset); Missing, Unreadable and NotADrawing (a NUL byte in the first 4 KiB, or no
/// entity count at the start: a picture or an archive opened by mistake) give null. Never throws for a bad file. `progress`,
/// when given, hears how far reading got and may stop it (the text then reads as if it ended
/// there: Damaged).
std::unique_ptr<UtG2IndexedModel> ReadModelFile(const std::string& path, ModelFileReport& report,
                                                const ReadProgress& progress = {});

/// Writes the model's text to `path` through WriteCarefully (CarefulFile.h): links followed,
/// only a regular file the user may write replaced (or a read-only one with `options.force`),
/// never a file of `options.inputs`, mode and owner kept, the target untouched on failure.
/// False with `problem` naming the path and the reason. The model is only written.
bool WriteModelFile(const std::string& path, UtG2AbstractModel& model, std::string& problem,
                    const CarefulOptions& options = {});

/// Copies the file at `path` (links followed) to a new file beside it that no file holds yet:
/// `path.unreadable`, else `path.unreadable.1`, `.2` and so on; never replaces a file. True
/// with `kept` set to the new name; false with `problem` holding the OS reason.
bool KeepFileAside(const std::string& path, std::string& kept, std::string& problem);

// --- names of drawings ------------------------------------------------------------------------

/// True for a name the viewer saves drawings under: it ends in ".g2d" (letter case ignored).
bool IsDrawingName(const std::string& path);

/// The drawing that saving what was read from `opened` writes: `opened` itself for a drawing
/// name; for an autosave (`X.autosave`, `X.autosave.N`), the drawing X it was kept for; for any
/// other name (a map, a picture, a name that does not exist), `opened` + ".g2d", so that the
/// file opened is never written over with drawing text.
std::string DrawingNameFor(const std::string& opened);

/// A drawing name for a new import of `source` that no file holds yet: `source.g2d`, else
/// `source.1.g2d`, `source.2.g2d` and so on.
std::string FreeDrawingName(const std::string& source);

/// The autosave of `drawing` worth announcing: the first of `drawing.autosave`,
/// `drawing.autosave.1`, ... that is not older than the drawing and differs from it in its
/// bytes (or any, when the drawing does not exist); empty when there is none.
std::string AutosaveToAnnounce(const std::string& drawing);

/// True when both files can be read and hold the same bytes.
bool SameBytes(const std::string& a, const std::string& b);

#endif
