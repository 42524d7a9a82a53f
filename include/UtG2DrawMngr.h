// SPDX-License-Identifier: MIT
// Draw manager implemented by the host: it renders entities and models its own way. The
// library declares it and never holds or calls one. It has no state, and is destroyed through
// its own derived type, never through a UtG2DrawMngr*. Threads and exceptions: the library
// never calls it, so they are the host's own matter.
#ifndef QRUTGEOM2D_UTG2DRAWMNGR_H
#define QRUTGEOM2D_UTG2DRAWMNGR_H

#include "UtG2Export.h"

class G2BsEntity;
class UtG2AbstractModel;

class UTG2_API UtG2DrawMngr
{
protected:
    /// Does nothing.
    UtG2DrawMngr();
    /// Does nothing; protected so that no one deletes a draw manager through this base.
    virtual ~UtG2DrawMngr();

public:
    /// Does nothing: there is no state to copy.
    UtG2DrawMngr(const UtG2DrawMngr& other);
    /// Changes nothing; returns this draw manager.
    UtG2DrawMngr& operator=(const UtG2DrawMngr& other);

    /// Draws one entity; the entity stays with its owner.
    virtual bool DrawEntity(G2BsEntity* entity) = 0;
    /// Draws a model's entities; the model stays with its owner.
    virtual bool DrawModel(UtG2AbstractModel* model) = 0;
};

#endif
