// SPDX-License-Identifier: MIT
// Number text for the text form, for entity authors: every value is written as the shortest
// decimal text that reads back to the same bits (infinities and NaN payloads included) and
// read back without regard to the stream's locale, flags, width or precision, so that a file
// written under one host's settings reads the same under any other's. A field reads the same
// whatever the stream buffer (a string, a file, one character at a time) and wherever its
// buffer boundaries fall (tests/model/TextNumberTableTest.cpp). Holds no state; safe from any
// thread. Allocation failure: std::bad_alloc from a read propagates whatever the stream's
// exception mask, with badbit set (the field's text is partly taken).
#ifndef QRUTGEOM2D_UTG2TEXTFORM_H
#define QRUTGEOM2D_UTG2TEXTFORM_H

#include <cstddef>
#include <iosfwd>
#include <string>

#include "UtG2Export.h"

class UTG2_API UtG2TextForm
{
public:
    UtG2TextForm() = delete;  ///< only static members

    /// Writes a space, then the value; on a stream that is not good, writes nothing. A NaN
    /// other than the default quiet one is written with its sign and payload as
    /// "nan(0x<payload>)" when quiet and "nan(s0x<payload>)" when signalling (the payload in
    /// hexadecimal, the significand's bits below the quiet bit), which reads back to the same
    /// bits; the default quiet NaN is "nan" or "-nan".
    static void WriteField(std::ostream& os, float value);
    /// As WriteField(std::ostream&, float), for a double.
    static void WriteField(std::ostream& os, double value);
    /// Writes a space, then the value in decimal as a number (not as a character); on a stream
    /// that is not good, writes nothing.
    static void WriteField(std::ostream& os, signed char value);
    /// As WriteField(std::ostream&, signed char).
    static void WriteField(std::ostream& os, unsigned char value);
    /// As WriteField(std::ostream&, signed char).
    static void WriteField(std::ostream& os, short value);
    /// As WriteField(std::ostream&, signed char).
    static void WriteField(std::ostream& os, unsigned short value);
    /// As WriteField(std::ostream&, signed char).
    static void WriteField(std::ostream& os, int value);
    /// As WriteField(std::ostream&, signed char).
    static void WriteField(std::ostream& os, unsigned int value);
    /// As WriteField(std::ostream&, signed char).
    static void WriteField(std::ostream& os, long value);
    /// As WriteField(std::ostream&, signed char).
    static void WriteField(std::ostream& os, unsigned long value);
    /// As WriteField(std::ostream&, signed char).
    static void WriteField(std::ostream& os, long long value);
    /// As WriteField(std::ostream&, signed char).
    static void WriteField(std::ostream& os, unsigned long long value);
    /// Not a number field: a plain char is a character (write the number as an int, or
    /// write a character as a word), so the call does not compile.
    static void WriteField(std::ostream& os, char value) = delete;
    /// Not a number field: write a flag as an int, so the call does not compile.
    static void WriteField(std::ostream& os, bool value) = delete;
    /// Writes a space, then `text` as one field: in double quotes, with a backslash before a
    /// quote or a backslash, `\n`, `\r` and `\t` for those controls and `\xHH` for every
    /// other byte below 0x20 and 0x7F; every other byte as it is (UTF-8 stays readable). Any
    /// bytes, the empty string and NUL included, read back the same through ReadField. On a
    /// stream that is not good, writes nothing.
    static void WriteField(std::ostream& os, const std::string& text);
    /// As WriteField(std::ostream&, const std::string&), for a C string; null writes "".
    static void WriteField(std::ostream& os, const char* text);
    /// Writes the value alone (no space before it), for the first field of a line.
    static void WriteNumber(std::ostream& os, double value);

