// SPDX-License-Identifier: MIT
// The value templates: the box's growth and tolerance tests, the region's integer and double
// arithmetic, and the defaults of the point and the region.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include <initializer_list>
#include <limits>
#include <sstream>
#include <vector>

#include "VrPoint2D.h"
#include "VrRegion2D.h"
#include "ZnBase/ZnMB2DT.h"
#include "ZnBase/ZnSerializableObj.h"
#include "ZnBase/ZnV2DT.h"

namespace {

using Box = ZnMB2DT<float>;
using Vec = ZnV2DT<float>;

// Writes the corners straight into the fields instead of going through Extend, so a row can hold
// any corners, even inverted ones such as (5, 5)-(3, 3). The flag has to be set by hand: SameBox
// compares it, and the box must count as one that already holds points.
Box MakeBox(float x1, float y1, float x2, float y2)
{
    Box box;
    box.min = Vec(x1, y1);
    box.max = Vec(x2, y2);
    box.valid = true;
    return box;
}

::testing::AssertionResult SameBox(const Box& actual, const Box& expected)
{
    // The comparison is exact, with no tolerance, so expected corners must be values that float
    // holds exactly. A NaN in a corner makes the boxes differ, since NaN equals nothing, itself
    // included; a NaN that leaked into a result would therefore fail the test.
    if (actual.min.x == expected.min.x && actual.min.y == expected.min.y &&
        actual.max.x == expected.max.x && actual.max.y == expected.max.y &&
        actual.valid == expected.valid) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "got (" << actual.min.x << ", " << actual.min.y << ")-(" << actual.max.x << ", "
           << actual.max.y << ") valid " << actual.valid << ", want (" << expected.min.x << ", "
           << expected.min.y << ")-(" << expected.max.x << ", " << expected.max.y << ") valid "
           << expected.valid;
}

}  // namespace

TEST(ZnMB2DT, ResetBoxIsTheInvalidOrigin)
{
    Box box;
    // The expected box is built in a lambda called on the spot: MakeBox returns a box marked
    // valid, so the flag has to be cleared before the comparison.
    EXPECT_TRUE(SameBox(box, [] {
        Box b = MakeBox(0, 0, 0, 0);
        b.valid = false;
        return b;
    }()));
    // Extend first moves the corners to (7, 8), so that Reset has something to undo. One
    // coordinate of each corner is then checked: without the reset, max.x would still be 7 and
    // min.y still 8.
    box.Extend(7, 8);
    box.Reset();
    EXPECT_FALSE(box.valid);
    EXPECT_EQ(box.max.x, 0.0F);
    EXPECT_EQ(box.min.y, 0.0F);
}

