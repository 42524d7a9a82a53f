// SPDX-License-Identifier: MIT
// Every number a user's drawing holds comes back from its text bit for bit, and the text is
// no longer than the classic exact form: 200,000 floats and as many doubles drawn from every bit pattern (all exponents and
// signs, subnormals included), each written as a field and read back. Eight significant
// digits, once used for floats, changed 2,992 of 200,000 of them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>
#include <string>

#include "UtG2TextForm.h"

namespace {

template <typename T, typename Bits>
void CheckRoundTrips(int digitsAtMost)
{
    std::mt19937_64 random(20261225);
    int changed = 0, tooLong = 0, checked = 0;
    std::string firstChange;
    while (checked < 200000) {
        const Bits bits = static_cast<Bits>(random());
        T value;
        std::memcpy(&value, &bits, sizeof value);
        if (!std::isfinite(value)) {
            continue;  // infinities and NaNs have tests of their own
        }
        ++checked;
        std::ostringstream out;
        UtG2TextForm::WriteField(out, value);
        std::istringstream in(out.str());
        T back = 0;
        Bits backBits = 0;
        const bool read = UtG2TextForm::ReadField(in, back);
        std::memcpy(&backBits, &back, sizeof back);
        if (!read || backBits != bits) {
            if (changed++ == 0) {
                firstChange = out.str();
            }
        }
        // No longer than the classic exact form with max_digits10 digits: no padding.
        const std::string text = out.str();
        char classic[64];
        std::snprintf(classic, sizeof classic, " %.*g", digitsAtMost, static_cast<double>(value));
        if (text.size() > std::strlen(classic) && tooLong++ == 0) {
            ADD_FAILURE() << "\"" << text << "\" is longer than \"" << classic << "\"";
        }
    }
    EXPECT_EQ(changed, 0) << "the first that changed was written as \"" << firstChange << "\"";
    EXPECT_EQ(tooLong, 0) << "texts longer than the " << digitsAtMost << "-digit form";
}

TEST(TextFormExact, EveryFloatComesBackBitForBitAndUnpadded)
{
    CheckRoundTrips<float, std::uint32_t>(9);
}

TEST(TextFormExact, EveryDoubleComesBackBitForBitAndUnpadded)
{
    CheckRoundTrips<double, std::uint64_t>(17);
}

}  // namespace
