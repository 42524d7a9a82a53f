// SPDX-License-Identifier: MIT
// Writing a user's file: one table of outputs that must be refused (the input itself under any
// name, a companion file of a shapefile, devices, FIFOs, directories, sockets, read-only files
// and directories, link loops) and outputs that must be written (new files, modes and owners
// kept, links followed, read-only only when forced). After every row the source is byte for
// byte what it was and no temporary is left. Run as the user running the tests and, when that
// is the superuser, once more as an ordinary user in a child process.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "CarefulFile.h"

namespace fs = std::filesystem;

namespace {

// Serves as both user id and group id when the table runs a second time in the child. It is used
// as a plain number, so no account entry has to be looked up.
constexpr uid_t Nobody = 65534;

// Reads byte for byte. A file that cannot be opened gives an empty string, so a missing file and
// an empty one look alike to the callers.
std::string Slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces whatever the file held. The stream is a temporary that closes at the end of the
// statement, so the bytes are in the file before a caller goes on to change its mode or read it
// back.
void Put(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// Follows links, so a link reports its target's mode. The mask drops the file type bits: a regular
// file's 0100640 comes back as 0640. A path that cannot be examined gives 0, which matches none of
// the modes the rows expect.
mode_t ModeOf(const fs::path& path)
{
    struct stat st = {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// A scratch directory with a source: a shapefile's three files and a GeoJSON file.
struct Scratch
{
    fs::path dir;
    fs::path shp, shx, dbf, json;

    // Creates missing parents too, so the first row also makes the root it is placed under.
    explicit Scratch(const fs::path& root)
    {
        dir = root;
        fs::create_directories(dir);
        shp = dir / "nc.shp";
        shx = dir / "nc.shx";
        dbf = dir / "nc.dbf";
        json = dir / "map.json";
        // The length is passed because the data starts with zero bytes; taken as a C string it
        // would end at once and the file would be empty.
        Put(shp, std::string("\0\0\x27\x0a shapes", 10));
        Put(shx, "index");
        Put(dbf, "attributes");
        Put(json, "{\"type\": \"FeatureCollection\", \"features\": []}");
    }
    // Joins the four source files into one snapshot that is compared before and after a write.
    // Each of them starts out with content, so a deleted file, which reads as empty, shows up as a
    // change as well.
    std::string Sources() const
    {
        return Slurp(shp) + "|" + Slurp(shx) + "|" + Slurp(dbf) + "|" + Slurp(json);
    }
};

// One case of the table. RunTable calls setUp, attempts the write, compares the outcome with the
// expected one and only then calls check, which may be empty.
struct Row
{
    const char* name;
    // Makes what the row needs in the scratch directory and returns the output path.
    std::function<std::string(const Scratch&)> setUp;
    // Passed on as the option of the same name. Many refused rows set it to show that forcing does
    // not lift that refusal.
    bool force;
    bool written;      ///< as an ordinary user; the superuser differs only where `rootWrites` says
    const char* says;  ///< part of the refusal, for a refused output
    int rootWrites;    ///< -1 as `written`; 0 or 1 for the superuser
    // Checks after the row, beyond the source and the temporaries.
    std::function<std::string(const Scratch&, const std::string& output)> check;
};

// Turns a condition into the form check returns: an empty string for success, otherwise the text
// reported as the failure.
std::string Expect(bool ok, const std::string& what)
{
    return ok ? std::string() : what;
}

// Builds the table anew on each call. The lambdas capture nothing and work only on the scratch
// they are given, so rows do not depend on one another and may be added or reordered freely.
std::vector<Row> Rows()
{
    using S = const Scratch&;
    return {
        // --- refused: the input itself, whatever the name ---
        {"the source", [](S s) { return s.shp.string(); }, false, false, "is the input", -1, {}},
        {"the source through ./",
         [](S s) { return (s.dir / "." / "map.json").string(); },
         true,
         false,
         "is the input",
         -1,
         {}},
        {"a hard link to the source",
         [](S s) {
             // Both names are equal entries for the same file, so comparing paths, even resolved
             // ones, would not reveal that this is the input.
             fs::create_hard_link(s.json, s.dir / "hard.json");
             return (s.dir / "hard.json").string();
         },
         true,
         false,
         "is the input",
         -1,
         {}},
        {"a symbolic link to the source",
         [](S s) {
             // The relative target is resolved from the link's own directory, and the .g2d name
             // gives no hint that the link leads to a source.
             fs::create_symlink("map.json", s.dir / "soft.g2d");
             return (s.dir / "soft.g2d").string();
         },
         true,
         false,
         "is the input",
         -1,
         {}},
        {"a shapefile's attribute file",
         [](S s) { return s.dbf.string(); },
         true,
         false,
         "belongs with the input",
         -1,
         {}},
        {"a shapefile's companion not made yet", [](S s) { return (s.dir / "nc.prj").string(); },
         false, false, "belongs with the input", -1,
         [](S s, const std::string&) {
             // Scratch never makes nc.prj, so the refusal cannot rest on an existing file, only on
             // the name; the check confirms that the attempt did not create it.
             return Expect(!fs::exists(s.dir / "nc.prj"), "nc.prj made");
         }},
        {"a companion in other letter case",
         [](S s) { return (s.dir / "NC.SHX").string(); },
         false,
         false,
         "belongs with the input",
         -1,
         {}},
        // --- refused: not a regular file ---
        {"a device",
         [](S s) {
             // The superuser makes a device node of its own (the null device's numbers), so
             // that even a faulty write replaces nothing outside the scratch directory; an
             // ordinary user, who cannot, links to the null device, which no user may replace.
             const fs::path node = s.dir / "device.g2d";
             // An ordinary user skips mknod through the short circuit. A superuser for whom mknod
             // fails, as can happen in a restricted container, falls back to the link as well.
             if (::geteuid() != 0 || ::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
                 fs::create_symlink("/dev/null", node);
             }
             return node.string();
         },
         true,
         false,
         "a device, not a regular file",
         -1,
         {}},
        {"a FIFO",
         [](S s) {
             ::mkfifo((s.dir / "pipe.g2d").c_str(), 0666);
             return (s.dir / "pipe.g2d").string();
         },
         true, false, "a FIFO, not a regular file", -1,
         [](S s, const std::string&) {
             return Expect(fs::is_fifo(s.dir / "pipe.g2d"), "the FIFO was replaced");
         }},
        {"a directory",
         [](S s) {
             fs::create_directory(s.dir / "folder.g2d");
             return (s.dir / "folder.g2d").string();
         },
         true,
         false,
         "a directory, not a regular file",
         -1,
         {}},
        {"a socket",
         [](S s) {
             const std::string path = (s.dir / "sock.g2d").string();
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address = {};
             address.sun_family = AF_UNIX;
             // Copies at most one byte less than the array holds. The structure was zeroed, so the
             // path stays terminated.
             path.copy(address.sun_path, sizeof address.sun_path - 1);
             ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
             ::close(fd);
             // Binding created the socket's entry in the file system, and closing the descriptor
             // does not remove it, so the write still meets a socket at this path.
             return path;
         },
         true,
         false,
         "a socket, not a regular file",
         -1,
         {}},
        // --- refused: what may not be written ---
        {"a read-only file",
         [](S s) {
             Put(s.dir / "kept.g2d", "old");
             fs::permissions(s.dir / "kept.g2d", fs::perms(0444));
             return (s.dir / "kept.g2d").string();
         },
         false, false, "Permission denied", -1,
         [](S s, const std::string&) {
             // Runs for the superuser too, for whom the row expects the same refusal, although the
             // kernel would let that user write to a 0444 file.
             return Expect(Slurp(s.dir / "kept.g2d") == "old" && ModeOf(s.dir / "kept.g2d") == 0444,
                           "the read-only file changed");
         }},
        {"a file in a read-only directory",
         [](S s) {
             fs::create_directory(s.dir / "locked");
             fs::permissions(s.dir / "locked", fs::perms(0555));
             return (s.dir / "locked" / "new.g2d").string();
         },
         false, false, "Permission denied", -1,
         [](S s, const std::string&) {
             return Expect(fs::is_empty(s.dir / "locked"), "the read-only directory was written");
         }},
        {"a file in a read-only directory, forced",
         [](S s) {
             fs::create_directory(s.dir / "locked2");
             fs::permissions(s.dir / "locked2", fs::perms(0555));
             // The one row where the two users differ: the directory's mode stops an ordinary user
             // even when forced, while the superuser passes it, hence the 1 for rootWrites.
             return (s.dir / "locked2" / "new.g2d").string();
         },
         true,
         false,
         "Permission denied",
         1,
         {}},
        {"no such directory",
         [](S s) { return (s.dir / "absent" / "new.g2d").string(); },
         true,
         false,
         "No such file or directory",
         -1,
         {}},
        {"a loop of links",
         [](S s) {
             // Each link names the other, so resolving either one never ends at a file. The first
             // is created while its target does not exist yet, which symbolic links allow.
             fs::create_symlink("loop-b.g2d", s.dir / "loop-a.g2d");
             fs::create_symlink("loop-a.g2d", s.dir / "loop-b.g2d");
             return (s.dir / "loop-a.g2d").string();
         },
         true,
         false,
         "Too many levels of symbolic links",
         -1,
         {}},
        // --- written ---
        {"a new file beside the source", [](S s) { return (s.dir / "nc.g2d").string(); }, false,
         true, "", -1,
         [](S s, const std::string&) {
             // The mask can only be read by setting it, so it is set to 0 and put back at once.
             // With a mask of 022 the new file must have mode 0644.
             const mode_t mask = ::umask(0);
             ::umask(mask);
             return Expect(ModeOf(s.dir / "nc.g2d") == (0666 & ~mask), "new file's mode");
         }},
        {"a drawing named after the whole source",
         [](S s) { return (s.dir / "nc.shp.g2d").string(); },
         false,
         true,
         "",
         -1,
         {}},
        {"an existing file keeps its mode",
         [](S s) {
             Put(s.dir / "mine.g2d", "old");
             // A mode unlike the 0644 that a new file gets under the common mask 022, so a
             // replacement that took default permissions would be noticed.
             fs::permissions(s.dir / "mine.g2d", fs::perms(0640));
             return (s.dir / "mine.g2d").string();
         },
         false, true, "", -1,
         [](S s, const std::string&) {
             return Expect(ModeOf(s.dir / "mine.g2d") == 0640, "mode");
         }},
        {"through a link, which stays a link",
         [](S s) {
             fs::create_directory(s.dir / "real");
             Put(s.dir / "real" / "drawing.g2d", "old");
             fs::permissions(s.dir / "real" / "drawing.g2d", fs::perms(0600));
             fs::create_symlink("real/drawing.g2d", s.dir / "link.g2d");
             return (s.dir / "link.g2d").string();
         },
         false, true, "", -1,
         [](S s, const std::string&) {
             // Three things must hold together: the link is still a link, the file it leads to has
             // the new bytes, and that file's 0600 survived.
             return Expect(fs::is_symlink(s.dir / "link.g2d") &&
                               Slurp(s.dir / "real" / "drawing.g2d") == "new bytes" &&
                               ModeOf(s.dir / "real" / "drawing.g2d") == 0600,
                           "the link was replaced or its file not written");
         }},
        {"through a link to a file not made yet",
         [](S s) {
             // The target is missing, so an existence test that follows the link says no although
             // the name is taken. The new file has to appear at later.g2d, with the link left in
             // place.
             fs::create_symlink("later.g2d", s.dir / "dangling.g2d");
             return (s.dir / "dangling.g2d").string();
         },
         false, true, "", -1,
         [](S s, const std::string&) {
             return Expect(fs::is_symlink(s.dir / "dangling.g2d") &&
                               Slurp(s.dir / "later.g2d") == "new bytes",
                           "the link's file was not made");
         }},
        {"a read-only file, forced",
         [](S s) {
             Put(s.dir / "forced.g2d", "old");
             fs::permissions(s.dir / "forced.g2d", fs::perms(0444));
             return (s.dir / "forced.g2d").string();
         },
         true, true, "", -1,
         [](S s, const std::string&) {
             // Forcing permits the write but must not loosen the permissions: the file ends as
             // read-only as it began.
             return Expect(ModeOf(s.dir / "forced.g2d") == 0444, "the forced file's mode changed");
         }},
    };
}

// Runs every row in a fresh directory under `root`; the failures, one per line.
std::string RunTable(const fs::path& root)
{
    // Asked on every call, because the child process runs this function after giving up its rights
    // and must then get the ordinary user's expectations.
    const bool superuser = ::geteuid() == 0;
    std::ostringstream failures;
    int n = 0;
    for (const Row& row : Rows()) {
        const Scratch scratch(root / ("row-" + std::to_string(n++)));
        // Taken before setUp, so a row whose own preparation altered a source would be reported
        // too.
        const std::string before = scratch.Sources();
        const std::string output = row.setUp(scratch);
        // Counted after setUp, so that the files a row prepares are not mistaken for ones the
        // write added.
        const std::size_t entries = std::distance(fs::directory_iterator(scratch.dir), {});
        CarefulOptions options;
        // Only the .shp and the .json are named as inputs; the .dbf and .shx must be recognised as
        // companions from the shapefile's name.
        options.inputs = {scratch.shp.string(), scratch.json.string()};
        options.force = row.force;
        std::string problem;
        const bool written = WriteCarefully(
            output, options,
            [](std::ostream& out) { return static_cast<bool>(out << "new bytes"); }, problem);
        // For the forced write into a read-only directory, written is false and rootWrites is 1:
        // the superuser is expected to succeed and an ordinary user to be refused. With -1 both
        // follow written.
        const bool expected = superuser && row.rootWrites >= 0 ? row.rootWrites == 1 : row.written;
        std::string why;
        // The chain reports the first mismatch only, so a row's own check runs once the outcome,
        // the message and the sources are all as expected.
        if (written != expected) {
            why = written ? "written" : "refused: " + problem;
        } else if (!written && problem.find(row.says) == std::string::npos) {
            why = "refused with \"" + problem + "\", expected \"" + row.says + "\"";
        } else if (!written && problem.find(output) == std::string::npos &&
                   problem.find(fs::path(output).parent_path().string()) == std::string::npos) {
            // Naming the parent directory is enough, since a refusal may concern the directory
            // rather than the file in it.
            why = "the refusal does not name the path: " + problem;
        } else if (scratch.Sources() != before) {
            why = "the source changed";
        } else if (row.check) {
            why = row.check(scratch, output);
        }
        // Nothing left behind: a refused or failed write adds no file.
        for (const auto& entry : fs::recursive_directory_iterator(scratch.dir)) {
            // Searches subdirectories too, because a temporary may lie beside a link's target
            // rather than beside the output named.
            if (entry.path().filename().string().find(".saving") != std::string::npos) {
                why += " a temporary was left: " + entry.path().string();
            }
        }
        // Compares the top level only, and only for refusals that were expected; an unexpected one
        // is already reported. Rows that write below a subdirectory need their own check for added
        // files.
        if (!written && expected == written &&
            static_cast<std::size_t>(std::distance(fs::directory_iterator(scratch.dir), {})) !=
                entries) {
            why += " a refused write added a file";
        }
        if (!why.empty()) {
            failures << (superuser ? "[superuser] " : "[user] ") << row.name << ": " << why << "\n";
        }
        // Read-only directories would keep the scratch from being removed.
        for (const auto& entry : fs::recursive_directory_iterator(scratch.dir)) {
            // Looks at the entry itself and not at what a link leads to, so the permissions of
            // something outside the scratch are never altered through a link.
            if (fs::is_directory(entry.symlink_status())) {
                // Adds the owner's bits and keeps the rest, turning 0555 into 0755. Removing a
                // file needs write permission on its directory.
                fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
            }
        }
    }
    return failures.str();
}

class CarefulFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "careful-XXXXXX").string();
        // Replaces the X's in the string itself, which is why the pattern is a modifiable string
        // and is stored as the directory only after this call.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_Dir = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        // Uses the overload that reports through an error code, so a failed clean-up neither
        // throws nor fails the test.
        fs::remove_all(m_Dir, ignored);
    }

    fs::path m_Dir;
};

TEST_F(CarefulFileTest, RefusesWhatTheUserDidNotChooseAndWritesTheRest)
{
    // Comparing with an empty string makes the test framework print the text of all failed rows at
    // once.
    EXPECT_EQ(RunTable(m_Dir / "own"), "");
}

// The superuser may write anything the kernel allows; the rules hold for an ordinary user too,
// in a child process that gave the superuser's rights away.
TEST_F(CarefulFileTest, TheSameTableHoldsForAnOrdinaryUser)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "already an ordinary user: the first test ran the table as one";
    }
    const fs::path theirs = m_Dir / "nobody";
    fs::create_directories(theirs);
    ASSERT_EQ(::chown(theirs.c_str(), Nobody, Nobody), 0);
    // mkdtemp makes the directory 0700, which would keep the child from reaching its own directory
    // inside it.
    fs::permissions(m_Dir, fs::perms(0755));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group has to change first: once the user id is given up, the process no longer has
        // the right to change its group.
        if (::setgid(Nobody) != 0 || ::setuid(Nobody) != 0) {
            std::cerr << "cannot become an ordinary user\n";
            // Ends the process without destructors or exit handlers, so the child does not run the
            // fixture's TearDown on the directory it shares with the parent. The codes tell the
            // cases apart: 0 all rows held, 1 some failed, 2 the switch of user failed, 3 an
            // exception.
            std::_Exit(2);
        }
        // Nothing of the test framework runs on in the child: every way out ends it here.
        try {
            const std::string failures = RunTable(theirs);
            std::cerr << failures;
            std::_Exit(failures.empty() ? 0 : 1);
        } catch (const std::exception& e) {
            std::cerr << "the table threw: " << e.what() << "\n";
        }
        std::_Exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit code has a meaning only if the child ended by itself; one killed by a signal is
    // caught here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the rows above failed as an ordinary user";
}