// Starts each row from a default box and feeds it the points one by one. As the expected boxes
// come from MakeBox, SameBox also checks that Extend turns the flag on.
TEST(ZnMB2DT, ExtendFromResetIsTheBoundingBoxOfThePoints)
{
    struct Row {
        const char* name;
        std::vector<Vec> points;
        Box expected;
    };
    // The first row shows what would go wrong if the reset corners took part: the point (3, -2)
    // joined with the origin would give (0, -2)-(3, 0) instead of the single point. The two orders
    // of the same pair must both give (2, 1)-(5, 4).
    const std::vector<Row> rows = {
        // The (0, 0) corners of the reset box must never enter the result.
        {"one point away from the origin", {{3, -2}}, MakeBox(3, -2, 3, -2)},
        {"two points", {{5, 1}, {2, 4}}, MakeBox(2, 1, 5, 4)},
        {"two points, other order", {{2, 4}, {5, 1}}, MakeBox(2, 1, 5, 4)},
        {"both positive, origin outside", {{10, 20}, {30, 40}}, MakeBox(10, 20, 30, 40)},
        {"point inside changes nothing", {{0, 0}, {10, 10}, {5, 5}}, MakeBox(0, 0, 10, 10)},
        {"point on the corner changes nothing", {{0, 0}, {10, 10}, {10, 0}},
         MakeBox(0, 0, 10, 10)},
        {"grows min on one axis, max on the other", {{0, 0}, {10, 10}, {-5, 20}},
         MakeBox(-5, 0, 10, 20)},
        {"grows max x, min y", {{0, 0}, {10, 10}, {15, -1}}, MakeBox(0, -1, 15, 10)},
        {"same point twice", {{-1, -1}, {-1, -1}}, MakeBox(-1, -1, -1, -1)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Two boxes take the same points, one through the coordinate overload and one through the
        // vector overload, so a difference between the two forms shows in the row where it arises.
        Box viaCoordinates;
        Box viaVector;
        for (const Vec& p : row.points) {
            viaCoordinates.Extend(p.x, p.y);
            viaVector.Extend(p);
        }
        EXPECT_TRUE(SameBox(viaCoordinates, row.expected));
        EXPECT_TRUE(SameBox(viaVector, row.expected));
    }
}

// Extend on a box that already holds points, as it was before it chose without branches: a
// NaN coordinate changes nothing on its axis, and a point below min leaves max alone even on a
// box whose corners were set the wrong way round by hand.
TEST(ZnMB2DT, ExtendOfAFilledBox)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        const char* name;
        Box box;
        Vec point;
        Box expected;
    };
    // In the first row y still grows to 12 while the NaN leaves x at 0 to 10, so the axes are
    // handled apart. With corners (5, 5)-(3, 3), the point 4 is below min and becomes min, yet max
    // stays 3 although 4 is above it; the point 6 is not below min, so it is compared with max and
    // replaces it.
    const std::vector<Row> rows = {
        {"NaN x", MakeBox(0, 0, 10, 10), {nan, 12}, MakeBox(0, 0, 10, 12)},
        {"NaN y", MakeBox(0, 0, 10, 10), {-3, nan}, MakeBox(-3, 0, 10, 10)},
        {"corners the wrong way round, point between", MakeBox(5, 5, 3, 3), {4, 4},
         MakeBox(4, 4, 3, 3)},
        {"corners the wrong way round, point above both", MakeBox(5, 5, 3, 3), {6, 6},
         MakeBox(5, 5, 6, 6)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Box box = row.box;
        box.Extend(row.point.x, row.point.y);
        EXPECT_TRUE(SameBox(box, row.expected));
    }
}

TEST(ZnMB2DT, OverlapsWithTolerance)
{
    struct Row {
        const char* name;
        Box a;
        Box b;
        float tolerance;
        bool expected;
    };
    const Box unit = MakeBox(0, 0, 1, 1);
    const std::vector<Row> rows = {
        {"corner contact", unit, MakeBox(1, 1, 2, 2), 0.0F, true},
        {"corner contact, positive tolerance", unit, MakeBox(1, 1, 2, 2), 0.5F, false},
        {"edge contact", unit, MakeBox(1, 0, 2, 1), 0.0F, true},
        {"gap of 0.5", unit, MakeBox(1.5F, 0, 2, 1), 0.0F, false},
        {"gap of 0.5, tolerance -0.5", unit, MakeBox(1.5F, 0, 2, 1), -0.5F, true},
        {"gap of 0.5, tolerance -0.25", unit, MakeBox(1.5F, 0, 2, 1), -0.25F, false},
        {"overlap of exactly the tolerance", MakeBox(0, 0, 2, 2), MakeBox(1, 1, 3, 3), 1.0F,
         true},
        {"overlap just below the tolerance", MakeBox(0, 0, 2, 2), MakeBox(1, 1, 3, 3), 1.25F,
         false},
        {"contained", MakeBox(0, 0, 10, 10), MakeBox(4, 4, 5, 5), 0.0F, true},
        // One row per side, so a fault in any one of the four differences shows.
        {"other to the right", unit, MakeBox(2, 0, 3, 1), 0.0F, false},
        {"other above", unit, MakeBox(0, 2, 1, 3), 0.0F, false},
        {"other to the left", unit, MakeBox(-3, 0, -2, 1), 0.0F, false},
        {"other below", unit, MakeBox(0, -3, 1, -2), 0.0F, false},
        {"overlaps on x only", unit, MakeBox(0.5F, 5, 3, 6), 0.0F, false},
        {"overlaps on y only", unit, MakeBox(5, 0.5F, 6, 3), 0.0F, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.a.Overlaps(row.b, row.tolerance), row.expected);
        // Swapping the two boxes must not change the answer, so each one-sided row also exercises
        // the opposite side's difference.
        EXPECT_EQ(row.b.Overlaps(row.a, row.tolerance), row.expected) << "not symmetric";
    }
}

