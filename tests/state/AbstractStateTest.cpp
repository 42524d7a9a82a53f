// SPDX-License-Identifier: MIT
// The base state: what each base handler does to the tracked points and the flag, the name
// it is made with, and that copying shares (never owns) the model and view.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "UtG2AbstractState.h"
#include "UtG2DefaultModel.h"
#include "state/StateProbes.h"

namespace {

// A derived state that overrides no handler, so every call runs the base handler.
class PlainState : public UtG2AbstractState
{
public:
    PlainState() = default;
    explicit PlainState(const std::string& name) : UtG2AbstractState(name) {}
    PlainState(const PlainState&) = default;
    PlainState& operator=(const PlainState&) = default;

    VrPoint2D<int> DownPoint() const { return m_DownPoint; }
    VrPoint2D<int> CurrentPoint() const { return m_CurrentPoint; }
    bool LButtonDown() const { return m_LButtonDown; }
    UtG2AbstractModel* Model() const { return m_Model; }
    VrAbstractCubicView* View() const { return m_View; }
};

using Handler = bool (UtG2AbstractState::*)(unsigned int, unsigned int, unsigned long);

struct HandlerRow
{
    const char* label;
    bool primed;  ///< start from a press at (3, 4) then a move to (5, 6), button held
    Handler handler;
    unsigned int x, y;
    VrPoint2D<int> current, down;
    bool flag;
};

TEST(AbstractState, BaseHandlersFollowTheTable)
{
    const VrPoint2D<int> origin(0, 0), pressed(3, 4), moved(5, 6);
    const std::vector<HandlerRow> rows = {
        // fresh state: nothing pressed yet
        {"press", false, &UtG2AbstractState::OnLButtonDown, 7, 8, {7, 8}, {7, 8}, true},
        {"release without press", false, &UtG2AbstractState::OnLButtonUp, 7, 8, {7, 8},
         origin, false},
        {"move with button up", false, &UtG2AbstractState::OnMouseMove, 7, 8, {7, 8}, origin,
         false},
        {"left double click alone", false, &UtG2AbstractState::OnLButtonDblClick, 7, 8, origin,
         origin, false},
        // primed state: button held since (3, 4), mouse at (5, 6)
        {"second press moves the down point", true, &UtG2AbstractState::OnLButtonDown, 7, 8,
         {7, 8}, {7, 8}, true},
        {"release keeps the down point", true, &UtG2AbstractState::OnLButtonUp, 7, 8, {7, 8},
         pressed, false},
        {"drag", true, &UtG2AbstractState::OnMouseMove, 7, 8, {7, 8}, pressed, true},
        {"right down", true, &UtG2AbstractState::OnRButtonDown, 7, 8, moved, pressed, true},
        {"right up", true, &UtG2AbstractState::OnRButtonUp, 7, 8, moved, pressed, true},
        {"left double click", true, &UtG2AbstractState::OnLButtonDblClick, 7, 8, moved, pressed,
         true},
        {"right double click", true, &UtG2AbstractState::OnRButtonDblClick, 7, 8, moved,
         pressed, true},
        // coordinates are stored as they come: no clamping, no range test
        {"huge coordinates wrap into int", false, &UtG2AbstractState::OnLButtonDown, UINT_MAX,
         0x80000000u, {-1, INT_MIN}, {-1, INT_MIN}, true},
        {"huge move", true, &UtG2AbstractState::OnMouseMove, UINT_MAX, 0, {-1, 0}, pressed,
         true},
    };
    for (const HandlerRow& row : rows) {
        SCOPED_TRACE(row.label);
        PlainState state("Name");
        UtG2DefaultModel model;
        ProbeView view;
        state.SetModelView(&model, &view);
        if (row.primed) {
            ASSERT_TRUE(state.OnLButtonDown(3, 4, 0));
            ASSERT_TRUE(state.OnMouseMove(5, 6, 0));
        }
        EXPECT_TRUE((state.*row.handler)(row.x, row.y, 0xFFFFFFFFul));
        EXPECT_EQ(state.CurrentPoint(), row.current);
        EXPECT_EQ(state.DownPoint(), row.down);
        EXPECT_EQ(state.LButtonDown(), row.flag);
        // no handler touches the name, the model or the view
        EXPECT_EQ(state.GetName(), "Name");
        EXPECT_EQ(state.Model(), &model);
        EXPECT_EQ(state.View(), &view);
    }
}

TEST(AbstractState, NameIsTakenUnchanged)
{
    EXPECT_EQ(PlainState().GetName(), "UnNamed");
    EXPECT_EQ(PlainState("").GetName(), "");
    EXPECT_EQ(PlainState(" select ").GetName(), " select ");
    const std::string withNul("a\0b", 3);
    EXPECT_EQ(PlainState(withNul).GetName(), withNul);
}

TEST(AbstractState, CopyAndAssignmentShareModelAndView)
{
    UtG2DefaultModel model;
    ProbeView view;
    PlainState source("Draw");
    source.SetModelView(&model, &view);
    source.OnLButtonDown(1, 2, 0);
    source.OnMouseMove(3, 4, 0);

    const auto expectLikeSource = [&](const PlainState& s) {
        EXPECT_EQ(s.GetName(), "Draw");
        EXPECT_EQ(s.DownPoint(), VrPoint2D<int>(1, 2));
        EXPECT_EQ(s.CurrentPoint(), VrPoint2D<int>(3, 4));
        EXPECT_TRUE(s.LButtonDown());
        EXPECT_EQ(s.Model(), &model);
        EXPECT_EQ(s.View(), &view);
    };
    {
        SCOPED_TRACE("copy");
        expectLikeSource(PlainState(source));
    }
    {
        SCOPED_TRACE("assignment");
        PlainState target("Other");
        target.OnLButtonUp(9, 9, 0);
        target = source;
        expectLikeSource(target);
    }
    {
        SCOPED_TRACE("self-assignment");
        PlainState& alias = source;
        source = alias;
        expectLikeSource(source);
    }
}

TEST(AbstractState, DestroyingAStateLeavesModelAndViewAlive)
{
    StateLog log;
    UtG2DefaultModel model;
    ProbeView view;
    auto state = std::make_unique<ProbeState>(log, "s");
    state->SetModelView(&model, &view);
    UtG2AbstractState* base = state.release();
    delete base;  // through the base's virtual destructor
    EXPECT_EQ(log.live, 0);
    EXPECT_TRUE(model.GetAllElements().empty());  // model still usable
}

}  // namespace
