// SPDX-License-Identifier: MIT
// One rule for every stream buffer: each row of a table of number fields is read through a
// string stream (numbers parsed in its buffer), a buffer of one character, an unbuffered file
// buffer on a real file, and a buffer split in two at every position of the text (a buffer
// boundary inside the number and around it); every read must give the row's value (to the
// bit), stream state, exception and unread text. Then every integer width, written and read
// back at its limits under hostile stream settings.
//
// Regressions: with exceptions(failbit), a failed field on a buffered stream ("x 1", "1e+ 1",
// "- 1") did not throw and left bad|fail where `>>` and the one-character read throw and
// leave fail; "-infinit 7" and "-nan(ab 7" read -inf and NaN from a string stream but failed
// from a one-character buffer; "1e-46" for a float and "1e-400" for a double failed where `>>`
// reads 0; NaN payloads (0x7fc00001, 0x7fa00000) came back as 0x7fc00000.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ios>
#include <limits>
#include <locale>
#include <memory>
#include <new>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <type_traits>
#include <vector>

#include "UtG2TextForm.h"
#include "support/FailingAllocator.h"
#include "support/TextBuf.h"

namespace fs = std::filesystem;

namespace {

using texttest::TextBuf;

// What one read did.
struct Outcome
{
    bool ok = false;         ///< ReadField returned true (false when it threw)
    std::uint64_t bits = 0;  ///< the value's bits (zero-extended), as stored by the read
    std::ios_base::iostate state = std::ios_base::goodbit;
    bool threw = false;  ///< std::ios_base::failure came out of the read
    std::string rest;    ///< the text left in the stream buffer
};

std::string StateName(std::ios_base::iostate s)
{
    std::string name;
    name += (s & std::ios_base::badbit) != 0 ? "bad " : "";
    name += (s & std::ios_base::eofbit) != 0 ? "eof " : "";
    name += (s & std::ios_base::failbit) != 0 ? "fail " : "";
    return name.empty() ? "good" : name.substr(0, name.size() - 1);
}

std::string Describe(const Outcome& o)
{
    std::ostringstream text;
    text << (o.ok ? "ok" : "not ok") << " bits 0x" << std::hex << o.bits << " state "
         << StateName(o.state) << (o.threw ? " threw" : "") << " rest \"" << o.rest << "\"";
    return text.str();
}

template <typename T>
std::uint64_t Bits(T value)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof value);
    return bits;
}

// Reads one T from `is` with the mask set, and collects the outcome.
template <typename T>
Outcome ReadOne(std::istream& is, std::ios_base::iostate mask)
{
    is.exceptions(mask);
    Outcome o;
    T value{};
    try {
        o.ok = UtG2TextForm::ReadField(is, value);
    } catch (const std::ios_base::failure&) {
        o.threw = true;
    }
    o.bits = Bits(value);
    o.state = is.rdstate();
    is.exceptions(std::ios_base::goodbit);
    is.clear();
    for (int c = is.rdbuf()->sbumpc(); c != std::char_traits<char>::eof();
         c = is.rdbuf()->sbumpc()) {
        o.rest.push_back(static_cast<char>(c));
    }
    return o;
}

using Reader = std::function<Outcome(std::istream&, std::ios_base::iostate)>;

template <typename T>
Reader For()
{
    return [](std::istream& is, std::ios_base::iostate mask) { return ReadOne<T>(is, mask); };
}

// Every way of buffering `text`: name and outcome.
std::vector<std::pair<std::string, Outcome>> ReadEveryWay(const std::string& text,
                                                          const Reader& read,
                                                          std::ios_base::iostate mask,
                                                          const fs::path& file)
{
    std::vector<std::pair<std::string, Outcome>> outcomes;
    {
        std::istringstream is(text);
        outcomes.emplace_back("string stream", read(is, mask));
    }
    {
        TextBuf one(text, true);
        std::istream is(&one);
        outcomes.emplace_back("one-character buffer", read(is, mask));
    }
    {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        std::filebuf buf;
        buf.pubsetbuf(nullptr, 0);  // unbuffered: before open
        EXPECT_TRUE(buf.open(file, std::ios::in | std::ios::binary) != nullptr);
        std::istream is(&buf);
        outcomes.emplace_back("unbuffered file", read(is, mask));
    }
    for (std::size_t split = 1; split < text.size(); ++split) {
        TextBuf two(text, false, split);
        std::istream is(&two);
        outcomes.emplace_back("boundary after " + std::to_string(split), read(is, mask));
    }
    return outcomes;
}

