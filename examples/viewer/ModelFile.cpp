// SPDX-License-Identifier: MIT
#include "ModelFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <random>
#include <sstream>
#include <system_error>

namespace {

long long LineOf(const std::string& text, std::size_t offset)
{
    offset = std::min(offset, text.size());
    return 1 + static_cast<long long>(std::count(
                   text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

bool OnlySpaceFrom(const std::string& text, std::size_t offset)
{
    return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(std::min(offset, text.size())),
                       text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

// A file descriptor closed on every way out.
class Fd
{
public:
    explicit Fd(int fd) : m_Fd(fd) {}
    ~Fd()
    {
        if (m_Fd >= 0) {
            ::close(m_Fd);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return m_Fd; }
    /// Closes now; the errno of a failed close, 0 when it closed.
    int Close()
    {
        const int fd = m_Fd;
        m_Fd = -1;
        return fd >= 0 && ::close(fd) != 0 ? errno : 0;
    }

private:
    int m_Fd;
};

// Reads the whole file; 0 or the errno of the failed open, stat or read.
int Slurp(const std::string& path, std::string& text)
{
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0) {
        return errno;
    }
    struct stat st = {};
    if (::fstat(fd.Get(), &st) != 0) {
        return errno;
    }
    if (S_ISDIR(st.st_mode)) {
        return EISDIR;
    }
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
        done += static_cast<std::size_t>(put);
    }
    return true;
}

std::string DirectoryOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows symbolic links from `path` to the name of the file they lead to (which need not
// exist yet). False, with errno in `error`, for a loop or an unreadable link.
bool FollowLinks(const std::string& path, std::string& resolved, int& error)
{
    resolved = path;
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
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 256) + 1, '\0');
        const ssize_t length = ::readlink(resolved.c_str(), &target[0], target.size());
        if (length < 0) {
            error = errno;
            return false;
        }
        target.resize(static_cast<std::size_t>(length));
        resolved = (!target.empty() && target[0] == '/') ? target
                                                          : DirectoryOf(resolved) + "/" + target;
    }
    error = ELOOP;
    return false;
}

// Whether the user may write a file of these permissions: the kernel's answer, and for the
// superuser, who may write anything, the mode's write bits, so that a file or directory
// marked read-only is respected by every user.
bool MayWrite(const std::string& path, const struct stat& st)
{
    if (::geteuid() == 0) {
        return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
    }
    return ::access(path.c_str(), W_OK) == 0;
}

std::string Fail(std::string& problem, const std::string& what, int error)
{
    problem = what + ": " + ErrorText(error);
    return problem;
}

}  // namespace

std::string ErrorText(int error)
{
    return std::generic_category().message(error);
}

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
        if (head >> count) {
            report.declaredCount = count;
        }
    }

    auto model = NewViewerModel();
    ProgressStream in(text, progress);
    model->Read(in);
    report.entitiesRead = model->GetAllElements().size();

    const bool readFailed = in.fail();
    // The writer ends every record with " \n": a last entity ended by the end of the text
    // instead may have lost digits when the file was cut short.
    const bool endedInsideEntity = in.eof() && !readFailed && report.entitiesRead > 0;
    in.clear();
    std::streamoff stop = in.tellg();
    if (stop < 0) {
        stop = static_cast<std::streamoff>(text.size());
    }
    report.offset = static_cast<long long>(stop) + static_cast<long long>(skipped);
    report.line = LineOf(text, static_cast<std::size_t>(stop));

    std::ostringstream why;
    why << path << ": ";
    if (report.declaredCount < 0) {
        // A negative count reads as an empty model, but no writer produces one.
        why << "no valid entity count at the start";
        report.offset = static_cast<long long>(skipped);
        report.line = 1;
    } else if (readFailed) {
        why << "reading stopped at entity " << report.entitiesRead + 1 << " of "
            << report.declaredCount;
    } else if (endedInsideEntity) {
        why << "the file ends inside entity " << report.entitiesRead << " of "
            << report.declaredCount << ", which may be cut short";
    } else if (!OnlySpaceFrom(text, static_cast<std::size_t>(stop))) {
        why << "unexpected text after entity " << report.entitiesRead << " of "
            << report.declaredCount;
    } else {
        report.outcome = ReadOutcome::Clean;
        return model;
    }
    why << " (line " << report.line << ", byte offset " << report.offset << ")";
    report.message = why.str();
    report.outcome = ReadOutcome::Damaged;
    return model;
}

