// SPDX-License-Identifier: MIT
#include "ExShapes.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "BsObjectFactory.h"

namespace {

template <typename Shape>
G2BsEntity* Create()
{
    return new Shape();
}

}  // namespace

const std::vector<const char*>& ExShapeNames()
{
#define QRUTGEOM2D_SHAPE_NAME(Class, Name) Name,
    static const std::vector<const char*> names = {EX_SHAPE_LIST(QRUTGEOM2D_SHAPE_NAME)};
#undef QRUTGEOM2D_SHAPE_NAME
    return names;
}

bool RegisterExampleShapes()
{
    // A second call finds the names taken; that is fine as long as they create our classes.
#define QRUTGEOM2D_REGISTER_SHAPE(Class, Name) BsRegisterClassName(Name, &Create<Class>);
    EX_SHAPE_LIST(QRUTGEOM2D_REGISTER_SHAPE)
#undef QRUTGEOM2D_REGISTER_SHAPE
    BsRegisterClassName("Feature", &Create<ExFeature>);
    BsRegisterClassName("Layer", &Create<ExLayer>);
    BsRegisterClassName("Origin", &Create<ExOrigin>);
    bool ok = true;
    for (const char* name : ExShapeNames()) {
        auto* entity = static_cast<G2BsEntity*>(BsCreateObjectByClassName(name));
        ok = ok && dynamic_cast<ExShape*>(entity) != nullptr;
        delete entity;
    }
    auto made = [](const char* name) {
        return static_cast<G2BsEntity*>(BsCreateObjectByClassName(name));
    };
    G2BsEntity* feature = made("Feature");
    G2BsEntity* layer = made("Layer");
    G2BsEntity* origin = made("Origin");
    ok = ok && dynamic_cast<ExFeature*>(feature) != nullptr && dynamic_cast<ExLayer*>(layer) != nullptr &&
         dynamic_cast<ExOrigin*>(origin) != nullptr;
    delete feature;
    delete layer;
    delete origin;
    return ok;
}

// --- ExShape -----------------------------------------------------------------------------

bool ExShape::IsPicked(const ZnV2DT<float>& point)
{
    return DistanceTo(point.x, point.y) <= static_cast<double>(m_Tolerance);
}

double ExShape::SegmentDistance(double px, double py, double ax, double ay, double bx, double by)
{
    const double dx = bx - ax;
    const double dy = by - ay;
    const double lengthSq = dx * dx + dy * dy;
    double t = 0.0;
    if (lengthSq > 0.0) {
        t = std::clamp(((px - ax) * dx + (py - ay) * dy) / lengthSq, 0.0, 1.0);
    }
    // The closest point is measured from the nearer end, so both ends come out exact: from a
    // huge end, a + 1 * (b - a) can cancel to a point far from a small end b.
    if (t <= 0.5) {
        return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
    }
    const double s = 1.0 - t;  // exact for t in [0.5, 1]
    return std::hypot(px - (bx - s * dx), py - (by - s * dy));
}
