// SPDX-License-Identifier: MIT
#include "SampleDrawing.h"

#include "EntityLabels.h"
#include "ExShapes.h"
#include "UtG2AbstractModel.h"

namespace {

// Pick reach of every entity of the plan: 10 cm around the outline.
constexpr float kTolerance = 1.0F;

// One line of the plan: a name and the shape, kept here as plain numbers so the plan reads
// like a table.
enum class Kind { Segment, Rectangle, Circle };
struct Item
{
    const char* label;
    Kind kind;
    float a, b, c, d;  // segment/rectangle: x1 y1 x2 y2; circle: cx cy r (d unused)
};

// Rooms: kitchen (0..100, 0..60), living room (0..100, 60..160), bedroom (100..240, 0..90),
// bathroom (100..170, 90..160), study (170..240, 90..160).
constexpr Item kPlan[] = {
    {"outer walls", Kind::Rectangle, 0, 0, 240, 160},
    // inner walls, each interrupted by a door gap
    {"wall kitchen|bedroom", Kind::Segment, 100, 0, 100, 40},
    {"wall living|bedroom", Kind::Segment, 100, 55, 100, 160},
    {"wall kitchen|living west", Kind::Segment, 0, 60, 60, 60},
    {"wall kitchen|living east", Kind::Segment, 75, 60, 100, 60},
    {"wall bedroom|bathroom", Kind::Segment, 100, 90, 130, 90},
    {"wall bedroom|study", Kind::Segment, 145, 90, 240, 90},
    {"wall bathroom|study south", Kind::Segment, 170, 90, 170, 110},
    {"wall bathroom|study north", Kind::Segment, 170, 125, 170, 160},
    // living room
    {"sofa", Kind::Rectangle, 10, 135, 50, 152},
    {"coffee table", Kind::Rectangle, 20, 105, 40, 120},
    {"armchair", Kind::Circle, 70, 120, 8, 0},
    {"television", Kind::Segment, 10, 70, 40, 70},
    {"plant", Kind::Circle, 90, 150, 4, 0},
    // kitchen
    {"counter", Kind::Rectangle, 3, 3, 60, 12},
    {"dining table", Kind::Circle, 65, 35, 12, 0},
    {"chair west", Kind::Circle, 48, 35, 3.5F, 0},
    {"chair east", Kind::Circle, 82, 35, 3.5F, 0},
    {"chair south", Kind::Circle, 65, 18, 3.5F, 0},
    {"chair north", Kind::Circle, 65, 52, 3.5F, 0},
    // bedroom
    {"bed", Kind::Rectangle, 180, 10, 220, 60},
    {"nightstand west", Kind::Rectangle, 170, 10, 178, 18},
    {"nightstand east", Kind::Rectangle, 222, 10, 230, 18},
    {"wardrobe", Kind::Rectangle, 110, 3, 150, 13},
    // bathroom
    {"bathtub", Kind::Rectangle, 105, 140, 150, 155},
    {"washbasin", Kind::Circle, 160, 102, 5, 0},
    {"toilet", Kind::Circle, 112, 102, 4.5F, 0},
    // study
    {"desk", Kind::Rectangle, 190, 140, 235, 155},
    {"desk chair", Kind::Circle, 210, 130, 5, 0},
    {"bookshelf", Kind::Rectangle, 232, 95, 238, 130},
};

const Room kLiving{"living room", {0, 60, 100, 160}};
const Room kKitchen{"kitchen", {0, 0, 100, 60}};
const Room kBedroom{"bedroom", {100, 0, 240, 90}};

}  // namespace

int BuildFloorPlan(UtG2AbstractModel& model, EntityLabels& labels)
{
    int added = 0;
    for (const Item& item : kPlan) {
        G2BsEntity* entity = nullptr;
        switch (item.kind) {
        case Kind::Segment:
            entity = new ExSegment(item.a, item.b, item.c, item.d, kTolerance);
            break;
        case Kind::Rectangle:
            entity = new ExRectangle(item.a, item.b, item.c, item.d, kTolerance);
            break;
        case Kind::Circle:
            entity = new ExCircle(item.a, item.b, item.c, kTolerance);
            break;
        }
        // Add(G2BsEntity*) takes ownership on success; on refusal the entity stays ours.
        if (model.Add(entity)) {
            labels.Set(entity, item.label);
            ++added;
        } else {
            delete entity;
        }
    }
    return added;
}

VrRegion2D<double> FloorPlanExtent()
{
    return {0, 0, 240, 160};
}

const Room& LivingRoom()
{
    return kLiving;
}

const Room& Kitchen()
{
    return kKitchen;
}

const Room& Bedroom()
{
    return kBedroom;
}