bool WriteModelFile(const std::string& path, UtG2AbstractModel& model, std::string& problem)
{
    problem.clear();
    std::string target;
    int error = 0;
    if (!FollowLinks(path, target, error)) {
        Fail(problem, path, error);
        return false;
    }
    const std::string directory = DirectoryOf(target);

    struct stat old = {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (!exists && errno != ENOENT) {
        Fail(problem, target, errno);
        return false;
    }
    if (exists && !S_ISREG(old.st_mode)) {
        problem = target + ": not a regular file";
        return false;
    }
    if (exists && !MayWrite(target, old)) {
        Fail(problem, target, EACCES);
        return false;
    }
    struct stat dir = {};
    if (::stat(directory.c_str(), &dir) != 0) {
        Fail(problem, directory, errno);
        return false;
    }
    if (!MayWrite(directory, dir)) {
        Fail(problem, "cannot create a file in " + directory, EACCES);
        return false;
    }

    std::ostringstream textStream;
    model.Write(textStream);
    const std::string text = textStream.str();

    // A new temporary beside the target: same file system, so the rename is atomic.
    std::string temporary;
    int fd = -1;
    std::random_device seed;
    std::minstd_rand random(seed());
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = directory + "/." + BaseOf(target) + "." + std::to_string(random() % 1000000U) +
                    ".saving";
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) {
            Fail(problem, "cannot create a file in " + directory, errno);
            return false;
        }
    }
    if (fd < 0) {
        Fail(problem, "cannot create a file in " + directory, EEXIST);
        return false;
    }
    Fd file(fd);
    auto abandon = [&](const std::string& what, int why) {
        file.Close();
        ::unlink(temporary.c_str());
        Fail(problem, what, why);
        return false;
    };

    if (!WriteAll(file.Get(), text, error)) {
        return abandon("cannot write " + temporary, error);
    }
    mode_t mode = 0666;
    if (exists) {
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
    }
    if (::fchmod(file.Get(), mode) != 0) {
        return abandon("cannot set the mode of " + temporary, errno);
    }
    if (exists && (old.st_uid != ::geteuid() || old.st_gid != ::getegid())) {
        // Keep the owner where permitted; a user who may not give files away keeps at
        // least the group when it is one of theirs.
        if (::fchown(file.Get(), old.st_uid, old.st_gid) != 0) {
            (void)::fchown(file.Get(), static_cast<uid_t>(-1), old.st_gid);
        }
    }
    if (::fsync(file.Get()) != 0) {
        return abandon("cannot sync " + temporary, errno);
    }
    if (const int closeError = file.Close()) {
        ::unlink(temporary.c_str());
        Fail(problem, "cannot write " + temporary, closeError);
        return false;
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const int renameError = errno;
        ::unlink(temporary.c_str());
        Fail(problem, "cannot replace " + target, renameError);
        return false;
    }
    // The rename itself is durable only once the directory is synced.
    Fd dirFd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.Get() >= 0) {
        (void)::fsync(dirFd.Get());
    }
    return true;
}

bool KeepFileAside(const std::string& path, std::string& kept, std::string& problem)
{
    std::string source;
    int error = 0;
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
        kept = source + ".unreadable" + (n == 0 ? std::string() : "." + std::to_string(n));
        Fd copy(::open(kept.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (copy.Get() < 0) {
            if (errno == EEXIST) {
                continue;  // never replace an earlier copy
            }
            Fail(problem, "cannot create " + kept, errno);
            return false;
        }
        if (!WriteAll(copy.Get(), bytes, error)) {
            // error holds the reason
        } else if (::fsync(copy.Get()) != 0) {
            error = errno;
        } else {
            error = copy.Close();
        }
        if (error != 0) {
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
