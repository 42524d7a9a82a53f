// SPDX-License-Identifier: MIT
// The number text helpers: shortest round trips of floats, doubles and integers (infinities,
// NaN, subnormals and the extremes included), the extractors' failbit and eofbit on bad
// tokens and at the end of input, and independence from the stream's locale and flags. Every
// read is made twice, from a string stream (numbers parsed in the buffer) and from a stream
// buffer that hands out one character at a time (numbers parsed character by character):
// both must agree.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <ios>
#include <limits>
#include <locale>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "UtG2TextForm.h"
#include "support/TextBuf.h"

namespace {

using texttest::TextBuf;

template <typename T>
std::uint64_t Bits(T value)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof value);
    return bits;
}

template <typename T>
std::string Written(T value)
{
    std::ostringstream os;
    UtG2TextForm::WriteField(os, value);
    return os.str();
}

// What one read did: success, the value's bits, the state bits, the text left unread.
struct Outcome
{
    bool ok;
    std::uint64_t bits;
    bool fail;
    bool eof;
    std::string rest;

    bool operator==(const Outcome& o) const
    {
        return ok == o.ok && bits == o.bits && fail == o.fail && eof == o.eof && rest == o.rest;
    }
};

std::string Rest(std::istream& is)
{
    is.clear();
    std::string rest;
    for (int c = is.rdbuf()->sbumpc(); c != std::char_traits<char>::eof();
         c = is.rdbuf()->sbumpc()) {
        rest.push_back(static_cast<char>(c));
    }
    return rest;
}

template <typename T>
Outcome ReadFrom(std::istream& is)
{
    T value{};
    const bool ok = UtG2TextForm::ReadField(is, value);
    const bool fail = is.fail();
    const bool eof = is.eof();
    return {ok, Bits(value), fail, eof, Rest(is)};
}

// Reads `text` from both kinds of buffer; they must agree; returns the outcome.
template <typename T>
Outcome Read(const std::string& text)
{
    std::istringstream buffered(text);
    const Outcome a = ReadFrom<T>(buffered);
    TextBuf trickle(text, true);
    std::istream byChar(&trickle);
    const Outcome b = ReadFrom<T>(byChar);
    EXPECT_TRUE(a == b) << "the buffered and the character-by-character reads differ on \""
                        << text << "\"";
    return a;
}

}  // namespace

TEST(TextForm, FloatsAndDoublesRoundTripToTheSameBits)
{
    using FL = std::numeric_limits<float>;
    using DL = std::numeric_limits<double>;
    const std::vector<float> floats = {0.0F,         -0.0F,        1.0F,          0.1F,
                                       1.0F / 3.0F,  -2.5F,        16777216.0F,   123456.789F,
                                       1e-30F,       FL::max(),    -FL::max(),    FL::min(),
                                       FL::denorm_min(), 3e-42F,   FL::epsilon(), FL::infinity(),
                                       -FL::infinity()};
    for (float f : floats) {
        const std::string text = Written(f);
        SCOPED_TRACE("float" + text);
        ASSERT_EQ(text.front(), ' ');
        const Outcome o = Read<float>(text);
        EXPECT_TRUE(o.ok);
        EXPECT_EQ(o.bits, Bits(f));
    }
    const std::vector<double> doubles = {0.0,         -0.0,          0.1,           1.0 / 3.0,
                                         1e300,       DL::max(),     -DL::max(),    DL::min(),
                                         DL::denorm_min(), 4e-320,   DL::epsilon(), DL::infinity(),
                                         -DL::infinity(), 9007199254740993.0};
    for (double d : doubles) {
        const std::string text = Written(d);
        SCOPED_TRACE("double" + text);
        const Outcome o = Read<double>(text);
        EXPECT_TRUE(o.ok);
        EXPECT_EQ(o.bits, Bits(d));
    }
    // NaN reads back as a NaN, of either sign as written.
    for (float f : {FL::quiet_NaN(), -FL::quiet_NaN()}) {
        float back = 0.0F;
        std::istringstream is(Written(f));
        ASSERT_TRUE(UtG2TextForm::ReadField(is, back));
        EXPECT_TRUE(std::isnan(back));
        EXPECT_EQ(std::signbit(back), std::signbit(f));
    }
    // Shortest text: no padding digits.
    EXPECT_EQ(Written(0.1F), " 0.1");
    EXPECT_EQ(Written(0.1), " 0.1");
    EXPECT_EQ(Written(-2.5F), " -2.5");
    std::ostringstream first;
    UtG2TextForm::WriteNumber(first, 1.5);
    EXPECT_EQ(first.str(), "1.5");
}

