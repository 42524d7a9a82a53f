// SPDX-License-Identifier: MIT
// Identifying: a click on an entity shows what it is in a panel (its kind, its layer and its
// attributes, as the file holds them); a click on nothing closes the panel. The drawing is not
// changed.
#ifndef QRUTGEOM2D_VIEWER_IDENTIFYSTATE_H
#define QRUTGEOM2D_VIEWER_IDENTIFYSTATE_H

#include <string>
#include <vector>

#include "ViewerStates.h"

class IdentifyState : public ViewerState
{
public:
    explicit IdentifyState(StateHost& host);
    bool OnLButtonUp(unsigned int x, unsigned int y, unsigned long flags) override;
    const char* Hint() const override;

    /// The panel's lines for `entity`: its kind, then "layer: NAME" and "NAME: VALUE" for each
    /// attribute when it has them.
    static std::vector<std::string> Describe(const G2BsEntity& entity);
};

#endif
