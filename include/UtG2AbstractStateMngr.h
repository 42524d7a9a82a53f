// SPDX-License-Identifier: MIT
// Base of the state managers: routes the window's seven mouse events to the current state and
// keeps the model and view that a state receives when it becomes current. It stores, finds
// and owns no states itself (subclasses do) and never deletes the current state, the model
// or the view. Invariant kept by subclasses: m_CurrentState is null or a state they hold.
// Threads: GetState and GetCurrentState only read and may run on many threads at once while no
// thread calls anything else (tests/threads); every other member, the handlers included, needs
// exclusive access. An exception from the current state's handler propagates unchanged and
// leaves the manager as it was (tests/state/ThrowingStateTest.cpp).
#ifndef QRUTGEOM2D_UTG2ABSTRACTSTATEMNGR_H
#define QRUTGEOM2D_UTG2ABSTRACTSTATEMNGR_H

#include <string>

#include "UtG2Export.h"

class UtG2AbstractModel;
class UtG2AbstractState;
class VrAbstractCubicView;

class UTG2_API UtG2AbstractStateMngr
{
public:
    /// Does nothing: deletes neither the current state nor the model nor the view.
    virtual ~UtG2AbstractStateMngr();

    // --- states ------------------------------------------------------------------------
    // The spelling RegisitState is an exported name and must not be corrected.
    /// Registers `state` under `name`; true when the manager took it.
    virtual bool RegisitState(const std::string& name, UtG2AbstractState* state) = 0;
    /// The state that receives the events; null until a ChangeCurrentState has succeeded.
    virtual UtG2AbstractState* GetCurrentState();
    /// The state that answers to `name`, or null; it stays owned by its holder.
    virtual UtG2AbstractState* GetState(const std::string& name) = 0;
    /// Makes the named state current; true on success, false keeps the current state.
    virtual bool ChangeCurrentState(const std::string& name) = 0;

    // --- model and view: stored here only; a state gets them on ChangeCurrentState --------
    /// Stores the model pointer (null accepted); never owned, never called.
    void SetModel(UtG2AbstractModel* model);
    /// Stores the view pointer (null accepted); never owned, never dereferenced.
    void SetView(VrAbstractCubicView* view);
    /// Stores both pointers; the current state keeps its own until the next change.
    void SetModelView(UtG2AbstractModel* model, VrAbstractCubicView* view);

    // --- routing: the current state's handler of the same name, arguments and result ----
    // unchanged; false with no current state. Not virtual: subclasses cannot reroute.
    /// Routed to the current state's OnLButtonDown.
    bool OnLButtonDown(unsigned int x, unsigned int y, unsigned long flags);
    /// Routed to the current state's OnLButtonUp.
    bool OnLButtonUp(unsigned int x, unsigned int y, unsigned long flags);
    /// Routed to the current state's OnMouseMove.
    bool OnMouseMove(unsigned int x, unsigned int y, unsigned long flags);
    /// Routed to the current state's OnRButtonDown.
    bool OnRButtonDown(unsigned int x, unsigned int y, unsigned long flags);
    /// Routed to the current state's OnRButtonUp.
    bool OnRButtonUp(unsigned int x, unsigned int y, unsigned long flags);
    /// Routed to the current state's OnLButtonDblClick.
    bool OnLButtonDblClick(unsigned int x, unsigned int y, unsigned long flags);
    /// Routed to the current state's OnRButtonDblClick.
    bool OnRButtonDblClick(unsigned int x, unsigned int y, unsigned long flags);

protected:
    // Protected so that a manager is never copied or assigned through this base alone: that
    // would take another manager's current state without the states that keep it alive.
    /// No current state, no model, no view.
    UtG2AbstractStateMngr();
    /// Copies the current state, model and view pointers.
    UtG2AbstractStateMngr(const UtG2AbstractStateMngr& other);
    /// Copies the three pointers; returns the object itself.
    UtG2AbstractStateMngr& operator=(const UtG2AbstractStateMngr& other);

    UtG2AbstractState* m_CurrentState;  ///< receives the events; never deleted by this class
    UtG2AbstractModel* m_Model;         ///< handed to a state that becomes current; not owned
    VrAbstractCubicView* m_View;        ///< handed to a state that becomes current; not owned
};

#endif
