// SPDX-License-Identifier: MIT
// A vendoring host's program: the prefixed include form in the build tree, the core through
// the umbrella header, and the indexed model when it was built.
#include <cstdio>

#include <QrUtGeom2D/QrUtGeom2D.h>
#ifdef FETCH_HOST_INDEX
#include <QrUtGeom2D/UtG2IndexedModel.h>
#endif

namespace {

class Dot : public G2BsEntity
{
public:
    Dot(float x, float y) { m_BoundingBox.SetPoint(x, y); }
    G2BsEntity* Clone() const override { return new Dot(*this); }
};

template <typename Model>
std::size_t Hits()
{
    Model model;
    model.Add(Dot(1.0F, 1.0F));
    model.Add(Dot(5.0F, 5.0F));
    ZnMB2DT<float> box;
    box.Extend(0.0F, 0.0F);
    box.Extend(2.0F, 2.0F);
    return model.GetElementsOverlapedOn(box).size();
}

}  // namespace

int main()
{
    std::size_t hits = Hits<UtG2DefaultModel>();
#ifdef FETCH_HOST_INDEX
    hits += Hits<UtG2IndexedModel>() - 1;
#endif
    std::printf("fetch-host with QrUtGeom2D %s: %zu in the box\n", QRUTGEOM2D_VERSION_STRING, hits);
    return hits == 1 ? 0 : 1;
}