// Here the sign works the other way from Overlaps: a positive tolerance grows the box and a
// negative one shrinks it, edges included. The point (11, 5) passes with 1 because the right edge
// moves to 11, and fails with 0.75 because it moves to 10.75; (1, 5) fails with -1.5 because the
// left edge moves to 1.5.
TEST(ZnMB2DT, IncludesPointWithTolerance)
{
    struct Row {
        const char* name;
        Vec point;
        float tolerance;
        bool expected;
    };
    // All rows test against the box (0, 0)-(10, 10).
    const std::vector<Row> rows = {
        {"centre", {5, 5}, 0.0F, true},
        {"corner", {0, 0}, 0.0F, true},
        {"opposite corner", {10, 10}, 0.0F, true},
        {"on the right edge", {10, 3}, 0.0F, true},
        // One row per edge, just outside it.
        {"left of the box", {-1, 5}, 0.0F, false},
        {"below the box", {5, -1}, 0.0F, false},
        {"right of the box", {11, 5}, 0.0F, false},
        {"above the box", {5, 11}, 0.0F, false},
        {"1 outside, tolerance 1", {11, 5}, 1.0F, true},
        {"1 outside, tolerance 0.75", {11, 5}, 0.75F, false},
        {"1 outside on both axes, tolerance 1", {-1, 11}, 1.0F, true},
        {"1 inside, tolerance -1", {1, 5}, -1.0F, true},
        {"1 inside, tolerance -1.5", {1, 5}, -1.5F, false},
        {"on the edge, tolerance -0.25", {5, 10}, -0.25F, false},
    };
    const Box box = MakeBox(0, 0, 10, 10);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(box.Includes(row.point, row.tolerance), row.expected);
    }
}

// Same sign rule as for a point, applied to both corners of the inner box. With -1 the outer box
// shrinks to (1, 1)-(9, 9), which still includes a box of exactly that size. The rows with one
// corner outside make sure that neither corner is skipped.
TEST(ZnMB2DT, IncludesBoxWithTolerance)
{
    struct Row {
        const char* name;
        Box inner;
        float tolerance;
        bool expected;
    };
    // All rows test against the box (0, 0)-(10, 10).
    const std::vector<Row> rows = {
        {"itself", MakeBox(0, 0, 10, 10), 0.0F, true},
        {"itself, tolerance -0.5", MakeBox(0, 0, 10, 10), -0.5F, false},
        {"sticks out by 1", MakeBox(5, 5, 11, 6), 0.0F, false},
        {"sticks out by 1, tolerance 1", MakeBox(5, 5, 11, 6), 1.0F, true},
        {"min corner outside only", MakeBox(-2, 5, 6, 6), 0.0F, false},
        {"max corner outside only", MakeBox(2, 5, 6, 16), 0.0F, false},
        {"strictly inside", MakeBox(1, 1, 9, 9), -1.0F, true},
        {"larger box", MakeBox(-1, -1, 11, 11), 0.0F, false},
    };
    const Box box = MakeBox(0, 0, 10, 10);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(box.Includes(row.inner, row.tolerance), row.expected);
    }
}

