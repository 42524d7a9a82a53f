// SPDX-License-Identifier: MIT
#include "CarefulFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <random>
#include <streambuf>
#include <system_error>
#include <vector>

namespace {

// Everything before the last slash: "out/a.txt" gives "out", "a.txt" gives "." and "/a.txt" gives
// "/". The result can therefore be handed to stat or open as it is, and is never empty.
std::string DirectoryOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The part after the last slash. A path ending in a slash gives an empty name, which CheckOutput
// refuses before it gets here as a target.
std::string BaseOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Works byte by byte. The lambda takes an unsigned char because std::tolower is undefined for
// negative values other than EOF, which a plain char above 127 may be.
std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string Reason(const std::string& what, int error)
{
    return what + ": " + ErrorText(error);
}

// Whether the user may write a file of these permissions: the kernel's answer, and for the
// superuser, who may write anything, the mode's write bits, so that a file or directory
// marked read-only is respected by every user.
bool MayWrite(const std::string& path, const struct stat& st)
{
    // For the superuser one write bit, of owner, group or others, is enough; a mode such as 0444
    // counts as read-only.
    if (::geteuid() == 0) {
        return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
    }
    return ::access(path.c_str(), W_OK) == 0;
}

const char* KindOf(mode_t mode)
{
    if (S_ISDIR(mode)) {
        return "a directory";
    }
    if (S_ISFIFO(mode)) {
        return "a FIFO";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "a device";
    }
    return "not a regular file";
}

// Compares device and inode rather than names, so hard links and different spellings of one path
// count as the same file. An inode number is unique only within its device, hence both.
bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The multi-file formats whose files belong together by name: the extensions of each set.
const std::vector<std::vector<const char*>>& CompanionSets()
{
    static const std::vector<std::vector<const char*>> sets = {
        // shapefile: geometry, index, attributes, projection, code page, spatial indexes, and
        // the metadata some editors keep beside it
        {"shp", "shx", "dbf", "prj", "cpg", "qix", "sbn", "sbx", "fbn", "fbx", "ain", "aih", "atx",
         "ixs", "mxs", "shp.xml", "qmd"},
        // MapInfo tables
        {"tab", "dat", "map", "id", "ind"},
        // MapInfo interchange
        {"mif", "mid"},
    };
    return sets;
}

// Splits `name` into its stem and a known extension of a companion set (case ignored).
bool SplitCompanion(const std::string& name, std::string& stem, std::size_t& set)
{
    // Matching is done on the lowered name, but the stem is cut from the original and keeps its
    // case: "World.SHP" gives "World" and set 0.
    const std::string lower = Lower(name);
    const auto& sets = CompanionSets();
    for (std::size_t s = 0; s < sets.size(); ++s) {
        for (const char* extension : sets[s]) {
            const std::string suffix = std::string(".") + extension;
            // The strict comparison demands a non-empty stem, so a file named just ".shp" belongs
            // to no set. Only the end of the name counts: "roads.shp.xml" matches "shp.xml" with
            // the stem "roads".
            if (lower.size() > suffix.size() &&
                lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) == 0) {
                stem = name.substr(0, name.size() - suffix.size());
                set = s;
                return true;
            }
        }
    }
    return false;
}

// A companion of `input` that `target` names: same directory (by inode), same stem, an
// extension of the same set (letter case ignored, as the formats' readers ignore it).
bool IsCompanionOf(const std::string& target, const std::string& input)
{
    std::string inputStem, targetStem;
    std::size_t inputSet = 0, targetSet = 0;
    // The name tests come first because they need no system call. With the input "world.shp",
    // "World.dbf" passes them, while "world.tab" fails, its extension being in another set.
    if (!SplitCompanion(BaseOf(input), inputStem, inputSet) ||
        !SplitCompanion(BaseOf(target), targetStem, targetSet) || inputSet != targetSet ||
        Lower(inputStem) != Lower(targetStem)) {
        return false;
    }
    // Only the directories are looked up, so a companion is recognised even when the target does
    // not exist yet.
    struct stat a = {}, b = {};
    return ::stat(DirectoryOf(input).c_str(), &a) == 0 &&
           ::stat(DirectoryOf(target).c_str(), &b) == 0 && SameFile(a, b);
}

}  // namespace