class TextNumberTable : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Dir = fs::temp_directory_path() /
                ("qrutgeom2d-text-" +
                 std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_Dir);
        fs::create_directories(m_Dir);
    }
    void TearDown() override { fs::remove_all(m_Dir); }
    fs::path m_Dir;
};

constexpr std::ios_base::iostate kGood = std::ios_base::goodbit;
constexpr std::ios_base::iostate kFail = std::ios_base::failbit;
constexpr std::ios_base::iostate kEof = std::ios_base::eofbit;

struct Row
{
    std::string text;
    Reader read;
    const char* type;
    std::ios_base::iostate mask;  ///< the stream's exceptions()
    bool ok;
    std::uint64_t bits;  ///< the value stored (0 when nothing is: the variable's initial 0)
    std::ios_base::iostate state;
    bool threw;
    std::string rest;
};

std::uint64_t F(float v)
{
    return Bits(v);
}
std::uint64_t D(double v)
{
    return Bits(v);
}
std::uint64_t F(std::uint32_t bits)
{
    return bits;
}

std::vector<Row> Rows()
{
    const auto f = For<float>();
    const auto d = For<double>();
    const auto i = For<int>();
    const auto u = For<unsigned>();
    const auto ll = For<long long>();
    const float finf = std::numeric_limits<float>::infinity();
    const double dinf = std::numeric_limits<double>::infinity();
    return {
        // Exceptions as `>>` raises them: a failed field throws with failbit, not badbit.
        {"x 1", f, "float", kFail, false, 0, kFail, true, "x 1"},
        {"x 1", i, "int", kFail, false, 0, kFail, true, "x 1"},
        {"1e+ 1", f, "float", kFail, false, 0, kFail, true, " 1"},
        {"- 1", f, "float", kFail, false, 0, kFail, true, " 1"},
        {"- 1", i, "int", kFail, false, 0, kFail, true, " 1"},
        {"1e+ 1", d, "double", kGood, false, 0, kFail, false, " 1"},
        {"7", i, "int", kEof, false, 7, kEof, true, ""},  // stored, then thrown as by `>>`
        {"2.5", f, "float", kFail, true, F(2.5F), kEof, false, ""},
        {"", f, "float", kEof, false, 0, kEof | kFail, true, ""},
        // The same text reads the same on every buffer: the longest text that can start a
        // number is taken whole, and "-infinit" or "nan(ab" without ")" is no number.
        {"-infinit 7", f, "float", kGood, false, 0, kFail, false, " 7"},
        {"-infinit 7", d, "double", kFail, false, 0, kFail, true, " 7"},
        {"-nan(ab 7", f, "float", kGood, false, 0, kFail, false, " 7"},
        {"-nan(ab", d, "double", kGood, false, 0, kFail | kEof, false, ""},
        {"-inf 7", f, "float", kGood, true, F(-finf), kGood, false, " 7"},
        {"INFINITY;", d, "double", kGood, true, D(dinf), kGood, false, ";"},
        {"-infinityx", d, "double", kGood, true, D(-dinf), kGood, false, "x"},
        {"infx", f, "float", kGood, true, F(finf), kGood, false, "x"},
        {"nan 1", f, "float", kGood, true, F(0x7fc00000U), kGood, false, " 1"},
        {"-nan", f, "float", kGood, true, F(0xffc00000U), kEof, false, ""},
        {"nan(ab) 7", f, "float", kGood, true, F(0x7fc00000U), kGood, false, " 7"},
        {"-12e", d, "double", kGood, false, 0, kFail | kEof, false, ""},
        {"+-1", ll, "long long", kGood, false, 0, kFail, false, "-1"},
        {"0x1p3", d, "double", kGood, true, D(0.0), kGood, false, "x1p3"},
        {".5 ", d, "double", kGood, true, D(0.5), kGood, false, " "},
        {"-.5e1 ", f, "float", kGood, true, F(-5.0F), kGood, false, " "},
        {"+.", f, "float", kGood, false, 0, kFail | kEof, false, ""},
        // Underflow reads a zero of the text's sign, as `>>` does; overflow fails.
        {"1e-46 ", f, "float", kGood, true, F(0.0F), kGood, false, " "},
        {"-1e-46 ", f, "float", kGood, true, F(-0.0F), kGood, false, " "},
        {"1e-400", d, "double", kGood, true, D(0.0), kEof, false, ""},
        {"0.000000000001e-999999999999999999999 ", d, "double", kGood, true, D(0.0), kGood, false,
         " "},
        {"1e-45 ", f, "float", kGood, true, F(0x1U), kGood, false, " "},
        {"3e-324 ", d, "double", kGood, true, 1, kGood, false, " "},
        {"1e39 ", f, "float", kGood, false, 0, kFail, false, " "},
        {"-3.5e38 ", f, "float", kGood, false, 0, kFail, false, " "},
        {"1e309", d, "double", kFail, false, 0, kFail | kEof, true, ""},
        {"100000000000000000000000000000000000000000 ", f, "float", kGood, false, 0, kFail, false,
         " "},
        {"1e999999999999999999999 ", d, "double", kGood, false, 0, kFail, false, " "},
        {"0e999999999999999999999 ", d, "double", kGood, true, D(0.0), kGood, false, " "},
        // NaN payloads, quiet and signalling, to the bit.
        {"nan(0x1) ", f, "float", kGood, true, F(0x7fc00001U), kGood, false, " "},
        {"nan(s0x200000) ", f, "float", kGood, true, F(0x7fa00000U), kGood, false, " "},
        {"-NaN(0X3FFFFF) ", f, "float", kGood, true, F(0xffffffffU), kGood, false, " "},
        {"nan(0x400000) ", f, "float", kGood, true, F(0x7fc00000U), kGood, false, " "},
        {"nan(s0x0) ", f, "float", kGood, true, F(0x7fc00000U), kGood, false, " "},
        {"nan(0x1) ", d, "double", kGood, true, 0x7ff8000000000001U, kGood, false, " "},
        {"nan(s0x1) ", d, "double", kGood, true, 0x7ff0000000000001U, kGood, false, " "},
        // Integers: a count, an unsigned count.
        {"2147483648 ", i, "int", kGood, false, 0, kFail, false, " "},
        {"-2147483648 ", i, "int", kGood, true, Bits(-2147483647 - 1), kGood, false, " "},
        {"-1 ", u, "unsigned", kGood, false, 0, kFail, false, " "},
        {"+4294967295 ", u, "unsigned", kGood, true, 4294967295U, kGood, false, " "},
        {"4294967296", u, "unsigned", kFail, false, 0, kFail | kEof, true, ""},
    };
}

