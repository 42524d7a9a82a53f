// The draw manager keeps its destructor first and its two drawing operations after it: a
// host's draw manager compiled against the header calls through those slots.
#include <gtest/gtest.h>

#include "UtG2DrawMngr.h"
#include "VirtualSlot.h"

TEST(VirtualTable, DrawOperationsFollowTheDestructor)
{
    if (!slottest::kSlotsReadable) {
        GTEST_SKIP() << "pointer-to-member layout not decoded on this platform";
    }
    // The destructor takes slots 0 and 1.
    EXPECT_EQ(slottest::SlotOf(&UtG2DrawMngr::DrawEntity), 2);
    EXPECT_EQ(slottest::SlotOf(&UtG2DrawMngr::DrawModel), 3);
}
