// SPDX-License-Identifier: MIT
// The arc shape: its sweep, its tight box (the ends and the quadrant points it passes), the
// distance to it inside and outside its sweep, its end points, and text that must fail
// without changing it.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "ExArc.h"

namespace {

TEST(ArcTest, SweepAndBoxFollowTheAnglesCounterclockwise)
{
    struct Row
    {
        const char* name;
        float start, end;
        double sweep;
        float xMin, yMin, xMax, yMax;  // for the unit arc at the origin
    };
    const Row rows[] = {
        {"first quadrant", 0, 90, 90, 0, 0, 1, 1},
        {"across the x axis", -45, 45, 90, 0.70710677F, -0.70710677F, 1, 0.70710677F},
        {"the long way round", 90, 0, 270, -1, -1, 1, 1},
        {"a half below", 180, 360, 180, -1, -1, 1, 0},
        {"equal angles: the whole circle", 30, 30, 360, -1, -1, 1, 1},
        {"angles past a turn", 450, 540, 90, -1, 0, 0, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ExArc arc(0, 0, 1, row.start, row.end);
        EXPECT_NEAR(arc.GetSweep(), row.sweep, 1e-9);
        const ZnMB2DT<float>& box = arc.GetBoundingBox();
        EXPECT_NEAR(box.min.x, row.xMin, 1e-6);
        EXPECT_NEAR(box.min.y, row.yMin, 1e-6);
        EXPECT_NEAR(box.max.x, row.xMax, 1e-6);
        EXPECT_NEAR(box.max.y, row.yMax, 1e-6);
    }
}

TEST(ArcTest, DistanceIsToTheArcNotItsCircle)
{
    const ExArc arc(10, 10, 5, 0, 90, 0.5F);  // from (15, 10) to (10, 15)
    EXPECT_NEAR(arc.DistanceTo(18, 10), 3, 1e-9);   // beyond the start, on its ray: the circle
    EXPECT_NEAR(arc.DistanceTo(10, 10), 5, 1e-9);   // the centre
    EXPECT_NEAR(arc.DistanceTo(5, 10), std::hypot(5.0, 5.0), 1e-9);  // outside: the end (10, 15)
    EXPECT_NEAR(arc.DistanceTo(10, 3), std::hypot(5.0, 7.0), 1e-9);  // outside: the end (15, 10)
    ExArc picked = arc;
    EXPECT_TRUE(picked.IsPicked({13.5F, 13.5F}));  // on the arc, 45 degrees
    EXPECT_FALSE(picked.IsPicked({6.5F, 6.5F}));   // on the circle, outside the sweep
}

TEST(ArcTest, EndsTheCentreAndAMove)
{
    ExArc arc(0, 0, 2, 0, 180);
    auto ends = arc.GetEndPoints();
    ASSERT_EQ(ends.size(), 3U);
    EXPECT_NEAR(ends[0].x, 2, 1e-6);
    EXPECT_NEAR(ends[1].x, -2, 1e-6);
    EXPECT_NEAR(ends[1].y, 0, 1e-6);
    arc.MoveBy(1, 1);
    EXPECT_EQ(arc.GetCentre().x, 1.0F);
    EXPECT_NEAR(arc.GetBoundingBox().max.y, 3, 1e-6);
}

TEST(ArcTest, DamagedTextLeavesTheArcAsItWas)
{
    for (const char* text : {"1 2 3 4", "1 2 3 4 5 x", "", "1 2 3 4 5"}) {
        SCOPED_TRACE(text);
        ExArc arc(7, 8, 9, 10, 20, 0.25F);
        std::istringstream in(text);
        arc.Read(in);
        EXPECT_TRUE(in.fail());
        std::ostringstream out;
        arc.Write(out);
        EXPECT_EQ(out.str(), "Arc 7 8 9 10 20 0.25");
    }
}

}  // namespace