TEST_F(CarefulFileTest, AnotherUsersFileKeepsItsOwnerWhenTheSuperuserWritesIt)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only the superuser can give a file to another user";
    }
    const fs::path path = m_Dir / "theirs.g2d";
    Put(path, "old");
    // User and group get different numbers, so swapping them or restoring only one would be
    // noticed.
    ASSERT_EQ(::chown(path.c_str(), 4321, 4322), 0);
    std::string problem;
    ASSERT_TRUE(WriteCarefully(
        path.string(), {}, [](std::ostream& out) { return static_cast<bool>(out << "new"); },
        problem))
        << problem;
    struct stat st = {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4321U);
    EXPECT_EQ(st.st_gid, 4322U);
    EXPECT_EQ(Slurp(path), "new");
}

// A writer that gives up, or throws, leaves the target as it was and nothing beside it.
TEST_F(CarefulFileTest, AnAbandonedOrThrowingWriteLeavesTheTargetAndNoTemporary)
{
    const fs::path path = m_Dir / "drawing.g2d";
    Put(path, "old");
    std::string problem;
    EXPECT_FALSE(WriteCarefully(
        path.string(), {},
        [](std::ostream& out) {
            // Output is produced before the writer gives up, so the test covers a write already
            // under way.
            out << "half";
            return false;
        },
        problem));
    EXPECT_NE(problem.find("not written"), std::string::npos) << problem;
    EXPECT_THROW(WriteCarefully(
                     path.string(), {},
                     [](std::ostream& out) -> bool {
                         // One mebibyte is more than a file stream normally buffers, so data would
                         // usually have reached the disk before the exception. The exception
                         // itself must come through to the caller.
                         out << std::string(1 << 20, 'x');
                         throw std::runtime_error("the model failed");
                     },
                     problem),
                 std::runtime_error);
    EXPECT_EQ(Slurp(path), "old");
    // The fixture's directory started empty, so a count of one means that only drawing.g2d is
    // there after both failed writes.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_Dir), {}), 1);
}

TEST(CompanionNamesTest, OnlyMultiFileFormatsHaveCompanions)
{
    // The upper-case extension must still be recognised, while the companions keep the directory
    // and the spelling of the stem. The file asked about is not listed among its own companions.
    const std::vector<std::string> shp = CompanionNames("data/Roads.SHP");
    EXPECT_NE(std::find(shp.begin(), shp.end(), "data/Roads.dbf"), shp.end());
    EXPECT_NE(std::find(shp.begin(), shp.end(), "data/Roads.prj"), shp.end());
    EXPECT_EQ(std::find(shp.begin(), shp.end(), "data/Roads.SHP"), shp.end());
    EXPECT_TRUE(CompanionNames("map.geojson").empty());
    EXPECT_TRUE(CompanionNames("drawing.g2d").empty());
}

}  // namespace
