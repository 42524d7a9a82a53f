// SPDX-License-Identifier: MIT
// Number text for the text form, for entity authors: every value is written as the shortest
// decimal text that reads back to the same bits (inf and nan included) and read back without
// regard to the stream's locale, flags, width or precision, so that a file written under one
// host's settings reads the same under any other's. Holds no state; safe from any thread.
#ifndef QRUTGEOM2D_UTG2TEXTFORM_H
#define QRUTGEOM2D_UTG2TEXTFORM_H

#include <iosfwd>
#include <string>

#include "UtG2Export.h"

class UTG2_API UtG2TextForm
{
public:
    UtG2TextForm() = delete;  ///< only static members

    /// Writes a space, then the value; on a stream that is not good, writes nothing.
    static void WriteField(std::ostream& os, float value);
    /// Writes a space, then the value; on a stream that is not good, writes nothing.
    static void WriteField(std::ostream& os, double value);
    /// Writes a space, then the value in decimal; on a stream that is not good, writes nothing.
    static void WriteField(std::ostream& os, long long value);
    /// Writes the value alone (no space before it), for the first field of a line.
    static void WriteNumber(std::ostream& os, double value);

    /// Reads one number as `>>` would in the classic "C" locale with skipws, whatever the
    /// stream's settings: skips ASCII white space, then takes the longest text that can start a
    /// number. On success stores it and returns true; at the end of input before any digit, or
    /// on text that is no number, or on a value out of the type's range, stores nothing, sets
    /// failbit (and eofbit where the input ended) and returns false. Accepts an optional sign,
    /// decimal and exponent forms, "inf", "infinity" and "nan" in any case.
    static bool ReadField(std::istream& is, float& value);
    /// As ReadField(std::istream&, float&), for a double.
    static bool ReadField(std::istream& is, double& value);
    /// As ReadField(std::istream&, float&), for a decimal integer (no fraction or exponent).
    static bool ReadField(std::istream& is, long long& value);
    /// As ReadField(std::istream&, long long&), for an int.
    static bool ReadField(std::istream& is, int& value);
    /// Reads one word as `>>` into a std::string would in the classic "C" locale with skipws,
    /// whatever the stream's settings (width included): skips ASCII white space, then takes
    /// every character up to the next ASCII white space or the end of input, and stores them
    /// in `word`. At the end of input before any character, stores nothing, sets failbit and
    /// eofbit and returns false; eofbit alone when the word ends the input.
    static bool ReadWord(std::istream& is, std::string& word);
};

#endif  // QRUTGEOM2D_UTG2TEXTFORM_H