int FileDescriptor::Close()
{
    // The member is cleared before the close, so a second call does nothing and returns 0, and a
    // number the system may have reused is not closed again. Abandon relies on this after a failed
    // close in Commit.
    const int fd = m_Fd;
    m_Fd = -1;
    return fd >= 0 && ::close(fd) != 0 ? errno : 0;
}

std::string ErrorText(int error)
{
    return std::generic_category().message(error);
}

// Follows links at the last component of the path by hand, since the final name is needed even
// when nothing exists there. On success `resolved` is the first name that is no link or is
// missing; `error` is set only on failure.
bool FollowLinks(const std::string& path, std::string& resolved, int& error)
{
    resolved = path;
    // The limit ends cycles of links, which are then reported as ELOOP.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st = {};
        if (::lstat(resolved.c_str(), &st) != 0) {
            if (errno == ENOENT) {
                return true;  // a new file, or a link to one not made yet
            }
            error = errno;
            return false;
        }
        if (!S_ISLNK(st.st_mode)) {
            return true;
        }
        // The length lstat reports sizes the buffer, with 256 as the fallback when it reports 0.
        // readlink adds no terminator, so the string is cut to the returned length afterwards.
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 256) + 1, '\0');
        const ssize_t length = ::readlink(resolved.c_str(), &target[0], target.size());
        if (length < 0) {
            error = errno;
            return false;
        }
        target.resize(static_cast<std::size_t>(length));
        // A relative link counts from the directory holding the link: "out/link" pointing to
        // "data/x" becomes "out/data/x".
        resolved =
            (!target.empty() && target[0] == '/') ? target : DirectoryOf(resolved) + "/" + target;
    }
    error = ELOOP;
    return false;
}

std::vector<std::string> CompanionNames(const std::string& input)
{
    std::string stem;
    std::size_t set = 0;
    std::vector<std::string> names;
    // Stays empty for an input without a slash, so that "a.shp" gives "a.shx" and not "./a.shx".
    const std::string directory =
        input.find('/') == std::string::npos ? "" : DirectoryOf(input) + "/";
    if (!SplitCompanion(BaseOf(input), stem, set)) {
        return names;
    }
    for (const char* extension : CompanionSets()[set]) {
        const std::string name = directory + stem + "." + extension;
        // Leaves out the input itself, letter case aside: for "world.SHP" the name "world.shp" is
        // skipped. The names are built from the set alone; whether such files exist is not
        // checked.
        if (Lower(name) != Lower(input)) {
            names.push_back(name);
        }
    }
    return names;
}

