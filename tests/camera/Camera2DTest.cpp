// SPDX-License-Identifier: MIT
// The 2D camera's own rules: the conversions with their anchoring and truncation, the zoom
// factor's rule and its failures, copying, and defined results far outside the int range.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "UtG2Camera2D.h"
#include "camera/CameraProbe.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct PixelToWorld
{
    int px, py;
    double nx, ny;
};

struct WorldToPixel
{
    double nx, ny;
    int px, py;
};

struct ConversionCase
{
    std::string name;
    VrRegion2D<int> viewport;
    VrRegion2D<double> region;
    double zoom;
    std::vector<PixelToWorld> toWorld;
    std::vector<WorldToPixel> toPixel;
};

const VrRegion2D<double> kSquare(0.0, 0.0, 100.0, 100.0);

TEST(Camera2DConversion, FollowsTheCentreColumnAndTheTopEdge)
{
    const std::vector<ConversionCase> cases = {
        // Relatively wider viewport: the region fills the height and is centred across.
        {"wide 800x400",
         {0, 0, 800, 400},
         kSquare,
         4.0,
         {{400, 0, 50.0, 100.0}, {0, 400, -50.0, 0.0}, {-4, 404, -51.0, -1.0}},
         {{0.0, 0.0, 200, 400},
          {100.0, 100.0, 600, 0},
          {-51.0, -1.0, -4, 404},
          // offsets of -0.75 and +0.75 pixel truncate onto the centre column
          {49.8125, 50.0, 400, 200},
          {50.1875, 50.0, 400, 200},
          // -0.75 pixel above the top row is row 0, not -1
          {50.0, 100.1875, 400, 0}}},
        // Relatively taller viewport: the region hangs from the top edge, empty rows below.
        {"tall 400x800",
         {0, 0, 400, 800},
         kSquare,
         4.0,
         {{200, 0, 50.0, 100.0}, {200, 400, 50.0, 0.0}, {200, 800, 50.0, -100.0}},
         {{0.0, 0.0, 0, 400}, {100.0, 100.0, 400, 0}}},
        // r exactly 1.0 takes the second formula.
        {"square 400x400",
         {0, 0, 400, 400},
         kSquare,
         4.0,
         {{0, 0, 0.0, 100.0}, {400, 400, 100.0, 0.0}},
         {{50.0, 50.0, 200, 200}}},
        // The centre column of 0..641 is 320.
        {"odd width",
         {0, 0, 641, 10},
         {0.0, 0.0, 641.0, 10.0},
         1.0,
         {{320, 0, 320.5, 10.0}},
         {{320.5, 10.0, 320, 0}, {321.25, 10.0, 320, 0}}},
        // The centre column of -641..0 is -320, not -321 (division truncates toward zero).
        {"negative odd width",
         {-641, 0, 0, 10},
         {-641.0, 0.0, 0.0, 10.0},
         1.0,
         {{-320, 0, -320.5, 10.0}},
         {{-320.5, 10.0, -320, 0}, {-321.25, 10.0, -320, 0}}},
        // A viewport that does not start at the origin: its top row is yMin.
        {"offset viewport",
         {100, 50, 900, 450},
         kSquare,
         4.0,
         {{500, 50, 50.0, 100.0}, {100, 450, -50.0, 0.0}},
         {{0.0, 0.0, 300, 450}}},
    };
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeCamera camera;
        ASSERT_TRUE(camera.SetViewport(c.viewport));
        ASSERT_TRUE(camera.SetViewRegion(c.region));
        EXPECT_DOUBLE_EQ(camera.Zoom(), c.zoom);
        for (const PixelToWorld& row : c.toWorld) {
            SCOPED_TRACE("VC (" + std::to_string(row.px) + ", " + std::to_string(row.py) + ")");
            double nx = kNaN;
            double ny = kNaN;
            EXPECT_TRUE(camera.VCtoNC(row.px, row.py, nx, ny));
            EXPECT_DOUBLE_EQ(nx, row.nx);
            EXPECT_DOUBLE_EQ(ny, row.ny);
            VrPoint2D<double> nc;
            EXPECT_TRUE(camera.VCtoNC(VrPoint2D<int>(row.px, row.py), nc));
            EXPECT_EQ(nc, VrPoint2D<double>(nx, ny));
        }
        for (const WorldToPixel& row : c.toPixel) {
            SCOPED_TRACE("NC (" + std::to_string(row.nx) + ", " + std::to_string(row.ny) + ")");
            int px = -1;
            int py = -1;
            EXPECT_TRUE(camera.NCtoVC(row.nx, row.ny, px, py));
            EXPECT_EQ(px, row.px);
            EXPECT_EQ(py, row.py);
            VrPoint2D<int> vc;
            EXPECT_TRUE(camera.NCtoVC(VrPoint2D<double>(row.nx, row.ny), vc));
            EXPECT_EQ(vc, VrPoint2D<int>(px, py));
        }
    }
}

