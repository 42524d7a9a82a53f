// SPDX-License-Identifier: MIT
// The abstract model's float, region and vector forms: what box or point they hand to the
// virtual forms, and that they return exactly what those return.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <list>
#include <string>
#include <vector>

#include "ModelTestSupport.h"
#include "UtG2AbstractModel.h"
#include "UtG2DefaultModel.h"
#include "UtG2Observer.h"

namespace {

// Records the argument of every virtual query and answers with a list of its own. Like any
// derived model, it brings the convenience forms back into view past its overrides.
class RecordingModel : public UtG2AbstractModel
{
public:
    using UtG2AbstractModel::GetElementsCloseTo;
    using UtG2AbstractModel::GetElementsIncludedIn;
    using UtG2AbstractModel::GetElementsOverlapedOn;
    using UtG2AbstractModel::GetElementsPickedBy;
    using UtG2AbstractModel::Remove;

    std::vector<std::string> calls;
    ZnMB2DT<float> box;
    ZnV2DT<float> point{-1, -1};
    float distance = -1;
    std::list<G2BsEntity*> answer;
    G2BsEntity* picked = nullptr;

    std::list<G2BsEntity*> GetAllElements() override { return answer; }
    bool Add(const G2BsEntity&) override { return false; }
    bool Add(G2BsEntity*) override { return false; }
    std::list<G2BsEntity*> Remove(const ZnMB2DT<float>& b) override
    {
        return Record("Remove", b);
    }
    G2BsEntity* Remove(G2BsEntity*) override { return nullptr; }
    bool Exist(G2BsEntity*) override
    {
        calls.push_back("Exist");
        return exists;
    }
    bool exists = false;
    using UtG2AbstractModel::HoldAnnouncements;
    using UtG2AbstractModel::ReleaseAnnouncements;
    std::list<G2BsEntity*> GetElementsOverlapedOn(const ZnMB2DT<float>& b) override
    {
        return Record("Overlaped", b);
    }
    std::list<G2BsEntity*> GetElementsIncludedIn(const ZnMB2DT<float>& b) override
    {
        return Record("Included", b);
    }
    G2BsEntity* GetElementsPickedBy(const ZnV2DT<float>& p) override
    {
        calls.push_back("Picked");
        point = p;
        return picked;
    }
    std::list<G2BsEntity*> GetElementsCloseTo(const ZnV2DT<float>& p, float d) override
    {
        calls.push_back("CloseTo");
        point = p;
        distance = d;
        return answer;
    }

private:
    std::list<G2BsEntity*> Record(const char* name, const ZnMB2DT<float>& b)
    {
        calls.push_back(name);
        box = b;
        return answer;
    }
};

using Form = std::list<G2BsEntity*> (*)(RecordingModel&);

struct FormRow {
    const char* name;
    Form call;
    const char* virtualForm;
    float minX, minY, maxX, maxY;
};

// Two doubles that lie between adjacent floats, closer to the upper one: narrowing must round
// to nearest, so truncation toward zero shows.
const double kNearlyOne = 1.0 + 0.75 * std::ldexp(1.0, -23);
const float kNearlyOneF = std::nextafter(1.0F, 2.0F);

}  // namespace

// FLT_MAX plus half a unit in its last place: the first double whose nearest float is inf.
constexpr double kRoundsToFltMax = 340282356779733661637539395458142568448.0;