// Decides whether `path` may be written and gives in `target` the name behind its links, which
// Open then uses. Nothing is created or changed. `options.force` lifts only the two write
// permission checks; inputs, their companions and anything but a regular file are refused
// regardless.
bool CheckOutput(const std::string& path, const CarefulOptions& options, std::string& target,
                 std::string& problem)
{
    problem.clear();
    if (path.empty() || path.back() == '/') {
        problem = "\"" + path + "\": not a file name";
        return false;
    }
    int error = 0;
    if (!FollowLinks(path, target, error)) {
        problem = Reason(path, error);
        return false;
    }
    struct stat st = {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    // A missing target is a new file and is fine. After any other stat error it is unknown what is
    // there, so the check fails.
    if (!exists && errno != ENOENT) {
        problem = Reason(target, errno);
        return false;
    }
    // Names both ends when a link was followed, as in "link.txt (data/real.txt)".
    const std::string named = target == path ? path : path + " (" + target + ")";
    for (const std::string& input : options.inputs) {
        struct stat in = {};
        if (exists && ::stat(input.c_str(), &in) == 0 && SameFile(st, in)) {
            problem = named + ": is the input " + input + ": not written over";
            return false;
        }
        std::string resolvedInput;
        int ignored = 0;
        // An input whose links cannot be followed is compared under its given name instead.
        if (!FollowLinks(input, resolvedInput, ignored)) {
            resolvedInput = input;
        }
        // Both names of a linked input are tested. If "a.shp" links to "data/b.shp", then "a.dbf"
        // beside the link and "data/b.dbf" beside the real file are both refused.
        if (IsCompanionOf(target, resolvedInput) || IsCompanionOf(target, input)) {
            problem = named + ": belongs with the input " + input + ": not written over";
            return false;
        }
    }
    if (exists && !S_ISREG(st.st_mode)) {
        problem = named + ": " + KindOf(st.st_mode) + ", not a regular file: not written";
        return false;
    }
    if (exists && !options.force && !MayWrite(target, st)) {
        problem = named + ": " + ErrorText(EACCES) + " (the file is read-only)";
        return false;
    }
    const std::string directory = DirectoryOf(target);
    struct stat dir = {};
    if (::stat(directory.c_str(), &dir) != 0) {
        problem = Reason(directory, errno);
        return false;
    }
    if (!S_ISDIR(dir.st_mode)) {
        problem = Reason(directory, ENOTDIR);
        return false;
    }
    // The directory must be writable even when the target exists, because the temporary is created
    // there and renamed over the target.
    if (!options.force && !MayWrite(directory, dir)) {
        problem = Reason("cannot create a file in " + directory, EACCES);
        return false;
    }
    return true;
}

// --- the writer ------------------------------------------------------------------------------

// A stream buffer that writes to a file descriptor and keeps the first error.
class CarefulWriter::Buffer : public std::streambuf
{
public:
    explicit Buffer(int fd) : m_Fd(fd), m_Data(1 << 16)
    {
        // The put area spans the whole 65536 bytes, so overflow is called only when it is full.
        setp(m_Data.data(), m_Data.data() + m_Data.size());
    }
    ~Buffer() override = default;
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    int Fd() const { return m_Fd.Get(); }
    int Error() const { return m_Error; }
    /// Closes the descriptor; the errno of a failed close, 0 when it closed.
    int Close() { return m_Fd.Close(); }

protected:
    // Called when the buffer is full: Drain empties it, which makes room for `c`. For eof there is
    // no character to store, and not_eof turns it into a value that means success.
    int_type overflow(int_type c) override
    {
        if (!Drain()) {
            return traits_type::eof();
        }
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override { return Drain() ? 0 : -1; }

private:
    // Writes out all that is buffered. Once m_Error is set it stays set, so each later call skips
    // the loop and returns false.
    bool Drain()
    {
        const char* data = pbase();
        std::size_t left = static_cast<std::size_t>(pptr() - pbase());
        // write may take less than asked: if it takes 40000 of 65536 bytes, the next round offers
        // the remaining 25536. An interrupted call (EINTR) leaves m_Error at 0 and is repeated;
        // another error ends the loop.
        while (left > 0 && m_Error == 0) {
            const ssize_t put = ::write(m_Fd.Get(), data, left);
            if (put < 0) {
                if (errno != EINTR) {
                    m_Error = errno;
                }
                continue;
            }
            data += put;
            left -= static_cast<std::size_t>(put);
        }
        // The put area is emptied after an error too, so what could not be written is dropped.
        setp(m_Data.data(), m_Data.data() + m_Data.size());
        return m_Error == 0;
    }

    FileDescriptor m_Fd;
    int m_Error = 0;
    std::vector<char> m_Data;
};

CarefulWriter::CarefulWriter() = default;

CarefulWriter::~CarefulWriter()
{
    // A writer destroyed without a successful Commit removes its temporary; the target is left as
    // it was.
    Abandon();
}

void CarefulWriter::Abandon()
{
    // The stream goes first because it holds a plain pointer to the buffer. Text still buffered is
    // not written out.
    m_Stream.reset();
    // A live buffer is the sign that a temporary exists. Commit resets it after the rename, so a
    // later call here removes nothing.
    if (m_Buffer) {
        m_Buffer->Close();
        m_Buffer.reset();
        ::unlink(m_Temporary.c_str());
    }
    m_Temporary.clear();
}

bool CarefulWriter::Open(const std::string& path, const CarefulOptions& options,
                         std::string& problem)
{
    // Opening again gives up an unfinished file first.
    Abandon();
    if (!CheckOutput(path, options, m_Target, problem)) {
        return false;
    }
    struct stat st = {};
    m_Exists = ::stat(m_Target.c_str(), &st) == 0;
    if (m_Exists) {
        // Drops the file type and keeps the permission, set-id and sticky bits, for Commit to
        // apply to the new file.
        m_Mode = st.st_mode & 07777;
        m_Owner = st.st_uid;
        m_Group = st.st_gid;
    } else {
        // The mask can only be read by setting it, so it is put back at once. With a mask of 022 a
        // new file gets the mode 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        m_Mode = 0666U & ~static_cast<unsigned>(mask);
        m_Owner = m_Group = -1;
    }

    // A new temporary beside the target: same file system, so the rename is atomic.
    const std::string directory = DirectoryOf(m_Target);
    std::random_device seed;
    std::minstd_rand random(seed());
    int fd = -1;
    std::string temporary;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = directory + "/." + BaseOf(m_Target) + "." +
                    std::to_string(random() % 1000000U) + ".saving";
        // O_EXCL makes open fail when the name is taken, so no existing file is reused; that case
        // alone is retried, with another number. The mode 0600 keeps the unfinished content
        // private to the user until Commit sets the final mode.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) {
            problem = Reason("cannot create a temporary file in " + directory, errno);
            return false;
        }
    }
    if (fd < 0) {
        problem = Reason("cannot create a temporary file in " + directory, EEXIST);
        return false;
    }
    m_Temporary = temporary;
    m_Buffer = std::make_unique<Buffer>(fd);
    m_Stream = std::make_unique<std::ostream>(m_Buffer.get());
    return true;
}

