// SPDX-License-Identifier: MIT
// Fitting the banner and the status bar into a narrow window: wrapped or shortened in the
// middle, never cut at the end, no character lost or split. Widths are counted in characters
// (a UTF-8 character is one).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "TextFit.h"

namespace {

int Characters(const std::string& text)
{
    // Only bytes that start a character count. A UTF-8 continuation byte has 10 as its top bits,
    // so masked with 0xC0 it gives 0x80. For "\xC3\xA9", C3 masks to C0 and counts, A9 masks to 80
    // and does not: one character.
    int n = 0;
    for (const char c : text) {
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    return n;
}

std::string WithoutSpaces(std::string text)
{
    // A break at a space drops that space, so joined lines differ from the source there: "one
    // two", "three", "four" join to "one twothreefour". Comparing without spaces still catches
    // every other lost or repeated byte.
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
}

TEST(TextFitTest, WrappedLinesFitAndHoldEveryCharacter)
{
    struct Row
    {
        const char* name;
        std::string text;
        int width;
        std::vector<std::string> lines;
    };
    const Row rows[] = {
        {"fits", "a short note", 20, {"a short note"}},
        {"at spaces", "one two three four", 9, {"one two", "three", "four"}},
        {"a word wider than a line", "abcdefghij xy", 4, {"abcd", "efgh", "ij", "xy"}},
        {"a path breaks after a folder", "/tmp/folder/name.g2d here", 14,
         {"/tmp/folder/", "name.g2d here"}},
        {"UTF-8 is not split", "\xC3\xA9\xC3\xA9\xC3\xA9", 2, {"\xC3\xA9\xC3\xA9", "\xC3\xA9"}},
        {"empty", "", 10, {""}},
        {"narrower than a character", "ab", 0, {"a", "b"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<std::string> lines = WrapText(row.text, row.width, Characters);
        EXPECT_EQ(lines, row.lines);
        std::string joined;
        for (const std::string& line : lines) {
            // The second half lets through width 0, where a line still has to hold one character.
            EXPECT_TRUE(Characters(line) <= row.width || Characters(line) == 1) << line;
            joined += line;
        }
        EXPECT_EQ(WithoutSpaces(joined), WithoutSpaces(row.text));
    }
}

TEST(TextFitTest, ShortenedTextKeepsItsStartAndItsEnd)
{
    struct Row
    {
        std::string text;
        int width;
        std::string shown;
    };
    const std::string e = "\xE2\x80\xA6";
    // The mark takes one character of the width and the odd one left over goes to the end. Width
    // 24 leaves 23: 11 for "not saved: " and 12 for "ssion denied". Width 5 gives 2 + 1 + 2, and
    // width 1 leaves room for the mark alone.
    const Row rows[] = {
        {"fits whole", 10, "fits whole"},
        {"not saved: /a/long/path/x.g2d: Permission denied", 24,
         "not saved: " + e + "ssion denied"},
        {"abcdefghij", 5, "ab" + e + "ij"},
        {"abcdefghij", 1, e},
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 3, "\xC3\xA9" + e + "\xC3\xA9"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const std::string shown = ShortenMiddle(row.text, row.width, Characters);
        EXPECT_EQ(shown, row.shown);
        EXPECT_LE(Characters(shown), std::max(row.width, 1));
    }
}

}  // namespace
