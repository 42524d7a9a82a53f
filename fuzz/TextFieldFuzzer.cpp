// SPDX-License-Identifier: MIT
// Fuzz target for the number, word and string readers (UtG2TextForm): the same text must read the same
// whatever the stream buffer. The first input byte picks the field type and the stream's
// exception mask, the second where a two-part buffer splits; the rest is the text. Fields are
// read one after another until one fails (at most 64), from a string stream (fields parsed in
// its buffer), from a buffer of one character, and from a buffer split in two at the picked
// position; after each field the three must agree on the result, the value's bits, the stream
// state and whether std::ios_base::failure came out, and at the end on the text left unread.
// A value read must also write a text that reads back to the same bits (NaN payloads
// included). Float and double texts are also read as up to 16 fields in one ReadFields call,
// which must read as that many ReadField calls. A violated property aborts, which libFuzzer
// reports as a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ios>
#include <istream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "UtG2TextForm.h"
#include "support/TextBuf.h"

namespace {

using texttest::TextBuf;

struct Field
{
    bool ok = false;
    std::uint64_t bits = 0;
    std::ios_base::iostate state = std::ios_base::goodbit;
    bool threw = false;
    std::string word;  ///< for the word type

    bool operator==(const Field& o) const
    {
        return ok == o.ok && bits == o.bits && state == o.state && threw == o.threw &&
               word == o.word;
    }
};

[[noreturn]] void Violated(const char* property, const std::string& detail)
{
    std::fprintf(stderr, "property violated: %s\n%s\n", property, detail.c_str());
    std::abort();
}

template <typename T>
std::uint64_t Bits(T value)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof value);
    return bits;
}

// A value read writes a text that reads back to the same bits.
template <typename T>
void CheckRoundTrip(T value)
{
    std::ostringstream os;
    UtG2TextForm::WriteField(os, value);
    std::istringstream is(os.str());
    T back{};
    if (!UtG2TextForm::ReadField(is, back) || Bits(back) != Bits(value)) {
        Violated("a value read writes a text that reads back to the same bits", os.str());
    }
}

template <typename T>
Field ReadOne(std::istream& is)
{
    Field f;
    T value{};
    try {
        f.ok = UtG2TextForm::ReadField(is, value);
    } catch (const std::ios_base::failure&) {
        f.threw = true;
    }
    f.bits = Bits(value);
    f.state = is.rdstate();
    if (f.ok) {
        CheckRoundTrip(value);
    }
    return f;
}

Field ReadWordOne(std::istream& is)
{
    Field f;
    try {
        f.ok = UtG2TextForm::ReadWord(is, f.word);
    } catch (const std::ios_base::failure&) {
        f.threw = true;
    }
    f.state = is.rdstate();
    return f;
}

// A string field: the value is stored only on success, and it writes a text that reads back
// to the same bytes.
Field ReadStringOne(std::istream& is)
{
    Field f;
    f.word = "\x01unchanged";
    try {
        f.ok = UtG2TextForm::ReadField(is, f.word);
    } catch (const std::ios_base::failure&) {
        f.threw = true;
    }
    f.state = is.rdstate();
    if (!f.ok && f.word != "\x01unchanged") {
        Violated("a string field that fails stores nothing", f.word);
    }
    if (f.ok) {
        std::ostringstream os;
        UtG2TextForm::WriteField(os, f.word);
        std::istringstream back(os.str());
        std::string again;
        if (!UtG2TextForm::ReadField(back, again) || again != f.word) {
            Violated("a string read writes a text that reads back to the same bytes", os.str());
        }
    }
    return f;
}

