// SPDX-License-Identifier: MIT
// Writing a user's file so that no file the user did not choose is ever replaced, and a failed
// write leaves the old file as it was. Every tool that writes a file the user named (the
// viewer's save and autosave, g2d-import, an exporter) goes through here, so the rules are
// the same everywhere:
// - symbolic links are followed to the file they name, which is written in place of the link;
// - the output may not be any file of an input: the same file by device and inode (hard and
//   symbolic links included), nor a companion file that belongs to a multi-file input (a
//   shapefile's .shx, .dbf, .prj ...), whether it exists yet or not;
// - an output that exists must be a regular file: a device, FIFO, directory or socket is
//   refused without being opened;
// - a read-only file, or a file in a read-only directory, is refused unless forced (for the
//   superuser too: the mode's write bits count, not only what the kernel would allow);
// - the bytes go to a new temporary file beside the target (O_EXCL), which is synced, given the
//   target's mode and owner (the owner where permitted), renamed over the target, and the
//   directory synced.
// Every refusal and failure comes back as one line naming the path and the system's reason.
// Nothing here keeps state: calls from different threads are independent.
#ifndef QRUTGEOM2D_FILES_CAREFULFILE_H
#define QRUTGEOM2D_FILES_CAREFULFILE_H

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

/// What an output must not be, and what the user allowed.
struct CarefulOptions
{
    /// Files that were read to make the output (a source and, where known, every file of it);
    /// the output may not be any of them nor a companion file of one.
    std::vector<std::string> inputs;
    /// Replace a read-only file, and write into a read-only directory where the system lets
    /// the user (the superuser, or the owner of a file without write permission).
    bool force = false;
};

/// A file descriptor closed on every way out.
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : m_Fd(fd) {}
    ~FileDescriptor() { Close(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    /// The descriptor, negative once closed or when the open failed.
    int Get() const { return m_Fd; }
    /// Closes now; the errno of a failed close, 0 when it closed or was closed.
    int Close();

private:
    int m_Fd;
};

/// The file that writing `path` would replace: `path` with its symbolic links followed (it
/// need not exist yet). False with `problem` set when `path` may not be written: see the
/// header's rules. Nothing is created or opened.
bool CheckOutput(const std::string& path, const CarefulOptions& options, std::string& target,
                 std::string& problem);

/// A write in progress: Open checks the output and creates the temporary file, Stream takes
/// the bytes, Commit puts them in place. Destroying an uncommitted writer removes the
/// temporary and leaves the target as it was. Not copyable; one thread at a time.
class CarefulWriter
{
public:
    CarefulWriter();
    ~CarefulWriter();
    CarefulWriter(const CarefulWriter&) = delete;
    CarefulWriter& operator=(const CarefulWriter&) = delete;

    /// Checks `path` (CheckOutput) and creates the temporary file beside its target. False with
    /// `problem` set, and nothing created, when either fails.
    bool Open(const std::string& path, const CarefulOptions& options, std::string& problem);
    /// The stream that writes the temporary file; valid between a successful Open and Commit.
    std::ostream& Stream();
    /// The temporary file's name, for a writer that can only write by name: it must write this
    /// very file (not replace it by another).
    const std::string& TemporaryPath() const { return m_Temporary; }
    /// The file the temporary will replace (the output with its links followed).
    const std::string& Target() const { return m_Target; }
    /// Flushes and syncs the temporary, gives it the target's mode and owner, renames it over
    /// the target and syncs the directory. False with `problem` set, the target untouched and
    /// no temporary left, when any step failed (a write error of the stream included).
    bool Commit(std::string& problem);

private:
    class Buffer;
    void Abandon();

    std::string m_Target;
    std::string m_Temporary;
    std::unique_ptr<Buffer> m_Buffer;
    std::unique_ptr<std::ostream> m_Stream;
    bool m_Exists = false;   ///< the target existed when it was checked
    unsigned m_Mode = 0;     ///< the target's permission bits, or the new file's
    long long m_Owner = -1;  ///< the target's owner, -1 for a new file
    long long m_Group = -1;  ///< the target's group, -1 for a new file
};

/// Writes what `write` puts on the stream to `path` through a CarefulWriter. `write` returns
/// false to abandon the write (the target is then untouched); an exception from it also
/// abandons the write and propagates.
bool WriteCarefully(const std::string& path, const CarefulOptions& options,
                    const std::function<bool(std::ostream&)>& write, std::string& problem);

/// The companion files of a multi-file format that belong with `input` (for `roads.shp`:
/// `roads.shx`, `roads.dbf`, `roads.prj`, ... in the same directory), whether they exist or
/// not; empty for a single-file format.
std::vector<std::string> CompanionNames(const std::string& input);

/// Follows symbolic links from `path` to the name of the file they lead to, which need not
/// exist yet. False, with the errno in `error`, for a loop or a link that cannot be read.
bool FollowLinks(const std::string& path, std::string& resolved, int& error);

/// The text of errno value `error`, safe to call from any thread.
std::string ErrorText(int error);

#endif
