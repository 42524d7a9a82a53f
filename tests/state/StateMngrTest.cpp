// SPDX-License-Identifier: MIT
// The managers: routing to the current state, lookup by exact name, registration refusals,
// changing the current state and handing over the model and view, and deletion of the
// registered states on destruction.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "UtG2DefaultModel.h"
#include "UtG2DefaultStateMngr.h"
#include "state/StateProbes.h"

namespace {

using MngrHandler = bool (UtG2AbstractStateMngr::*)(unsigned int, unsigned int, unsigned long);

struct RouteRow
{
    const char* name;
    MngrHandler handler;
};

const std::vector<RouteRow>& Routes()
{
    static const std::vector<RouteRow> rows = {
        {"OnLButtonDown", &UtG2AbstractStateMngr::OnLButtonDown},
        {"OnLButtonUp", &UtG2AbstractStateMngr::OnLButtonUp},
        {"OnMouseMove", &UtG2AbstractStateMngr::OnMouseMove},
        {"OnRButtonDown", &UtG2AbstractStateMngr::OnRButtonDown},
        {"OnRButtonUp", &UtG2AbstractStateMngr::OnRButtonUp},
        {"OnLButtonDblClick", &UtG2AbstractStateMngr::OnLButtonDblClick},
        {"OnRButtonDblClick", &UtG2AbstractStateMngr::OnRButtonDblClick},
    };
    return rows;
}

// A manager made by a host that stores states but adds no deletion of its own.
class BorrowingMngr : public UtG2AbstractStateMngr
{
public:
    bool RegisitState(const std::string&, UtG2AbstractState* state) override
    {
        m_Only = state;
        return true;
    }
    UtG2AbstractState* GetState(const std::string& name) override
    {
        return m_Only != nullptr && m_Only->GetName() == name ? m_Only : nullptr;
    }
    bool ChangeCurrentState(const std::string& name) override
    {
        m_CurrentState = GetState(name);
        return m_CurrentState != nullptr;
    }

private:
    UtG2AbstractState* m_Only = nullptr;
};

class StateMngrTest : public ::testing::Test
{
protected:
    void TearDown() override { EXPECT_EQ(log.live, 0) << "a state leaked"; }

    // A new probe registered under its own name; null when the manager refused it (the
    // probe is then deleted here).
    ProbeState* Register(UtG2DefaultStateMngr& mngr, const std::string& tag,
                         const std::string& name)
    {
        auto state = std::make_unique<ProbeState>(log, tag, name);
        if (!mngr.RegisitState(name, state.get())) {
            return nullptr;
        }
        return state.release();
    }

    StateLog log;
};

TEST_F(StateMngrTest, EveryEventIsFalseWithNoCurrentState)
{
    UtG2DefaultStateMngr mngr;
    ASSERT_NE(Register(mngr, "a", "A"), nullptr);  // registered, but never made current
    EXPECT_EQ(mngr.GetCurrentState(), nullptr);
    for (const RouteRow& row : Routes()) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE((mngr.*row.handler)(1, 2, 3));
    }
    EXPECT_TRUE(static_cast<ProbeState*>(mngr.GetState("A"))->calls.empty());
}

TEST_F(StateMngrTest, EventReachesTheSameHandlerAndItsResultComesBackUnchanged)
{
    UtG2DefaultStateMngr mngr;
    ProbeState* state = Register(mngr, "a", "A");
    ASSERT_NE(state, nullptr);
    ASSERT_TRUE(mngr.ChangeCurrentState("A"));
    for (const bool answer : {true, false}) {
        for (const RouteRow& row : Routes()) {
            SCOPED_TRACE(std::string(row.name) + (answer ? " answering true" : " answering false"));
            state->answer = answer;
            state->calls.clear();
            EXPECT_EQ((mngr.*row.handler)(4000000000u, 17, 0xFFFFFFFFul), answer);
            const std::vector<HandlerCall> expected = {{row.name, 4000000000u, 17, 0xFFFFFFFFul}};
            EXPECT_EQ(state->calls, expected);
        }
    }
}

struct LookupRow
{
    const char* label;
    std::vector<std::pair<std::string, std::string>> states;  ///< (own name, name registered under)
    std::string wanted;
    int found;  ///< index into states, -1 for none
};

