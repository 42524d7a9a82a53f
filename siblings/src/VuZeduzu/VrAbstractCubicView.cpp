// SPDX-License-Identifier: MIT
#include "VrAbstractCubicView.h"

// Defines the destructor out of line, with the default behaviour.
VrAbstractCubicView::~VrAbstractCubicView() = default;
