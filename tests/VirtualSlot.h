// SPDX-License-Identifier: MIT
// Where a virtual member function sits in its class's virtual table, read from a pointer to
// it. A host compiled against the headers calls through fixed slots, so the order in which a
// class declares its virtual operations is part of its binary interface.
#ifndef QRUTGEOM2D_TESTS_VIRTUALSLOT_H
#define QRUTGEOM2D_TESTS_VIRTUALSLOT_H

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <initializer_list>

namespace slottest {

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
constexpr bool kSlotsReadable = true;
#else
constexpr bool kSlotsReadable = false;  // other pointer-to-member layouts are not decoded here
#endif

// In the common C++ ABI a pointer to a virtual member function holds 1 plus the byte offset of
// its slot; a virtual destructor takes two slots (complete and deleting). -1 for a pointer
// that does not name a virtual function, or where the layout is not decoded.
template <typename MemberPointer>
std::ptrdiff_t SlotOf(MemberPointer member)
{
    static_assert(sizeof(MemberPointer) == 2 * sizeof(std::ptrdiff_t),
                  "a pointer to a member function of a class with a single base");
    std::ptrdiff_t words[2];
    std::memcpy(words, &member, sizeof words);
    if (!kSlotsReadable || (words[0] & 1) == 0) {
        return -1;
    }
    return (words[0] - 1) / static_cast<std::ptrdiff_t>(sizeof(void*));
}

struct SlotRow
{
    const char* member;
    std::ptrdiff_t slot;
    std::ptrdiff_t expected;
};

// Expects each row's slot; skips the test where the layout is not decoded.
inline void ExpectSlots(const std::initializer_list<SlotRow>& rows)
{
    if (!kSlotsReadable) {
        GTEST_SKIP() << "pointer-to-member layout not decoded on this platform";
    }
    for (const SlotRow& row : rows) {
        SCOPED_TRACE(row.member);
        EXPECT_EQ(row.slot, row.expected);
    }
}

}  // namespace slottest

#endif