// Valid only between a successful Open and the next Commit or Abandon; outside that there is no
// stream to refer to.
std::ostream& CarefulWriter::Stream()
{
    return *m_Stream;
}

// Puts the temporary in the target's place. Every step that can fail the call comes before or at
// the rename, so on failure the old target still stands and the temporary is given up.
bool CarefulWriter::Commit(std::string& problem)
{
    problem.clear();
    if (!m_Buffer) {
        problem = m_Target + ": not open for writing";
        return false;
    }
    // The errno is passed by value, so the close and unlink in Abandon cannot change what is
    // reported.
    auto fail = [&](const std::string& what, int error) {
        problem = Reason(what, error);
        Abandon();
        return false;
    };
    m_Stream->flush();
    if (m_Buffer->Error() != 0) {
        return fail("cannot write " + m_Temporary, m_Buffer->Error());
    }
    // Catches a stream that was marked as failed without a write error, for example by the code
    // that filled it. There is no errno for this, so EIO stands in.
    if (!*m_Stream) {
        return fail("cannot write " + m_Temporary, EIO);
    }
    const int fd = m_Buffer->Fd();
    if (::fchmod(fd, static_cast<mode_t>(m_Mode)) != 0) {
        return fail("cannot set the mode of " + m_Temporary, errno);
    }
    // Skipped for a new file and when owner and group are already those of the process. A failed
    // change of owner does not fail the commit.
    if (m_Exists && (static_cast<uid_t>(m_Owner) != ::geteuid() ||
                     static_cast<gid_t>(m_Group) != ::getegid())) {
        // Keep the owner where permitted; a user who may not give files away keeps at least
        // the group when it is one of theirs.
        if (::fchown(fd, static_cast<uid_t>(m_Owner), static_cast<gid_t>(m_Group)) != 0) {
            (void)::fchown(fd, static_cast<uid_t>(-1), static_cast<gid_t>(m_Group));
        }
    }
    // The content must reach the disk before the rename, or a crash could leave the target's name
    // on incomplete data.
    if (::fsync(fd) != 0) {
        return fail("cannot sync " + m_Temporary, errno);
    }
    // Some file systems report a failed write only at close, so this too is checked while the old
    // target is still in place.
    if (const int closeError = m_Buffer->Close()) {
        return fail("cannot write " + m_Temporary, closeError);
    }
    if (::rename(m_Temporary.c_str(), m_Target.c_str()) != 0) {
        return fail("cannot replace " + m_Target, errno);
    }
    // Renamed: nothing to remove any more.
    m_Stream.reset();
    m_Buffer.reset();
    m_Temporary.clear();
    // The rename itself is durable only once the directory is synced.
    const int dir = ::open(DirectoryOf(m_Target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The target is already replaced by now, so a directory that cannot be opened or synced does
    // not turn the result into a failure.
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
    return true;
}

bool WriteCarefully(const std::string& path, const CarefulOptions& options,
                    const std::function<bool(std::ostream&)>& write, std::string& problem)
{
    CarefulWriter writer;
    if (!writer.Open(path, options, problem)) {
        return false;
    }
    // `write` reports failure by returning false. `problem` is set after it returns, replacing
    // anything it may have put there; errors of the stream itself are found by Commit.
    if (!write(writer.Stream())) {
        problem = writer.Target() + ": not written";
        return false;  // the writer removes the temporary
    }
    return writer.Commit(problem);
}