TEST(ConvenienceForms, BoxFromCornersOrRegionReachesTheVirtualForm)
{
    const std::vector<FormRow> rows = {
        {"Remove corners", [](RecordingModel& m) { return m.Remove(1.0F, 2.0F, 3.0F, 4.0F); },
         "Remove", 1, 2, 3, 4},
        {"Remove corners swapped",
         [](RecordingModel& m) { return m.Remove(3.0F, 4.0F, 1.0F, 2.0F); }, "Remove", 1, 2, 3, 4},
        {"Remove other diagonal",
         [](RecordingModel& m) { return m.Remove(1.0F, 4.0F, 3.0F, 2.0F); }, "Remove", 1, 2, 3, 4},
        {"Remove region",
         [](RecordingModel& m) { return m.Remove(VrRegion2D<double>(1, 2, 3, 4)); }, "Remove", 1,
         2, 3, 4},
        {"Remove inverted region",
         [](RecordingModel& m) { return m.Remove(VrRegion2D<double>(3, 4, 1, 2)); }, "Remove", 1,
         2, 3, 4},
        {"Overlaped corners",
         [](RecordingModel& m) { return m.GetElementsOverlapedOn(-1.0F, 5.0F, -3.0F, -5.0F); },
         "Overlaped", -3, -5, -1, 5},
        {"Overlaped region",
         [](RecordingModel& m) {
             return m.GetElementsOverlapedOn(VrRegion2D<double>(-3, -5, -1, 5));
         },
         "Overlaped", -3, -5, -1, 5},
        {"Overlaped region, x inverted",
         [](RecordingModel& m) {
             return m.GetElementsOverlapedOn(VrRegion2D<double>(-1, -5, -3, 5));
         },
         "Overlaped", -3, -5, -1, 5},
        {"Included corners, one point",
         [](RecordingModel& m) { return m.GetElementsIncludedIn(2.0F, 2.0F, 2.0F, 2.0F); },
         "Included", 2, 2, 2, 2},
        {"Included region",
         [](RecordingModel& m) {
             return m.GetElementsIncludedIn(VrRegion2D<double>(10, 20, 30, 40));
         },
         "Included", 10, 20, 30, 40},
        {"Included region, y inverted",
         [](RecordingModel& m) {
             return m.GetElementsIncludedIn(VrRegion2D<double>(10, 40, 30, 20));
         },
         "Included", 10, 20, 30, 40},
        {"region narrowed to nearest",
         [](RecordingModel& m) {
             return m.GetElementsIncludedIn(
                 VrRegion2D<double>(-kNearlyOne, 0.1, kNearlyOne, 1e300));
         },
         "Included", -kNearlyOneF, 0.1F, kNearlyOneF, INFINITY},
        // Past the float range a plain cast is undefined behaviour: such a field becomes the
        // infinity of its sign, except what rounds to nearest onto FLT_MAX (below half a unit
        // in the last place above it, 2^128 - 2^103).
        {"region beyond the float range",
         [](RecordingModel& m) {
             return m.GetElementsOverlapedOn(VrRegion2D<double>(
                 -1e39, std::nextafter(-kRoundsToFltMax, 0.0), 1e39, kRoundsToFltMax));
         },
         "Overlaped", -INFINITY, -FLT_MAX, INFINITY, INFINITY},
        {"region of the largest doubles",
         [](RecordingModel& m) {
             return m.Remove(VrRegion2D<double>(-DBL_MAX, -DBL_MAX, DBL_MAX, DBL_MAX));
         },
         "Remove", -INFINITY, -INFINITY, INFINITY, INFINITY},
    };
    modeltest::Probe sentinel("s", 0, 0, 1, 1);
    for (const FormRow& row : rows) {
        SCOPED_TRACE(row.name);
        RecordingModel model;
        model.answer = {&sentinel, nullptr, &sentinel};
        const std::list<G2BsEntity*> result = row.call(model);
        EXPECT_EQ(result, model.answer);
        EXPECT_EQ(model.calls, std::vector<std::string>{row.virtualForm});
        EXPECT_EQ(model.box.min.x, row.minX);
        EXPECT_EQ(model.box.min.y, row.minY);
        EXPECT_EQ(model.box.max.x, row.maxX);
        EXPECT_EQ(model.box.max.y, row.maxY);
        EXPECT_TRUE(model.box.valid);
    }
}