TEST_F(StateMngrTest, LookupComparesOwnNamesExactly)
{
    const std::vector<LookupRow> rows = {
        {"exact", {{"Select", "Select"}, {"Draw", "Draw"}}, "Draw", 1},
        {"other case", {{"Select", "Select"}}, "select", -1},
        {"upper case", {{"Select", "Select"}}, "SELECT", -1},
        {"prefix", {{"Select", "Select"}}, "Sel", -1},
        {"trailing blank", {{"Select", "Select"}}, "Select ", -1},
        {"empty name is a name", {{"", ""}, {"Draw", "Draw"}}, "", 0},
        {"empty name not held", {{"Draw", "Draw"}}, "", -1},
        {"case variants are two names", {{"draw", "draw"}, {"Draw", "Draw"}}, "Draw", 1},
        {"registered under another name: not found under it", {{"Own", "Alias"}}, "Alias", -1},
        {"registered under another name: found under its own", {{"Own", "Alias"}}, "Own", 0},
        {"same own name twice: the first registered wins",
         {{"Twin", "Twin"}, {"Twin", "Other"}}, "Twin", 0},
        {"nothing registered", {}, "A", -1},
    };
    for (const LookupRow& row : rows) {
        SCOPED_TRACE(row.label);
        UtG2DefaultStateMngr mngr;
        std::vector<UtG2AbstractState*> made;
        for (const auto& [own, under] : row.states) {
            made.push_back(new ProbeState(log, own, own));
            ASSERT_TRUE(mngr.RegisitState(under, made.back()));
        }
        UtG2AbstractState* expected = row.found < 0 ? nullptr : made[row.found];
        EXPECT_EQ(mngr.GetState(row.wanted), expected);
        EXPECT_EQ(mngr.ChangeCurrentState(row.wanted), expected != nullptr);
        EXPECT_EQ(mngr.GetCurrentState(), expected);
    }
}

TEST_F(StateMngrTest, RefusedRegistrationLeavesTheStateWithTheCaller)
{
    auto mngr = std::make_unique<UtG2DefaultStateMngr>();
    ProbeState* first = Register(*mngr, "first", "UnNamed");
    ASSERT_NE(first, nullptr);

    EXPECT_FALSE(mngr->RegisitState("Null", nullptr));
    EXPECT_EQ(mngr->GetState("Null"), nullptr);

    // the same object again, under its name or any other
    EXPECT_FALSE(mngr->RegisitState("UnNamed", first));
    EXPECT_FALSE(mngr->RegisitState("Fresh", first));
    EXPECT_EQ(mngr->GetState("Fresh"), nullptr);

    // a second default-named state under the name already taken
    auto twin = std::make_unique<ProbeState>(log, "twin");
    ASSERT_EQ(twin->GetName(), "UnNamed");
    EXPECT_FALSE(mngr->RegisitState("UnNamed", twin.get()));
    EXPECT_EQ(mngr->GetState("UnNamed"), first);

    // the name argument decides, not the state's own name
    auto other = std::make_unique<ProbeState>(log, "other", "Other");
    EXPECT_FALSE(mngr->RegisitState("UnNamed", other.get()));
    EXPECT_EQ(mngr->GetState("Other"), nullptr);

    // the refused states are the caller's to delete; the manager deletes only its own
    twin.reset();
    other.reset();
    log.deleted.clear();
    mngr.reset();
    EXPECT_EQ(log.deleted, std::vector<std::string>({"first"}));
}

TEST_F(StateMngrTest, FailedChangeKeepsTheCurrentState)
{
    UtG2DefaultStateMngr mngr;
    ProbeState* select = Register(mngr, "select", "Select");
    ProbeState* draw = Register(mngr, "draw", "Draw");
    ASSERT_TRUE(mngr.ChangeCurrentState("Select"));
    for (const char* wrong : {"select", "", "Missing"}) {
        SCOPED_TRACE(wrong);
        EXPECT_FALSE(mngr.ChangeCurrentState(wrong));
        EXPECT_EQ(mngr.GetCurrentState(), select);
    }
    select->calls.clear();
    EXPECT_TRUE(mngr.OnMouseMove(1, 1, 0));
    EXPECT_EQ(select->calls.size(), 1u);
    EXPECT_TRUE(draw->calls.empty());
}

