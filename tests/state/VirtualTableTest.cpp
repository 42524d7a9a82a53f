// SPDX-License-Identifier: MIT
// The state and the managers keep their virtual operations in the designed slot order: a
// host's states and managers compiled against these headers call through those slots.
#include <gtest/gtest.h>

#include <cstddef>
#include <initializer_list>

#include "UtG2AbstractState.h"
#include "UtG2AbstractStateMngr.h"
#include "UtG2DefaultStateMngr.h"
#include "VirtualSlot.h"

using slottest::ExpectSlots;
using slottest::SlotOf;

namespace {

// The destructor takes slots 0 and 1; the managers' operations follow it in this order.
template <typename Mngr>
void ExpectMngrSlots()
{
    ExpectSlots({
        {"RegisitState", SlotOf(&Mngr::RegisitState), 2},
        {"GetCurrentState", SlotOf(&Mngr::GetCurrentState), 3},
        {"GetState", SlotOf(&Mngr::GetState), 4},
        {"ChangeCurrentState", SlotOf(&Mngr::ChangeCurrentState), 5},
    });
}

}  // namespace

TEST(VirtualTable, StateHandlersFollowTheDestructorInOrder)
{
    using S = UtG2AbstractState;
    ExpectSlots({
        {"OnLButtonDown", SlotOf(&S::OnLButtonDown), 2},
        {"OnLButtonUp", SlotOf(&S::OnLButtonUp), 3},
        {"OnMouseMove", SlotOf(&S::OnMouseMove), 4},
        {"OnRButtonDown", SlotOf(&S::OnRButtonDown), 5},
        {"OnRButtonUp", SlotOf(&S::OnRButtonUp), 6},
        {"OnLButtonDblClick", SlotOf(&S::OnLButtonDblClick), 7},
        {"OnRButtonDblClick", SlotOf(&S::OnRButtonDblClick), 8},
    });
}

TEST(VirtualTable, ManagersKeepTheAbstractManagersOrder)
{
    {
        SCOPED_TRACE("UtG2AbstractStateMngr");
        ExpectMngrSlots<UtG2AbstractStateMngr>();
    }
    {
        SCOPED_TRACE("UtG2DefaultStateMngr");
        ExpectMngrSlots<UtG2DefaultStateMngr>();
    }
}
