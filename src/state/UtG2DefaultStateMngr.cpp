// SPDX-License-Identifier: MIT
#include "UtG2DefaultStateMngr.h"

#include <list>
#include <memory>
#include <new>
#include <utility>

#include "UtG2AbstractState.h"

// Ownership of one registered state, shared by every manager that holds it.
struct UtG2DefaultStateMngr::StateHold
{
    explicit StateHold(UtG2AbstractState* held) : state(held) {}
    StateHold(const StateHold&) = delete;
    StateHold& operator=(const StateHold&) = delete;
    ~StateHold() { delete state; }

    UtG2AbstractState* state;
};

// The shares, one per entry of m_States and in its order.
struct UtG2DefaultStateMngr::Holds : std::list<std::shared_ptr<StateHold>>
{};

UtG2DefaultStateMngr::UtG2DefaultStateMngr() : m_Holds(new Holds) {}

UtG2DefaultStateMngr::UtG2DefaultStateMngr(const UtG2DefaultStateMngr& other)
    : UtG2AbstractStateMngr(other), m_States(other.m_States), m_Holds(new Holds(*other.m_Holds))
{}

// cppcheck-suppress operatorEqVarError ; m_Holds keeps its block and takes the source's shares
UtG2DefaultStateMngr& UtG2DefaultStateMngr::operator=(const UtG2DefaultStateMngr& other)
{
    if (this == &other) {
        return *this;
    }
    // Copy the source's lists first: if that runs out of memory, nothing has changed. A
    // state both managers hold survives the release below through the source's share.
    std::list<UtG2AbstractState*> states(other.m_States);
    Holds holds(*other.m_Holds);
    UtG2AbstractStateMngr::operator=(other);
    m_States.swap(states);
    m_Holds->swap(holds);
    // The former states now sit in the locals: release them last-registered first.
    while (!holds.empty()) {
        holds.pop_back();
    }
    return *this;
}

UtG2DefaultStateMngr::~UtG2DefaultStateMngr()
{
    ReleaseAll();
    delete m_Holds;
}

void UtG2DefaultStateMngr::ReleaseAll()
{
    // The entry leaves both lists before its state may be deleted, so the list never holds
    // a deleted pointer, even while a state's destructor runs.
    while (!m_Holds->empty()) {
        std::shared_ptr<StateHold> hold = std::move(m_Holds->back());
        m_Holds->pop_back();
        if (!m_States.empty()) {
            m_States.pop_back();
        }
        hold.reset();
    }
    m_States.clear();
}

bool UtG2DefaultStateMngr::RegisitState(const std::string& name, UtG2AbstractState* state)
{
    if (state == nullptr) {
        return false;
    }
    for (const UtG2AbstractState* held : m_States) {
        if (held == state) {
            return false;
        }
    }
    if (GetState(name) != nullptr) {
        return false;
    }
    // Allocate everything first and take ownership last: when memory runs out the call
    // fails and the state is still the caller's.
    std::list<UtG2AbstractState*> entry;
    std::list<std::shared_ptr<StateHold>> hold;
    try {
        entry.push_back(state);
        hold.push_back(std::make_shared<StateHold>(nullptr));
    } catch (const std::bad_alloc&) {
        return false;
    }
    hold.back()->state = state;
    m_States.splice(m_States.end(), entry);
    m_Holds->splice(m_Holds->end(), hold);
    return true;
}

UtG2AbstractState* UtG2DefaultStateMngr::GetState(const std::string& name)
{
    for (UtG2AbstractState* state : m_States) {
        if (state->GetName() == name) {
            return state;
        }
    }
    return nullptr;
}

bool UtG2DefaultStateMngr::ChangeCurrentState(const std::string& name)
{
    UtG2AbstractState* state = GetState(name);
    if (state == nullptr) {
        return false;
    }
    m_CurrentState = state;
    state->SetModelView(m_Model, m_View);
    return true;
}
