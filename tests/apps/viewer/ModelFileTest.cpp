// SPDX-License-Identifier: MIT
// The viewer's model files: reading never throws and reports the OS reason; a damaged text
// yields the entities before the damage and says where reading stopped; writing replaces a
// file only once the new text is complete and synced, keeping its mode, following links and
// refusing files the user may not write; unreadable files are kept aside under fresh names.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "ExShapes.h"
#include "ModelFile.h"

namespace {

namespace fs = std::filesystem;

class ModelFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(RegisterExampleShapes());
        m_Dir = fs::temp_directory_path() /
                ("g2d-viewer-files-" +
                 std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_Dir);
        fs::create_directories(m_Dir);
    }
    void TearDown() override { fs::remove_all(m_Dir); }

    std::string Put(const std::string& text, const std::string& name = "model.g2d")
    {
        const std::string path = (m_Dir / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    static std::string Slurp(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    static mode_t ModeOf(const std::string& path)
    {
        struct stat st = {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
        return st.st_mode & 07777;
    }
    std::size_t FilesInDir() const
    {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(m_Dir), fs::directory_iterator()));
    }

    fs::path m_Dir;
};

const char* const TwoShapes = "2\nSegment 1 2 3 4 0.5 \nCircle 5 6 7 0.5 \n";

TEST_F(ModelFileTest, CleanFileReadsEveryEntityInOrder)
{
    struct Row
    {
        const char* name;
        std::string text;
        bool byteOrderMark;
    };
    const Row rows[] = {
        {"as written", TwoShapes, false},
        {"CRLF line ends", "2\r\nSegment 1 2 3 4 0.5 \r\nCircle 5 6 7 0.5 \r\n\r\n", false},
        // Regression: a file an editor saved with a UTF-8 byte-order mark was rejected.
        {"byte-order mark", std::string("\xEF\xBB\xBF") + TwoShapes, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ModelFileReport report;
        std::unique_ptr<UtG2IndexedModel> model = ReadModelFile(Put(row.text), report);
        ASSERT_NE(model, nullptr) << report.message;
        EXPECT_TRUE(report.Clean()) << report.message;
        EXPECT_TRUE(report.message.empty());
        EXPECT_EQ(report.byteOrderMark, row.byteOrderMark);
        const std::list<G2BsEntity*> all = model->GetAllElements();
        ASSERT_EQ(all.size(), 2U);
        EXPECT_NE(dynamic_cast<ExSegment*>(all.front()), nullptr);
        EXPECT_NE(dynamic_cast<ExCircle*>(all.back()), nullptr);
    }
}

// Regression: a damaged file gave no model at all, so a file with its last bytes cut off
// opened as an empty drawing. Now the entities before the damage come back, with the place.
TEST_F(ModelFileTest, DamagedFileYieldsTheEntitiesBeforeTheDamageAndSaysWhere)
{
    struct Row
    {
        const char* name;
        std::string text;
        std::size_t entitiesRead;
        long long line;
        const char* says;
    };
    const Row rows[] = {
        {"unknown class", "2\nSegment 1 2 3 4 0.5 \nTriangle 1 2 3\n", 1, 3, "entity 2 of 2"},
        {"truncated entity", "2\nSegment 1 2 3 4 0.5 \nCircle 5 6", 1, 3, "entity 2 of 2"},
        {"bad number", "2\nSegment 1 2 x 4 0.5 \nCircle 5 6 7 0.5\n", 0, 2, "entity 1 of 2"},
        {"count beyond the text", "3\nSegment 1 2 3 4 0.5 \nCircle 5 6 7 0.5 \n", 2, 4,
         "entity 3 of 3"},
        {"text after the last entity", "1\nSegment 1 2 3 4 0.5 \nCircle 5 6 7 0.5 \n", 1, 2,
         "unexpected text after entity 1 of 1"},
        // Cut inside the last number: it reads, but may have lost digits.
        {"cut in the last number", "2\nSegment 1 2 3 4 0.5 \nCircle 5 6 7 0.", 2, 3,
         "ends inside entity 2 of 2"},
        {"byte-order mark, then damage", "\xEF\xBB\xBF" "2\nSegment 1 2 3 4 0.5 \nCircle", 1, 3,
         "entity 2 of 2"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ModelFileReport report;
        std::unique_ptr<UtG2IndexedModel> model = ReadModelFile(Put(row.text), report);
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(report.outcome, ReadOutcome::Damaged);
        EXPECT_EQ(model->GetAllElements().size(), row.entitiesRead);
        EXPECT_EQ(report.entitiesRead, row.entitiesRead);
        EXPECT_EQ(report.line, row.line);
        EXPECT_LE(report.offset, static_cast<long long>(row.text.size()));
        EXPECT_NE(report.message.find(row.says), std::string::npos) << report.message;
        EXPECT_NE(report.message.find("byte offset " + std::to_string(report.offset)),
                  std::string::npos)
            << report.message;
    }
}

// Regression: a picture opened by mistake showed as a damaged drawing of 0 entities, marked
// modified, and saving then replaced it. What is not a drawing at all gives no model.
TEST_F(ModelFileTest, WhatIsNotADrawingGivesNoModelAndSaysWhy)
{
    struct Row
    {
        const char* name;
        std::string bytes;
        const char* says;
    };
    const Row rows[] = {
        {"a PNG picture", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "binary data"},
        {"binary after a count", std::string("2\n\0\x01\x02Segment", 12), "binary data"},
        {"empty file", "", "no entity count at the start"},
        {"no count", "Segment 1 2 3 4 0.5\n", "no entity count at the start"},
        {"negative count", "-3\n", "no entity count at the start"},
        {"a GeoJSON text", "{\"type\": \"FeatureCollection\"}", "no entity count at the start"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = Put(row.bytes);
        ModelFileReport report;
        EXPECT_EQ(ReadModelFile(path, report), nullptr);
        EXPECT_EQ(report.outcome, ReadOutcome::NotADrawing);
        EXPECT_NE(report.message.find(path + ": not a drawing"), std::string::npos) << report.message;
        EXPECT_NE(report.message.find(row.says), std::string::npos) << report.message;
        EXPECT_EQ(Slurp(path), row.bytes);
    }
}

// Saving never writes drawing text over what was opened unless it is a drawing; a new import
// never takes the name of an earlier drawing; an autosave is offered only when it may hold
// something the drawing does not.
TEST_F(ModelFileTest, DrawingNamesAndTheAutosaveToOffer)
{
    const std::pair<const char*, const char*> names[] = {
        {"plan.g2d", "plan.g2d"},
        {"dir/PLAN.G2D", "dir/PLAN.G2D"},
        {"nc.shp", "nc.shp.g2d"},
        {"picture.png", "picture.png.g2d"},
        {"nosuch.json", "nosuch.json.g2d"},
        {"plan.g2d.autosave", "plan.g2d"},
        {"plan.g2d.autosave.3", "plan.g2d"},
        {"dir/.g2d", "dir/.g2d.g2d"},
    };
    for (const auto& [opened, saved] : names) {
        EXPECT_EQ(DrawingNameFor(opened), saved) << opened;
    }

    const std::string source = Put("{}", "map.json");
    EXPECT_EQ(FreeDrawingName(source), source + ".g2d");
    Put("0\n", "map.json.g2d");
    Put("0\n", "map.json.1.g2d");
    EXPECT_EQ(FreeDrawingName(source), source + ".2.g2d");

    const std::string drawing = Put(TwoShapes, "plan.g2d");
    EXPECT_EQ(AutosaveToAnnounce(drawing), "");
    const std::string same = Put(TwoShapes, "plan.g2d.autosave");
    EXPECT_EQ(AutosaveToAnnounce(drawing), "") << "an autosave identical to the drawing";
    const std::string other = Put("0\n", "plan.g2d.autosave.1");
    EXPECT_EQ(AutosaveToAnnounce(drawing), other);
    // Older than the drawing: the drawing was saved after the autosave was made.
    const struct timespec old[2] = {{1000, 0}, {1000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, other.c_str(), old, 0), 0);
    EXPECT_EQ(AutosaveToAnnounce(drawing), "");
    fs::remove(drawing);
    EXPECT_EQ(AutosaveToAnnounce(drawing), same) << "no drawing: any autosave is worth a look";
}

// Regression: reading a directory or /proc/self/mem threw std::ios_base::failure out of the
// reader and ended the viewer with the user's edits.
TEST_F(ModelFileTest, FileThatCannotBeReadGivesTheReasonAndNoModel)
{
    struct Row
    {
        const char* name;
        std::string path;
        ReadOutcome outcome;
        int error;
    };
    const Row rows[] = {
        {"absent", (m_Dir / "absent.g2d").string(), ReadOutcome::Missing, ENOENT},
        {"a directory", m_Dir.string(), ReadOutcome::Unreadable, EISDIR},
        {"memory of this process", "/proc/self/mem", ReadOutcome::Unreadable, EIO},
        {"below a file", Put(TwoShapes) + "/inner.g2d", ReadOutcome::Unreadable, ENOTDIR},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ModelFileReport report;
        std::unique_ptr<UtG2IndexedModel> model;
        EXPECT_NO_THROW(model = ReadModelFile(row.path, report));
        EXPECT_EQ(model, nullptr);
        EXPECT_EQ(report.outcome, row.outcome);
        EXPECT_EQ(report.error, row.error);
        EXPECT_NE(report.message.find(row.path), std::string::npos) << report.message;
        EXPECT_NE(report.message.find(ErrorText(row.error)), std::string::npos) << report.message;
    }
}

TEST_F(ModelFileTest, WriteReplacesTheFileWithTextThatReadsBack)
{
    ModelFileReport report;
    std::unique_ptr<UtG2IndexedModel> model = ReadModelFile(Put(TwoShapes), report);
    ASSERT_NE(model, nullptr);
    model->Add(new ExRectangle(0, 0, 2, 1));

    const std::string path = Put("0\n");
    std::string problem;
    ASSERT_TRUE(WriteModelFile(path, *model, problem)) << problem;
    EXPECT_EQ(Slurp(path), "3\nSegment 1 2 3 4 0.5 \nCircle 5 6 7 0.5 \nRectangle 0 0 2 1 0.5 \n");
    EXPECT_EQ(FilesInDir(), 1U) << "the temporary file was left behind";

    // A new file gets the usual mode of new files.
    const mode_t mask = ::umask(022);
    const std::string fresh = (m_Dir / "fresh.g2d").string();
    EXPECT_TRUE(WriteModelFile(fresh, *model, problem)) << problem;
    EXPECT_EQ(ModeOf(fresh), 0644U);
    ::umask(mask);
}

// Regression: saving renamed a temporary over the file, so a 0600 file became 0644, a
// read-only file was overwritten and a symbolic link was replaced by a regular file while the
// file it named kept the old text.
TEST_F(ModelFileTest, WriteKeepsTheModeFollowsLinksAndRefusesWhatMayNotBeWritten)
{
    ModelFileReport report;
    std::unique_ptr<UtG2IndexedModel> model = ReadModelFile(Put(TwoShapes, "source.g2d"), report);
    ASSERT_NE(model, nullptr);
    const std::string saved = Slurp((m_Dir / "source.g2d").string());

    for (const mode_t mode : {0600U, 0640U, 0664U}) {
        SCOPED_TRACE(mode);
        const std::string path = Put("0\n");
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        std::string problem;
        EXPECT_TRUE(WriteModelFile(path, *model, problem)) << problem;
        EXPECT_EQ(ModeOf(path), mode);
        EXPECT_EQ(Slurp(path), saved);
    }

    if (::geteuid() == 0) {
        SCOPED_TRACE("another user's file, saved by the superuser, keeps its owner and group");
        const std::string path = Put("0\n", "theirs.g2d");
        ASSERT_EQ(::chown(path.c_str(), 4321, 4322), 0);
        std::string problem;
        EXPECT_TRUE(WriteModelFile(path, *model, problem)) << problem;
        struct stat st = {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 4321U);
        EXPECT_EQ(st.st_gid, 4322U);
    }

    {
        SCOPED_TRACE("through a symbolic link, and a link to a link");
        const std::string real = Put("0\n", "real.g2d");
        ASSERT_EQ(::chmod(real.c_str(), 0600), 0);
        fs::create_directories(m_Dir / "links");
        fs::create_symlink("../real.g2d", m_Dir / "links" / "first.g2d");
        fs::create_symlink("first.g2d", m_Dir / "links" / "second.g2d");
        std::string problem;
        EXPECT_TRUE(WriteModelFile((m_Dir / "links" / "second.g2d").string(), *model, problem))
            << problem;
        EXPECT_TRUE(fs::is_symlink(m_Dir / "links" / "second.g2d"));
        EXPECT_TRUE(fs::is_symlink(m_Dir / "links" / "first.g2d"));
        EXPECT_EQ(Slurp(real), saved);
        EXPECT_EQ(ModeOf(real), 0600U);
        fs::remove_all(m_Dir / "links");
    }

    struct Refused
    {
        const char* name;
        std::string path;
        const char* says;
    };
    const std::string readOnly = Put("0\n", "read-only.g2d");
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    fs::create_directories(m_Dir / "locked");
    const std::string inLocked = (m_Dir / "locked" / "model.g2d").string();
    ASSERT_EQ(::chmod((m_Dir / "locked").c_str(), 0555), 0);
    const Refused rows[] = {
        {"read-only file", readOnly, "Permission denied"},
        {"read-only directory", inLocked, "Permission denied"},
        {"no such directory", (m_Dir / "missing-dir" / "model.g2d").string(),
         "No such file or directory"},
        {"a directory", m_Dir.string(), "not a regular file"},
    };
    const std::size_t before = FilesInDir();
    for (const Refused& row : rows) {
        SCOPED_TRACE(row.name);
        std::string problem;
        EXPECT_FALSE(WriteModelFile(row.path, *model, problem));
        EXPECT_NE(problem.find(row.says), std::string::npos) << problem;
    }
    EXPECT_EQ(Slurp(readOnly), "0\n");
    EXPECT_EQ(ModeOf(readOnly), 0444U);
    EXPECT_FALSE(fs::exists(inLocked));
    EXPECT_EQ(FilesInDir(), before) << "a temporary file was left behind";
    EXPECT_TRUE(fs::is_empty(m_Dir / "locked"));
    ::chmod((m_Dir / "locked").c_str(), 0755);
}

// Regression: a second unreadable file replaced the first one kept aside.
TEST_F(ModelFileTest, UnreadableCopiesNeverReplaceEachOther)
{
    const std::string path = (m_Dir / "model.g2d").string();
    const char* const versions[] = {"first", "second", "third"};
    const char* const names[] = {"model.g2d.unreadable", "model.g2d.unreadable.1",
                                 "model.g2d.unreadable.2"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(versions[i]);
        Put(versions[i]);
        std::string kept, problem;
        ASSERT_TRUE(KeepFileAside(path, kept, problem)) << problem;
        EXPECT_EQ(kept, (m_Dir / names[i]).string());
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Slurp((m_Dir / names[i]).string()), versions[i]);
    }
    EXPECT_EQ(Slurp(path), "third") << "keeping a copy changed the file itself";

    std::string kept, problem;
    EXPECT_FALSE(KeepFileAside((m_Dir / "absent.g2d").string(), kept, problem));
    EXPECT_NE(problem.find("No such file or directory"), std::string::npos) << problem;
}

}  // namespace
