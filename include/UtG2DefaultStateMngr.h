// SPDX-License-Identifier: MIT
// The ready-made state manager: keeps the registered states in registration order, finds one
// by its own name (exact comparison) and owns them. Copies share ownership: every manager
// copied or assigned from another holds the same state objects, and each state is deleted
// once, by the last manager that still holds it, those it holds last-registered first.
// Threads and exceptions: as UtG2AbstractStateMngr. Allocation failure: RegisitState returns
// false with the state left to the caller; copy construction and assignment let
// std::bad_alloc out with nothing changed (tests/alloc).
#ifndef QRUTGEOM2D_UTG2DEFAULTSTATEMNGR_H
#define QRUTGEOM2D_UTG2DEFAULTSTATEMNGR_H

#include <list>
#include <memory>
#include <string>

#include "UtG2AbstractStateMngr.h"
#include "UtG2Export.h"

class UTG2_API UtG2DefaultStateMngr : public UtG2AbstractStateMngr
{
public:
    /// No states, no current state, no model, no view.
    UtG2DefaultStateMngr();
    /// Holds the source's states in the same order, sharing their ownership, and the same
    /// current state, model and view.
    UtG2DefaultStateMngr(const UtG2DefaultStateMngr& other);
    /// Takes the source's pointers and shares its states; the former states are released
    /// last-registered first, and those no other manager holds are deleted. Self-assignment,
    /// and assignment between managers holding the same states, delete nothing.
    UtG2DefaultStateMngr& operator=(const UtG2DefaultStateMngr& other);
    /// Releases the states last-registered first; deletes each one no other manager holds.
    ~UtG2DefaultStateMngr() override;

    /// Takes ownership of `state` and appends it; true then. False, storing nothing and
    /// leaving the state with the caller, when `state` is null, when this manager already
    /// holds that object, or when a held state answers to `name` (the state's own name is
    /// not compared with `name`). A state held by a manager that is not a copy of this one
    /// must not be passed: both would delete it.
    bool RegisitState(const std::string& name, UtG2AbstractState* state) override;
    /// The first registered state whose GetName equals `name` exactly (case included), or
    /// null. The state stays owned by the manager.
    UtG2AbstractState* GetState(const std::string& name) override;
    /// Makes the state GetState finds current and hands it the manager's model and view;
    /// false, touching nothing, when none answers to `name`. Naming the current state
    /// hands the model and view over again.
    bool ChangeCurrentState(const std::string& name) override;

protected:
    /// The held states in registration order, never null, each object once; the current
    /// state is null or one of them. Derived managers may read it but must not change it:
    /// the private ownership list below has to stay in step with it.
    UTG2_STD_MEMBERS_BEGIN
    std::list<UtG2AbstractState*> m_States;
    UTG2_STD_MEMBERS_END

private:
    // One shared block per state, in the same order as m_States: copies of a manager share
    // the blocks, and a block deletes its state when the last manager holding it lets go.
    // The list sits behind a plain pointer, never null, so that no standard-library object is
    // part of this exported class's layout.
    struct StateHold;
    struct Holds;
    Holds* m_Holds;

    void ReleaseAll();
};

#endif
