// SPDX-License-Identifier: MIT
#include "UtG2TextForm.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <istream>
#include <limits>
#include <new>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

// Where the standard library has no floating-point from_chars (libc++), the build points
// QRUTGEOM2D_FAST_FLOAT at the header-only fast_float, a build-time dependency only: nothing
// of it is in the installed headers or the link interface.
#if defined(QRUTGEOM2D_FAST_FLOAT)
#include <fast_float/fast_float.h>
#endif

// The fast path of a field is inlined into each reader: a call a field costs as much as the
// checks around from_chars.
#if defined(__GNUC__) || defined(__clang__)
#define QRUTGEOM2D_ALWAYS_INLINE __attribute__((always_inline))
#else
#define QRUTGEOM2D_ALWAYS_INLINE
#endif

namespace {

// What a sentry does before any text is touched, without its out-of-line calls: a stream
// that is not good is left alone (an input stream gets failbit, as from an extractor), and
// the tied stream is flushed.
bool Ready(std::ios& stream, bool input)
{
    if (!stream.good()) {
        if (input) {
            stream.setstate(std::ios_base::failbit);
        }
        return false;
    }
    if (stream.tie() != nullptr) {
        stream.tie()->flush();
    }
    return true;
}

// What the standard functions do when the stream buffer throws: badbit is set, and the
// exception goes on only when the stream asks for exceptions on badbit. Called from inside a
// catch block, whose exception `throw;` passes on.
void SetBadAndRethrowIfAsked(std::ios& stream)
{
    try {
        stream.setstate(std::ios_base::badbit);
    } catch (...) {
    }
    if ((stream.exceptions() & std::ios_base::badbit) != 0) {
        // cppcheck-suppress rethrowNoCurrentException ; only ever called from a catch block
        throw;
    }
}

// Sets badbit without throwing, for an exception that goes on whatever the mask says.
void SetBadQuietly(std::ios& stream)
{
    try {
        stream.setstate(std::ios_base::badbit);
    } catch (...) {
    }
}

bool IsSpace(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool IsDigit(int c)
{
    return c >= '0' && c <= '9';
}

int Lower(int c)
{
    return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
}

// Takes from the stream buffer the longest text that can start a number of the given kind and
// copies it to token, however long it is (as the standard extractors do: a count written with
// a hundred leading zeros is still a count). Sets atEnd when the input ended while scanning.
void ScanToken(std::streambuf& sb, bool allowFloat, std::string& token, bool& atEnd)
{
    using Traits = std::streambuf::traits_type;
    int c = sb.sgetc();
    auto take = [&]() {
        token.push_back(static_cast<char>(c));
        c = sb.snextc();
    };
    auto ended = [&]() { return Traits::eq_int_type(c, Traits::eof()); };
    if (!ended() && (c == '+' || c == '-')) {
        take();
    }
    if (allowFloat && !ended() && std::isalpha(static_cast<unsigned char>(c))) {
        // "inf", "infinity" or "nan", optionally "nan(chars)".
        const std::size_t start = token.size();
        static const std::string kWords[] = {"infinity", "nan"};
        while (!ended()) {
            const std::size_t at = token.size() - start;
            bool prefix = false;
            for (const std::string& word : kWords) {
                prefix =
                    prefix || (at < word.size() && token.compare(start, at, word, 0, at) == 0 &&
                               Lower(c) == word[at]);
            }
            if (!prefix) {
                break;
            }
            token.push_back(static_cast<char>(Lower(c)));
            c = sb.snextc();
        }
        if (token.compare(start, std::string::npos, "nan") == 0 && !ended() && c == '(') {
            take();
            // take() moves c on, which cppcheck does not follow into the lambda.
            // cppcheck-suppress knownConditionTrueFalse
            while (!ended() && (std::isalnum(static_cast<unsigned char>(c)) || c == '_')) {
                take();
            }
            // cppcheck-suppress knownConditionTrueFalse
            if (!ended() && c == ')') {
                take();
            }
        }
    } else {
        while (!ended() && IsDigit(c)) {
            take();
        }
        if (allowFloat) {
            if (!ended() && c == '.') {
                take();
                while (!ended() && IsDigit(c)) {
                    take();
                }
            }
            if (!ended() && (c == 'e' || c == 'E')) {
                take();
                if (!ended() && (c == '+' || c == '-')) {
                    take();
                }
                while (!ended() && IsDigit(c)) {
                    take();
                }
            }
        }
    }
    atEnd = ended();
}

// Direct access to a stream buffer's get area, for the fast path: a number that lies whole
// inside the characters already buffered is parsed in place, without a call per character.
struct GetArea : std::streambuf
{
    static char* Next(const std::streambuf& sb) { return (sb.*&GetArea::gptr)(); }
    static char* End(const std::streambuf& sb) { return (sb.*&GetArea::egptr)(); }
    // cppcheck-suppress constParameter ; gbump moves the buffer's read position
    static void Skip(std::streambuf& sb, int n) { (sb.*&GetArea::gbump)(n); }
};

// The scan of ScanToken over [p, end) for a number without letters: returns the end of the
// token, or null when the scan would reach `end` (the number may go on past the buffered text)
// or the number starts with a letter (inf, nan: left to the slow path).
const char* ScanBuffered(const char* p, const char* end, bool allowFloat)
{
    if (p == end) {
        return nullptr;
    }
    if (*p == '+' || *p == '-') {
        if (++p == end) {
            return nullptr;
        }
    }
    if (allowFloat && std::isalpha(static_cast<unsigned char>(*p))) {
        return nullptr;
    }
    while (p != end && IsDigit(*p)) {
        ++p;
    }
    if (allowFloat) {
        if (p != end && *p == '.') {
            ++p;
            while (p != end && IsDigit(*p)) {
                ++p;
            }
        }
        if (p != end && (*p == 'e' || *p == 'E')) {
            ++p;
            if (p != end && (*p == '+' || *p == '-')) {
                ++p;
            }
            while (p != end && IsDigit(*p)) {
                ++p;
            }
        }
    }
    return p == end ? nullptr : p;
}

// Whether ScanToken's scan could go on past a number followed by `c`.
bool Continues(char c, bool allowFloat)
{
    return IsDigit(c) || (allowFloat && (c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-'));
}

// from_chars for every number type, without a sign before the digits other than a minus.
// Floating-point values out of range give result_out_of_range on both implementations (a
// fast_float infinity is turned into it); an underflow may give it too, or a zero.
template <typename T>
std::from_chars_result Convert(const char* first, const char* last, T& value)
{
#if defined(QRUTGEOM2D_FAST_FLOAT)
    if constexpr (std::is_floating_point_v<T>) {
        T parsed{};
        const auto result = fast_float::from_chars(first, last, parsed);
        if (result.ec == std::errc() && std::isinf(parsed)) {
            return {result.ptr, std::errc::result_out_of_range};
        }
        if (result.ec == std::errc()) {
            value = parsed;
        }
        return {result.ptr, result.ec};
    } else {
        return std::from_chars(first, last, value);
    }
#else
    return std::from_chars(first, last, value);
#endif
}

// Whether the decimal text [first, last) (digits, an optional fraction and exponent, no sign)
// has a magnitude below 1, so that a value out of range is an underflow, not an overflow.
bool BelowOne(const char* first, const char* last)
{
    long long lead = 0;  // decimal exponent of the first significant digit, before the exponent
    bool found = false;
    const char* p = first;
    for (; p != last && IsDigit(*p); ++p) {
        if (found) {
            ++lead;
        } else if (*p != '0') {
            found = true;
        }
    }
    if (p != last && *p == '.') {
        for (++p; p != last && IsDigit(*p); ++p) {
            if (!found) {
                --lead;
                found = *p != '0';
            }
        }
    }
    if (!found) {
        return true;
    }
    long long exponent = 0;
    if (p != last && (*p == 'e' || *p == 'E')) {
        ++p;
        const bool negative = p != last && *p == '-';
        if (p != last && (*p == '-' || *p == '+')) {
            ++p;
        }
        constexpr long long kCap = 1000000000LL;  // far beyond any type's range
        for (; p != last && IsDigit(*p); ++p) {
            exponent = exponent < kCap ? exponent * 10 + (*p - '0') : kCap;
        }
        exponent = negative ? -exponent : exponent;
    }
    return lead + exponent < 0;
}

// The bits of a floating-point type's NaN: its significand mask and its quiet bit.
template <typename T>
struct NanBits
{
    using Bits = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
    static constexpr int kSignificand = std::numeric_limits<T>::digits - 1;
    static constexpr Bits kMask = (Bits{1} << kSignificand) - 1;
    static constexpr Bits kQuiet = Bits{1} << (kSignificand - 1);
    static constexpr Bits kSign = Bits{1} << (sizeof(T) * 8 - 1);
    static constexpr Bits kExponent = ~kSign & ~kMask;
    static Bits Of(T value)
    {
        Bits bits = 0;
        std::memcpy(&bits, &value, sizeof value);
        return bits;
    }
    static T From(Bits bits)
    {
        T value{};
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
};
static_assert(std::numeric_limits<float>::is_iec559 && std::numeric_limits<double>::is_iec559,
              "the text form needs IEEE 754 float and double");

// The NaN for "nan" or "nan(chars)": `chars` "0x<hex>" is a quiet NaN with that payload (as C's
// strtod reads it), "s0x<hex>" a signalling one; any other chars (or a payload that does not
// fit) give the default quiet NaN.
template <typename T>
T MakeNan(bool negative, const char* chars, const char* end)
{
    using N = NanBits<T>;
    typename N::Bits significand = N::kQuiet;
    bool quiet = true;
    const char* p = chars;
    if (p != end && (*p == 's' || *p == 'S')) {
        quiet = false;
        ++p;
    }
    if (end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        typename N::Bits payload = 0;
        bool fits = true;
        for (p += 2; p != end; ++p) {
            const int c = Lower(static_cast<unsigned char>(*p));
            const int digit = IsDigit(c) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
            if (digit < 0 || payload > ((N::kQuiet - 1) >> 4)) {
                fits = false;
                break;
            }
            payload = (payload << 4) | static_cast<typename N::Bits>(digit);
        }
        if (fits && (quiet || payload != 0)) {
            significand = (quiet ? N::kQuiet : 0) | payload;
        }
    }
    return N::From((negative ? N::kSign : 0) | N::kExponent | significand);
}

// Parses [first, last) whole: an optional sign, then what from_chars accepts, or for floating
// point types "inf", "infinity", "nan", "nan(chars)" (letters in lower case, as ScanToken
// gives them). An underflow reads as a zero of the text's sign (as `>>` reads it through
// strtod); an overflow, a sign alone, two signs or a minus on an unsigned type: false.
template <typename T>
bool ParseToken(const char* first, const char* last, T& value)
{
    bool negative = false;
    const char* digits = first;
    if (digits != last && (*digits == '+' || *digits == '-')) {
        negative = *digits == '-';
        ++digits;
    }
    if (digits == last || *digits == '+' || *digits == '-') {
        return false;
    }
    if constexpr (std::is_floating_point_v<T>) {
        if (std::isalpha(static_cast<unsigned char>(*digits))) {
            const std::string_view word(digits, static_cast<std::size_t>(last - digits));
            if (word == "inf" || word == "infinity") {
                value = negative ? -std::numeric_limits<T>::infinity()
                                 : std::numeric_limits<T>::infinity();
                return true;
            }
            if (word == "nan") {
                value = MakeNan<T>(negative, last, last);
                return true;
            }
            if (word.size() >= 5 && word.substr(0, 4) == "nan(" && word.back() == ')') {
                value = MakeNan<T>(negative, digits + 4, last - 1);
                return true;
            }
            return false;
        }
    }
    // from_chars takes a minus but no plus.
    const char* from = *first == '+' ? digits : first;
    T parsed{};
    const auto result = Convert(from, last, parsed);
    if (result.ptr != last) {
        return false;
    }
    if constexpr (std::is_floating_point_v<T>) {
        if (result.ec == std::errc::result_out_of_range && BelowOne(digits, last)) {
            value = negative ? -T{0} : T{0};
            return true;
        }
    }
    if (result.ec != std::errc()) {
        return false;
    }
    value = parsed;
    return true;
}

// Whether the `size` characters at a and b are the same: for the short words of a text, a
// loop costs less than a call to memcmp.
bool SameText(const char* a, const char* b, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i) {
        if (a[i] != b[i]) {
            return false;
        }
    }
    return true;
}

// The first character at or after p (before end) that is not white space in "C".
const char* SkipBufferedSpace(const char* p, const char* end)
{
    while (p != end && IsSpace(static_cast<unsigned char>(*p))) {
        ++p;
    }
    return p;
}

// Takes the white space (in "C") at the stream buffer's position; the character after it, or
// eof.
int SkipStreamSpace(std::streambuf& sb)
{
    using Traits = std::streambuf::traits_type;
    int c = sb.sgetc();
    while (!Traits::eq_int_type(c, Traits::eof()) && IsSpace(c)) {
        c = sb.snextc();
    }
    return c;
}

// The common case of a number field, parsed in place in the buffered text [p, end): white
// space, then a number that starts with a digit or a point (a minus before one), read by
// from_chars and followed by a character that would also end the character-by-character scan
// (so that both take the same text). Returns the end of the number with the value stored, or
// null, storing nothing, when the field needs the full reader.
template <typename T>
inline QRUTGEOM2D_ALWAYS_INLINE const char* ParseBufferedField(const char* p, const char* end,
                                                               T& value)
{
    constexpr bool allowFloat = std::is_floating_point_v<T>;
    p = SkipBufferedSpace(p, end);
    const char* digits = p != end && *p == '-' ? p + 1 : p;
    if (digits == end || !(IsDigit(*digits) || *digits == '.')) {
        return nullptr;
    }
    T parsed{};
    const auto result = Convert(p, end, parsed);
    if (result.ec != std::errc() || result.ptr == end || Continues(*result.ptr, allowFloat)) {
        return nullptr;
    }
    value = parsed;
    return result.ptr;
}

// Moves the stream buffer's read position on by `count` buffered characters, however many.
void SkipBuffered(std::streambuf& sb, std::ptrdiff_t count)
{
    constexpr std::ptrdiff_t kStep = std::numeric_limits<int>::max();
    for (; count > kStep; count -= kStep) {
        GetArea::Skip(sb, static_cast<int>(kStep));
    }
    GetArea::Skip(sb, static_cast<int>(count));
}

template <typename T>
bool ReadNumber(std::istream& is, T& value)
{
    constexpr bool allowFloat = std::is_floating_point_v<T>;
    // White space is skipped below, as in "C", whatever skipws says.
    if (!Ready(is, true)) {
        return false;
    }
    // The state is set once, after the text is taken, so that a stream that asks for
    // exceptions on failbit or eofbit gets them as from `>>`: std::ios_base::failure with the
    // state set, not badbit.
    std::ios_base::iostate state = std::ios_base::goodbit;
    bool ok = false;
    try {
        std::streambuf& sb = *is.rdbuf();
        // Fast path: white space and the number both inside the buffered characters, so the
        // text is taken exactly as the character-by-character scan below takes it.
        const char* start = GetArea::Next(sb);
        const char* end = GetArea::End(sb);
        // Most numbers: from_chars straight on the buffer.
        if (const char* last = ParseBufferedField(start, end, value)) {
            SkipBuffered(sb, last - start);
            return true;
        }
        const char* p = SkipBufferedSpace(start, end);
        if (const char* last = ScanBuffered(p, end, allowFloat)) {
            ok = last != p && ParseToken(p, last, value);
            SkipBuffered(sb, last - start);
        } else {
            SkipStreamSpace(sb);
            std::string token;
            bool atEnd = false;
            ScanToken(sb, allowFloat, token, atEnd);
            if (atEnd) {
                state |= std::ios_base::eofbit;
            }
            ok = !token.empty() && ParseToken(token.data(), token.data() + token.size(), value);
        }
    } catch (const std::bad_alloc&) {
        SetBadQuietly(is);
        throw;
    } catch (...) {
        SetBadAndRethrowIfAsked(is);
        return false;
    }
    if (!ok) {
        state |= std::ios_base::failbit;
    }
    if (state != std::ios_base::goodbit) {
        is.setstate(state);  // throws std::ios_base::failure when the mask asks, as `>>` does
    }
    return ok;
}

// `count` fields in a row, as that many ReadNumber calls: the common ones parsed in place in
// the buffered text, one after another, with one look at the stream and one move of its read
// position; from the first that needs more (text past the buffer, inf or nan, an error), the
// rest one by one through ReadNumber.
template <typename T>
bool ReadNumbers(std::istream& is, T* values, std::size_t count)
{
    if (count == 0) {
        return true;
    }
    if (!Ready(is, true)) {
        return false;
    }
    std::streambuf& sb = *is.rdbuf();
    const char* start = GetArea::Next(sb);
    const char* end = GetArea::End(sb);
    const char* p = start;
    std::size_t i = 0;
    for (; i < count; ++i) {
        const char* last = ParseBufferedField(p, end, values[i]);
        if (last == nullptr) {
            break;
        }
        p = last;
    }
    if (p != start) {
        SkipBuffered(sb, p - start);
    }
    for (; i < count; ++i) {
        if (!ReadNumber(is, values[i])) {
            return false;
        }
    }
    return true;
}

// A NaN, written here on every standard library (libc++'s to_chars writes "-nan(ind)"): the
// default quiet one as "nan", any other as "nan(0x<payload>)" (quiet) or "nan(s0x<payload>)"
// (signalling), a minus before it when the sign bit is set. Returns the end of the text, or
// null for every other value, which to_chars writes.
template <typename T>
char* WriteNan(char* out, T value)
{
    using N = NanBits<T>;
    const typename N::Bits bits = N::Of(value);
    if (!std::isnan(value)) {
        return nullptr;
    }
    if ((bits & N::kSign) != 0) {
        *out++ = '-';
    }
    for (const char c : {'n', 'a', 'n'}) {
        *out++ = c;
    }
    if ((bits & N::kMask) == N::kQuiet) {
        return out;
    }
    *out++ = '(';
    if ((bits & N::kQuiet) == 0) {
        *out++ = 's';
    }
    *out++ = '0';
    *out++ = 'x';
    out = std::to_chars(out, out + 16, bits & (N::kQuiet - 1), 16).ptr;
    *out++ = ')';
    return out;
}

// Hands a field's text to the stream buffer as an unformatted write does: badbit when it takes
// less, an exception from the buffer as the standard functions treat it, unitbuf honoured.
void PutText(std::ostream& os, const char* data, std::streamsize length)
{
    try {
        if (os.rdbuf()->sputn(data, length) != length) {
            os.setstate(std::ios_base::badbit);
        }
    } catch (...) {
        SetBadAndRethrowIfAsked(os);
        return;
    }
    if ((os.flags() & std::ios_base::unitbuf) != 0) {
        os.flush();
    }
}

template <typename T>
void WriteNumberText(std::ostream& os, T value, bool leadingSpace)
{
    // As an unformatted write: nothing on a stream that is not good, unitbuf honoured.
    if (!Ready(os, false)) {
        return;
    }
    std::array<char, 64> text{};
    char* first = text.data();
    if (leadingSpace) {
        *first++ = ' ';
    }
    char* last = nullptr;
    if constexpr (std::is_floating_point_v<T>) {
        last = WriteNan(first, value);
    }
    if (last == nullptr) {
        last = std::to_chars(first, text.data() + text.size(), value).ptr;
    }
    PutText(os, text.data(), last - text.data());
}

}  // namespace

void UtG2TextForm::WriteField(std::ostream& os, float value)
{
    WriteNumberText(os, value, true);
}

void UtG2TextForm::WriteField(std::ostream& os, double value)
{
    WriteNumberText(os, value, true);
}

void UtG2TextForm::WriteField(std::ostream& os, signed char value)
{
    WriteNumberText(os, value, true);
}

void UtG2TextForm::WriteField(std::ostream& os, unsigned char value)
{
    WriteNumberText(os, value, true);
}

void UtG2TextForm::WriteField(std::ostream& os, short value)
{
    WriteNumberText(os, value, true);
}

void UtG2TextForm::WriteField(std::ostream& os, unsigned short value)
{
    WriteNumberText(os, value, true);
}

void UtG2TextForm::WriteField(std::ostream& os, int value)
{
    WriteNumberText(os, value, true);
}

void UtG2TextForm::WriteField(std::ostream& os, unsigned int value)
{
    WriteNumberText(os, value, true);
}

void UtG2TextForm::WriteField(std::ostream& os, long value)
{
    WriteNumberText(os, value, true);
}

void UtG2TextForm::WriteField(std::ostream& os, unsigned long value)
{
    WriteNumberText(os, value, true);
}

void UtG2TextForm::WriteField(std::ostream& os, long long value)
{
    WriteNumberText(os, value, true);
}

void UtG2TextForm::WriteField(std::ostream& os, unsigned long long value)
{
    WriteNumberText(os, value, true);
}

void UtG2TextForm::WriteNumber(std::ostream& os, double value)
{
    WriteNumberText(os, value, false);
}

bool UtG2TextForm::ReadField(std::istream& is, float& value)
{
    return ReadNumber(is, value);
}

bool UtG2TextForm::ReadField(std::istream& is, double& value)
{
    return ReadNumber(is, value);
}

bool UtG2TextForm::ReadFields(std::istream& is, float* values, std::size_t count)
{
    return ReadNumbers(is, values, count);
}

bool UtG2TextForm::ReadFields(std::istream& is, double* values, std::size_t count)
{
    return ReadNumbers(is, values, count);
}

bool UtG2TextForm::ReadField(std::istream& is, signed char& value)
{
    return ReadNumber(is, value);
}

bool UtG2TextForm::ReadField(std::istream& is, unsigned char& value)
{
    return ReadNumber(is, value);
}

bool UtG2TextForm::ReadField(std::istream& is, short& value)
{
    return ReadNumber(is, value);
}

bool UtG2TextForm::ReadField(std::istream& is, unsigned short& value)
{
    return ReadNumber(is, value);
}

bool UtG2TextForm::ReadField(std::istream& is, int& value)
{
    return ReadNumber(is, value);
}

bool UtG2TextForm::ReadField(std::istream& is, unsigned int& value)
{
    return ReadNumber(is, value);
}

bool UtG2TextForm::ReadField(std::istream& is, long& value)
{
    return ReadNumber(is, value);
}

bool UtG2TextForm::ReadField(std::istream& is, unsigned long& value)
{
    return ReadNumber(is, value);
}

bool UtG2TextForm::ReadField(std::istream& is, long long& value)
{
    return ReadNumber(is, value);
}

bool UtG2TextForm::ReadField(std::istream& is, unsigned long long& value)
{
    return ReadNumber(is, value);
}

bool UtG2TextForm::ReadWord(std::istream& is, std::string& word)
{
    if (!Ready(is, true)) {
        return false;
    }
    std::ios_base::iostate state = std::ios_base::goodbit;
    try {
        std::streambuf& sb = *is.rdbuf();
        // Fast path: the white space and the word end inside the buffered characters.
        const char* start = GetArea::Next(sb);
        const char* end = GetArea::End(sb);
        const char* p = SkipBufferedSpace(start, end);
        const char* q = p;
        while (q != end && !IsSpace(static_cast<unsigned char>(*q))) {
            ++q;
        }
        if (q != end && q != p) {
            // Texts name one class many times in a row: the word is often there already, and
            // comparing it costs less than copying it again.
            const auto size = static_cast<std::size_t>(q - p);
            if (word.size() != size || !SameText(word.data(), p, size)) {
                word.assign(p, q);
            }
            GetArea::Skip(sb, static_cast<int>(q - start));
            return true;
        }
        using Traits = std::streambuf::traits_type;
        int c = SkipStreamSpace(sb);
        std::string taken;
        while (!Traits::eq_int_type(c, Traits::eof()) && !IsSpace(c)) {
            taken.push_back(Traits::to_char_type(c));
            c = sb.snextc();
        }
        if (Traits::eq_int_type(c, Traits::eof())) {
            state |= std::ios_base::eofbit;
        }
        if (taken.empty()) {
            state |= std::ios_base::failbit;
        } else {
            word.swap(taken);
        }
    } catch (const std::bad_alloc&) {
        SetBadQuietly(is);
        throw;
    } catch (...) {
        SetBadAndRethrowIfAsked(is);
        return false;
    }
    if (state != std::ios_base::goodbit) {
        is.setstate(state);
    }
    return (state & std::ios_base::failbit) == 0;
}

// --- string fields ----------------------------------------------------------------------

namespace {

char HexDigit(int value)
{
    return static_cast<char>(value < 10 ? '0' + value : 'a' + (value - 10));
}

int HexValue(int c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c = Lower(c);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// The text of a string field, quotes and escapes included, after a space.
std::string StringFieldText(const char* text, std::size_t size)
{
    std::string out;
    out.reserve(size + 3);
    out += " \"";
    for (std::size_t i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20 || c == 0x7F) {
                out += "\\x";
                out += HexDigit(c >> 4);
                out += HexDigit(c & 0xF);
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
    return out;
}

void WriteStringField(std::ostream& os, const char* text, std::size_t size)
{
    if (!Ready(os, false)) {
        return;
    }
    // Made whole before the stream is touched: out of memory leaves the stream as it was.
    const std::string field = StringFieldText(text, size);
    PutText(os, field.data(), static_cast<std::streamsize>(field.size()));
}

// Takes a string field from the stream buffer into `text`; false at the first fault, with
// `atEnd` when the input ended.
bool TakeStringField(std::streambuf& sb, std::string& text, bool& atEnd)
{
    using Traits = std::streambuf::traits_type;
    int c = SkipStreamSpace(sb);
    if (Traits::eq_int_type(c, Traits::eof())) {
        atEnd = true;
        return false;
    }
    if (c != '"') {
        return false;
    }
    for (c = sb.snextc();; c = sb.snextc()) {
        if (Traits::eq_int_type(c, Traits::eof())) {
            atEnd = true;
            return false;  // no closing quote
        }
        if (c == '"') {
            sb.sbumpc();
            return true;
        }
        if (c < 0x20 || c == 0x7F) {
            return false;  // a raw control byte: the writer never leaves one unescaped
        }
        if (c != '\\') {
            text.push_back(Traits::to_char_type(c));
            continue;
        }
        c = sb.snextc();
        switch (c) {
        case '"':
        case '\\':
            text.push_back(Traits::to_char_type(c));
            break;
        case 'n':
            text.push_back('\n');
            break;
        case 'r':
            text.push_back('\r');
            break;
        case 't':
            text.push_back('\t');
            break;
        case 'x': {
            const int high = HexValue(sb.snextc());
            const int low = high < 0 ? -1 : HexValue(sb.snextc());
            if (low < 0) {
                atEnd = Traits::eq_int_type(sb.sgetc(), Traits::eof());
                return false;
            }
            text.push_back(static_cast<char>(high * 16 + low));
            break;
        }
        default:
            atEnd = Traits::eq_int_type(c, Traits::eof());
            return false;  // an escape no writer makes
        }
    }
}

}  // namespace

void UtG2TextForm::WriteField(std::ostream& os, const std::string& text)
{
    WriteStringField(os, text.data(), text.size());
}

void UtG2TextForm::WriteField(std::ostream& os, const char* text)
{
    WriteStringField(os, text != nullptr ? text : "", text != nullptr ? std::strlen(text) : 0);
}

bool UtG2TextForm::ReadField(std::istream& is, std::string& text)
{
    if (!Ready(is, true)) {
        return false;
    }
    std::ios_base::iostate state = std::ios_base::goodbit;
    try {
        std::string taken;
        bool atEnd = false;
        if (TakeStringField(*is.rdbuf(), taken, atEnd)) {
            text.swap(taken);
        } else {
            state |= std::ios_base::failbit;
        }
        if (atEnd) {
            state |= std::ios_base::eofbit;
        }
    } catch (const std::bad_alloc&) {
        SetBadQuietly(is);
        throw;
    } catch (...) {
        SetBadAndRethrowIfAsked(is);
        return false;
    }
    if (state != std::ios_base::goodbit) {
        is.setstate(state);
    }
    return (state & std::ios_base::failbit) == 0;
}
