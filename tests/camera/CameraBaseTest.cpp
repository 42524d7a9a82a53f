// SPDX-License-Identifier: MIT
// What a viewer host does with the camera it inherits from the viewer layer: set up, pan,
// zoom about the centre, fit, zoom window, drag and scroll bars, on the library's camera.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "UtG2Camera2D.h"
#include "VrCamera2D.h"
#include "camera/CameraProbe.h"

namespace {

// Drives the camera through its public operations and checks returned flags, stored regions and
// zoom against values worked out by hand. A setter or a region operation feeds the viewport and
// view region into the virtual UpdateZoomFactor, whose zoom the pixel conversions then use, so a
// wrong step shows up either in a region or in the world point under a pixel. Tests that need only
// the usual square start from the CameraBase fixture, while those that vary the viewport or the
// class build their own camera. Table rows that alter the view start from a region set afresh, so
// one row cannot hide the failure of another.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Compares edge by edge with Google Test's four-ULP tolerance, so harmless rounding in the region
// arithmetic passes. The checks are non-fatal, so one wrong edge still lets the other three be
// reported. Failures point into this helper, which is why callers that loop add a SCOPED_TRACE
// naming the row.
void ExpectRegion(const VrRegion2D<double>& actual, const VrRegion2D<double>& expected)
{
    EXPECT_DOUBLE_EQ(actual.xMin, expected.xMin);
    EXPECT_DOUBLE_EQ(actual.yMin, expected.yMin);
    EXPECT_DOUBLE_EQ(actual.xMax, expected.xMax);
    EXPECT_DOUBLE_EQ(actual.yMax, expected.yMax);
}

// 800x400 pixels on the square (0, 0)-(100, 100): zoom 4, showing (-50, 0)-(150, 100).
class CameraBase : public ::testing::Test
{
protected:
    // Runs before each TEST_F on a new fixture object. The zoom is the smaller of 800 / 100 and
    // 400 / 100, so 4, and 800 / 4 = 200 units fit across the width. A failed ASSERT here keeps
    // the test body from running on a half-prepared camera.
    void SetUp() override
    {
        ASSERT_TRUE(camera.SetViewport(0, 0, 800, 400));
        ASSERT_TRUE(camera.SetViewRegion(0.0, 0.0, 100.0, 100.0));
    }

    // Gives the world point under a pixel. With this camera x is measured from the centres and y
    // from the top edges: pixel (0, 0) gives x = 50 + (0 - 400) / 4 = -50 and y = 100 - 0 / 4 =
    // 100.
    VrPoint2D<double> WorldAt(int px, int py)
    {
        VrPoint2D<double> nc;
        camera.VCtoNC(VrPoint2D<int>(px, py), nc);
        return nc;
    }