TEST_F(StateMngrTest, ModelAndViewAreHandedOverOnlyOnChange)
{
    UtG2DefaultModel firstModel, secondModel;
    ProbeView firstView, secondView;
    UtG2DefaultStateMngr mngr;
    ProbeState* select = Register(mngr, "select", "Select");
    ProbeState* draw = Register(mngr, "draw", "Draw");

    // registration hands nothing over
    mngr.SetModelView(&firstModel, &firstView);
    ProbeState* late = Register(mngr, "late", "Late");
    EXPECT_EQ(late->Model(), nullptr);
    EXPECT_EQ(late->View(), nullptr);

    ASSERT_TRUE(mngr.ChangeCurrentState("Select"));
    EXPECT_EQ(select->Model(), &firstModel);
    EXPECT_EQ(select->View(), &firstView);
    EXPECT_EQ(draw->Model(), nullptr);

    // the manager's setters reach no state, not even the current one
    mngr.SetModel(&secondModel);
    mngr.SetView(&secondView);
    EXPECT_EQ(select->Model(), &firstModel);
    EXPECT_EQ(select->View(), &firstView);

    // naming the current state again hands the new pair over
    EXPECT_TRUE(mngr.ChangeCurrentState("Select"));
    EXPECT_EQ(select->Model(), &secondModel);
    EXPECT_EQ(select->View(), &secondView);

    // the state left behind keeps what it had; a failed change hands nothing
    mngr.SetModelView(nullptr, nullptr);
    EXPECT_FALSE(mngr.ChangeCurrentState("Nope"));
    EXPECT_EQ(select->Model(), &secondModel);
    EXPECT_TRUE(mngr.ChangeCurrentState("Draw"));
    EXPECT_EQ(draw->Model(), nullptr);
    EXPECT_EQ(draw->View(), nullptr);
    EXPECT_EQ(select->Model(), &secondModel);
}

TEST_F(StateMngrTest, SwitchingStatesResetsNothing)
{
    // A state left while the button is held keeps its flag and points.
    UtG2DefaultStateMngr mngr;
    ProbeState* draw = Register(mngr, "draw", "Draw");
    ProbeState* select = Register(mngr, "select", "Select");
    ASSERT_TRUE(mngr.ChangeCurrentState("Draw"));
    mngr.OnLButtonDown(10, 20, 0);
    ASSERT_TRUE(mngr.ChangeCurrentState("Select"));
    mngr.OnLButtonUp(30, 40, 0);  // a release the new state never saw pressed
    EXPECT_TRUE(draw->LButtonDown());
    EXPECT_EQ(draw->DownPoint(), VrPoint2D<int>(10, 20));
    EXPECT_FALSE(select->LButtonDown());
    EXPECT_EQ(select->DownPoint(), VrPoint2D<int>(0, 0));
    EXPECT_EQ(select->CurrentPoint(), VrPoint2D<int>(30, 40));
    ASSERT_TRUE(mngr.ChangeCurrentState("Draw"));
    EXPECT_TRUE(draw->LButtonDown());
}

TEST_F(StateMngrTest, DestructionDeletesLastRegisteredFirstAndSparesModelAndView)
{
    auto model = std::make_unique<UtG2DefaultModel>();
    auto view = std::make_unique<ProbeView>();
    {
        UtG2DefaultStateMngr mngr;
        mngr.SetModelView(model.get(), view.get());
        for (const char* tag : {"a", "b", "c", "d"}) {
            ASSERT_NE(Register(mngr, tag, tag), nullptr);
        }
        ASSERT_TRUE(mngr.ChangeCurrentState("b"));  // the current one goes in its turn
    }
    EXPECT_EQ(log.deleted, std::vector<std::string>({"d", "c", "b", "a"}));
    EXPECT_TRUE(model->GetAllElements().empty());
}

TEST_F(StateMngrTest, AManagerWithoutDeletionOfItsOwnDeletesNoState)
{
    ProbeState state(log, "kept", "Kept");
    {
        BorrowingMngr mngr;
        ASSERT_TRUE(mngr.RegisitState("Kept", &state));
        ASSERT_TRUE(mngr.ChangeCurrentState("Kept"));
        EXPECT_TRUE(mngr.OnRButtonDown(0, 0, 0));
    }
    EXPECT_TRUE(log.deleted.empty());
}

}  // namespace
