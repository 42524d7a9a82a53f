// SPDX-License-Identifier: MIT
// A handler of the current state that throws: the exception comes out of the manager's
// handler unchanged, and the manager keeps its states, its current state, its model and view;
// the states are still deleted once, by the manager, at its end.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "UtG2AbstractState.h"
#include "UtG2DefaultStateMngr.h"

namespace {

class ThrowingState : public UtG2AbstractState
{
public:
    ThrowingState(const std::string& name, int* live) : UtG2AbstractState(name), m_Live(live)
    {
        ++*m_Live;
    }
    ThrowingState(const ThrowingState&) = delete;
    ThrowingState& operator=(const ThrowingState&) = delete;
    ~ThrowingState() override { --*m_Live; }
    bool OnLButtonDown(unsigned int x, unsigned int y, unsigned long flags) override
    {
        UtG2AbstractState::OnLButtonDown(x, y, flags);
        throw std::runtime_error("handler failed");
    }
    bool OnMouseMove(unsigned int, unsigned int, unsigned long) override { return true; }

private:
    int* m_Live;
};

TEST(ThrowingState, HandlerExceptionLeavesTheManagerAsItWas)
{
    int live = 0;
    {
        UtG2DefaultStateMngr manager;
        ASSERT_TRUE(manager.RegisitState("select", new ThrowingState("select", &live)));
        ASSERT_TRUE(manager.RegisitState("pan", new ThrowingState("pan", &live)));
        ASSERT_TRUE(manager.ChangeCurrentState("pan"));
        UtG2AbstractState* current = manager.GetCurrentState();
        EXPECT_THROW(manager.OnLButtonDown(3, 4, 0), std::runtime_error);
        EXPECT_EQ(manager.GetCurrentState(), current);
        EXPECT_NE(manager.GetState("select"), nullptr);
        EXPECT_TRUE(manager.OnMouseMove(5, 6, 0));  // events still reach the current state
        EXPECT_EQ(live, 2);
    }
    EXPECT_EQ(live, 0);
}

}  // namespace