TEST_F(TextNumberTable, EveryRowReadsTheSameThroughEveryBuffer)
{
    const fs::path file = m_Dir / "field.txt";
    for (const Row& row : Rows()) {
        Outcome expected;
        expected.ok = row.ok;
        expected.bits = row.bits;
        expected.state = row.state;
        expected.threw = row.threw;
        expected.rest = row.rest;
        for (const auto& [way, got] : ReadEveryWay(row.text, row.read, row.mask, file)) {
            EXPECT_EQ(Describe(got), Describe(expected))
                << "\"" << row.text << "\" as " << row.type << " with exceptions "
                << StateName(row.mask) << ", read from a " << way;
        }
    }
}

// Several fields in one call read exactly as one call a field: the same values (to the bit),
// state, exception and unread text, on every buffer, also where a field fails, needs the full
// reader (inf, nan, a sign, text past the buffer) or the stream buffer throws half way.
template <typename T>
std::string ReadMany(std::istream& is, std::ios_base::iostate mask, std::size_t count,
                     bool inOneCall)
{
    is.exceptions(mask);
    std::vector<T> values(count, T{7});
    bool ok = true;
    std::string thrown;
    try {
        if (inOneCall) {
            ok = UtG2TextForm::ReadFields(is, values.data(), count);
        } else {
            for (T& value : values) {
                if (!UtG2TextForm::ReadField(is, value)) {
                    ok = false;
                    break;
                }
            }
        }
    } catch (const std::ios_base::failure&) {
        thrown = " threw failure";
    } catch (const std::runtime_error&) {
        thrown = " threw the device's error";
    }
    std::ostringstream text;
    text << (ok ? "ok" : "not ok") << thrown << " state " << StateName(is.rdstate()) << " bits"
         << std::hex;
    for (const T value : values) {
        text << " " << Bits(value);
    }
    is.exceptions(kGood);
    is.clear();
    text << " rest \"";
    try {
        for (int c = is.rdbuf()->sbumpc(); c != std::char_traits<char>::eof();
             c = is.rdbuf()->sbumpc()) {
            text << static_cast<char>(c);
        }
    } catch (const std::runtime_error&) {
        text << "(the device fails here)";
    }
    return text.str() + "\"";
}

