// SPDX-License-Identifier: MIT
// Test doubles for the state tests: a state that exposes its tracked members, records the
// calls it receives and logs its destruction into a log owned by the test, and a view and
// a manager subclass that only exist to be pointed at or derived from.
#ifndef QRUTGEOM2D_TESTS_STATE_STATEPROBES_H
#define QRUTGEOM2D_TESTS_STATE_STATEPROBES_H

#include <string>
#include <utility>
#include <vector>

#include "UtG2AbstractState.h"
#include "UtG2AbstractStateMngr.h"
#include "VrAbstractCubicView.h"

// What the test sees of the states it made: how many are alive and the order of deletion.
struct StateLog
{
    int live = 0;
    std::vector<std::string> deleted;  ///< tags, in the order the states were deleted
};

// One handler call as a state received it.
struct HandlerCall
{
    std::string handler;
    unsigned int x;
    unsigned int y;
    unsigned long flags;

    bool operator==(const HandlerCall& o) const
    {
        return handler == o.handler && x == o.x && y == o.y && flags == o.flags;
    }
};

// A state with a tag for the log (distinct from its name, which may repeat), that records
// every handler call, runs the base handler (so the tracked members move as in any plain
// derived state) and answers with `answer`.
class ProbeState : public UtG2AbstractState
{
public:
    ProbeState(StateLog& log, std::string tag) : m_Log(&log), m_Tag(std::move(tag))
    {
        ++m_Log->live;
    }
    ProbeState(StateLog& log, std::string tag, const std::string& name)
        : UtG2AbstractState(name), m_Log(&log), m_Tag(std::move(tag))
    {
        ++m_Log->live;
    }
    ProbeState(const ProbeState& other)
        : UtG2AbstractState(other), m_Log(other.m_Log), m_Tag(other.m_Tag + "-copy")
    {
        ++m_Log->live;
    }
    ProbeState& operator=(const ProbeState& other)
    {
        UtG2AbstractState::operator=(other);
        return *this;
    }
    ~ProbeState() override
    {
        --m_Log->live;
        m_Log->deleted.push_back(m_Tag);
    }

    bool OnLButtonDown(unsigned int x, unsigned int y, unsigned long f) override
    {
        calls.push_back({"OnLButtonDown", x, y, f});
        UtG2AbstractState::OnLButtonDown(x, y, f);
        return answer;
    }
    bool OnLButtonUp(unsigned int x, unsigned int y, unsigned long f) override
    {
        calls.push_back({"OnLButtonUp", x, y, f});
        UtG2AbstractState::OnLButtonUp(x, y, f);
        return answer;
    }
    bool OnMouseMove(unsigned int x, unsigned int y, unsigned long f) override
    {
        calls.push_back({"OnMouseMove", x, y, f});
        UtG2AbstractState::OnMouseMove(x, y, f);
        return answer;
    }
    bool OnRButtonDown(unsigned int x, unsigned int y, unsigned long f) override
    {
        calls.push_back({"OnRButtonDown", x, y, f});
        UtG2AbstractState::OnRButtonDown(x, y, f);
        return answer;
    }
    bool OnRButtonUp(unsigned int x, unsigned int y, unsigned long f) override
    {
        calls.push_back({"OnRButtonUp", x, y, f});
        UtG2AbstractState::OnRButtonUp(x, y, f);
        return answer;
    }
    bool OnLButtonDblClick(unsigned int x, unsigned int y, unsigned long f) override
    {
        calls.push_back({"OnLButtonDblClick", x, y, f});
        UtG2AbstractState::OnLButtonDblClick(x, y, f);
        return answer;
    }
    bool OnRButtonDblClick(unsigned int x, unsigned int y, unsigned long f) override
    {
        calls.push_back({"OnRButtonDblClick", x, y, f});
        UtG2AbstractState::OnRButtonDblClick(x, y, f);
        return answer;
    }

    // What a derived state may read of its base.
    VrPoint2D<int> DownPoint() const { return m_DownPoint; }
    VrPoint2D<int> CurrentPoint() const { return m_CurrentPoint; }
    bool LButtonDown() const { return m_LButtonDown; }
    UtG2AbstractModel* Model() const { return m_Model; }
    VrAbstractCubicView* View() const { return m_View; }
    const std::string& Tag() const { return m_Tag; }

    bool answer = true;                ///< what every handler returns
    std::vector<HandlerCall> calls;    ///< the calls received, in order

private:
    StateLog* m_Log;
    std::string m_Tag;
};

// A view to point at; the library never dereferences it.
class ProbeView : public VrAbstractCubicView
{
};

#endif
