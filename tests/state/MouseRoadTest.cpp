// SPDX-License-Identifier: MIT
// One mouse event's whole road: the host calls the manager, the manager the current state,
// the state adds an entity to the model it was handed, the model tells its observer, and
// the state's result comes back to the host.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ExShapes.h"
#include "UtG2DefaultModel.h"
#include "UtG2DefaultStateMngr.h"
#include "UtG2Observer.h"
#include "state/StateProbes.h"

namespace {

class MessageLog : public UtG2Observer
{
public:
    void Update(const std::string& message) override { messages.push_back(message); }
    std::vector<std::string> messages;
};

// Draws a segment from the press to the release; what the observer had heard by the time
// the model's Add returned is kept, to show the notification came inside the handler.
class SegmentState : public UtG2AbstractState
{
public:
    explicit SegmentState(const MessageLog& observer) : UtG2AbstractState("Segment"), m_Observer(observer)
    {
    }

    bool OnLButtonUp(unsigned int x, unsigned int y, unsigned long flags) override
    {
        UtG2AbstractState::OnLButtonUp(x, y, flags);
        if (m_Model == nullptr) {
            return false;
        }
        const bool added = m_Model->Add(
            new ExSegment(static_cast<float>(m_DownPoint.x), static_cast<float>(m_DownPoint.y),
                          static_cast<float>(m_CurrentPoint.x),
                          static_cast<float>(m_CurrentPoint.y)));
        heardInsideHandler = m_Observer.messages;
        return added;
    }

    std::vector<std::string> heardInsideHandler;

private:
    const MessageLog& m_Observer;
};

TEST(MouseRoad, ReleaseAddsASegmentAndTheObserverHearsOneRedrawBeforeTheHandlerReturns)
{
    UtG2DefaultModel model;
    MessageLog observer;
    model.AddListener(&observer);
    ProbeView view;

    UtG2DefaultStateMngr mngr;
    mngr.SetModelView(&model, &view);
    auto* state = new SegmentState(observer);
    ASSERT_TRUE(mngr.RegisitState(state->GetName(), state));
    ASSERT_TRUE(mngr.ChangeCurrentState("Segment"));

    EXPECT_TRUE(mngr.OnLButtonDown(10, 20, 0));
    EXPECT_TRUE(mngr.OnMouseMove(15, 25, 0));
    EXPECT_TRUE(mngr.OnMouseMove(30, 40, 0));
    EXPECT_TRUE(observer.messages.empty()) << "press and drag change no content";

    EXPECT_TRUE(mngr.OnLButtonUp(30, 40, 0));
    EXPECT_EQ(state->heardInsideHandler, std::vector<std::string>({"REDRAW"}));
    EXPECT_EQ(observer.messages, std::vector<std::string>({"REDRAW"}));

    const std::list<G2BsEntity*> all = model.GetAllElements();
    ASSERT_EQ(all.size(), 1u);
    const auto* segment = dynamic_cast<const ExSegment*>(all.front());
    ASSERT_NE(segment, nullptr);
    EXPECT_EQ(segment->GetStart().x, 10.F);
    EXPECT_EQ(segment->GetStart().y, 20.F);
    EXPECT_EQ(segment->GetEnd().x, 30.F);
    EXPECT_EQ(segment->GetEnd().y, 40.F);
    model.RemoveListener(&observer);
}

}  // namespace
