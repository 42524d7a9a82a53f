// SPDX-License-Identifier: MIT
// The demo's embedded drawing: a small flat seen from above, in decimetres (1 unit = 10 cm),
// 24 m by 16 m with its lower-left corner at the origin. Outer walls, inner walls with door
// gaps, and furniture made of the example segments, rectangles and circles.
#ifndef QRUTGEOM2D_DEMO_SAMPLEDRAWING_H
#define QRUTGEOM2D_DEMO_SAMPLEDRAWING_H

#include "VrRegion2D.h"

class EntityLabels;
class UtG2AbstractModel;

/// Adds the floor plan to `model` (which owns the entities) and names each in `labels`.
/// Returns the number of entities the model accepted.
int BuildFloorPlan(UtG2AbstractModel& model, EntityLabels& labels);

/// The extent of the floor plan: (0, 0) to (240, 160).
VrRegion2D<double> FloorPlanExtent();

/// Where the rooms lie, for the demo's region queries.
struct Room
{
    const char* name;
    VrRegion2D<double> area;
};
/// The living room (west, north), the kitchen (west, south) and the bedroom (east, south).
const Room& LivingRoom();
const Room& Kitchen();
const Room& Bedroom();

#endif
