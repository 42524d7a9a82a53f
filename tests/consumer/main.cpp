// SPDX-License-Identifier: MIT
// Uses the installed package with the same include forms as inside the tree.
#include <cstdio>
#include <sstream>

#include "G2BsEntity.h"
#include "UtG2DefaultModel.h"
#include "UtG2Version.h"
#include "ZnBase/ZnMB2DT.h"

namespace {

// An entity whose bounding box is the single point given to the constructor, so a box query finds
// it by that point alone.
class Dot : public G2BsEntity
{
public:
    Dot(float x, float y) { m_BoundingBox.SetPoint(x, y); }
    G2BsEntity* Clone() const override { return new Dot(*this); }
};

}  // namespace

int main()
{
    UtG2DefaultModel model;
    model.Add(new Dot(1.0F, 1.0F));
    model.Add(Dot(5.0F, 5.0F));
    ZnMB2DT<float> box;
    box.Extend(0.0F, 0.0F);
    box.Extend(2.0F, 2.0F);
    // The box spans (0, 0) to (2, 2), so the dot at (1, 1) is a hit and the one at (5, 5) is not;
    // main returns 0 only for exactly one hit.
    const auto hits = model.GetElementsOverlapedOn(box);
    std::ostringstream text;
    model.Write(text);
    std::printf("QrUtGeom2D %s: %zu entities, %zu in the box\n", QRUTGEOM2D_VERSION_STRING,
                model.GetAllElements().size(), hits.size());
    return hits.size() == 1 ? 0 : 1;
}
