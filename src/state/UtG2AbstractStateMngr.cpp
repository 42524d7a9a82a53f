// SPDX-License-Identifier: MIT
#include "UtG2AbstractStateMngr.h"

#include "UtG2AbstractState.h"

// Passes mouse events to one current state and returns that state's answer, or false when there is
// none. The model and view kept here reach a state when UtG2DefaultStateMngr::ChangeCurrentState
// selects it and calls SetModelView with them. Set both before that call, since the setters here
// do not update the current state.
UtG2AbstractStateMngr::UtG2AbstractStateMngr()
    : m_CurrentState(nullptr), m_Model(nullptr), m_View(nullptr)
{}

UtG2AbstractStateMngr::UtG2AbstractStateMngr(const UtG2AbstractStateMngr& other) = default;

UtG2AbstractStateMngr& UtG2AbstractStateMngr::operator=(const UtG2AbstractStateMngr& other)
{
    // A shallow copy: both managers now point to the same state. UtG2DefaultStateMngr also copies
    // shares in its states, which keep it alive.
    m_CurrentState = other.m_CurrentState;
    m_Model = other.m_Model;
    m_View = other.m_View;
    return *this;
}

// Deletes no state. UtG2DefaultStateMngr releases its states before this destructor runs, so
// m_CurrentState may already dangle here and must not be dereferenced.
UtG2AbstractStateMngr::~UtG2AbstractStateMngr() = default;

UtG2AbstractState* UtG2AbstractStateMngr::GetCurrentState()
{
    return m_CurrentState;
}

void UtG2AbstractStateMngr::SetModel(UtG2AbstractModel* model)
{
    m_Model = model;
}

void UtG2AbstractStateMngr::SetView(VrAbstractCubicView* view)
{
    m_View = view;
}

void UtG2AbstractStateMngr::SetModelView(UtG2AbstractModel* model, VrAbstractCubicView* view)
{
    m_Model = model;
    m_View = view;
}

bool UtG2AbstractStateMngr::OnLButtonDown(unsigned int x, unsigned int y, unsigned long flags)
{
    // The null test must come first: && then skips the call when no state is current.
    return m_CurrentState != nullptr && m_CurrentState->OnLButtonDown(x, y, flags);
}

bool UtG2AbstractStateMngr::OnLButtonUp(unsigned int x, unsigned int y, unsigned long flags)
{
    return m_CurrentState != nullptr && m_CurrentState->OnLButtonUp(x, y, flags);
}

bool UtG2AbstractStateMngr::OnMouseMove(unsigned int x, unsigned int y, unsigned long flags)
{
    return m_CurrentState != nullptr && m_CurrentState->OnMouseMove(x, y, flags);
}

bool UtG2AbstractStateMngr::OnRButtonDown(unsigned int x, unsigned int y, unsigned long flags)
{
    return m_CurrentState != nullptr && m_CurrentState->OnRButtonDown(x, y, flags);
}

bool UtG2AbstractStateMngr::OnRButtonUp(unsigned int x, unsigned int y, unsigned long flags)
{
    return m_CurrentState != nullptr && m_CurrentState->OnRButtonUp(x, y, flags);
}

bool UtG2AbstractStateMngr::OnLButtonDblClick(unsigned int x, unsigned int y, unsigned long flags)
{
    return m_CurrentState != nullptr && m_CurrentState->OnLButtonDblClick(x, y, flags);
}

bool UtG2AbstractStateMngr::OnRButtonDblClick(unsigned int x, unsigned int y, unsigned long flags)
{
    // The handler in UtG2AbstractState returns true, so a state using it reports the event as
    // handled although it does nothing.
    return m_CurrentState != nullptr && m_CurrentState->OnRButtonDblClick(x, y, flags);
}