template <typename T>
void ExpectFieldsReadAsOneCallAField(const std::string& text, std::size_t count,
                                     const fs::path& file)
{
    for (const std::ios_base::iostate mask :
         {kGood, kFail, kEof, kFail | kEof, std::ios_base::badbit}) {
        auto read = [count, mask](bool inOneCall) {
            return [count, mask, inOneCall](std::istream& is, std::ios_base::iostate) {
                Outcome o;
                o.rest = ReadMany<T>(is, mask, count, inOneCall);
                return o;
            };
        };
        const auto together = ReadEveryWay(text, read(true), mask, file);
        const auto apart = ReadEveryWay(text, read(false), mask, file);
        ASSERT_EQ(together.size(), apart.size());
        for (std::size_t k = 0; k < together.size(); ++k) {
            EXPECT_EQ(together[k].second.rest, apart[k].second.rest)
                << count << " fields of \"" << text << "\" with exceptions " << StateName(mask)
                << ", read from a " << together[k].first;
        }
        // A device that fails at the first 'D' (handed out one character at a time, or with
        // the text before it in one get area): the error goes on as from one field.
        if (text.find('D') != std::string::npos) {
            for (const bool oneByOne : {true, false}) {
                TextBuf a(text, oneByOne, text.find('D'), 'D');
                TextBuf b(text, oneByOne, text.find('D'), 'D');
                std::istream first(&a);
                std::istream second(&b);
                EXPECT_EQ(ReadMany<T>(first, mask, count, true),
                          ReadMany<T>(second, mask, count, false))
                    << "\"" << text << "\" from a failing device";
            }
        }
    }
}

TEST_F(TextNumberTable, SeveralFieldsReadAsOneCallAField)
{
    const fs::path file = m_Dir / "fields.txt";
    std::string many;
    for (int i = 0; i < 40; ++i) {
        many +=
            " " + std::to_string(i * 37) + "." + std::to_string(i) + "e-" + std::to_string(i % 9);
    }
    const std::vector<std::pair<std::string, std::size_t>> rows = {
        {"1 2.5 -3 4e2 .5", 5},          // the last field ends the input
        {"1 2.5 -3 4e2 .5 \n", 5},       // the text goes on
        {" \t1\n2\r\n3\f4\v5 6", 5},     // every white space, a field left over
        {"1 2 x 4 5 ", 5},               // a field that is no number: the first two stay
        {"1 -inf nan(0x1) -nan 5 ", 5},  // words in the middle, then numbers again
        {"1 +2 3 ", 3},                  // a plus sign
        {"1 1e39 3 ", 3},                // overflow in the middle
        {"1 1e-46 3 ", 3},               // underflow in the middle
        {"1 2e+ 3 ", 3},                 // from_chars would stop inside the field
        {"0x1 2 ", 2},                   // "0" read, "x1" no number
        {"1 2", 3},                      // the input ends first
        {"", 2},
        {"1 2 ", 0},       // nothing to read
        {"1 2 3D 4 ", 4},  // a device fault inside a field
        {"1 2 3 D4 ", 4},  // a device fault between fields
        {many + " ", 40},
        {many, 41},
    };
    for (const auto& [text, count] : rows) {
        ExpectFieldsReadAsOneCallAField<float>(text, count, file);
        ExpectFieldsReadAsOneCallAField<double>(text, count, file);
    }
    // The values themselves, once, on a string stream.
    std::istringstream is(" 1 -2.5 3e2 x");
    float values[4] = {7, 7, 7, 7};
    EXPECT_FALSE(UtG2TextForm::ReadFields(is, values, 4));
    EXPECT_EQ(values[0], 1.0F);
    EXPECT_EQ(values[1], -2.5F);
    EXPECT_EQ(values[2], 300.0F);
    EXPECT_EQ(values[3], 7.0F);
    EXPECT_TRUE(is.fail());
    // No field asked: nothing happens, even on a stream at its end.
    std::istringstream ended("");
    ended.setstate(kEof);
    EXPECT_TRUE(UtG2TextForm::ReadFields(ended, values, 0));
    EXPECT_EQ(ended.rdstate(), kEof);
}

