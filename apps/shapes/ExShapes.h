// SPDX-License-Identifier: MIT
// The example host entities, all of them (ExShapeIncludes.h includes each shape's header), and
// their registration with the entity factory. See ExShape.h for what they share.
#ifndef QRUTGEOM2D_SHAPES_EXSHAPES_H
#define QRUTGEOM2D_SHAPES_EXSHAPES_H

#include <vector>

#include "ExFeature.h"
#include "ExLayer.h"
#include "ExShape.h"
#include "ExShapeIncludes.h"

/// Registers every shape of the list with the entity factory under its name, and "Feature",
/// "Layer" and "Origin". Safe to call more than once; true when all the names map to these
/// classes afterwards.
bool RegisterExampleShapes();

/// The names of the shapes, in the list's order ("Segment", "Rectangle", ...).
const std::vector<const char*>& ExShapeNames();

#endif