Field ReadAny(std::istream& is, unsigned type)
{
    switch (type) {
    case 0:
        return ReadOne<float>(is);
    case 1:
        return ReadOne<double>(is);
    case 2:
        return ReadOne<int>(is);
    case 3:
        return ReadOne<long long>(is);
    case 4:
        return ReadOne<unsigned>(is);
    case 5:
        return ReadOne<unsigned long long>(is);
    case 6:
        return ReadOne<signed char>(is);
    case 7:
        return ReadOne<unsigned short>(is);
    case 8:
        return ReadWordOne(is);
    default:
        return ReadStringOne(is);
    }
}

std::string Rest(std::istream& is)
{
    is.exceptions(std::ios_base::goodbit);
    is.clear();
    std::string rest;
    for (int c = is.rdbuf()->sbumpc(); c != std::char_traits<char>::eof();
         c = is.rdbuf()->sbumpc()) {
        rest.push_back(static_cast<char>(c));
    }
    return rest;
}

// What reading `count` numbers did: the result, exception, state, every value's bits and
// the text left.
template <typename T>
std::string ReadCount(std::istream& is, std::ios_base::iostate mask, std::size_t count,
                      bool inOneCall)
{
    is.exceptions(mask);
    std::vector<T> values(count, T{7});
    bool ok = true;
    bool threw = false;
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
        threw = true;
    }
    std::string what = std::to_string(ok) + std::to_string(threw) + " " +
                       std::to_string(static_cast<int>(is.rdstate()));
    for (const T value : values) {
        what += " " + std::to_string(Bits(value));
    }
    return what + " rest " + Rest(is);
}

// Several numbers in one ReadFields call read as that many ReadField calls, from a string
// stream and from a buffer split in two.
template <typename T>
void CheckFieldsInOneCall(const std::string& text, std::size_t split, std::ios_base::iostate mask,
                          std::size_t count)
{
    for (const bool splitBuffer : {false, true}) {
        std::string together;
        std::string apart;
        for (const bool inOneCall : {true, false}) {
            std::istringstream buffered(text);
            TextBuf twoBuf(text, false, split);
            std::istream two(&twoBuf);
            std::istream& is = splitBuffer ? two : static_cast<std::istream&>(buffered);
            (inOneCall ? together : apart) = ReadCount<T>(is, mask, count, inOneCall);
        }
        if (together != apart) {
            Violated("several fields in one call read as one call a field",
                     together + "\n" + apart);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) {
        return 0;
    }
    const unsigned type = data[0] % 10U;
    const std::ios_base::iostate masks[] = {
        std::ios_base::goodbit, std::ios_base::failbit, std::ios_base::eofbit,
        std::ios_base::failbit | std::ios_base::eofbit | std::ios_base::badbit};
    const std::ios_base::iostate mask = masks[(data[0] / 10U) % 4U];
    const std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);
    const std::size_t split = text.empty() ? 0 : data[1] % text.size();

    std::istringstream buffered(text);
    TextBuf oneBuf(text, true);
    std::istream one(&oneBuf);
    TextBuf twoBuf(text, false, split);
    std::istream two(&twoBuf);
    std::istream* streams[] = {&buffered, &one, &two};
    for (std::istream* is : streams) {
        is->exceptions(mask);
    }
    for (int n = 0; n < 64; ++n) {
        const Field a = ReadAny(buffered, type);
        const Field b = ReadAny(one, type);
        const Field c = ReadAny(two, type);
        if (!(a == b) || !(a == c)) {
            Violated("a field reads the same from every stream buffer",
                     "field " + std::to_string(n) + " of type " + std::to_string(type) +
                         ", split " + std::to_string(split));
        }
        if (!a.ok) {
            break;
        }
    }
    const std::string rest = Rest(buffered);
    if (Rest(one) != rest || Rest(two) != rest) {
        Violated("the same text is left in every stream buffer", rest);
    }
    const std::size_t count = 1 + data[1] % 16U;
    if (type == 0) {
        CheckFieldsInOneCall<float>(text, split, mask, count);
    } else if (type == 1) {
        CheckFieldsInOneCall<double>(text, split, mask, count);
    }
    return 0;
}
