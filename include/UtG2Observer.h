// SPDX-License-Identifier: MIT
// Observer of a model, implemented by the host (typically its view). Models store observers
// without owning them; an observer is destroyed through its own derived type, never through
// this base, and is removed from every model that may still notify before it goes.
// Threads: Update runs on the thread that changed the model, inside that change. An exception
// from Update propagates out of the model's operation (UtG2AbstractModel::NotityAll says what
// the model keeps).
#ifndef QRUTGEOM2D_UTG2OBSERVER_H
#define QRUTGEOM2D_UTG2OBSERVER_H

#include <string>

#include "UtG2Export.h"

class UTG2_API UtG2Observer
{
    // The destructor is declared before Update: that is their order in the virtual table.
protected:
    /// Does nothing; protected, so an observer is never destroyed through this base.
    virtual ~UtG2Observer();

public:
    /// Called by the model's NotityAll; the library's only message is "REDRAW".
    virtual void Update(const std::string& message) = 0;

protected:
    /// m_Tag = 5.
    UtG2Observer();
    /// m_Tag = tag.
    explicit UtG2Observer(unsigned short tag);
    /// A new observer with the source's m_Tag.
    UtG2Observer(const UtG2Observer& other);
    /// Changes nothing: the target keeps its m_Tag.
    UtG2Observer& operator=(const UtG2Observer& other);

    unsigned short m_Tag;  ///< fixed at construction; the library never reads it
};

#endif
