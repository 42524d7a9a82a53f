// SPDX-License-Identifier: MIT
// The draw manager keeps its destructor first and its two drawing operations after it: a
// host's draw manager compiled against the header calls through those slots.
#include <gtest/gtest.h>

#include "UtG2DrawMngr.h"
#include "VirtualSlot.h"

TEST(VirtualTable, DrawOperationsFollowTheDestructor)
{
    // The destructor takes slots 0 and 1.
    slottest::ExpectSlots({
        {"DrawEntity", slottest::SlotOf(&UtG2DrawMngr::DrawEntity), 2},
        {"DrawModel", slottest::SlotOf(&UtG2DrawMngr::DrawModel), 3},
    });
}