    /// Reads one number as `>>` would in the classic "C" locale with skipws, whatever the
    /// stream's settings: skips ASCII white space, then takes the longest text that can start a
    /// number (sign, digits, point, exponent; or a sign and a prefix of "infinity" or "nan",
    /// then "(chars)" after "nan"), all of it, and reads it whole. On success stores the value
    /// and returns true; at the end of input before any digit, or on text that is no number
    /// ("-infinit", "1e+", "nan(ab" with no ")"), or on a value too large for the type, stores
    /// nothing, sets failbit (and eofbit where the input ended) and returns false. A value too
    /// small for the type reads as a zero of its sign, as `>>` reads it ("1e-46" for a float,
    /// "1e-400" for a double). Accepts an optional sign, decimal and exponent forms, "inf",
    /// "infinity" and "nan" in any case; "nan(0x<payload>)" and "nan(s0x<payload>)" read the
    /// NaN WriteField writes for them (any other text in the parentheses, or a payload too
    /// large, the default quiet NaN). The state is set as `>>` sets it, once: a stream whose
    /// exceptions() asks for failbit or eofbit throws std::ios_base::failure with that state;
    /// an exception from the stream buffer sets badbit and goes on only when badbit is asked.
    static bool ReadField(std::istream& is, float& value);
    /// As ReadField(std::istream&, float&), for a double.
    static bool ReadField(std::istream& is, double& value);
    /// Reads `count` numbers into values[0] to values[count - 1] exactly as that many calls of
    /// ReadField(std::istream&, float&) one after another would (the same values, stream
    /// state, exceptions and text taken, on every stream buffer; the tied stream flushed
    /// before the first field), stopping at the first field that fails: those before it are
    /// stored, that one and those after it are left as they were. True when all `count` were
    /// read; a count of 0 does nothing and returns true. For an entity's Read with several
    /// numbers in a row: the fields that lie in the stream's buffered text are parsed there in
    /// one call, which costs less than one call a field (benchmarks/BenchGoals.cpp, the text
    /// goals). `values` must have room for `count` numbers.
    static bool ReadFields(std::istream& is, float* values, std::size_t count);
    /// As ReadFields(std::istream&, float*, std::size_t), for doubles.
    static bool ReadFields(std::istream& is, double* values, std::size_t count);
    /// As ReadField(std::istream&, float&), for a decimal integer (an optional sign and digits,
    /// no fraction or exponent), read as a number, not as a character. Out of the type's range:
    /// nothing stored, failbit.
    static bool ReadField(std::istream& is, signed char& value);
    /// As ReadField(std::istream&, signed char&), for an unsigned type: a minus sign is not
    /// accepted (where `>>` would wrap "-1" round to the largest value), "+" is.
    static bool ReadField(std::istream& is, unsigned char& value);
    /// As ReadField(std::istream&, signed char&).
    static bool ReadField(std::istream& is, short& value);
    /// As ReadField(std::istream&, unsigned char&).
    static bool ReadField(std::istream& is, unsigned short& value);
    /// As ReadField(std::istream&, signed char&).
    static bool ReadField(std::istream& is, int& value);
    /// As ReadField(std::istream&, unsigned char&).
    static bool ReadField(std::istream& is, unsigned int& value);
    /// As ReadField(std::istream&, signed char&).
    static bool ReadField(std::istream& is, long& value);
    /// As ReadField(std::istream&, unsigned char&).
    static bool ReadField(std::istream& is, unsigned long& value);
    /// As ReadField(std::istream&, signed char&).
    static bool ReadField(std::istream& is, long long& value);
    /// As ReadField(std::istream&, unsigned char&).
    static bool ReadField(std::istream& is, unsigned long long& value);
    /// Reads one string field as WriteField(std::ostream&, const std::string&) writes it,
    /// whatever the stream's locale, flags and width: skips ASCII white space, then takes a
    /// double quote, the text with its escapes, and the closing quote, and stores the text in
    /// `text`. Text that is not such a field (no opening quote, an escape other than those
    /// written, a raw control byte such as a line break inside the quotes, the end of input
    /// before the closing quote) stores nothing, sets failbit (and eofbit where the input
    /// ended) and returns false; what was taken of the stream up to the fault stays taken. The
    /// state and exceptions as ReadField(std::istream&, float&) sets them.
    static bool ReadField(std::istream& is, std::string& text);
    /// Reads one word as `>>` into a std::string would in the classic "C" locale with skipws,
    /// whatever the stream's settings (width included): skips ASCII white space, then takes
    /// every character up to the next ASCII white space or the end of input, and stores them
    /// in `word`. At the end of input before any character, stores nothing, sets failbit and
    /// eofbit and returns false; eofbit alone when the word ends the input. The state and
    /// exceptions as ReadField(std::istream&, float&) sets them.
    static bool ReadWord(std::istream& is, std::string& word);
};

#endif  // QRUTGEOM2D_UTG2TEXTFORM_H