TEST(TextForm, IntegersRoundTrip)
{
    using LL = std::numeric_limits<long long>;
    for (long long v : {0LL, -1LL, 42LL, LL::max(), LL::min()}) {
        const std::string text = Written(v);
        SCOPED_TRACE(text);
        const Outcome o = Read<long long>(text);
        EXPECT_TRUE(o.ok);
        EXPECT_EQ(o.bits, Bits(v));
    }
    const Outcome big = Read<int>(" 2147483647");
    EXPECT_TRUE(big.ok);
    EXPECT_EQ(big.bits, Bits(2147483647));
}

// Text written by earlier versions (9 significant digits through the stream) reads the same
// float as the extractor reads from it.
TEST(TextForm, NineDigitTextReadsAsTheExtractorReadsIt)
{
    for (const char* text : {"1.10000002", "-0.333333343", "3.40282347e+38", "1.17549435e-38",
                             "9999.99902", "0", "100"}) {
        SCOPED_TRACE(text);
        float expected = 0.0F;
        std::istringstream(text) >> expected;
        const Outcome o = Read<float>(text);
        EXPECT_TRUE(o.ok);
        EXPECT_EQ(o.bits, Bits(expected));
    }
}

TEST(TextForm, BadTokensAndTheEndOfInputSetTheExtractorsBits)
{
    struct Row
    {
        const char* text;
        char type;  // 'f' float, 'd' double, 'i' int, 'l' long long
        bool ok;
        double value;  // when ok
        bool eof;
        const char* rest;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Numbers longer than any buffer: the extractors take them whole, so must we (a fuzzed
    // count of 129 characters once read as no number where >> read it).
    const std::string longCount = "-" + std::string(120, '0') + "98837268 xm";
    const std::string longFloat = "0." + std::string(300, '0') + "25e302;";
    const Row rows[] = {
        {longCount.c_str(), 'i', true, -98837268, false, " xm"},
        {longFloat.c_str(), 'd', true, 25, false, ";"},
        // the end of input
        {"", 'f', false, 0, true, ""},
        {"  \n\t ", 'f', false, 0, true, ""},
        {"7", 'i', true, 7, true, ""},
        {"  2.5", 'f', true, 2.5, true, ""},
        // a number, then what follows stays unread
        {" 42\n", 'i', true, 42, false, "\n"},
        {"1.5 2", 'f', true, 1.5, false, " 2"},
        {"1.5.3", 'd', true, 1.5, false, ".3"},
        {"12.5", 'i', true, 12, false, ".5"},
        {"+5 ", 'i', true, 5, false, " "},
        {"-0.25e1x", 'd', true, -2.5, false, "x"},
        {"1E+2;", 'd', true, 100, false, ";"},
        {"5.", 'f', true, 5, true, ""},
        // words
        {"inf ", 'f', true, inf, false, " "},
        {"-Infinity,", 'd', true, -inf, false, ","},
        // no number: failbit; what could start a number is taken
        {"abc", 'f', false, 0, false, "abc"},
        {"x1", 'i', false, 0, false, "x1"},
        {"- 1", 'f', false, 0, false, " 1"},
        {"+-1", 'i', false, 0, false, "-1"},
        {"1e ", 'd', false, 0, false, " "},
        {"1e", 'd', false, 0, true, ""},
        {"-", 'f', false, 0, true, ""},
        {"in ", 'f', false, 0, false, " "},
        // out of range
        {"1e39 ", 'f', false, 0, false, " "},
        {"1e400", 'd', false, 0, true, ""},
        {"2147483648 ", 'i', false, 0, false, " "},
        {"-9223372036854775809", 'l', false, 0, true, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string("\"") + row.text + "\" as " + row.type);
        Outcome o{};
        double value = 0;
        switch (row.type) {
        case 'f': {
            o = Read<float>(row.text);
            float f = 0;
            std::memcpy(&f, &o.bits, sizeof f);
            value = f;
            break;
        }
        case 'd':
            o = Read<double>(row.text);
            std::memcpy(&value, &o.bits, sizeof value);
            break;
        case 'i': {
            o = Read<int>(row.text);
            int i = 0;
            std::memcpy(&i, &o.bits, sizeof i);
            value = i;
            break;
        }
        default: {
            o = Read<long long>(row.text);
            long long l = 0;
            std::memcpy(&l, &o.bits, sizeof l);
            value = static_cast<double>(l);
            break;
        }
        }
        EXPECT_EQ(o.ok, row.ok);
        EXPECT_EQ(o.fail, !row.ok);
        EXPECT_EQ(o.eof, row.eof);
        EXPECT_EQ(o.rest, row.rest);
        if (row.ok) {
            EXPECT_EQ(value, row.value);
        } else {
            EXPECT_EQ(o.bits, 0U) << "a failed read stored a value";
        }
    }
}

// A decimal comma, digit grouping, and every flag that changes what << and >> do: neither
// the written text nor what is read changes.
TEST(TextForm, LocaleAndFlagsOfTheStreamChangeNothing)
{
    struct Comma : std::numpunct<char>
    {
        char do_decimal_point() const override { return ','; }
        char do_thousands_sep() const override { return '.'; }
        std::string do_grouping() const override { return "\3"; }
    };
    const std::locale comma(std::locale::classic(), new Comma);

    std::ostringstream os;
    os.imbue(comma);
    os.setf(std::ios_base::showpos | std::ios_base::showpoint | std::ios_base::uppercase |
            std::ios_base::scientific | std::ios_base::hex);
    os.precision(2);
    os.width(20);
    os.fill('*');
    UtG2TextForm::WriteField(os, 1234567.5F);
    UtG2TextForm::WriteField(os, -0.001);
    UtG2TextForm::WriteField(os, 1234567LL);
    EXPECT_EQ(os.str(), " 1234567.5 -0.001 1234567");

    std::istringstream is("1234567.5\n-0.001 1234567 99");
    is.imbue(comma);
    is.unsetf(std::ios_base::skipws | std::ios_base::dec);
    is.setf(std::ios_base::hex);
    float f = 0;
    double d = 0;
    long long l = 0;
    int i = 0;
    EXPECT_TRUE(UtG2TextForm::ReadField(is, f));
    EXPECT_TRUE(UtG2TextForm::ReadField(is, d));
    EXPECT_TRUE(UtG2TextForm::ReadField(is, l));
    EXPECT_TRUE(UtG2TextForm::ReadField(is, i));
    EXPECT_EQ(f, 1234567.5F);
    EXPECT_EQ(d, -0.001);
    EXPECT_EQ(l, 1234567);
    EXPECT_EQ(i, 99);
}

// A stream that is not good: nothing written, nothing consumed, failbit as the extractor
// sets it; a stream that throws on failbit throws as the extractor does.
TEST(TextForm, StreamsThatAreNotGoodOrThrow)
{
    std::ostringstream os;
    os.setstate(std::ios_base::failbit);
    UtG2TextForm::WriteField(os, 1.0F);
    os.clear();
    EXPECT_EQ(os.str(), "");

    std::istringstream is("5");
    is.setstate(std::ios_base::eofbit);
    int v = -1;
    EXPECT_FALSE(UtG2TextForm::ReadField(is, v));
    EXPECT_TRUE(is.fail());
    EXPECT_EQ(v, -1);
    EXPECT_EQ(Rest(is), "5");

    std::istringstream throwing("x");
    throwing.exceptions(std::ios_base::failbit);
    float f = 0;
    EXPECT_THROW(UtG2TextForm::ReadField(throwing, f), std::ios_base::failure);
}

TEST(TextForm, WordsAreReadAsTheClassicLocaleReadsThem)
{
    struct Row
    {
        const char* text;
        bool ok;
        const char* word;
        bool eof;
        const char* rest;
    };
    const Row rows[] = {
        {"Segment 1 2", true, "Segment", false, " 1 2"},
        {" \n\t Circle\n", true, "Circle", false, "\n"},
        {"last", true, "last", true, ""},
        {"a\xC3\xA9z;( x", true, "a\xC3\xA9z;(", false, " x"},
        {"", false, "kept", true, ""},
        {" \r\n ", false, "kept", true, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string("\"") + row.text + "\"");
        for (bool trickle : {false, true}) {
            std::istringstream buffered(row.text);
            TextBuf slow(row.text, true);
            std::istream byChar(&slow);
            std::istream& is = trickle ? byChar : buffered;
            is.unsetf(std::ios_base::skipws);
            is.width(2);  // neither changes what is read
            std::string word = "kept";
            EXPECT_EQ(UtG2TextForm::ReadWord(is, word), row.ok);
            EXPECT_EQ(word, row.word);
            EXPECT_EQ(is.fail(), !row.ok);
            EXPECT_EQ(is.eof(), row.eof);
            EXPECT_EQ(Rest(is), row.rest);
        }
    }
}