// The classic extractor reads through the C library's strtof and strtod ("C" locale): it
// fails where they overflow and stores what they give otherwise, an underflow to zero or to
// a subnormal included. The reader agrees on values at both ends of each type's range.
TEST_F(TextNumberTable, UnderflowAndOverflowAsTheClassicExtractor)
{
    for (const char* text : {"1e-46", "-1e-46", "7e-46", "8e-46", "1.5e-45", "1.1754942e-38",
                             "3.4028235e38", "3.4028236e38", "1e39", "-3.5e38"}) {
        const float expected = std::strtof(text, nullptr);
        std::istringstream ours(text);
        float got = 0;
        const bool ok = UtG2TextForm::ReadField(ours, got);
        EXPECT_EQ(ok, !std::isinf(expected)) << text;
        if (ok) {
            EXPECT_EQ(Bits(got), Bits(expected)) << text;
        }
    }
    for (const char* text : {"1e-400", "-2.4e-324", "2.5e-324", "2.2250738585072011e-308",
                             "1.7976931348623157e308", "1.7976931348623159e308", "1e309"}) {
        const double expected = std::strtod(text, nullptr);
        std::istringstream ours(text);
        double got = 0;
        const bool ok = UtG2TextForm::ReadField(ours, got);
        EXPECT_EQ(ok, !std::isinf(expected)) << text;
        if (ok) {
            EXPECT_EQ(Bits(got), Bits(expected)) << text;
        }
    }
}

// Every NaN, written and read back, keeps its bits: sign, quietness and payload.
TEST_F(TextNumberTable, NanPayloadsRoundTripToTheBit)
{
    for (const std::uint32_t bits : {0x7fc00000U, 0xffc00000U, 0x7fc00001U, 0x7fa00000U,
                                     0xff800001U, 0x7fffffffU, 0x7f812345U}) {
        float value = 0;
        std::memcpy(&value, &bits, sizeof value);
        std::ostringstream os;
        UtG2TextForm::WriteField(os, value);
        std::istringstream is(os.str());
        float back = 0;
        EXPECT_TRUE(UtG2TextForm::ReadField(is, back)) << os.str();
        EXPECT_EQ(Bits(back), bits) << os.str();
    }
    for (const std::uint64_t bits :
         {0x7ff8000000000000U, 0xfff8000000000001U, 0x7ff0000000000001U, 0x7fffffffffffffffU}) {
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        std::ostringstream os;
        UtG2TextForm::WriteField(os, value);
        std::istringstream is(os.str());
        double back = 0;
        EXPECT_TRUE(UtG2TextForm::ReadField(is, back)) << os.str();
        EXPECT_EQ(Bits(back), bits) << os.str();
    }
    std::ostringstream os;
    UtG2TextForm::WriteField(os, std::numeric_limits<float>::quiet_NaN());
    UtG2TextForm::WriteField(os, -std::numeric_limits<double>::quiet_NaN());
    std::uint32_t payload = 0x7fc00001U;
    float withPayload = 0;
    std::memcpy(&withPayload, &payload, sizeof withPayload);
    UtG2TextForm::WriteField(os, withPayload);
    payload = 0xffa00000U;
    std::memcpy(&withPayload, &payload, sizeof withPayload);
    UtG2TextForm::WriteField(os, withPayload);
    EXPECT_EQ(os.str(), " nan -nan nan(0x1) -nan(s0x200000)");
}

// Out of memory while a field is taken (a word or a number longer than the buffer holds is
// collected into a string) comes out as std::bad_alloc whatever the mask, with badbit set:
// never as a field that failed.
TEST_F(TextNumberTable, OutOfMemoryPropagatesWhateverTheMask)
{
    if (!alloctest::FailuresCanBeInjected()) {
        GTEST_SKIP() << "the allocation functions are replaced by the tool running this test";
    }
    const std::string longWord(40, 'w');
    const std::string longNumber = "0." + std::string(40, '1');
    for (const std::ios_base::iostate mask : {kGood, kFail, std::ios_base::badbit}) {
        SCOPED_TRACE(StateName(mask));
        for (const bool word : {true, false}) {
            TextBuf one(word ? longWord : longNumber, true);
            std::istream is(&one);
            is.exceptions(mask);
            std::string text = "kept";
            double value = 7;
            bool threw = false;
            alloctest::ArmFailure(1);
            try {
                if (word) {
                    UtG2TextForm::ReadWord(is, text);
                } else {
                    UtG2TextForm::ReadField(is, value);
                }
            } catch (const std::bad_alloc&) {
                threw = true;
            }
            EXPECT_TRUE(alloctest::Disarm());
            EXPECT_TRUE(threw) << (word ? "word" : "number");
            is.exceptions(kGood);
            EXPECT_TRUE(is.bad());
            EXPECT_EQ(text, "kept");
            EXPECT_EQ(value, 7);
        }
    }
}