TEST(Camera2DConversion, RoundTripCanComeBackOnePixelNearer)
{
    // 640x480 on a square region: zoom 4.8 up to rounding; pixel (1, 1) comes back as (1, 0)
    // because the way back truncates the offset from the top row toward zero.
    ProbeCamera camera;
    camera.SetViewport(0, 0, 640, 480);
    camera.SetViewRegion(kSquare);
    EXPECT_NEAR(camera.Zoom(), 4.8, 1e-12);
    VrPoint2D<double> nc;
    camera.VCtoNC(VrPoint2D<int>(1, 1), nc);
    VrPoint2D<int> back;
    camera.NCtoVC(nc, back);
    EXPECT_EQ(back, VrPoint2D<int>(1, 0));

    // Each whole pixel comes back on itself or one pixel nearer the centre column / top row.
    for (int px = -700; px <= 700; px += 7) {
        for (int py = -500; py <= 500; py += 11) {
            camera.VCtoNC(VrPoint2D<int>(px, py), nc);
            camera.NCtoVC(nc, back);
            const int dx = back.x - px;
            const int dy = back.y - py;
            ASSERT_TRUE(dx == 0 || (px > 320 ? dx == -1 : dx == 1)) << px << ", " << py;
            ASSERT_TRUE(dy == 0 || (py > 0 ? dy == -1 : dy == 1)) << px << ", " << py;
        }
    }
}

TEST(Camera2DConversion, ComputesBothResultsBeforeStoringEither)
{
    // Viewport (0, 0, 800, 400), region (0, 0, 100, 100): zoom 4. Both results come from the
    // state before the call, even when the x result overwrites what the y result reads.
    ConvertIntoOwnFields<UtG2Camera2D> camera;
    camera.SetViewport(0, 0, 800, 400);
    camera.SetViewRegion(kSquare);
    EXPECT_DOUBLE_EQ(camera.PixelIntoTopEdge(400, 40), 90.0);
    EXPECT_DOUBLE_EQ(camera.GetViewRegion().yMax, 50.0);

    camera.SetViewRegion(kSquare);
    EXPECT_EQ(camera.WorldIntoTopRow(100.0, 90.0), 40);
    EXPECT_EQ(camera.GetViewport().yMin, 600);
}

TEST(Camera2DConversion, FollowsAChangedViewportOrRegionAtOnce)
{
    // The regions are written behind the zoom's back: the conversions read them afresh at
    // every call while the zoom factor stays as the last update left it.
    ProbeCamera camera;
    camera.SetViewport(0, 0, 800, 400);
    camera.SetViewRegion(kSquare);
    double nx = 0.0;
    double ny = 0.0;
    int px = 0;
    int py = 0;

    camera.PutViewport({100, 50, 900, 450});
    camera.VCtoNC(500, 50, nx, ny);
    EXPECT_DOUBLE_EQ(nx, 50.0);
    EXPECT_DOUBLE_EQ(ny, 100.0);
    camera.NCtoVC(0.0, 0.0, px, py);
    EXPECT_EQ(px, 300);
    EXPECT_EQ(py, 450);

    camera.PutViewRegion({10.0, 10.0, 110.0, 110.0});
    camera.VCtoNC(500, 50, nx, ny);
    EXPECT_DOUBLE_EQ(nx, 60.0);
    EXPECT_DOUBLE_EQ(ny, 110.0);
    EXPECT_DOUBLE_EQ(camera.Zoom(), 4.0);
}

// --- the zoom factor's rule --------------------------------------------------------------

