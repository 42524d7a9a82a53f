// SPDX-License-Identifier: MIT
// The example polyline: its box, picking by the distance to any of its pieces, its text form
// through a model (bit-exact round trip) and damaged text, which must fail without changing
// the polyline or allocating for a count the text does not hold.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "ExShapes.h"
#include "UtG2DefaultModel.h"

namespace {

using Points = std::vector<ZnV2DT<float>>;

// Runs ExPolyline through tables of rows, each building a polyline from points or handing it a
// text, then comparing its box, its pick answer or its values. SameBits compares memory because ==
// takes -0.0 and 0.0 for equal, which would hide a lost sign in the round trip. Reading through a
// model needs the example shapes registered first, as the model creates entities by class name;
// calling Read on an existing polyline does not.
bool SameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(PolylineTest, BoxEnclosesEveryPoint)
{
    struct Row
    {
        const char* name;
        Points points;
        // When false, the four bounds below are not compared.
        bool valid;
        float xMin, yMin, xMax, yMax;
    };
    // In the chain row, (-5, 9) gives the least x and greatest y, and (7, -2) the other two
    // bounds. A box taken from the two ends alone would be 0 to 1 both ways.
    const std::vector<Row> rows = {
        {"no point", {}, false, 0, 0, 0, 0},
        {"one point", {{3, -4}}, true, 3, -4, 3, -4},
        {"extremes inside the chain", {{0, 0}, {-5, 9}, {7, -2}, {1, 1}}, true, -5, -2, 7, 9},
        {"closed ring", {{1, 1}, {4, 1}, {4, 3}, {1, 1}}, true, 1, 1, 4, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ExPolyline polyline(row.points);
        const ZnMB2DT<float>& box = polyline.GetBoundingBox();
        EXPECT_EQ(box.valid, row.valid);
        if (row.valid) {
            EXPECT_EQ(box.min.x, row.xMin);
            EXPECT_EQ(box.min.y, row.yMin);
            EXPECT_EQ(box.max.x, row.xMax);
            EXPECT_EQ(box.max.y, row.yMax);
        }
    }

    // Set replaces the points, and the box with them.
    ExPolyline polyline({{0, 0}, {100, 100}});
    // A box that merely grew to take in the new points would keep 100 as its greatest x and 0 as
    // its least y.
    polyline.Set({{1, 2}, {3, 4}});
    EXPECT_EQ(polyline.GetBoundingBox().max.x, 3.0F);
    EXPECT_EQ(polyline.GetBoundingBox().min.y, 2.0F);
}

TEST(PolylineTest, PickedNearAnyPieceWithinTolerance)
{
    // An L with a long tail: pieces (0,0)-(10,0), (10,0)-(10,10), (10,10)-(30,10).
    const Points chain = {{0, 0}, {10, 0}, {10, 10}, {30, 10}};
    struct Row
    {
        const char* name;
        Points points;
        float x, y;
        bool picked;
    };
    // With tolerance 0.5, (10.45, 5) is 0.45 from the middle piece and picked, while (30.6, 10) is
    // 0.6 past the end and not. The single-point rows show that the distance is straight-line:
    // (2.4, 2.4) is off by 0.4 on each axis, yet 0.57 away.
    const std::vector<Row> rows = {
        {"on the first piece", chain, 5, 0.4F, true},
        {"beside the middle piece", chain, 10.45F, 5, true},
        {"near the last piece only", chain, 29, 9.6F, true},
        {"inside the box, far from every piece", chain, 3, 8, false},
        {"past the last end", chain, 30.6F, 10, false},
        {"at a vertex, just outside", chain, 10, -0.6F, false},
        {"one point: near it", {{2, 2}}, 2.3F, 2.3F, true},
        {"one point: beyond the tolerance", {{2, 2}}, 2.4F, 2.4F, false},
        {"no point", {}, 0, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ExPolyline polyline(row.points, 0.5F);
        EXPECT_EQ(polyline.IsPicked({row.x, row.y}), row.picked);
    }
}

TEST(PolylineTest, TextRoundTripThroughAModelIsBitExact)
{
    ASSERT_TRUE(RegisterExampleShapes());
    const float tiny = std::numeric_limits<float>::denorm_min();
    // Values that a careless text form changes: 0.1 has no exact binary form, -0.0 can lose its
    // sign, and the smallest subnormal and the largest float sit at the ends of the range.
    const Points awkward = {{0.1F, -0.0F}, {tiny, 3.4028235e38F}, {-123456.789F, 1e-7F}};
    UtG2DefaultModel source;
    source.Add(new ExPolyline(awkward, 0.25F));
    // No points: the text holds a count of 0 and then the tolerance, and the entities after it
    // must still read correctly.
    source.Add(new ExPolyline({}, 2.0F));
    source.Add(new ExSegment(1, 2, 3, 4));
    source.Add(new ExPolyline({{5, 6}}, 0.125F));

    std::stringstream text;
    // The classic locale writes a decimal point and no digit grouping, whatever the global locale
    // is.
    text.imbue(std::locale::classic());
    source.Write(text);
    UtG2DefaultModel copy;
    copy.Read(text);
    ASSERT_FALSE(text.fail()) << text.str();

    const std::list<G2BsEntity*> a = source.GetAllElements();
    const std::list<G2BsEntity*> b = copy.GetAllElements();
    ASSERT_EQ(a.size(), b.size());
    // Both lists are walked in step, which the size check above makes possible without running
    // past the end of the second.
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
        const auto* original = dynamic_cast<ExPolyline*>(*i);
        const auto* read = dynamic_cast<ExPolyline*>(*j);
        // Both must be polylines or neither, so a change of order or kind shows. The segment is
        // then skipped.
        ASSERT_EQ(original == nullptr, read == nullptr);
        if (original == nullptr) {
            continue;
        }
        EXPECT_TRUE(SameBits(original->GetTolerance(), read->GetTolerance()));
        ASSERT_EQ(original->GetPoints().size(), read->GetPoints().size());
        for (std::size_t k = 0; k < original->GetPoints().size(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_TRUE(SameBits(original->GetPoints()[k].x, read->GetPoints()[k].x));
            EXPECT_TRUE(SameBits(original->GetPoints()[k].y, read->GetPoints()[k].y));
        }
        EXPECT_EQ(original->GetBoundingBox().valid, read->GetBoundingBox().valid);
    }

    // The exact words: class name, count, coordinates, tolerance.
    std::ostringstream one;
    ExPolyline({{1.5F, -2}, {3, 4}}, 0.5F).Write(one);
    EXPECT_EQ(one.str(), "Polyline 2 1.5 -2 3 4 0.5");
}

TEST(PolylineTest, DamagedTextFailsAndLeavesThePolylineUnchanged)
{
    struct Row
    {
        const char* name;
        const char* text;  ///< what follows the class name
    };
    // "1.5" matters because reading an integer stops at the point: the rest, .5 1 2 0.5, would
    // pass for one point and a tolerance. Three points need six coordinates and a tolerance, but
    // that row holds five numbers. Two billion points of two floats would take 16 GB if allocated
    // on the count's word. 9223372036854775807 is the largest signed 64-bit value, so even
    // doubling it to count coordinates overflows.
    const std::vector<Row> rows = {
        {"empty", ""},
        {"no count", "x 1 2"},
        {"negative count", "-1 1 2 0.5"},
        {"fractional count", "1.5 1 2 0.5"},
        {"count past what follows", "3 1 2 3 4 0.5"},
        {"huge count, few numbers", "2000000000 1 2 3 4"},
        {"count beyond 64 bits", "99999999999999999999 1 2"},
        {"count at the 64-bit limit", "9223372036854775807 1 2"},
        {"a word among the coordinates", "2 1 2 three 4 0.5"},
        {"missing tolerance", "2 1 2 3 4"},
        {"coordinate out of float range", "1 1e39 2 0.5"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ExPolyline polyline({{7, 8}, {9, 10}}, 0.75F);
        std::istringstream in(row.text);
        polyline.Read(in);
        EXPECT_TRUE(in.fail());
        // Stops the test if the count changed, since the next line indexes the second point.
        ASSERT_EQ(polyline.GetPoints().size(), 2U);
        EXPECT_EQ(polyline.GetPoints()[1].x, 9.0F);
        EXPECT_EQ(polyline.GetTolerance(), 0.75F);
        EXPECT_EQ(polyline.GetBoundingBox().max.y, 10.0F);
    }

    // Through a model: the entities before the damaged one stay, the damaged one is dropped.
    ASSERT_TRUE(RegisterExampleShapes());
    UtG2DefaultModel model;
    // The leading 2 is the number of entities. The first is sound; the second claims four billion
    // points and holds two numbers.
    std::istringstream in("2\nPolyline 1 0 0 0.5\nPolyline 4000000000 1 2\n");
    model.Read(in);
    EXPECT_TRUE(in.fail());
    EXPECT_EQ(model.GetAllElements().size(), 1U);
}

}  // namespace
