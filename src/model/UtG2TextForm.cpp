// SPDX-License-Identifier: MIT
#include "UtG2TextForm.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cstring>
#include <istream>
#include <ostream>
#include <streambuf>
#include <string>
#include <system_error>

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

// Parses [first, last) whole: an optional sign (a plus is dropped, as from_chars takes none),
// then what from_chars accepts. False for anything else, including a sign alone.
template <typename T>
bool ParseToken(const char* first, const char* last, T& value)
{
    if (first != last && *first == '+') {
        ++first;
        if (first != last && (*first == '-' || *first == '+')) {
            return false;
        }
    }
    if (first == last) {
        return false;
    }
    T parsed{};
    const auto result = std::from_chars(first, last, parsed);
    if (result.ec != std::errc() || result.ptr != last) {
        return false;
    }
    value = parsed;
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

template <typename T>
bool ReadNumber(std::istream& is, T& value, bool allowFloat)
{
    // White space is skipped below, as in "C", whatever skipws says.
    if (!Ready(is, true)) {
        return false;
    }
    std::ios_base::iostate state = std::ios_base::goodbit;
    bool ok = false;
    try {
        std::streambuf& sb = *is.rdbuf();
        // Fast path: white space and the number both inside the buffered characters.
        const char* start = GetArea::Next(sb);
        const char* end = GetArea::End(sb);
        const char* p = SkipBufferedSpace(start, end);
        // Most numbers: from_chars straight on the buffer, taken when the character after
        // what it read would also end ScanToken's scan (so both read the same text).
        if (p != end && *p != '+' &&
            !(allowFloat && std::isalpha(static_cast<unsigned char>(*p)))) {
            T parsed{};
            const auto result = std::from_chars(p, end, parsed);
            if (result.ec == std::errc() && result.ptr != end &&
                !Continues(*result.ptr, allowFloat)) {
                value = parsed;
                GetArea::Skip(sb, static_cast<int>(result.ptr - start));
                return true;
            }
        }
        if (const char* last = ScanBuffered(p, end, allowFloat)) {
            ok = last != p && ParseToken(p, last, value);
            GetArea::Skip(sb, static_cast<int>(last - start));
            if (!ok) {
                is.setstate(std::ios_base::failbit);
            }
            return ok;
        }
        SkipStreamSpace(sb);
        std::string token;
        bool atEnd = false;
        ScanToken(sb, allowFloat, token, atEnd);
        if (atEnd) {
            state |= std::ios_base::eofbit;
        }
        ok = !token.empty() && ParseToken(token.data(), token.data() + token.size(), value);
    } catch (...) {
        SetBadAndRethrowIfAsked(is);
        return false;
    }
    if (!ok) {
        state |= std::ios_base::failbit;
    }
    if (state != std::ios_base::goodbit) {
        is.setstate(state);
    }
    return ok;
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
    const auto result = std::to_chars(first, text.data() + text.size(), value);
    const std::streamsize length = result.ptr - text.data();
    try {
        if (os.rdbuf()->sputn(text.data(), length) != length) {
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

}  // namespace

void UtG2TextForm::WriteField(std::ostream& os, float value)
{
    WriteNumberText(os, value, true);
}

void UtG2TextForm::WriteField(std::ostream& os, double value)
{
    WriteNumberText(os, value, true);
}

void UtG2TextForm::WriteField(std::ostream& os, long long value)
{
    WriteNumberText(os, value, true);
}

void UtG2TextForm::WriteNumber(std::ostream& os, double value)
{
    WriteNumberText(os, value, false);
}

bool UtG2TextForm::ReadField(std::istream& is, float& value)
{
    return ReadNumber(is, value, true);
}

bool UtG2TextForm::ReadField(std::istream& is, double& value)
{
    return ReadNumber(is, value, true);
}

bool UtG2TextForm::ReadField(std::istream& is, long long& value)
{
    return ReadNumber(is, value, false);
}

bool UtG2TextForm::ReadField(std::istream& is, int& value)
{
    return ReadNumber(is, value, false);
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
            word.assign(p, q);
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
    } catch (...) {
        SetBadAndRethrowIfAsked(is);
        return false;
    }
    if (state != std::ios_base::goodbit) {
        is.setstate(state);
    }
    return (state & std::ios_base::failbit) == 0;
}
