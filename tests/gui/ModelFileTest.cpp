// SPDX-License-Identifier: MIT
// The viewer's model files: a file that does not read cleanly yields no model (so the window
// keeps the one it shows) and a report of where reading stopped; writing replaces a file only
// once the new text is complete.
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

// Gives each test its own directory under the system's temporary one, emptied before the test and
// removed after it. Put always writes the same file name there, so a later Put replaces the
// earlier text.
class ModelFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here makes googletest skip the test body, so no test reads shapes that
        // failed to register.
        ASSERT_TRUE(RegisterExampleShapes());
        m_Dir = fs::temp_directory_path() /
                ("g2d-viewer-files-" +
                 std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted run may have left; the write test counts the directory's
        // entries and needs it to start empty.
        fs::remove_all(m_Dir);
        fs::create_directories(m_Dir);
    }
    void TearDown() override { fs::remove_all(m_Dir); }

    std::string Put(const std::string& text)
    {
        const std::string path = (m_Dir / "model.g2d").string();
        // Binary mode keeps "\r\n" and byte offsets as given. The unnamed stream is destroyed at
        // the end of this statement, which closes the file before the caller reads it.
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

    fs::path m_Dir;
};

const char* const TwoShapes = "2\nSegment 1 2 3 4 0.5 \nCircle 5 6 7 0.5 \n";

TEST_F(ModelFileTest, CleanFileReadsEveryEntityInOrder)
{
    // The second text has CRLF line ends and a blank last line: trailing white space must not
    // count as text after the last entity.
    for (const std::string& text :
         {std::string(TwoShapes), std::string("2\r\nSegment 1 2 3 4 0.5 \r\n"
                                              "Circle 5 6 7 0.5 \r\n\r\n")}) {
        SCOPED_TRACE(text);
        ModelFileReport report;
        std::unique_ptr<UtG2DefaultModel> model = ReadModelFile(Put(text), report);
        ASSERT_NE(model, nullptr) << report.message;
        EXPECT_TRUE(report.ok);
        EXPECT_TRUE(report.message.empty());
        const std::list<G2BsEntity*> all = model->GetAllElements();
        ASSERT_EQ(all.size(), 2U);
        EXPECT_NE(dynamic_cast<ExSegment*>(all.front()), nullptr);
        EXPECT_NE(dynamic_cast<ExCircle*>(all.back()), nullptr);
    }
}

TEST_F(ModelFileTest, BadFileYieldsNoModelAndSaysWhereReadingStopped)
{
    // entitiesRead counts the entities completed before the stop, and line counts from 1.
    struct Row
    {
        const char* name;
        std::string text;
        std::size_t entitiesRead;
        long long line;
        const char* says;
    };
    const Row rows[] = {
        {"empty file", "", 0, 1, "no valid entity count"},
        {"no count", "Segment 1 2 3 4 0.5\n", 0, 1, "no valid entity count"},
        {"negative count", "-3\n", 0, 1, "no valid entity count"},
        {"unknown class", "2\nSegment 1 2 3 4 0.5 \nTriangle 1 2 3\n", 1, 3, "entity 2 of 2"},
        {"truncated entity", "2\nSegment 1 2 3 4 0.5 \nCircle 5 6", 1, 3, "entity 2 of 2"},
        {"bad number", "2\nSegment 1 2 x 4 0.5 \nCircle 5 6 7 0.5\n", 0, 2, "entity 1 of 2"},
        {"count beyond the text", "3\nSegment 1 2 3 4 0.5 \nCircle 5 6 7 0.5 \n", 2, 4,
         "entity 3 of 3"},
        {"text after the last entity", "1\nSegment 1 2 3 4 0.5 \nCircle 5 6 7 0.5 \n", 1, 2,
         "unexpected text after entity 1 of 1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ModelFileReport report;
        EXPECT_EQ(ReadModelFile(Put(row.text), report), nullptr);
        EXPECT_FALSE(report.ok);
        EXPECT_FALSE(report.missing);
        EXPECT_EQ(report.entitiesRead, row.entitiesRead);
        EXPECT_EQ(report.line, row.line);
        // Reading may stop at the very end of the text, so an offset equal to its size is allowed;
        // for the empty file that leaves nothing above 0.
        EXPECT_LE(report.offset, static_cast<long long>(row.text.size()));
        EXPECT_NE(report.message.find(row.says), std::string::npos) << report.message;
        EXPECT_NE(report.message.find("byte offset " + std::to_string(report.offset)),
                  std::string::npos)
            << report.message;
    }

    ModelFileReport report;
    // An absent file also yields no model, but missing tells it apart from the rows above, where
    // the file exists and its text is bad.
    EXPECT_EQ(ReadModelFile((m_Dir / "absent.g2d").string(), report), nullptr);
    EXPECT_TRUE(report.missing);
}

TEST_F(ModelFileTest, WriteReplacesTheFileWithTextThatReadsBack)
{
    ModelFileReport report;
    std::unique_ptr<UtG2DefaultModel> model = ReadModelFile(Put(TwoShapes), report);
    ASSERT_NE(model, nullptr);
    model->Add(new ExRectangle(0, 0, 2, 1));

    // Puts other text at the target first, so the write has to replace an existing file and not
    // just create one.
    const std::string path = Put("0\n");
    std::string problem;
    ASSERT_TRUE(WriteModelFile(path, *model, problem)) << problem;
    EXPECT_EQ(Slurp(path), "3\nSegment 1 2 3 4 0.5 \nCircle 5 6 7 0.5 \nRectangle 0 0 2 1 0.5 \n");
    // Only the target may remain in the directory, so the count must be exactly 1.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_Dir), fs::directory_iterator()), 1)
        << "the temporary file was left behind";

    // A target that cannot be written leaves nothing behind and says so.
    const std::string nowhere = (m_Dir / "missing-dir" / "model.g2d").string();
    EXPECT_FALSE(WriteModelFile(nowhere, *model, problem));
    EXPECT_FALSE(problem.empty());
    EXPECT_FALSE(fs::exists(nowhere));
}

}  // namespace
