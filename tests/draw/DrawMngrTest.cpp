// SPDX-License-Identifier: MIT
// The draw manager is an interface: only a host's subclass can be made, copied and destroyed,
// and the two drawing operations reach the subclass through the interface.
#include <gtest/gtest.h>

#include <type_traits>
#include <vector>

#include "ExShapes.h"
#include "UtG2DefaultModel.h"
#include "UtG2DrawMngr.h"

namespace {

class RecordingDrawMngr : public UtG2DrawMngr
{
public:
    bool DrawEntity(G2BsEntity* entity) override
    {
        entities.push_back(entity);
        return entity != nullptr;
    }
    bool DrawModel(UtG2AbstractModel* model) override
    {
        models.push_back(model);
        return model != nullptr;
    }

    std::vector<G2BsEntity*> entities;
    std::vector<UtG2AbstractModel*> models;
};

TEST(DrawMngr, OnlyASubclassCanBeMadeOrDestroyed)
{
    static_assert(std::is_abstract_v<UtG2DrawMngr>);
    static_assert(!std::is_default_constructible_v<UtG2DrawMngr>);
    static_assert(!std::is_destructible_v<UtG2DrawMngr>, "destructor must stay protected");
    static_assert(std::has_virtual_destructor_v<UtG2DrawMngr>);
    static_assert(std::is_polymorphic_v<UtG2DrawMngr>);

    static_assert(std::is_default_constructible_v<RecordingDrawMngr>);
    static_assert(std::is_nothrow_destructible_v<RecordingDrawMngr>);
    static_assert(std::is_copy_constructible_v<RecordingDrawMngr>);
    static_assert(std::is_copy_assignable_v<RecordingDrawMngr>);
    static_assert(std::is_copy_assignable_v<UtG2DrawMngr>, "assignment must stay public");
    SUCCEED();
}

TEST(DrawMngr, DrawsThroughTheInterfaceAndCopiesAsTheSubclassSays)
{
    ExRectangle rectangle(0.0f, 0.0f, 2.0f, 1.0f);
    UtG2DefaultModel model;
    RecordingDrawMngr recorder;
    UtG2DrawMngr& drawer = recorder;

    EXPECT_TRUE(drawer.DrawEntity(&rectangle));
    EXPECT_TRUE(drawer.DrawModel(&model));
    EXPECT_FALSE(drawer.DrawEntity(nullptr));
    EXPECT_EQ(recorder.entities, (std::vector<G2BsEntity*>{&rectangle, nullptr}));
    EXPECT_EQ(recorder.models, (std::vector<UtG2AbstractModel*>{&model}));

    // The base's copy and assignment carry nothing; the subclass's own members come along.
    RecordingDrawMngr copy(recorder);
    EXPECT_EQ(copy.entities, recorder.entities);
    RecordingDrawMngr other;
    other = recorder;
    EXPECT_EQ(other.models, recorder.models);
    UtG2DrawMngr& base = other;
    EXPECT_EQ(&(base = drawer), &base);
}

}  // namespace