TEST(Camera2DZoom, FailsWithoutChangeOnAnInvalidViewportOrRegion)
{
    struct Row
    {
        std::string name;
        VrRegion2D<int> viewport;
        VrRegion2D<double> region;
    };
    const VrRegion2D<int> goodViewport(0, 0, 400, 800);
    const std::vector<Row> rows = {
        {"viewport zero width", {5, 0, 5, 400}, kSquare},
        {"viewport zero height", {0, 7, 800, 7}, kSquare},
        {"viewport yMin above yMax", {0, 400, 800, 0}, kSquare},
        {"viewport xMin above xMax", {800, 0, 0, 400}, kSquare},
        {"region zero width", goodViewport, {3.0, 0.0, 3.0, 100.0}},
        {"region xMin above xMax", goodViewport, {100.0, 0.0, 0.0, 100.0}},
        {"region zero height", goodViewport, {0.0, 2.0, 100.0, 2.0}},
        {"region yMin above yMax", goodViewport, {0.0, 100.0, 100.0, 0.0}},
        {"region with NaN", goodViewport, {0.0, kNaN, 100.0, 100.0}},
        {"both invalid", {0, 0, 0, 0}, {1.0, 1.0, 0.0, 0.0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ProbeCamera camera;
        camera.SetViewport(0, 0, 800, 400);
        camera.SetViewRegion(0.0, 0.0, 100.0, 100.0);
        ASSERT_DOUBLE_EQ(camera.Zoom(), 4.0);

        camera.Put(row.viewport, row.region);
        EXPECT_FALSE(camera.UpdateZoomFactor());
        EXPECT_DOUBLE_EQ(camera.Zoom(), 4.0);
        EXPECT_EQ(camera.GetViewport(), row.viewport);
    }
}

TEST(Camera2DZoom, IsTheLargestAtWhichTheRegionFits)
{
    struct Row
    {
        VrRegion2D<int> viewport;
        VrRegion2D<double> region;
        double zoom;
    };
    const std::vector<Row> rows = {
        {{0, 0, 800, 400}, {0.0, 0.0, 100.0, 100.0}, 4.0},   // height-bound
        {{0, 0, 400, 800}, {0.0, 0.0, 100.0, 100.0}, 4.0},   // width-bound
        {{0, 0, 800, 600}, {-2.0, -1.0, 2.0, 2.0}, 200.0},   // equal aspects, r = 1
        {{0, 0, 800, 600}, {0.0, 0.0, 1.0, 10.0}, 60.0},     // narrow region
        {{-50, -50, 50, 50}, {0.0, 0.0, 0.5, 0.25}, 200.0},  // negative pixels
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.region);
        ProbeCamera camera;
        camera.Put(row.viewport, row.region);
        EXPECT_TRUE(camera.UpdateZoomFactor());
        EXPECT_DOUBLE_EQ(camera.Zoom(), row.zoom);
    }
}

// --- copy and assignment -------------------------------------------------------------------

void SetUpDistinctCamera(UtG2Camera2D& camera)
{
    camera.SetViewBound(-10.0, -20.0, -1.0, 30.0, 40.0, 2.0);
    camera.SetViewport(10, 20, 650, 500);
    camera.SetViewRegion(-3.0, -4.0, 7.0, 1.0);
}

TEST(Camera2DCopy, CarriesTheWholeState)
{
    UtG2Camera2D source;
    SetUpDistinctCamera(source);
    const CameraSnapshot before(source);

    UtG2Camera2D copy(source);
    EXPECT_EQ(CameraSnapshot(copy), before);

    UtG2Camera2D assigned;
    assigned.SetViewport(0, 0, 3, 7);
    assigned.SetViewRegion(5.0, 5.0, 6.0, 9.0);
    UtG2Camera2D& result = (assigned = source);
    EXPECT_EQ(&result, &assigned);
    EXPECT_EQ(CameraSnapshot(assigned), before);

    // The copies stand on their own.
    source.SetViewport(0, 0, 1, 1);
    source.SetViewBound(0.0, 0.0, 1.0, 1.0);
    EXPECT_EQ(CameraSnapshot(copy), before);
    EXPECT_EQ(CameraSnapshot(assigned), before);

    // Self-assignment keeps everything.
    const CameraSnapshot own(source);
    UtG2Camera2D& alias = source;
    source = alias;
    EXPECT_EQ(CameraSnapshot(source), own);
}

// --- limits ------------------------------------------------------------------------------

TEST(Camera2DLimits, CheckLimitKeepsTheWorkingRangeAndClampsTheRest)
{
    struct Row
    {
        double in;
        double out;
    };
    const std::vector<Row> rows = {
        {1e-6, 1e-6},
        {1e6, 1e6},
        {1.0, 1.0},
        {4.8, 4.8},
        {ProbeCamera::kMinLimit, ProbeCamera::kMinLimit},
        {ProbeCamera::kMaxLimit, ProbeCamera::kMaxLimit},
        {0.0, ProbeCamera::kMinLimit},
        {-0.0, ProbeCamera::kMinLimit},
        {-3.0, ProbeCamera::kMinLimit},
        {-kInf, ProbeCamera::kMinLimit},
        {1e-300, ProbeCamera::kMinLimit},
        {1e300, ProbeCamera::kMaxLimit},
        {kInf, ProbeCamera::kMaxLimit},
        {kNaN, 1.0},
    };
    ProbeCamera camera;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.in);
        double v = row.in;
        camera.CheckLimit(v);
        EXPECT_EQ(v, row.out);
    }
}

