// SPDX-License-Identifier: MIT
// The view that a host window derives from. The library only stores and passes pointers to
// it: it never dereferences, creates or deletes a view.
#ifndef VUZEDUZU_VRABSTRACTCUBICVIEW_H
#define VUZEDUZU_VRABSTRACTCUBICVIEW_H

#include "VuZeduzuExport.h"

class VUZEDUZU_API VrAbstractCubicView
{
public:
    /// A host's view is deleted through its own type or this base.
    virtual ~VrAbstractCubicView();

protected:
    VrAbstractCubicView() = default;
    /// Copies nothing: the base holds no state.
    VrAbstractCubicView(const VrAbstractCubicView&) = default;
    /// Assigns nothing: the base holds no state.
    VrAbstractCubicView& operator=(const VrAbstractCubicView&) = default;
};

#endif
