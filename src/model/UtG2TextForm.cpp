// SPDX-License-Identifier: MIT
#include "UtG2TextForm.h"

#include <cctype>
#include <charconv>
#include <cstring>
#include <istream>
#include <ostream>
#include <streambuf>
#include <system_error>

namespace {

// Long enough for any shortest round-trip double ("-1.7976931348623157e+308" is 24 chars) and
// for any reasonable hand-written number; longer text is treated as no number.
constexpr std::size_t kTokenMax = 128;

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
// copies it to token. Returns its length, or kTokenMax + 1 when it is too long. Sets atEnd when
// the input ended while scanning.
std::size_t ScanToken(std::streambuf& sb, bool allowFloat, char* token, bool& atEnd)
{
    using Traits = std::streambuf::traits_type;
    std::size_t n = 0;
    int c = sb.sgetc();
    auto take = [&]() {
        if (n < kTokenMax) {
            token[n] = static_cast<char>(c);
        }
        ++n;
        c = sb.snextc();
    };
    auto ended = [&]() { return Traits::eq_int_type(c, Traits::eof()); };
    if (!ended() && (c == '+' || c == '-')) {
        take();
    }
    if (allowFloat && !ended() && std::isalpha(static_cast<unsigned char>(c))) {
        // "inf", "infinity" or "nan", optionally "nan(chars)".
        const std::size_t start = n;
        static const char* const kWords[] = {"infinity", "nan"};
        for (;;) {
            if (ended()) {
                break;
            }
            bool prefix = false;
            const std::size_t at = n - start;
            for (const char* word : kWords) {
                if (at < std::strlen(word) && std::strncmp(token + start, word, at) == 0 &&
                    Lower(c) == word[at]) {
                    prefix = true;
                }
            }
            if (!prefix || n >= kTokenMax) {
                break;
            }
            token[n++] = static_cast<char>(Lower(c));
            c = sb.snextc();
        }
        if (n - start == 3 && std::strncmp(token + start, "nan", 3) == 0 && !ended() && c == '(') {
            take();
            while (!ended() && (std::isalnum(static_cast<unsigned char>(c)) || c == '_')) {
                take();
            }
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
    return n;
}

template <typename T>
bool ReadNumber(std::istream& is, T& value, bool allowFloat)
{
    const std::istream::sentry sentry(is, true);  // white space is skipped here, as in "C"
    if (!sentry) {
        is.setstate(std::ios_base::failbit);
        return false;
    }
    std::ios_base::iostate state = std::ios_base::goodbit;
    bool ok = false;
    try {
        std::streambuf& sb = *is.rdbuf();
        using Traits = std::streambuf::traits_type;
        int c = sb.sgetc();
        while (!Traits::eq_int_type(c, Traits::eof()) && IsSpace(c)) {
            c = sb.snextc();
        }
        char token[kTokenMax];
        bool atEnd = false;
        const std::size_t n = ScanToken(sb, allowFloat, token, atEnd);
        if (atEnd) {
            state |= std::ios_base::eofbit;
        }
        if (n > 0 && n <= kTokenMax) {
            const char* first = token;
            if (*first == '+') {
                ++first;  // from_chars takes no plus sign
            }
            T parsed{};
            const auto result = std::from_chars(first, token + n, parsed);
            if (result.ec == std::errc() && result.ptr == token + n && first != token + n &&
                !(first != token && (*first == '-' || *first == '+'))) {
                value = parsed;
                ok = true;
            }
        }
    } catch (...) {
        // As the standard extractors do: a throwing buffer sets badbit, and the exception
        // propagates only when the stream asks for exceptions on badbit.
        try {
            is.setstate(std::ios_base::badbit);
        } catch (...) {
        }
        if ((is.exceptions() & std::ios_base::badbit) != 0) {
            throw;
        }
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
    char text[64];
    char* first = text;
    if (leadingSpace) {
        *first++ = ' ';
    }
    const auto result = std::to_chars(first, text + sizeof text, value);
    os.write(text, result.ptr - text);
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
