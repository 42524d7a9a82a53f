// SPDX-License-Identifier: MIT
// Base of the host's mouse-interaction states: keeps the state's fixed name, the model and
// view it works on (stored and handed on, never called, never owned) and where the left
// button was pressed, where the mouse was last seen and whether the left button is held.
// A state owns only its name; whoever holds it deletes it (a default manager, once registered).
// Threads: the handlers change the state; one thread at a time, as its manager's handlers.
#ifndef QRUTGEOM2D_UTG2ABSTRACTSTATE_H
#define QRUTGEOM2D_UTG2ABSTRACTSTATE_H

#include <string>

#include "UtG2Export.h"
#include "VrPoint2D.h"

class UtG2AbstractModel;
class VrAbstractCubicView;

class UTG2_API UtG2AbstractState
{
public:
    /// Forgets the model and the view; deletes neither.
    virtual ~UtG2AbstractState();

    /// The name given at construction; it never changes.
    const std::string& GetName() const;

    /// Stores the model pointer (null accepted); the state never owns it.
    void SetModel(UtG2AbstractModel* model);
    /// Stores the view pointer (null accepted); the state never owns it.
    void SetView(VrAbstractCubicView* view);
    /// Stores both pointers; a manager calls this when it makes the state current.
    void SetModelView(UtG2AbstractModel* model, VrAbstractCubicView* view);

    // --- mouse handlers: (x, y) in window pixels and a value handed on unread -----------
    // The unsigned coordinates go into the int points as they come, without a range test.
    // Every base handler returns true.
    /// Sets the current and the down point to (x, y) and marks the left button held.
    virtual bool OnLButtonDown(unsigned int x, unsigned int y, unsigned long flags);
    /// Sets the current point to (x, y) and marks the left button released.
    virtual bool OnLButtonUp(unsigned int x, unsigned int y, unsigned long flags);
    /// Sets the current point to (x, y), whether or not the left button is held.
    virtual bool OnMouseMove(unsigned int x, unsigned int y, unsigned long flags);
    /// Changes nothing.
    virtual bool OnRButtonDown(unsigned int x, unsigned int y, unsigned long flags);
    /// Changes nothing.
    virtual bool OnRButtonUp(unsigned int x, unsigned int y, unsigned long flags);
    /// Changes nothing.
    virtual bool OnLButtonDblClick(unsigned int x, unsigned int y, unsigned long flags);
    /// Changes nothing.
    virtual bool OnRButtonDblClick(unsigned int x, unsigned int y, unsigned long flags);

protected:
    /// Named "UnNamed"; points (0, 0); left button up; no model, no view.
    UtG2AbstractState();
    /// As the default, named `name` exactly (the empty string included).
    explicit UtG2AbstractState(const std::string& name);
    /// Copies the name, both points, the flag and the model and view pointers (shared).
    UtG2AbstractState(const UtG2AbstractState& other);
    /// Copies the same six members; self-assignment changes nothing.
    UtG2AbstractState& operator=(const UtG2AbstractState& other);

    UTG2_STD_MEMBERS_BEGIN
    std::string m_Name;  ///< fixed for the object's life
    UTG2_STD_MEMBERS_END
    VrPoint2D<int> m_DownPoint;     ///< position of the last left-button press
    VrPoint2D<int> m_CurrentPoint;  ///< last position of a left press, release or move
    bool m_LButtonDown;             ///< true from a left press until the next left release
    UtG2AbstractModel* m_Model;     ///< the model worked on; not owned
    VrAbstractCubicView* m_View;    ///< the view worked on; not owned
};

#endif