TEST(Camera2DLimits, DegenerateSetUpsLeaveAFinitePositiveZoom)
{
    struct Row
    {
        std::string name;
        VrRegion2D<int> viewport;
        VrRegion2D<double> region;
        double zoom;
    };
    const std::vector<Row> rows = {
        {"tiny region", {0, 0, 800, 600}, {0.0, 0.0, 1e-300, 1e-300}, ProbeCamera::kMaxLimit},
        {"region wider than double", {0, 0, 800, 600}, {-1e308, -1e308, 1e308, 1e308},
         ProbeCamera::kMinLimit},
        {"infinite region", {0, 0, 800, 600}, {-kInf, -kInf, kInf, kInf}, ProbeCamera::kMinLimit},
        {"extreme aspect", {0, 0, 800, 600}, {0.0, 0.0, 1e300, 1e-300}, ProbeCamera::kMaxLimit},
        // The viewport's width does not fit an int; the rule still sees 2^32 - 1 pixels.
        {"viewport wider than int", {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {0.0, 0.0, 1.0, 1.0},
         ProbeCamera::kMaxLimit},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ProbeCamera camera;
        camera.Put(row.viewport, row.region);
        EXPECT_TRUE(camera.UpdateZoomFactor());
        EXPECT_EQ(camera.Zoom(), row.zoom);
    }
}

TEST(Camera2DLimits, PixelsOutsideTheIntRangeClamp)
{
    // Converting an out-of-range double to int is undefined; these rows run under UBSan in
    // the sanitizer build.
    struct Row
    {
        std::string name;
        double nx, ny;
        int px, py;
    };
    const std::vector<Row> rows = {
        {"far right and below", 1e300, -1e300, INT_MAX, INT_MAX},
        {"far left and above", -1e300, 1e300, INT_MIN, INT_MIN},
        {"infinities", kInf, -kInf, INT_MAX, INT_MAX},
        {"NaN lands on the centre column and the top row", kNaN, kNaN, 400, 0},
        {"just past the int range", 50.0 + 2147483648.0 / 4.0, 100.0, INT_MAX, 0},
    };
    ProbeCamera camera;
    camera.SetViewport(0, 0, 800, 400);
    camera.SetViewRegion(kSquare);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        int px = 0;
        int py = 0;
        EXPECT_TRUE(camera.NCtoVC(row.nx, row.ny, px, py));
        EXPECT_EQ(px, row.px);
        EXPECT_EQ(py, row.py);
    }
}

// A finite view region whose edges sum past the double range: its centre used to be inf, so
// every conversion gave inf or INT_MIN after SetViewRegion had reported success.
TEST(Camera2DLimits, HugeFiniteRegionConvertsAroundItsCentre)
{
    UtG2Camera2D camera;
    ASSERT_TRUE(camera.SetViewport(0, 0, 800, 400));
    ASSERT_TRUE(camera.SetViewRegion(1e308, 0.0, 1.7e308, 1.0));
    int px = 0;
    int py = 0;
    EXPECT_TRUE(camera.NCtoVC(1.35e308, 1.0, px, py));
    EXPECT_EQ(px, 400);  // the centre column
    EXPECT_EQ(py, 0);    // the top row
    double nx = 0.0;
    double ny = 0.0;
    EXPECT_TRUE(camera.VCtoNC(400, 0, nx, ny));
    EXPECT_EQ(nx, 1.35e308);
    EXPECT_EQ(ny, 1.0);
    EXPECT_TRUE(camera.VCtoNC(0, 0, nx, ny));
    EXPECT_TRUE(std::isfinite(nx));
    EXPECT_LE(nx, 1.35e308);
}

TEST(Camera2DLimits, ViewportNearTheIntLimitsStaysDefined)
{
    // The centre column 2'050'000'000 is the truncated half of a sum that overflows an int,
    // and 1e8 pixels right of it is past INT_MAX.
    ProbeCamera camera;
    camera.SetViewport(2000000000, 0, 2100000000, 100);
    camera.SetViewRegion(0.0, 0.0, 1000.0, 1.0);
    ASSERT_DOUBLE_EQ(camera.Zoom(), 100.0);

    int px = 0;
    int py = 0;
    camera.NCtoVC(500.0, 1.0, px, py);
    EXPECT_EQ(px, 2050000000);
    EXPECT_EQ(py, 0);
    camera.NCtoVC(500.0 + 1e6, 1.0, px, py);
    EXPECT_EQ(px, INT_MAX);

    double nx = 0.0;
    double ny = 0.0;
    camera.VCtoNC(INT_MIN, INT_MAX, nx, ny);
    EXPECT_DOUBLE_EQ(nx, 500.0 + (-2147483648.0 - 2050000000.0) / 100.0);
    EXPECT_DOUBLE_EQ(ny, -2147483647.0 / 100.0 + 1.0);
}

}  // namespace