    // A ProbeCamera rather than the plain library class, because Zoom() has to read the protected
    // zoom factor.
    ProbeCamera camera;
};

TEST(CameraBaseInitial, IsAConsistentUsableCamera)
{
    // Built locally and not taken from the fixture, whose SetUp would already have replaced the
    // initial regions.
    ProbeCamera camera;
    EXPECT_EQ(camera.GetViewport(), VrRegion2D<int>(0, 0, 1, 1));
    EXPECT_EQ(camera.GetViewRegion(), VrRegion2D<double>(0.0, 0.0, 1.0, 1.0));
    EXPECT_EQ(camera.GetViewBound(), VrRegion2D<double>(0.0, 0.0, 1.0, 1.0));
    EXPECT_EQ(camera.Zoom(), 1.0);
    // The initial zoom is what the rule gives for the initial regions.
    EXPECT_TRUE(camera.UpdateZoomFactor());
    EXPECT_EQ(camera.Zoom(), 1.0);
    EXPECT_TRUE(camera.RestoreViewRegion());
}

TEST_F(CameraBase, SettersStoreAsGivenAndReportValidity)
{
    // The corner forms: the viewport's first point is its top-left pixel, the region's its
    // bottom-left corner; the other point is not touched.
    VrPoint2D<int> bottomRight(640, 480);
    EXPECT_TRUE(camera.SetViewport(VrPoint2D<int>(10, 20), bottomRight));
    EXPECT_EQ(camera.GetViewport(), VrRegion2D<int>(10, 20, 640, 480));
    EXPECT_EQ(bottomRight, VrPoint2D<int>(640, 480));
    VrPoint2D<double> topRight(5.0, 6.0);
    EXPECT_TRUE(camera.SetViewRegion(VrPoint2D<double>(1.0, 2.0), topRight));
    EXPECT_EQ(camera.GetViewRegion(), VrRegion2D<double>(1.0, 2.0, 5.0, 6.0));

    // An invalid region is kept as given, reported false, and leaves the zoom alone.
    const double zoom = camera.Zoom();
    // The zoom at this point is 115, the smaller of 630 / 4 and 460 / 4. This viewport runs from x
    // 800 back to 0, so its width is negative and no usable zoom could come from it.
    EXPECT_FALSE(camera.SetViewport(800, 0, 0, 400));
    EXPECT_EQ(camera.GetViewport(), VrRegion2D<int>(800, 0, 0, 400));
    // The region is 0 wide, so the width ratio would divide by zero. Keeping the old zoom leaves a
    // finite value behind for later conversions.
    EXPECT_FALSE(camera.SetViewRegion(3.0, 3.0, 3.0, 9.0));
    EXPECT_EQ(camera.GetViewRegion(), VrRegion2D<double>(3.0, 3.0, 3.0, 9.0));
    EXPECT_EQ(camera.Zoom(), zoom);
    // A valid viewport while the region is still invalid: true, zoom still unchanged.
    EXPECT_TRUE(camera.SetViewport(0, 0, 100, 100));
    EXPECT_EQ(camera.Zoom(), zoom);
    // Once both are valid the zoom follows.
    EXPECT_TRUE(camera.SetViewRegion(0.0, 0.0, 10.0, 10.0));
    // Here 100 / 10 on both axes gives 10, which proves that the earlier invalid values left
    // nothing behind that blocks the update.
    EXPECT_DOUBLE_EQ(camera.Zoom(), 10.0);

    struct BoundRow
    {
        std::string name;
        std::function<bool(VrCamera2D&)> set;
        bool valid;
        // Expected fields in the order xMin, yMin, zMin, xMax, yMax, zMax. They are checked for
        // invalid rows too, since an invalid bound is also stored as given.
        double bound[6];
    };
    // The rows run on one camera, so each starts from the bound left by the row before. That
    // matters for "region": it follows a bound with z from 1 to 0 and must still end with z from 0
    // to 0, so the flat forms reset z instead of keeping it. Equal z limits are valid, while equal
    // x limits are not.
    const std::vector<BoundRow> bounds = {
        {"six values", [](VrCamera2D& c) { return c.SetViewBound(-1, -2, -3, 4, 5, 6); }, true,
         {-1, -2, -3, 4, 5, 6}},
        {"flat z", [](VrCamera2D& c) { return c.SetViewBound(-1, -2, 7, 4, 5, 7); }, true,
         {-1, -2, 7, 4, 5, 7}},
        {"inverted z", [](VrCamera2D& c) { return c.SetViewBound(-1, -2, 1, 4, 5, 0); }, false,
         {-1, -2, 1, 4, 5, 0}},
        {"region", [](VrCamera2D& c) { return c.SetViewBound(VrRegion2D<double>(1, 2, 3, 4)); },
         true, {1, 2, 0, 3, 4, 0}},
        {"points",
         [](VrCamera2D& c) {
             VrPoint2D<double> p2(3, 4);
             return c.SetViewBound(VrPoint2D<double>(1, 2), p2);
         },
         true, {1, 2, 0, 3, 4, 0}},
        {"four values", [](VrCamera2D& c) { return c.SetViewBound(1, 2, 3, 4); }, true,
         {1, 2, 0, 3, 4, 0}},
        {"empty x", [](VrCamera2D& c) { return c.SetViewBound(3, 2, 3, 4); }, false,
         {3, 2, 0, 3, 4, 0}},
    };
    for (const BoundRow& row : bounds) {
        SCOPED_TRACE(row.name);
        const VrRegion2D<double> regionBefore = camera.GetViewRegion();
        EXPECT_EQ(row.set(camera), row.valid);
        double b[6];
        camera.GetViewBound(b[0], b[1], b[2], b[3], b[4], b[5]);
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(b[i], row.bound[i]) << "field " << i;
        }
        // The four-value getter and the one returning a region must agree, also for bounds that
        // were reported invalid.
        double x0, y0, x1, y1;
        camera.GetViewBound(x0, y0, x1, y1);
        EXPECT_EQ(VrRegion2D<double>(x0, y0, x1, y1), camera.GetViewBound());
        // Setting the bound only records the limits for fitting and scrolling; it must not move
        // the current view.
        EXPECT_EQ(camera.GetViewRegion(), regionBefore);
    }
}

