// SPDX-License-Identifier: MIT
// Shared ownership of the states between copies of a default manager: every state is
// deleted once, when the last manager holding it goes, whatever the order of destruction;
// assignment releases the target's former states; a state registered after a copy belongs
// to the manager that registered it only.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "UtG2DefaultModel.h"
#include "UtG2DefaultStateMngr.h"
#include "state/StateProbes.h"

namespace {

class StateOwnershipTest : public ::testing::Test
{
protected:
    void TearDown() override { EXPECT_EQ(log.live, 0) << "a state leaked"; }

    // Registers a probe named `tag` and returns it; fails the test if it is refused.
    ProbeState* Register(UtG2DefaultStateMngr& mngr, const std::string& tag)
    {
        auto state = std::make_unique<ProbeState>(log, tag, tag);
        EXPECT_TRUE(mngr.RegisitState(tag, state.get()));
        return state.release();
    }

    // Takes the tags deleted since the last call.
    std::vector<std::string> NewlyDeleted()
    {
        std::vector<std::string> out;
        out.swap(log.deleted);
        return out;
    }

    StateLog log;
};

TEST_F(StateOwnershipTest, EachStateGoesWithItsLastHolderInEveryDestructionOrder)
{
    // A holds a, b. B is a copy of A and then registers c alone. C had z of its own and is
    // assigned from B, so z goes at once and C shares a, b, c.
    const std::map<std::string, std::set<int>> holders = {
        {"a", {0, 1, 2}}, {"b", {0, 1, 2}}, {"c", {1, 2}}};
    const std::vector<std::string> registration = {"a", "b", "c"};

    std::array<int, 3> order = {0, 1, 2};
    do {
        SCOPED_TRACE("destroyed in the order " + std::to_string(order[0]) +
                     std::to_string(order[1]) + std::to_string(order[2]));
        std::array<std::unique_ptr<UtG2DefaultStateMngr>, 3> mngrs;
        mngrs[0] = std::make_unique<UtG2DefaultStateMngr>();
        Register(*mngrs[0], "a");
        Register(*mngrs[0], "b");
        mngrs[1] = std::make_unique<UtG2DefaultStateMngr>(*mngrs[0]);
        Register(*mngrs[1], "c");
        mngrs[2] = std::make_unique<UtG2DefaultStateMngr>();
        Register(*mngrs[2], "z");
        *mngrs[2] = *mngrs[1];
        EXPECT_EQ(NewlyDeleted(), std::vector<std::string>({"z"}));
        EXPECT_EQ(mngrs[0]->GetState("c"), nullptr);

        std::set<int> alive = {0, 1, 2};
        for (const int gone : order) {
            mngrs[gone].reset();
            alive.erase(gone);
            // expected: the states no surviving manager holds, last-registered first
            std::vector<std::string> expected;
            for (auto it = registration.rbegin(); it != registration.rend(); ++it) {
                const std::set<int>& by = holders.at(*it);
                const bool wasHeld = by.count(gone) != 0;
                const bool stillHeld = std::any_of(by.begin(), by.end(),
                                                   [&](int m) { return alive.count(m) != 0; });
                if (wasHeld && !stillHeld) {
                    expected.push_back(*it);
                }
            }
            EXPECT_EQ(NewlyDeleted(), expected) << "after manager " << gone;
            // the survivors still reach every state they hold
            for (const int m : alive) {
                for (const auto& [tag, by] : holders) {
                    if (by.count(m) != 0) {
                        ASSERT_NE(mngrs[m]->GetState(tag), nullptr);
                        EXPECT_TRUE(mngrs[m]->ChangeCurrentState(tag));
                        EXPECT_TRUE(mngrs[m]->OnMouseMove(1, 2, 3));
                    }
                }
            }
        }
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST_F(StateOwnershipTest, CopyHoldsTheSameStatesInTheSameOrder)
{
    UtG2DefaultModel model;
    ProbeView view;
    UtG2DefaultStateMngr source;
    source.SetModelView(&model, &view);
    // two states with the same own name: lookup returns the first registered, so a copy
    // that reordered its list would answer with the other one
    auto* first = new ProbeState(log, "first", "Twin");
    auto* second = new ProbeState(log, "second", "Twin");
    ASSERT_TRUE(source.RegisitState("Twin", first));
    ASSERT_TRUE(source.RegisitState("Alias", second));
    ASSERT_TRUE(source.ChangeCurrentState("Twin"));

    UtG2DefaultStateMngr copy(source);
    EXPECT_EQ(copy.GetState("Twin"), first);
    EXPECT_EQ(copy.GetCurrentState(), first);
    EXPECT_FALSE(copy.RegisitState("Other", second));  // already held, through the copy
    first->calls.clear();
    EXPECT_TRUE(copy.OnLButtonDown(5, 6, 0));
    EXPECT_EQ(first->calls.size(), 1u);
    // the copy hands over the model and view it copied
    first->SetModelView(nullptr, nullptr);
    ASSERT_TRUE(copy.ChangeCurrentState("Twin"));
    EXPECT_EQ(first->Model(), &model);
    EXPECT_EQ(first->View(), &view);
}

TEST_F(StateOwnershipTest, AssignmentDeletesTheFormerStatesLastRegisteredFirst)
{
    auto source = std::make_unique<UtG2DefaultStateMngr>();
    ProbeState* a = Register(*source, "a");
    Register(*source, "b");
    ASSERT_TRUE(source->ChangeCurrentState("a"));

    UtG2DefaultStateMngr target;
    for (const char* tag : {"x", "y", "z"}) {
        Register(target, tag);
    }
    ASSERT_TRUE(target.ChangeCurrentState("y"));
    target = *source;
    EXPECT_EQ(NewlyDeleted(), std::vector<std::string>({"z", "y", "x"}));
    EXPECT_EQ(target.GetState("x"), nullptr);
    EXPECT_EQ(target.GetCurrentState(), a);

    // the target now keeps the source's states alive on its own
    source.reset();
    EXPECT_TRUE(NewlyDeleted().empty());
    a->calls.clear();
    EXPECT_TRUE(target.OnLButtonUp(1, 1, 0));
    EXPECT_EQ(a->calls.size(), 1u);
}

TEST_F(StateOwnershipTest, AssignmentBetweenManagersSharingStatesDeletesOnlyWhatIsLeftAlone)
{
    struct Row
    {
        const char* label;
        bool intoTheCopy;                  ///< copy = original, rather than original = copy
        std::vector<std::string> deleted;  ///< at the assignment
    };
    const std::vector<Row> rows = {
        // the original gains c from the copy and loses nothing it shares
        {"original = copy", false, {}},
        // the copy drops c, which only it held
        {"copy = original", true, {"c"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        auto original = std::make_unique<UtG2DefaultStateMngr>();
        Register(*original, "a");
        Register(*original, "b");
        auto copy = std::make_unique<UtG2DefaultStateMngr>(*original);
        Register(*copy, "c");
        if (row.intoTheCopy) {
            *copy = *original;
        } else {
            *original = *copy;
        }
        EXPECT_EQ(NewlyDeleted(), row.deleted);
        const bool cKept = row.deleted.empty();
        EXPECT_EQ(original->GetState("c") != nullptr, cKept);
        EXPECT_EQ(copy->GetState("c") != nullptr, cKept);
        original.reset();
        EXPECT_TRUE(NewlyDeleted().empty());
        copy.reset();
        EXPECT_EQ(NewlyDeleted(), cKept ? std::vector<std::string>({"c", "b", "a"})
                                        : std::vector<std::string>({"b", "a"}));
    }
}

TEST_F(StateOwnershipTest, SelfAssignmentChangesNothing)
{
    UtG2DefaultStateMngr mngr;
    ProbeState* a = Register(mngr, "a");
    Register(mngr, "b");
    ASSERT_TRUE(mngr.ChangeCurrentState("a"));
    UtG2DefaultStateMngr& alias = mngr;
    mngr = alias;
    EXPECT_TRUE(NewlyDeleted().empty());
    EXPECT_EQ(mngr.GetCurrentState(), a);
    EXPECT_NE(mngr.GetState("b"), nullptr);
    EXPECT_TRUE(mngr.OnMouseMove(0, 0, 0));
}

TEST_F(StateOwnershipTest, RepeatedAssignmentBackAndForthKeepsEveryStateOnce)
{
    // Ping-pong between two managers that end up sharing everything: no assignment may
    // release a state the other side still holds.
    auto left = std::make_unique<UtG2DefaultStateMngr>();
    auto right = std::make_unique<UtG2DefaultStateMngr>();
    Register(*left, "l");
    Register(*right, "r");
    *left = *right;  // l goes
    EXPECT_EQ(NewlyDeleted(), std::vector<std::string>({"l"}));
    Register(*left, "l2");
    *right = *left;  // right gains l2, keeps r
    *left = *right;
    *right = *left;
    EXPECT_TRUE(NewlyDeleted().empty());
    right.reset();
    EXPECT_TRUE(NewlyDeleted().empty());
    left.reset();
    EXPECT_EQ(NewlyDeleted(), std::vector<std::string>({"l2", "r"}));
}

}  // namespace