// The tests never read `valid`: a reset box is the degenerate box at the origin, whether it is
// the box that tests or the one tested.
TEST(ZnMB2DT, ResetBoxActsAsTheOrigin)
{
    const Box reset;
    struct Row {
        const char* name;
        Box other;
        bool overlaps;
        bool includesOther;
        bool otherIncludesReset;
    };
    // At tolerance 0 contact is enough, so a box with the origin on its corner or edge overlaps
    // the reset box. The reset box has no extent, so it includes another box just when that one is
    // the point (0, 0) too, whatever its flag says.
    const std::vector<Row> rows = {
        {"around the origin", MakeBox(-1, -1, 1, 1), true, false, true},
        {"origin on its corner", MakeBox(0, 0, 5, 5), true, false, true},
        {"origin on its edge", MakeBox(-5, 0, 5, 5), true, false, true},
        {"away from the origin", MakeBox(1, 1, 2, 2), false, false, false},
        {"the single point (0, 0)", MakeBox(0, 0, 0, 0), true, true, true},
        {"another reset box", Box(), true, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(reset.Overlaps(row.other, 0.0F), row.overlaps);
        EXPECT_EQ(row.other.Overlaps(reset, 0.0F), row.overlaps);
        EXPECT_EQ(reset.Includes(row.other, 0.0F), row.includesOther);
        EXPECT_EQ(row.other.Includes(reset, 0.0F), row.otherIncludesReset);
    }
    // The point overload follows the same rule: the origin is included, and half a unit away on
    // one axis is not.
    EXPECT_TRUE(reset.Includes(Vec(0, 0), 0.0F));
    EXPECT_FALSE(reset.Includes(Vec(0, 0.5F), 0.0F));
}

TEST(VrRegion2D, IntArithmeticTruncatesTowardZero)
{
    struct Row {
        int xMin, yMin, xMax, yMax;
        int centerX, centerY, width, height;
        bool valid;
    };
    // The centre is the sum of the edges divided by 2, rounded toward zero. In the fourth row x
    // gives (-7 + -2) / 2 = -9 / 2 = -4; taking the minimum plus half the width would give -7 + 2
    // = -5 instead. A region is valid when width and height are both above zero, so the zero and
    // negative sizes are reported as they are but marked invalid.
    const std::vector<Row> rows = {
        {0, 0, 641, 10, 320, 5, 641, 10, true},
        {-641, 0, 0, 10, -320, 5, 641, 10, true},  // floor division would give -321
        {-1, -3, 0, 0, 0, -1, 1, 3, true},         // floor division would give -1 and -2
        {-7, -5, -2, -2, -4, -3, 5, 3, true},
        {0, 0, 0, 10, 0, 5, 0, 10, false},  // zero width
        {0, 0, 10, 0, 5, 0, 10, 0, false},  // zero height
        {5, 0, 4, 10, 4, 5, -1, 10, false},  // inverted x: stored as given, not reordered
        {0, 10, 4, 0, 2, 5, 4, -10, false},  // inverted y
    };
    for (const Row& row : rows) {
        const VrRegion2D<int> region(row.xMin, row.yMin, row.xMax, row.yMax);
        // The rows have no names, so the trace prints the edges to tell which one failed.
        SCOPED_TRACE(::testing::Message() << "region (" << row.xMin << ", " << row.yMin << ", "
                                          << row.xMax << ", " << row.yMax << ")");
        EXPECT_EQ(region.GetCenterX(), row.centerX);
        EXPECT_EQ(region.GetCenterY(), row.centerY);
        EXPECT_EQ(region.GetWidth(), row.width);
        EXPECT_EQ(region.GetHeight(), row.height);
        EXPECT_EQ(region.IsValid(), row.valid);
    }
}

TEST(VrRegion2D, DoubleArithmeticKeepsTheHalf)
{
    struct Row {
        double xMin, yMin, xMax, yMax;
        double centerX, width, height;
        bool valid;
    };
    // In the overflow rows 1e308 + 1.7e308 exceeds the largest double, so a plain sum would be
    // infinite. Their widths are written as a subtraction to get the same rounding as the region's
    // own. The full range from -DBL_MAX to DBL_MAX has an infinite width, which is still above
    // zero and so valid. In the last row, halving each edge before adding would round the smallest
    // value to zero and lose part of the centre.
    const std::vector<Row> rows = {
        {0.0, 0.0, 1.0, 1.0, 0.5, 1.0, 1.0, true},
        {-1.0, 0.0, 0.0, 0.25, -0.5, 1.0, 0.25, true},
        {-641.0, 0.0, 0.0, 10.0, -320.5, 641.0, 10.0, true},
        {2.0, 0.0, 2.0, 1.0, 2.0, 0.0, 1.0, false},
        {0.0, 1.0, 3.0, 1.0, 1.5, 3.0, 0.0, false},
        // Edges whose sum overflows: the centre is still between them (it used to be inf).
        {1e308, 0.0, 1.7e308, 1.0, 1.35e308, 1.7e308 - 1e308, 1.0, true},
        {-1.7e308, 0.0, -1e308, 1.0, -1.35e308, 1.7e308 - 1e308, 1.0, true},
        {DBL_MAX, 0.0, DBL_MAX, 1.0, DBL_MAX, 0.0, 1.0, false},
        {-DBL_MAX, 0.0, DBL_MAX, 1.0, 0.0, INFINITY, 1.0, true},
        // Whenever the sum is finite the centre is (sum) / 2, the smallest values included.
        {DBL_TRUE_MIN, 0.0, DBL_TRUE_MIN * 2, 1.0, DBL_TRUE_MIN * 3 / 2, DBL_TRUE_MIN, 1.0, true},
    };
    for (const Row& row : rows) {
        const VrRegion2D<double> region(row.xMin, row.yMin, row.xMax, row.yMax);
        SCOPED_TRACE(::testing::Message() << "region (" << row.xMin << ", " << row.yMin << ", "
                                          << row.xMax << ", " << row.yMax << ")");
        // Compared exactly, not approximately: a centre that is off by one rounding step fails.
        EXPECT_EQ(region.GetCenterX(), row.centerX);
        // The axes are swapped so that the same edges go through the y calculation; the row then
        // needs no expected centre for y.
        EXPECT_EQ(VrRegion2D<double>(row.yMin, row.xMin, row.yMax, row.xMax).GetCenterY(),
                  row.centerX);
        EXPECT_EQ(VrRegion2D<double>(row.yMin, row.xMin, row.yMax, row.xMax).GetCenterY(),
                  row.centerX);
        EXPECT_EQ(region.GetWidth(), row.width);
        EXPECT_EQ(region.GetHeight(), row.height);
        EXPECT_EQ(region.IsValid(), row.valid);
    }
}

TEST(VrValues, DefaultsAreZero)
{
    // These are declared const with no initialiser, which compiles only for a type whose default
    // construction gives its members a value.
    const VrPoint2D<int> pixel;
    const VrPoint2D<double> world;
    EXPECT_EQ(pixel.x, 0);
    EXPECT_EQ(pixel.y, 0);
    EXPECT_EQ(world.x, 0.0);
    EXPECT_EQ(world.y, 0.0);

    const VrRegion2D<int> viewport;
    // A default region has zero width and height, so it equals the region of four zeros and counts
    // as invalid.
    EXPECT_EQ(viewport, VrRegion2D<int>(0, 0, 0, 0));
    EXPECT_FALSE(viewport.IsValid());
    EXPECT_EQ(VrRegion2D<double>(), VrRegion2D<double>(0.0, 0.0, 0.0, 0.0));

    VrPoint2D<int> p(3, -4);
    const VrPoint2D<int>& alias = p;
    // Self-assignment, made through a reference to the same point, must leave both coordinates as
    // they were.
    p = alias;
    EXPECT_EQ(p, VrPoint2D<int>(3, -4));
}

// A serialisable class that overrides neither operation.
TEST(ZnSerializableObj, DefaultsLeaveTheStreamAlone)
{
    // Creating a Plain compiles only while the base class leaves neither Write nor Read pure
    // virtual.
    struct Plain : ZnSerializableObj {
    };
    Plain plain;
    ZnSerializableObj& base = plain;

    std::ostringstream out;
    // Something is in the stream beforehand, so that the check shows both added text and lost
    // text.
    out << "x";
    base.Write(out);
    EXPECT_EQ(out.str(), "x");
    EXPECT_TRUE(out.good());

    std::istringstream in("abc");
    base.Read(in);
    EXPECT_TRUE(in.good());
    // Position 0 shows that no character was taken; a stream that is merely still good could have
    // been read from.
    EXPECT_EQ(in.tellg(), std::streampos(0));

    std::istringstream failed("");
    failed.setstate(std::ios_base::failbit);
    base.Read(failed);
    // The whole state is compared, so Read may neither clear the failure already there nor add
    // another bit to it.
    EXPECT_EQ(failed.rdstate(), std::ios_base::failbit);
}