// Counts the zoom updates that the base's operations make through the virtual table.
class CountingCamera : public UtG2Camera2D
{
public:
    int updates = 0;

protected:
    // Counts first and then runs the real rule, so the operations under test see the same result
    // and zoom as with the plain library camera.
    bool UpdateZoomFactor() override
    {
        ++updates;
        return UtG2Camera2D::UpdateZoomFactor();
    }
};

TEST(CameraBaseUpdates, EveryRegionChangeUpdatesTheZoomOnceAndFailuresNever)
{
    struct Row
    {
        std::string name;
        std::function<bool(VrCamera2D&)> op;
        bool result;
    };
    // The operations take the base class by reference, so the counter is reached only through
    // virtual dispatch. The failing rows cover a zero factor, a negative size, a window with both
    // x values at 4, and rotation.
    const std::vector<Row> rows = {
        {"SetViewport", [](VrCamera2D& c) { return c.SetViewport(0, 0, 640, 480); }, true},
        {"SetViewRegion", [](VrCamera2D& c) { return c.SetViewRegion(0, 0, 5, 5); }, true},
        {"ResizeViewRegion", [](VrCamera2D& c) { return c.ResizeViewRegion(2, 3); }, true},
        {"MoveViewRegion", [](VrCamera2D& c) { return c.MoveViewRegion(1, 1); }, true},
        {"ScaleViewRegion", [](VrCamera2D& c) { return c.ScaleViewRegion(2); }, true},
        {"RestoreViewRegion", [](VrCamera2D& c) { return c.RestoreViewRegion(); }, true},
        {"SetView", [](VrCamera2D& c) { return c.SetView(0, 0, 10, 10); }, true},
        {"MoveView", [](VrCamera2D& c) { return c.MoveView(3, 4); }, true},
        {"ScrollHorizontally", [](VrCamera2D& c) { return c.ScrollHorizontally(0.25f); }, true},
        {"ScrollVertically", [](VrCamera2D& c) { return c.ScrollVertically(0.25f); }, true},
        {"SetViewBound", [](VrCamera2D& c) { return c.SetViewBound(0, 0, 9, 9); }, true},
        {"bad scale", [](VrCamera2D& c) { return c.ScaleViewRegion(0); }, false},
        {"bad resize", [](VrCamera2D& c) { return c.ResizeViewRegion(-1, 1); }, false},
        {"degenerate window", [](VrCamera2D& c) { return c.SetView(4, 0, 4, 10); }, false},
        {"rotate", [](VrCamera2D& c) { return c.RotateView(1, 1); }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CountingCamera camera;
        camera.SetViewport(0, 0, 800, 400);
        camera.SetViewRegion(0, 0, 100, 100);
        camera.SetViewBound(-100, -100, 200, 200);
        // Drops the updates caused by the viewport and region setup above, so that only the
        // operation of the row is counted.
        camera.updates = 0;
        EXPECT_EQ(row.op(camera), row.result);
        // SetViewBound is the one row that succeeds without touching the viewport or the view
        // region, so it must cause no update although it returns true.
        const bool changesRegion = row.result && row.name != "SetViewBound";
        // Two updates would mean that an operation sets its region in steps, with a zoom worked
        // out from an intermediate state. Zero on failure means that the input is rejected before
        // anything is recomputed.
        EXPECT_EQ(camera.updates, changesRegion ? 1 : 0);
    }
}

// --- what the viewport shows -------------------------------------------------------------

TEST(CameraBaseRevisedRegion, IsWhatTheWholeViewportShows)
{
    struct Row
    {
        std::string name;
        VrRegion2D<int> viewport;
        VrRegion2D<double> shown;
    };
    // The zoom is 4 in each row. At 400x800 the viewport shows 800 / 4 = 200 units of height, hung
    // from the top edge at 100, so the bottom lies at -100. The offset row has the size of the
    // first one and must therefore show the same rectangle.
    const std::vector<Row> rows = {
        {"wider: extra columns both sides", {0, 0, 800, 400}, {-50, 0, 150, 100}},
        {"taller: extra rows below only", {0, 0, 400, 800}, {0, -100, 100, 100}},
        {"same aspect", {0, 0, 400, 400}, {0, 0, 100, 100}},
        {"offset viewport", {100, 50, 900, 450}, {-50, 0, 150, 100}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        UtG2Camera2D camera;
        camera.SetViewport(row.viewport);
        camera.SetViewRegion(0.0, 0.0, 100.0, 100.0);
        const VrRegion2D<double> shown = camera.GetRevisedRegion();
        ExpectRegion(shown, row.shown);
        // Its corners are those of the viewport's corner pixels.
        double left, top, right, bottom;
        // Pixel rows grow downwards, so the viewport's yMin yields the top of the region and its
        // yMax the bottom. The comparison below puts them back into bottom-to-top order.
        camera.VCtoNC(row.viewport.xMin, row.viewport.yMin, left, top);
        camera.VCtoNC(row.viewport.xMax, row.viewport.yMax, right, bottom);
        EXPECT_EQ(shown, VrRegion2D<double>(left, bottom, right, top));
    }
}

TEST(CameraBaseRevisedRegion, FollowsTheCamerasOwnAnchoring)
{
    // The viewer layer's own camera matches centres on both axes; the library's camera hangs
    // the region from the top edge. Same regions, different shown rectangles.
    VrCamera2D centred;
    UtG2Camera2D topAnchored;
    // The cast gives both list entries the same pointer type; the calls still dispatch to each
    // camera's own overrides.
    for (VrCamera2D* camera : {&centred, static_cast<VrCamera2D*>(&topAnchored)}) {
        camera->SetViewport(0, 0, 400, 800);
        camera->SetViewRegion(0.0, 0.0, 100.0, 100.0);
    }
    // Both cameras show 200 units of height at zoom 4. Around the centre at 50 that is -50 to 150,
    // and down from the top edge at 100 it is -100 to 100.
    ExpectRegion(centred.GetRevisedRegion(), {0, -50, 100, 150});
    ExpectRegion(topAnchored.GetRevisedRegion(), {0, -100, 100, 100});
}

// --- pan, zoom, fit --------------------------------------------------------------------

TEST_F(CameraBase, MoveViewRegionPansByANormalisedOffset)
{
    EXPECT_TRUE(camera.MoveViewRegion(10.0, -5.0));
    EXPECT_EQ(camera.GetViewRegion(), VrRegion2D<double>(10.0, -5.0, 110.0, 95.0));
    // Pixel (400, 0) is the centre column in the top row, so it reads the new region centre, (10 +
    // 110) / 2 = 60, and the new top edge, 95.
    EXPECT_EQ(WorldAt(400, 0), VrPoint2D<double>(60.0, 95.0));
    EXPECT_TRUE(camera.MoveViewRegion(VrPoint2D<double>(-10.0, 5.0)));
    EXPECT_EQ(camera.GetViewRegion(), VrRegion2D<double>(0.0, 0.0, 100.0, 100.0));
    EXPECT_DOUBLE_EQ(camera.Zoom(), 4.0);

    // Non-finite offsets go once into x and once into y, through both overloads. A NaN or infinity
    // stored in the region would spoil all later conversions, so the region must stay untouched.
    for (double bad : {kNaN, kInf, -kInf}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(camera.MoveViewRegion(bad, 0.0));
        EXPECT_FALSE(camera.MoveViewRegion(VrPoint2D<double>(0.0, bad)));
        EXPECT_EQ(camera.GetViewRegion(), VrRegion2D<double>(0.0, 0.0, 100.0, 100.0));
    }
}

TEST_F(CameraBase, ScaleViewRegionMultipliesTheSizeAboutTheCentre)
{
    struct Row
    {
        double s;
        bool ok;
        VrRegion2D<double> region;
        double zoom;
    };
    // Factor 2 turns the size 100 into 200 around the centre 50, giving -50 to 150 and zoom 400 /
    // 200 = 2. Zero would collapse the region, a negative factor would invert it, and 1e308 times
    // 100 exceeds the range of double.
    const std::vector<Row> rows = {
        {2.0, true, {-50, -50, 150, 150}, 2.0},  // s > 1 zooms out
        {0.5, true, {25, 25, 75, 75}, 8.0},      // s < 1 zooms in
        {1.0, true, {0, 0, 100, 100}, 4.0},
        {0.0, false, {0, 0, 100, 100}, 4.0},
        {-2.0, false, {0, 0, 100, 100}, 4.0},
        {kNaN, false, {0, 0, 100, 100}, 4.0},
        {kInf, false, {0, 0, 100, 100}, 4.0},
        {1e308, false, {0, 0, 100, 100}, 4.0},  // the size would overflow
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.s);
        // Starts each row from the same square, as the factors would otherwise multiply up from
        // row to row.
        camera.SetViewRegion(0.0, 0.0, 100.0, 100.0);
        EXPECT_EQ(camera.ScaleViewRegion(row.s), row.ok);
        ExpectRegion(camera.GetViewRegion(), row.region);
        EXPECT_DOUBLE_EQ(camera.Zoom(), row.zoom);
        // The centre stays under the viewport's centre column.
        EXPECT_DOUBLE_EQ(WorldAt(400, 0).x, 50.0);
    }
}

TEST_F(CameraBase, ResizeViewRegionSetsTheSizeAboutTheCentre)
{
    // The centre (50, 50) stays put: half of 20 on either side gives 40 to 60, half of 10 gives 45
    // to 55. Both ratios, 800 / 20 and 400 / 10, are 40.
    EXPECT_TRUE(camera.ResizeViewRegion(20.0, 10.0));
    ExpectRegion(camera.GetViewRegion(), {40, 45, 60, 55});
    EXPECT_DOUBLE_EQ(camera.Zoom(), 40.0);

    struct Row
    {
        double w, h;
    };
    // Each bad size spoils just one of the two dimensions, so both need their own check. The
    // region from the successful resize above must survive.
    for (const Row& row : std::vector<Row>{{0, 10}, {10, 0}, {-1, 10}, {10, -1}, {kNaN, 1},
                                           {1, kInf}}) {
        SCOPED_TRACE(testing::Message() << row.w << " x " << row.h);
        EXPECT_FALSE(camera.ResizeViewRegion(row.w, row.h));
        ExpectRegion(camera.GetViewRegion(), {40, 45, 60, 55});
        EXPECT_DOUBLE_EQ(camera.Zoom(), 40.0);
    }
}

TEST_F(CameraBase, RestoreViewRegionFitsTheBound)
{
    EXPECT_TRUE(camera.SetViewBound(-10.0, -20.0, 30.0, 20.0));
    EXPECT_TRUE(camera.RestoreViewRegion());
    EXPECT_EQ(camera.GetViewRegion(), VrRegion2D<double>(-10.0, -20.0, 30.0, 20.0));
    // The bound is 40 units on each side, so the height decides: 400 / 40 = 10 against 800 / 40 =
    // 20. The spare width makes the shown x range -30 to 50, wider than the bound.
    EXPECT_DOUBLE_EQ(camera.Zoom(), 10.0);
    // The whole bound is on screen.
    const VrRegion2D<double> shown = camera.GetRevisedRegion();
    EXPECT_LE(shown.xMin, -10.0);
    EXPECT_GE(shown.xMax, 30.0);
    EXPECT_LE(shown.yMin, -20.0);
    EXPECT_GE(shown.yMax, 20.0);

    // Covers zero width, inverted y, infinite width and a NaN edge. The bad bound is stored all
    // the same, so RestoreViewRegion has to refuse it by itself and keep the last good view.
    for (const VrRegion2D<double>& empty :
         {VrRegion2D<double>(1, 1, 1, 5), VrRegion2D<double>(0, 5, 9, 0),
          VrRegion2D<double>(0, 0, kInf, 1), VrRegion2D<double>(kNaN, 0, 1, 1)}) {
        SCOPED_TRACE(testing::Message() << empty);
        EXPECT_FALSE(camera.SetViewBound(empty));
        EXPECT_FALSE(camera.RestoreViewRegion());
        EXPECT_EQ(camera.GetViewRegion(), VrRegion2D<double>(-10.0, -20.0, 30.0, 20.0));
        EXPECT_DOUBLE_EQ(camera.Zoom(), 10.0);
    }
}

// --- pixel-driven operations -----------------------------------------------------------

TEST_F(CameraBase, SetViewZoomsToThePixelRectangleGivenInAnyCornerOrder)
{
    struct Row
    {
        int x1, y1, x2, y2;
    };
    // The four rows name the same rectangle from its different corners. Pixel (400, 0) is world
    // (50, 100) and pixel (600, 200) is (100, 50), which gives the region (50, 50)-(100, 100).
    for (const Row& row :
         std::vector<Row>{{400, 0, 600, 200}, {600, 200, 400, 0}, {400, 200, 600, 0},
                          {600, 0, 400, 200}}) {
        SCOPED_TRACE(testing::Message() << row.x1 << "," << row.y1 << " " << row.x2 << ","
                                        << row.y2);
        // The pixels are converted with the current view, so without this reset the second row
        // would zoom into the result of the first.
        camera.SetViewRegion(0.0, 0.0, 100.0, 100.0);
        EXPECT_TRUE(camera.SetView(row.x1, row.y1, row.x2, row.y2));
        ExpectRegion(camera.GetViewRegion(), {50, 50, 100, 100});
        EXPECT_DOUBLE_EQ(camera.Zoom(), 8.0);
        // At zoom 8 the left column lies 400 / 8 = 50 units left of the new centre at 75, so at
        // 25, outside the chosen window because the viewport is wider than the window's shape.
        EXPECT_EQ(WorldAt(0, 0), VrPoint2D<double>(25.0, 100.0));
    }

    camera.SetViewRegion(0.0, 0.0, 100.0, 100.0);
    // Zero width, zero height and a single point, as from a click without a drag, have no area to
    // zoom to.
    for (const Row& row : std::vector<Row>{{400, 0, 400, 200}, {400, 9, 600, 9}, {7, 7, 7, 7}}) {
        SCOPED_TRACE(testing::Message() << row.x1 << "," << row.y1 << " " << row.x2 << ","
                                        << row.y2);
        EXPECT_FALSE(camera.SetView(row.x1, row.y1, row.x2, row.y2));
        EXPECT_EQ(camera.GetViewRegion(), VrRegion2D<double>(0.0, 0.0, 100.0, 100.0));
        EXPECT_DOUBLE_EQ(camera.Zoom(), 4.0);
    }
}

TEST(CameraBaseMoveView, ContentFollowsTheMouse)
{
    struct Row
    {
        std::string name;
        VrRegion2D<int> viewport;
        int dx, dy;
        VrRegion2D<double> region;
    };
    // Pixels are divided by the zoom of 4: a drag of (40, 20) shifts the region by -10 in x and +5
    // in y. The signs differ because pixel y grows downwards and world y upwards.
    const std::vector<Row> rows = {
        {"drag right and down", {0, 0, 800, 400}, 40, 20, {-10, 5, 90, 105}},
        {"drag left and up", {0, 0, 800, 400}, -8, -12, {2, -3, 102, 97}},
        {"tall viewport", {0, 0, 400, 800}, 4, -4, {-1, -1, 99, 99}},
        {"no drag", {0, 0, 800, 400}, 0, 0, {0, 0, 100, 100}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        UtG2Camera2D camera;
        camera.SetViewport(row.viewport);
        camera.SetViewRegion(0.0, 0.0, 100.0, 100.0);
        VrPoint2D<double> grabbed;
        // The world point under pixel (100, 100) is taken before the drag, as the move changes the
        // conversion. In the first row it is (-25, 75), and pixel (140, 120) must show the same
        // point afterwards.
        camera.VCtoNC(VrPoint2D<int>(100, 100), grabbed);

        EXPECT_TRUE(camera.MoveView(row.dx, row.dy));
        ExpectRegion(camera.GetViewRegion(), row.region);
        VrPoint2D<double> underCursor;
        camera.VCtoNC(VrPoint2D<int>(100 + row.dx, 100 + row.dy), underCursor);
        EXPECT_DOUBLE_EQ(underCursor.x, grabbed.x);
        EXPECT_DOUBLE_EQ(underCursor.y, grabbed.y);
    }
}

// --- scroll bars -----------------------------------------------------------------------

TEST_F(CameraBase, RatiosPlaceTheShownRegionInTheBound)
{
    // Shown: (-50, 0)-(150, 100) in a bound of (-50, -100)-(350, 100).
    ASSERT_TRUE(camera.SetViewBound(-50.0, -100.0, 350.0, 100.0));
    // The starting value -1 lies outside the expected results, so an output that is never written
    // cannot pass.
    float pos = -1.0f;
    float size = -1.0f;
    EXPECT_TRUE(camera.GetHorizontalRatio(pos, size));
    // Position is the distance from the bound's left edge to the shown left edge over the bound's
    // width, 0 / 400. Size is the shown part of that width, 200 / 400.
    EXPECT_FLOAT_EQ(pos, 0.0f);
    EXPECT_FLOAT_EQ(size, 0.5f);
    EXPECT_TRUE(camera.GetVerticalRatio(pos, size));
    EXPECT_FLOAT_EQ(pos, 0.0f);  // the top of the bound is in view
    EXPECT_FLOAT_EQ(size, 0.5f);

    // Half of the 400-unit bound is 200, so the region moves from x 0 to x 200. The shown left
    // edge is then 250 - 100 = 150, which reads back as (150 + 50) / 400 = 0.5.
    EXPECT_TRUE(camera.ScrollHorizontally(0.5f));
    ExpectRegion(camera.GetViewRegion(), {200, 0, 300, 100});
    EXPECT_TRUE(camera.GetHorizontalRatio(pos, size));
    EXPECT_FLOAT_EQ(pos, 0.5f);
    EXPECT_FLOAT_EQ(size, 0.5f);

    // Vertical positions count down from the top of the bound, so scrolling forward lowers y: half
    // of 200 units takes the top edge from 100 to 0.
    EXPECT_TRUE(camera.ScrollVertically(0.5f));
    ExpectRegion(camera.GetViewRegion(), {200, -100, 300, 0});
    EXPECT_TRUE(camera.GetVerticalRatio(pos, size));
    EXPECT_FLOAT_EQ(pos, 0.5f);
    EXPECT_FLOAT_EQ(size, 0.5f);
    EXPECT_DOUBLE_EQ(camera.Zoom(), 4.0);
}

TEST_F(CameraBase, RatiosOfAnEmptyBoundFailAndTouchNothing)
{
    for (const VrRegion2D<double>& bound :
         {VrRegion2D<double>(0, 0, 0, 0), VrRegion2D<double>(5, 5, 1, 1),
          VrRegion2D<double>(-kInf, -kInf, kInf, kInf), VrRegion2D<double>(kNaN, kNaN, 1, 1)}) {
        SCOPED_TRACE(testing::Message() << bound);
        camera.SetViewBound(bound);
        // Marker values that must survive, so a caller's scroll bar keeps its last state when no
        // ratio can be formed.
        float pos = 7.0f;
        float size = 7.0f;
        EXPECT_FALSE(camera.GetHorizontalRatio(pos, size));
        EXPECT_FALSE(camera.GetVerticalRatio(pos, size));
        EXPECT_EQ(pos, 7.0f);
        EXPECT_EQ(size, 7.0f);
        EXPECT_FALSE(camera.ScrollHorizontally(0.5f));
        EXPECT_FALSE(camera.ScrollVertically(0.5f));
        EXPECT_EQ(camera.GetViewRegion(), VrRegion2D<double>(0.0, 0.0, 100.0, 100.0));
    }

    // The bound is valid from here on, so these two failures can come only from the non-finite
    // scroll positions.
    camera.SetViewBound(0.0, 0.0, 10.0, 10.0);
    EXPECT_FALSE(camera.ScrollHorizontally(std::numeric_limits<float>::quiet_NaN()));
    EXPECT_FALSE(camera.ScrollVertically(std::numeric_limits<float>::infinity()));
    EXPECT_EQ(camera.GetViewRegion(), VrRegion2D<double>(0.0, 0.0, 100.0, 100.0));
}

TEST_F(CameraBase, RatiosBeyondTheFloatRangeStayDefined)
{
    // 200 units shown of a bound 1e-300 wide: the double ratio is far beyond float.
    ASSERT_TRUE(camera.SetViewBound(0.0, 0.0, 1e-300, 1e-300));
    float pos = 0.0f;
    float size = 0.0f;
    EXPECT_TRUE(camera.GetHorizontalRatio(pos, size));
    // The horizontal position is -50 / 1e-300 = -5e301. C++ leaves converting a double beyond
    // float's range to float undefined, so the result must be held at the limits of float before
    // it is narrowed.
    EXPECT_EQ(pos, -std::numeric_limits<float>::max());
    EXPECT_EQ(size, std::numeric_limits<float>::max());
    EXPECT_TRUE(camera.GetVerticalRatio(pos, size));
    EXPECT_EQ(pos, -std::numeric_limits<float>::max());
    EXPECT_EQ(size, std::numeric_limits<float>::max());
}

TEST_F(CameraBase, RotationChangesNothing)
{
    // Bound values that differ from one another let the snapshot reveal a field that was changed
    // or swapped.
    camera.SetViewBound(-1.0, -2.0, 3.0, 4.0);
    // Taken before the calls, with two converted pixels included, so a changed zoom shows even
    // where the stored regions stay equal.
    const CameraSnapshot before(camera);
    EXPECT_FALSE(camera.RotateViewRegion(0.5, 0.25));
    EXPECT_FALSE(camera.RotateViewRegion(VrPoint2D<double>(1.0, 0.0)));
    EXPECT_FALSE(camera.RotateView(10, -10));
    EXPECT_EQ(CameraSnapshot(camera), before);
}

}  // namespace

TEST(CameraBaseConversion, ComputesBothResultsBeforeStoringEither)
{
    // Viewport (0, 0, 800, 400), region (0, 0, 100, 100): zoom 4, centres (400, 200) and
    // (50, 50). Storing x first used to move the centre that y is measured from.
    ConvertIntoOwnFields<VrCamera2D> camera;
    camera.SetViewport(0, 0, 800, 400);
    camera.SetViewRegion(0.0, 0.0, 100.0, 100.0);
    EXPECT_DOUBLE_EQ(camera.PixelIntoTopEdge(400, 40), 90.0);  // 65 when x was stored first

    // The first call wrote its x result, 50, into the region's top edge, so the region has to be
    // set again before the opposite conversion. There x becomes 400 + (100 - 50) * 4 = 600, which
    // lands in the viewport's top row.
    camera.SetViewRegion(0.0, 0.0, 100.0, 100.0);
    EXPECT_EQ(camera.WorldIntoTopRow(100.0, 90.0), 40);  // 340 when x was stored first
}
