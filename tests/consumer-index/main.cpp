// SPDX-License-Identifier: MIT
// Uses the installed indexed model through its public header only: Boost stays inside.
#include <cstdio>
#include <memory>

#include "G2BsEntity.h"
#include "UtG2IndexedModel.h"

namespace {

class Dot : public G2BsEntity
{
public:
    Dot(float x, float y) { m_BoundingBox.SetPoint(x, y); }
    G2BsEntity* Clone() const override { return new Dot(*this); }
};

}  // namespace

int main()
{
    UtG2IndexedModel model(0.5F);
    model.Add(new Dot(1.0F, 1.0F));
    model.Add(new Dot(5.0F, 5.0F));
    UtG2IndexedModel copy(model);
    const auto inBox = copy.GetElementsIncludedIn(0.0F, 0.0F, 2.0F, 2.0F).size();
    const auto close = copy.GetElementsCloseTo(4.0F, 4.0F, 1.5F).size();
    std::printf("QrUtGeom2D::Index: %zu in the box, %zu close\n", inBox, close);
    return inBox == 1 && close == 1 ? 0 : 1;
}