// --- every integer width -----------------------------------------------------------------

// The stream settings that would change what `<<` and `>>` do with an integer.
void Spoil(std::ios& stream)
{
    struct Grouping : std::numpunct<char>
    {
        char do_thousands_sep() const override { return '.'; }
        std::string do_grouping() const override { return "\1"; }
    };
    stream.imbue(std::locale(std::locale::classic(), new Grouping));
    stream.setf(std::ios_base::showpos | std::ios_base::showbase | std::ios_base::uppercase);
    stream.setf(std::ios_base::hex, std::ios_base::basefield);
    stream.width(30);
    stream.fill('#');
}

struct Width
{
    const char* type;
    std::function<void(std::ostream&)> writeLimits;             ///< writes min and max
    std::string limits;                                         ///< their text
    std::function<bool(std::istream&, std::string&)> readBack;  ///< reads two, describes them
    const char* beyond;  ///< one past the range on each side, both refused
};

template <typename T>
Width Of(const char* type, const char* beyond)
{
    using L = std::numeric_limits<T>;
    Width w;
    w.type = type;
    w.writeLimits = [](std::ostream& os) {
        UtG2TextForm::WriteField(os, L::min());
        UtG2TextForm::WriteField(os, L::max());
    };
    w.limits = " " + std::to_string(static_cast<long long>(L::min())) + " " +
               (std::is_signed_v<T> ? std::to_string(static_cast<long long>(L::max()))
                                    : std::to_string(static_cast<unsigned long long>(L::max())));
    w.readBack = [](std::istream& is, std::string& text) {
        T a = 1;
        T b = 1;
        const bool ok = UtG2TextForm::ReadField(is, a) && UtG2TextForm::ReadField(is, b);
        text = std::to_string(a == L::min()) + std::to_string(b == L::max());
        return ok;
    };
    w.beyond = beyond;
    return w;
}

template <typename T>
bool Refused(const std::string& text)
{
    std::istringstream is(text);
    T value = 7;
    const bool ok = UtG2TextForm::ReadField(is, value);
    return !ok && is.fail() && value == 7;
}

TEST(TextFormIntegers, EveryWidthWritesDecimalAndReadsBackItsLimits)
{
    const std::vector<std::pair<Width, std::function<bool(const std::string&)>>> widths = {
        {Of<signed char>("signed char", "-129 128"), Refused<signed char>},
        {Of<unsigned char>("unsigned char", "-1 256"), Refused<unsigned char>},
        {Of<short>("short", "-32769 32768"), Refused<short>},
        {Of<unsigned short>("unsigned short", "-1 65536"), Refused<unsigned short>},
        {Of<int>("int", "-2147483649 2147483648"), Refused<int>},
        {Of<unsigned>("unsigned", "-1 4294967296"), Refused<unsigned>},
        {Of<long>("long", sizeof(long) == 8 ? "-9223372036854775809 9223372036854775808"
                                            : "-2147483649 2147483648"),
         Refused<long>},
        {Of<unsigned long>("unsigned long",
                           sizeof(long) == 8 ? "-1 18446744073709551616" : "-1 4294967296"),
         Refused<unsigned long>},
        {Of<long long>("long long", "-9223372036854775809 9223372036854775808"),
         Refused<long long>},
        {Of<unsigned long long>("unsigned long long", "-1 18446744073709551616"),
         Refused<unsigned long long>},
    };
    for (const auto& [w, refused] : widths) {
        SCOPED_TRACE(w.type);
        std::ostringstream os;
        Spoil(os);
        w.writeLimits(os);
        EXPECT_EQ(os.str(), w.limits);
        std::istringstream is(os.str() + "\n");
        Spoil(is);
        is.unsetf(std::ios_base::skipws);
        std::string matched;
        EXPECT_TRUE(w.readBack(is, matched));
        EXPECT_EQ(matched, "11");
        const std::string beyond = w.beyond;
        const std::size_t space = beyond.find(' ');
        EXPECT_TRUE(refused(beyond.substr(0, space))) << beyond.substr(0, space);
        EXPECT_TRUE(refused(beyond.substr(space + 1))) << beyond.substr(space + 1);
        EXPECT_TRUE(refused("+-1")) << "two signs";
    }
}

}  // namespace
