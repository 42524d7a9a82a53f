// SPDX-License-Identifier: MIT
// The text form under a host's locale and stream flags: the count and the class names are
// written and read as in the classic "C" locale whatever the settings, so a file reads back
// whole under any of them, its bytes are those written under default settings, and the
// stream's locale and flags are left as found. The locales are built here with numpunct
// facets like those of German, French and US English, so that no installed locale is needed.
//
// Regression: the count followed the stream: a global locale with grouping wrote 1000 as
// "1.000" or "1 000", which read back as 1 or failed (the sample file read 0 of 51 entities),
// and a stream left in hex|showbase wrote "0x1a", which a fresh reader took as 0 entities with
// failbit clear: every entity silently lost.
#include <gtest/gtest.h>

#include <fstream>
#include <ios>
#include <locale>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ExShapes.h"
#include "UtG2DefaultModel.h"

namespace {

class Punct : public std::numpunct<char>
{
public:
    Punct(char point, char separator) : m_Point(point), m_Separator(separator) {}

protected:
    char do_decimal_point() const override { return m_Point; }
    char do_thousands_sep() const override { return m_Separator; }
    std::string do_grouping() const override { return "\3"; }

private:
    char m_Point;
    char m_Separator;
};

std::locale Host(const char* name)
{
    const std::string which(name);
    if (which == "de") {
        return std::locale(std::locale::classic(), new Punct(',', '.'));
    }
    if (which == "fr") {
        return std::locale(std::locale::classic(), new Punct(',', ' '));
    }
    if (which == "en") {
        return std::locale(std::locale::classic(), new Punct('.', ','));
    }
    return std::locale::classic();
}

// Sets the global locale for one test and puts the former one back.
class GlobalLocale
{
public:
    explicit GlobalLocale(const std::locale& locale) : m_Former(std::locale::global(locale)) {}
    GlobalLocale(const GlobalLocale&) = delete;
    GlobalLocale& operator=(const GlobalLocale&) = delete;
    ~GlobalLocale() { std::locale::global(m_Former); }

private:
    std::locale m_Former;
};

void FillShapes(UtG2DefaultModel& model, int count)
{
    std::mt19937 random(42);
    std::uniform_real_distribution<float> where(-5000.0F, 5000.0F);
    for (int i = 0; i < count; ++i) {
        const float x = where(random);
        const float y = where(random);
        switch (i % 3) {
        case 0:
            model.Add(new ExRectangle(x, y, x + 1234.5F, y + 2.25F));
            break;
        case 1:
            model.Add(new ExCircle(x, y, 1500.125F));
            break;
        default:
            model.Add(new ExSegment(x, y, -x, 1e6F));
            break;
        }
    }
}

std::string TextOf(UtG2DefaultModel& model)
{
    std::ostringstream os;  // made under the classic global locale, default flags
    model.Write(os);
    return os.str();
}

const std::ios_base::fmtflags kOddFlags = std::ios_base::hex | std::ios_base::showbase |
                                          std::ios_base::showpos | std::ios_base::uppercase;

struct Row
{
    const char* locale;
    std::ios_base::fmtflags set;  // flags set on both streams
    bool noskipws;                // skipws cleared on the reading stream
};

TEST(TextFormLocale, AnyLocaleAndFlagsWriteTheDefaultBytesAndReadThemBack)
{
    ASSERT_TRUE(RegisterExampleShapes());
    UtG2DefaultModel source;
    FillShapes(source, 1500);
    const std::string expected = TextOf(source);
    ASSERT_EQ(expected.substr(0, 5), "1500\n");

    const Row rows[] = {
        {"C", {}, false},        {"de", {}, false},
        {"fr", {}, false},       {"en", {}, false},
        {"C", kOddFlags, true},  {"de", kOddFlags, true},
        {"fr", kOddFlags, true}, {"en", std::ios_base::oct, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.locale) +
                     (row.set != std::ios_base::fmtflags{} ? ", odd flags" : ""));
        const GlobalLocale host(Host(row.locale));
        std::stringstream text;  // takes the global locale
        text.setf(row.set);
        const std::ios_base::fmtflags flags = text.flags();
        source.Write(text);
        EXPECT_EQ(text.str(), expected) << "the bytes of the default settings";
        EXPECT_EQ(text.flags(), flags);
        EXPECT_EQ(text.getloc().name(), std::locale().name());

        std::istringstream in(text.str());
        in.setf(row.set);
        if (row.noskipws) {
            in.unsetf(std::ios_base::skipws);
        }
        const std::ios_base::fmtflags inFlags = in.flags();
        UtG2DefaultModel copy;
        copy.Read(in);
        EXPECT_FALSE(in.fail());
        EXPECT_EQ(in.flags(), inFlags);
        EXPECT_EQ(copy.GetAllElements().size(), 1500U);
        EXPECT_EQ(TextOf(copy), expected);
    }
}

// The project's sample drawing reads whole under a host locale and writes its own bytes back.
TEST(TextFormLocale, SampleFileReadsWholeUnderAHostLocale)
{
    ASSERT_TRUE(RegisterExampleShapes());
    std::ifstream file(QRUTGEOM2D_SOURCE_DIR "/apps/viewer/sample.g2d", std::ios::binary);
    ASSERT_TRUE(file);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    for (const char* locale : {"C", "de", "fr", "en"}) {
        SCOPED_TRACE(locale);
        const GlobalLocale host(Host(locale));
        std::istringstream in(bytes.str());
        UtG2DefaultModel model;
        model.Read(in);
        EXPECT_FALSE(in.fail());
        EXPECT_EQ(model.GetAllElements().size(), 51U);
        std::ostringstream out;
        model.Write(out);
        EXPECT_EQ(out.str(), bytes.str());
    }
}

}  // namespace
