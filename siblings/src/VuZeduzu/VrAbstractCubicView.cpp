#include "VrAbstractCubicView.h"

VrAbstractCubicView::~VrAbstractCubicView() = default;
