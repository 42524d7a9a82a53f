// SPDX-License-Identifier: MIT
#include "ModelFile.h"

#include "CarefulFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <sstream>

namespace {

// Loads and saves drawings, copies unreadable ones aside and works out the names they go by.
// Loading takes the whole file into memory, rejects what cannot be a drawing, then parses the rest
// and grades it in a report by where the stream stopped. A damaged drawing still comes back as a
// model, so the report's outcome has to be looked at and not just the pointer. The naming
// functions work on the path text, and those that look for free names or autosaves also ask the
// file system.
long long LineOf(const std::string& text, std::size_t offset)
{
    offset = std::min(offset, text.size());
    return 1 + static_cast<long long>(std::count(
                   text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

bool OnlySpaceFrom(const std::string& text, std::size_t offset)
{
    // An offset at or past the end leaves an empty range, which counts as only space. The unsigned
    // char parameter matters because isspace is undefined for negative values.
    return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(std::min(offset, text.size())),
                       text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

// Reads the whole file; 0 or the errno of the failed open, stat or read.
int Slurp(const std::string& path, std::string& text)
{
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0) {
        return errno;
    }
    struct stat st = {};
    if (::fstat(fd.Get(), &st) != 0) {
        return errno;
    }
    // Opening a directory for reading succeeds, so it has to be told apart here.
    if (S_ISDIR(st.st_mode)) {
        return EISDIR;
    }
    // The size only saves reallocations; the loop below reads until the end is reported, so a file
    // that grows meanwhile or a pipe is read too.
    if (S_ISREG(st.st_mode) && st.st_size > 0) {
        text.reserve(static_cast<std::size_t>(st.st_size));
    }
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(fd.Get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (got == 0) {
            return 0;
        }
        // Appends, so the caller passes an empty string; after an error it may hold the part read
        // so far.
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

bool WriteAll(int fd, const std::string& text, int& error)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = errno;
            return false;
        }
        // A write may take fewer bytes than asked: if 4 of 10 go out, the next turn offers the
        // remaining 6.
        done += static_cast<std::size_t>(put);
    }
    return true;
}

std::string Fail(std::string& problem, const std::string& what, int error)
{
    problem = what + ": " + ErrorText(error);
    return problem;
}

}  // namespace

std::unique_ptr<UtG2IndexedModel> NewViewerModel()
{
    return std::make_unique<UtG2IndexedModel>();
}

std::unique_ptr<UtG2IndexedModel> ReadModelFile(const std::string& path, ModelFileReport& report,
                                                const ReadProgress& progress)
{
    report = ModelFileReport();
    std::string text;
    if (const int error = Slurp(path, text)) {
        report.error = error;
        report.outcome = error == ENOENT ? ReadOutcome::Missing : ReadOutcome::Unreadable;
        report.message = path + ": cannot be read: " + ErrorText(error);
        return nullptr;
    }
    // A byte-order mark some editors put first is not part of the text.
    std::size_t skipped = 0;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        report.byteOrderMark = true;
        skipped = 3;
        text.erase(0, 3);
    }

    // The count is read on its own first, so that the report can say "entity i of n".
    {
        std::istringstream head(text);
        long long count = -1;
        // The count is copied only on success, since a failed extraction may store 0, which would
        // look like a drawing with no entities.
        if (head >> count) {
            report.declaredCount = count;
        }
    }

    // A picture, an archive or a document opened by mistake: nothing of it is a drawing, and
    // showing it as an empty damaged one would invite saving over it.
    const std::size_t probe = std::min<std::size_t>(text.size(), 4096);
    // Zero bytes are looked for in the first 4096 bytes only. When both tests hold, the message
    // names the binary data.
    if (report.declaredCount < 0 || std::memchr(text.data(), '\0', probe) != nullptr) {
        report.outcome = ReadOutcome::NotADrawing;
        report.offset = static_cast<long long>(skipped);
        report.message = path + ": not a drawing (" +
                         (std::memchr(text.data(), '\0', probe) != nullptr
                              ? std::string("binary data")
                              : std::string("no entity count at the start")) +
                         ")";
        return nullptr;
    }

    auto model = NewViewerModel();
    ProgressStream in(text, progress);
    model->Read(in);
    report.entitiesRead = model->GetAllElements().size();

    const bool readFailed = in.fail();
    // The writer ends every record with " \n": a last entity ended by the end of the text
    // instead may have lost digits when the file was cut short.
    const bool endedInsideEntity = in.eof() && !readFailed && report.entitiesRead > 0;
    // The flags are saved above because this wipes them; it has to come before tellg, which gives
    // -1 on a stream that failed or hit its end.
    in.clear();
    std::streamoff stop = in.tellg();
    if (stop < 0) {
        stop = static_cast<std::streamoff>(text.size());
    }
    // The skipped mark is added back so that the offset counts bytes of the file: position 120 in
    // the text is 123 in a file with a mark. The line needs no such correction, as the mark holds
    // no newline.
    report.offset = static_cast<long long>(stop) + static_cast<long long>(skipped);
    report.line = LineOf(text, static_cast<std::size_t>(stop));

    std::ostringstream why;
    why << path << ": ";
    if (readFailed) {
        why << "reading stopped at entity " << report.entitiesRead + 1 << " of "
            << report.declaredCount;
    } else if (endedInsideEntity) {
        why << "the file ends inside entity " << report.entitiesRead << " of "
            << report.declaredCount << ", which may be cut short";
    } else if (!OnlySpaceFrom(text, static_cast<std::size_t>(stop))) {
        why << "unexpected text after entity " << report.entitiesRead << " of "
            << report.declaredCount;
    } else {
        // Reached only when reading did not fail, the last entity did not run into the end of the
        // text, and nothing but white space follows it.
        report.outcome = ReadOutcome::Clean;
        return model;
    }
    why << " (line " << report.line << ", byte offset " << report.offset << ")";
    report.message = why.str();
    report.outcome = ReadOutcome::Damaged;
    return model;
}

bool WriteModelFile(const std::string& path, UtG2AbstractModel& model, std::string& problem,
                    const CarefulOptions& options)
{
    return WriteCarefully(
        path, options,
        [&model](std::ostream& out) {
            // The stream's state after writing is the callback's result, so a failed write is
            // reported to WriteCarefully.
            model.Write(out);
            return static_cast<bool>(out);
        },
        problem);
}

// Copies the file's bytes to a new file beside it; kept names that copy only when true is
// returned.
bool KeepFileAside(const std::string& path, std::string& kept, std::string& problem)
{
    std::string source;
    int error = 0;
    // Links are resolved first, so the copy lands beside the real file and not beside the link.
    if (!FollowLinks(path, source, error)) {
        Fail(problem, path, error);
        return false;
    }
    // A copy, not a second name: whatever later writes the file in place leaves it alone.
    std::string bytes;
    if (const int readError = Slurp(source, bytes)) {
        Fail(problem, "cannot read " + source, readError);
        return false;
    }
    for (int n = 0; n < 1000; ++n) {
        // The names tried are "X.unreadable", then "X.unreadable.1" and so on up to
        // "X.unreadable.999".
        kept = source + ".unreadable" + (n == 0 ? std::string() : "." + std::to_string(n));
        // O_EXCL makes the test for an existing file and the creation one step, so no other
        // program can slip a file in between. Only the owner may read or write the copy.
        FileDescriptor copy(::open(kept.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (copy.Get() < 0) {
            if (errno == EEXIST) {
                continue;  // never replace an earlier copy
            }
            Fail(problem, "cannot create " + kept, errno);
            return false;
        }
        // Write, sync and close run in this order and the first to fail sets error; it stays 0
        // only when all three succeed. Close counts too, as some file systems report a failed
        // write only then.
        if (!WriteAll(copy.Get(), bytes, error)) {
            // error holds the reason
        } else if (::fsync(copy.Get()) != 0) {
            error = errno;
        } else {
            error = copy.Close();
        }
        if (error != 0) {
            // A copy that may be incomplete is removed, so that it is not taken for a full one.
            copy.Close();
            ::unlink(kept.c_str());
            Fail(problem, "cannot write " + kept, error);
            return false;
        }
        return true;
    }
    problem = "cannot keep " + source + ": too many unreadable copies beside it";
    return false;
}

// --- names of drawings ------------------------------------------------------------------------

namespace {

bool EndsWithNoCase(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() &&
           std::equal(tail.begin(), tail.end(), text.end() - static_cast<std::ptrdiff_t>(tail.size()),
                      [](char a, char b) {
                          return std::tolower(static_cast<unsigned char>(a)) ==
                                 std::tolower(static_cast<unsigned char>(b));
                      });
}

bool Exists(const std::string& path)
{
    struct stat st = {};
    return ::stat(path.c_str(), &st) == 0;
}

// The drawing an autosave name was kept for: "X.autosave" and "X.autosave.N" give X.
bool AutosaveOf(const std::string& path, std::string& drawing)
{
    const std::string mark = ".autosave";
    std::size_t end = path.size();
    const std::size_t dot = path.find_last_of('.');
    if (dot != std::string::npos && dot + 1 < path.size() &&
        std::all_of(path.begin() + static_cast<std::ptrdiff_t>(dot) + 1, path.end(),
                    [](unsigned char c) { return std::isdigit(c) != 0; })) {
        // A numeric ending is left out of the comparison: for "a.g2d.autosave.3" the end moves to
        // the last dot, the mark is found before it, and "a.g2d" remains.
        end = dot;
    }
    // At least one character has to stand before the mark.
    if (end <= mark.size() || path.compare(end - mark.size(), mark.size(), mark) != 0) {
        return false;
    }
    drawing = path.substr(0, end - mark.size());
    return IsDrawingName(drawing);
}

}  // namespace

bool IsDrawingName(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
    // The base name needs something before the extension: "dir/a.G2D" has 5 characters and passes,
    // "dir/.g2d" has 4 and does not.
    return EndsWithNoCase(path, ".g2d") && path.size() - base > 4;
}

// A drawing keeps its name, "a.g2d.autosave.2" leads back to "a.g2d", and anything else gets the
// extension added, as "notes.txt.g2d".
std::string DrawingNameFor(const std::string& opened)
{
    std::string drawing;
    if (IsDrawingName(opened)) {
        return opened;
    }
    if (AutosaveOf(opened, drawing)) {
        return drawing;
    }
    return opened + ".g2d";
}

std::string FreeDrawingName(const std::string& source)
{
    // For "plan.txt" the names tried are "plan.txt.g2d", "plan.txt.1.g2d", "plan.txt.2.g2d".
    // Nothing is created here, so the name is free only as of the check.
    std::string name = source + ".g2d";
    for (int n = 1; Exists(name) && n < 100000; ++n) {
        name = source + "." + std::to_string(n) + ".g2d";
    }
    return name;
}

// Reads both files whole; one that cannot be read makes the answer false, so it counts as
// different.
bool SameBytes(const std::string& a, const std::string& b)
{
    std::string x, y;
    return Slurp(a, x) == 0 && Slurp(b, y) == 0 && x == y;
}

// Gives the first autosave, in order of number, that is not older than the drawing and differs
// from it, or an empty string when there is none. Without a drawing, the first regular autosave
// file is enough.
std::string AutosaveToAnnounce(const std::string& drawing)
{
    struct stat file = {};
    const bool haveFile = ::stat(drawing.c_str(), &file) == 0;
    for (int n = 0; n < 1000; ++n) {
        const std::string autosave = drawing + ".autosave" + (n == 0 ? "" : "." + std::to_string(n));
        struct stat st = {};
        if (::stat(autosave.c_str(), &st) != 0) {
            if (n == 0) {
                continue;  // the first may have been removed while later ones remain
            }
            break;
        }
        if (!S_ISREG(st.st_mode)) {
            continue;
        }
        // Nanoseconds decide only when the seconds are equal; identical times do not count as
        // older.
        const bool older = haveFile && (st.st_mtim.tv_sec < file.st_mtim.tv_sec ||
                                        (st.st_mtim.tv_sec == file.st_mtim.tv_sec &&
                                         st.st_mtim.tv_nsec < file.st_mtim.tv_nsec));
        // The contents are compared last, so files are read only when the times have not already
        // ruled the autosave out.
        if (older || (haveFile && SameBytes(autosave, drawing))) {
            continue;
        }
        return autosave;
    }
    return {};
}
