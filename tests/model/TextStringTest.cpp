// SPDX-License-Identifier: MIT
// String fields of the text form: a table of hostile strings (spaces, quotes, backslashes,
// line breaks, every byte, UTF-8, the empty string, a long one) written under default and
// under hostile stream settings, which must give the same bytes, and read back through a
// string stream, one character at a time and across a buffer boundary at every place; text
// that is no string field, which must fail without storing anything; and a host entity whose
// name holds a space, which must not cost the rest of the model.
//
// Regression: a host's entity that wrote "New York" with the number helpers and `<<` could not
// read it back, and the entities after it were lost with it.
#include <gtest/gtest.h>

#include <ios>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "BsObjectFactory.h"
#include "G2BsEntity.h"
#include "UtG2DefaultModel.h"
#include "UtG2TextForm.h"
#include "support/TextBuf.h"

namespace {

std::vector<std::string> HostileStrings()
{
    std::string everyByte;
    for (int c = 0; c < 256; ++c) {
        everyByte.push_back(static_cast<char>(c));
    }
    return {"",
            " ",
            "New York",
            "\"",
            "\\",
            "a \"quoted\" \\ back\\slash",
            "\\\"",
            "line\nbreak\r\nand\ttab",
            std::string("nul\0inside", 10),
            everyByte,
            "Z\xC3\xBCrich \xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x97\xBA",
            "\xFF\xFE invalid UTF-8 \xC3",
            "\\x41 is not an escape here",
            std::string(100000, 'x') + "\"end"};
}

// Hostile settings: a locale with a comma point, and flags, width and fill that the
// standard `<<` and `>>` would follow.
class Punct : public std::numpunct<char>
{
protected:
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

void MakeHostile(std::ios& stream)
{
    stream.imbue(std::locale(std::locale::classic(), new Punct));
    stream.flags(std::ios_base::hex | std::ios_base::showpos | std::ios_base::uppercase |
                 std::ios_base::left);
    stream.width(40);
    stream.fill('*');
}

struct Outcome
{
    bool ok = false;
    std::string value;
    std::ios_base::iostate state = std::ios_base::goodbit;
    std::string rest;
};

Outcome ReadFrom(std::istream& in)
{
    Outcome o;
    o.value = "unchanged";
    o.ok = UtG2TextForm::ReadField(in, o.value);
    o.state = in.rdstate();
    in.clear();
    std::ostringstream rest;
    rest << in.rdbuf();
    o.rest = rest.str();
    return o;
}

// Reads `text` from a string stream, one character at a time, and split at every place (for
// texts under 300 bytes); every way must agree. Returns the string stream's outcome.
Outcome ReadEveryWay(const std::string& text)
{
    std::istringstream buffered(text);
    MakeHostile(buffered);
    const Outcome a = ReadFrom(buffered);
    std::vector<texttest::TextBuf> buffers;
    buffers.emplace_back(text, true);
    if (text.size() < 300) {
        for (std::size_t split = 1; split < text.size(); ++split) {
            buffers.emplace_back(text, false, split);
        }
    }
    for (texttest::TextBuf& buffer : buffers) {
        std::istream in(&buffer);
        const Outcome b = ReadFrom(in);
        EXPECT_EQ(b.ok, a.ok);
        EXPECT_EQ(b.value, a.value);
        EXPECT_EQ(b.state & ~std::ios_base::eofbit, a.state & ~std::ios_base::eofbit);
        EXPECT_EQ(b.rest, a.rest);
    }
    return a;
}

TEST(TextString, AnyBytesComeBackTheSameUnderAnySettings)
{
    for (const std::string& text : HostileStrings()) {
        SCOPED_TRACE(text.substr(0, 40));
        std::ostringstream plain, hostile;
        MakeHostile(hostile);
        UtG2TextForm::WriteField(plain, text);
        UtG2TextForm::WriteField(hostile, text);
        EXPECT_EQ(hostile.str(), plain.str()) << "the stream's settings changed the bytes";
        const std::string field = plain.str();
        ASSERT_EQ(field.substr(0, 2), " \"");
        // No raw line break or control byte: a field stays on its line.
        for (const char c : field) {
            EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7F) << int(c);
        }
        const Outcome o = ReadEveryWay(field + " 7");
        EXPECT_TRUE(o.ok);
        EXPECT_EQ(o.value, text);
        EXPECT_EQ(o.rest, " 7");
    }
    std::ostringstream out;
    UtG2TextForm::WriteField(out, "New York");
    UtG2TextForm::WriteField(out, static_cast<const char*>(nullptr));
    EXPECT_EQ(out.str(), " \"New York\" \"\"");
}

TEST(TextString, TextThatIsNoStringFieldFailsAndStoresNothing)
{
    struct Row
    {
        const char* name;
        std::string text;
        bool eof;
        std::string rest;  // what is left of the stream after the failure
    };
    const Row rows[] = {
        {"the end of input", "   ", true, ""},
        {"no opening quote", "  word \"x\"", false, "word \"x\""},
        {"no closing quote", "\"New York", true, ""},
        {"unknown escape", "\"a\\qb\" 7", false, "qb\" 7"},
        {"a short hex escape", "\"a\\x4\" 7", false, "\" 7"},
        {"a hex escape with no digit", "\"a\\xg1\" 7", false, "g1\" 7"},
        {"an escape at the end", "\"a\\", true, ""},
        {"a raw line break", "\"first\nsecond\"", false, "\nsecond\""},
        {"a raw NUL", std::string("\"a\0b\"", 5), false, std::string("\0b\"", 3)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Outcome o = ReadEveryWay(row.text);
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(o.value, "unchanged");
        EXPECT_TRUE((o.state & std::ios_base::failbit) != 0);
        EXPECT_EQ((o.state & std::ios_base::eofbit) != 0, row.eof);
        EXPECT_EQ(o.rest, row.rest);
    }
}

TEST(TextString, ExceptionsAndStreamsThatAreNotGoodAsForNumbers)
{
    std::istringstream in("\"unterminated");
    in.exceptions(std::ios_base::failbit);
    std::string value = "unchanged";
    EXPECT_THROW(UtG2TextForm::ReadField(in, value), std::ios_base::failure);
    EXPECT_EQ(value, "unchanged");
    EXPECT_TRUE(in.fail());
    EXPECT_FALSE(in.bad());

    std::ostringstream out;
    out.setstate(std::ios_base::failbit);
    UtG2TextForm::WriteField(out, std::string("x"));
    EXPECT_EQ(out.str(), "");
    std::istringstream failed("\"x\"");
    failed.setstate(std::ios_base::eofbit);
    EXPECT_FALSE(UtG2TextForm::ReadField(failed, value));
    EXPECT_EQ(value, "unchanged");
}

// A host's entity with a name: a point and a label, written with the text helpers.
class Place : public G2BsEntity
{
public:
    Place() = default;
    Place(float x, float y, std::string name) : m_X(x), m_Y(y), m_Name(std::move(name))
    {
        m_BoundingBox.SetPoint(x, y);
    }
    G2BsEntity* Clone() const override { return new Place(*this); }
    void Write(std::ostream& os) override
    {
        os << "Place";
        UtG2TextForm::WriteField(os, m_X);
        UtG2TextForm::WriteField(os, m_Y);
        UtG2TextForm::WriteField(os, m_Name);
    }
    void Read(std::istream& is) override
    {
        float x = 0, y = 0;
        std::string name;
        if (UtG2TextForm::ReadField(is, x) && UtG2TextForm::ReadField(is, y) &&
            UtG2TextForm::ReadField(is, name)) {
            *this = Place(x, y, name);
        }
    }
    const std::string& Name() const { return m_Name; }

private:
    float m_X = 0, m_Y = 0;
    std::string m_Name;
};

TEST(TextString, ANameWithASpaceKeepsTheRestOfTheModel)
{
    BsRegisterClassName("Place", [] { return static_cast<G2BsEntity*>(new Place); });
    UtG2DefaultModel model;
    for (const std::string& name : HostileStrings()) {
        model.Add(new Place(1, 2, name));
    }
    std::stringstream text;
    model.Write(text);
    UtG2DefaultModel back;
    back.Read(text);
    ASSERT_FALSE(text.fail());
    std::vector<std::string> names;
    for (G2BsEntity* entity : back.GetAllElements()) {
        names.push_back(static_cast<Place*>(entity)->Name());
    }
    EXPECT_EQ(names, HostileStrings());
}

}  // namespace
