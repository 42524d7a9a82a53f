// SPDX-License-Identifier: MIT
// The model classes and the observer keep their virtual operations in the designed slot
// order: a host's observer, model or derived model compiled against these headers calls
// through those slots.
#include <gtest/gtest.h>

#include <cstddef>
#include <iosfwd>
#include <list>
#include <string>

#include "G2BsEntity.h"
#include "UtG2AbstractModel.h"
#include "UtG2DefaultModel.h"
#include "UtG2Observer.h"
#include "VirtualSlot.h"

using slottest::ExpectSlots;
using slottest::SlotOf;

namespace {

using List = std::list<G2BsEntity*>;

// Slots of the abstract model, which a default model keeps: Write and Read of the serialisable
// base, the destructor (two slots), the ten model operations, then Refresh.
template <typename Model>
void ExpectModelSlots()
{
    ExpectSlots({
        {"Write", SlotOf(static_cast<void (Model::*)(std::ostream&)>(&Model::Write)), 0},
        {"Read", SlotOf(static_cast<void (Model::*)(std::istream&)>(&Model::Read)), 1},
        {"GetAllElements", SlotOf(&Model::GetAllElements), 4},
        {"Add(const G2BsEntity&)",
         SlotOf(static_cast<bool (Model::*)(const G2BsEntity&)>(&Model::Add)), 5},
        {"Add(G2BsEntity*)", SlotOf(static_cast<bool (Model::*)(G2BsEntity*)>(&Model::Add)), 6},
        {"Remove(box)",
         SlotOf(static_cast<List (Model::*)(const ZnMB2DT<float>&)>(&Model::Remove)), 7},
        {"Remove(G2BsEntity*)",
         SlotOf(static_cast<G2BsEntity* (Model::*)(G2BsEntity*)>(&Model::Remove)), 8},
        {"Exist", SlotOf(&Model::Exist), 9},
        {"GetElementsOverlapedOn",
         SlotOf(static_cast<List (Model::*)(const ZnMB2DT<float>&)>(
             &Model::GetElementsOverlapedOn)),
         10},
        {"GetElementsIncludedIn",
         SlotOf(static_cast<List (Model::*)(const ZnMB2DT<float>&)>(
             &Model::GetElementsIncludedIn)),
         11},
        {"GetElementsPickedBy",
         SlotOf(static_cast<G2BsEntity* (Model::*)(const ZnV2DT<float>&)>(
             &Model::GetElementsPickedBy)),
         12},
        {"GetElementsCloseTo",
         SlotOf(static_cast<List (Model::*)(const ZnV2DT<float>&, float)>(
             &Model::GetElementsCloseTo)),
         13},
        {"Refresh", SlotOf(&Model::Refresh), 14},
    });
}

}  // namespace

TEST(VirtualTable, ObserverHasItsDestructorFirstThenUpdate)
{
    ExpectSlots({{"Update", SlotOf(&UtG2Observer::Update), 2}});
}

TEST(VirtualTable, ModelsKeepTheAbstractModelsOrder)
{
    {
        SCOPED_TRACE("UtG2AbstractModel");
        ExpectModelSlots<UtG2AbstractModel>();
    }
    {
        SCOPED_TRACE("UtG2DefaultModel");
        ExpectModelSlots<UtG2DefaultModel>();
    }
}

// A host class derived from the default model compiles against its size and its protected
// members: beyond the abstract model it holds one pointer, and none of its protected members
// is inline, so the list, the node pool and the pointer table behind that pointer may change
// without changing a derived class's layout.
TEST(VirtualTable, DefaultModelHoldsOnePointerBeyondItsBase)
{
    EXPECT_EQ(sizeof(UtG2DefaultModel), sizeof(UtG2AbstractModel) + sizeof(void*));
}