TEST(ConvenienceForms, PointFormsReachTheVirtualForm)
{
    modeltest::Probe sentinel("s", 0, 0, 1, 1);
    RecordingModel model;
    model.picked = &sentinel;
    EXPECT_EQ(model.GetElementsPickedBy(2.5F, -7.0F), &sentinel);
    EXPECT_EQ(model.point.x, 2.5F);
    EXPECT_EQ(model.point.y, -7.0F);

    model.answer = {&sentinel};
    EXPECT_EQ(model.GetElementsCloseTo(-1.5F, 3.0F, 0.25F), model.answer);
    EXPECT_EQ(model.point.x, -1.5F);
    EXPECT_EQ(model.point.y, 3.0F);
    EXPECT_EQ(model.distance, 0.25F);
    EXPECT_EQ(model.calls, (std::vector<std::string>{"Picked", "CloseTo"}));
}

// The forms are callable on the default model itself (not hidden by its overrides) and reach
// its virtual forms; a derived model reaches its own overrides through them.
TEST(ConvenienceForms, CallableOnTheDefaultModel)
{
    UtG2DefaultModel model;
    auto* inside = new modeltest::Probe("in", 1, 1, 2, 2);
    auto* outside = new modeltest::Probe("out", 5, 5, 6, 6);
    model.Add(inside);
    model.Add(outside);
    EXPECT_EQ(model.GetElementsOverlapedOn(0.0F, 3.0F, 3.0F, 0.0F),
              std::list<G2BsEntity*>{inside});
    EXPECT_EQ(model.GetElementsIncludedIn(VrRegion2D<double>(0, 0, 2, 2)),
              std::list<G2BsEntity*>{inside});
    EXPECT_EQ(model.GetElementsPickedBy(5.5F, 5.5F), outside);
    EXPECT_TRUE(model.GetElementsCloseTo(5.5F, 5.5F, 100.0F).empty());
    const std::list<G2BsEntity*> removed = model.Remove(VrRegion2D<double>(6, 6, 4, 4));
    EXPECT_EQ(removed, std::list<G2BsEntity*>{outside});
    for (G2BsEntity* entity : removed) {
        delete entity;
    }
    EXPECT_EQ(model.Remove(0.0F, 0.0F, 3.0F, 3.0F), std::list<G2BsEntity*>{inside});
    delete inside;
    EXPECT_TRUE(model.GetAllElements().empty());

    modeltest::RefusingModel derived([](const modeltest::Probe&) { return true; });
    derived.Add(new modeltest::Probe("d", 0, 0, 1, 1));
    EXPECT_EQ(modeltest::Names(derived.GetElementsOverlapedOn(0.5F, 0.5F, 0.5F, 0.5F)),
              std::vector<std::string>{"d"});
}

// A model derived from the abstract one alone: Refresh answers what Exist answers, and a held
// model announces nothing until its last hold is given back (holds nest).
TEST(ConvenienceForms, AbstractRefreshAsksExistAndHeldAnnouncementsAreDropped)
{
    RecordingModel model;
    UtG2AbstractModel& abstract = model;
    EXPECT_FALSE(abstract.Refresh(nullptr));
    model.exists = true;
    EXPECT_TRUE(abstract.Refresh(nullptr));
    EXPECT_EQ(model.calls, (std::vector<std::string>{"Exist", "Exist"}));

    struct Counting : UtG2Observer
    {
        void Update(const std::string&) override { ++heard; }
        int heard = 0;
    } observer;
    model.AddListener(&observer);
    model.HoldAnnouncements();
    model.HoldAnnouncements();
    model.NotityAll("REDRAW");
    model.ReleaseAnnouncements();
    model.NotityAll("REDRAW");
    EXPECT_EQ(observer.heard, 0);
    model.ReleaseAnnouncements();
    model.NotityAll("REDRAW");
    EXPECT_EQ(observer.heard, 1);
    model.RemoveListener(&observer);
}
