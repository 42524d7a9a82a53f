// SPDX-License-Identifier: MIT
// The viewer's level of detail: pixels placed by the camera's own rule, points of a polyline in
// one pixel merged, pieces off screen dropped and crossing ones clipped, dots only on dark
// pixels, chunks skipped without changing the result, and the polyline's grid levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "ExShapes.h"
#include "LodCanvas.h"
#include "UtG2Camera2D.h"

namespace {

struct Pixel
{
    int x;
    int y;
    bool operator==(const Pixel& o) const { return x == o.x && y == o.y; }
};
using Points = std::vector<ZnV2DT<float>>;

// A 100 x 80 window showing world x 0..100 and y 0..80 at one pixel per unit.
LodView UnitView()
{
    LodView view;
    view.centerX = 50.0;
    view.top = 80.0;
    view.zoom = 1.0;
    view.anchorX = 50;
    view.anchorY = 0;
    view.right = 100;
    view.lower = 80;
    return view;
}

struct Drawn
{
    std::vector<std::vector<Pixel>> chains;
    std::vector<Pixel> dots;
};

Drawn Draw(LodCanvas& canvas, const Points& polyline, const ExPolyline::Level* level = nullptr)
{
    std::vector<Pixel> points, dots;
    std::vector<std::size_t> starts;
    if (level != nullptr) {
        canvas.AppendPolyline(level->points, points, starts, dots, &level->boxes,
                              ExPolyline::ChunkPoints);
    } else {
        canvas.AppendPolyline(polyline, points, starts, dots);
    }
    Drawn drawn;
    drawn.dots = dots;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : points.size();
        drawn.chains.emplace_back(points.begin() + static_cast<std::ptrdiff_t>(starts[i]),
                                  points.begin() + static_cast<std::ptrdiff_t>(end));
    }
    return drawn;
}

TEST(LodCanvasTest, PixelsFollowTheCameraRule)
{
    // Odd sizes and a region that is not pixel-aligned, so that truncation and the anchor show.
    UtG2Camera2D camera;
    camera.SetViewport(VrRegion2D<int>(0, 0, 641, 479));
    camera.SetViewRegion(VrRegion2D<double>(-13.7, 2.1, 1003.3, 771.9));
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    camera.VCtoNC(0, 0, x0, y0);
    camera.VCtoNC(1000, 0, x1, y1);
    LodCanvas canvas;
    canvas.BeginFrame(LodViewOf(camera, 1000.0 / (x1 - x0)));
    std::mt19937 random(7);
    std::uniform_real_distribution<double> ux(-13.0, 1003.0), uy(3.0, 771.0);
    int compared = 0;
    for (int i = 0; i < 2000; ++i) {
        const double x = ux(random), y = uy(random);
        int px = 0, py = 0, cx = 0, cy = 0;
        camera.NCtoVC(x, y, cx, cy);
        if (canvas.LightPoint(x, y, px, py)) {
            EXPECT_EQ(px, cx) << x << ' ' << y;
            EXPECT_EQ(py, cy) << x << ' ' << y;
            ++compared;
        }
    }
    EXPECT_GT(compared, 1500);
}

TEST(LodCanvasTest, PolylinesBecomePixelChains)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row
    {
        const char* name;
        Points polyline;
        std::vector<std::vector<Pixel>> chains;
        std::vector<Pixel> dots;
    };
    // Right of the anchor (x >= 50) a pixel is [x, x + 1); rows count down from y = 80.
    const std::vector<Row> rows = {
        {"points in one pixel merged",
         {{60.1F, 70.1F}, {60.5F, 70.7F}, {60.9F, 70.2F}, {70.5F, 70.5F}, {70.6F, 70.6F}},
         {{{60, 9}, {70, 9}}},
         {}},
        {"a piece beyond one side breaks the chain; crossing pieces end a pixel outside",
         {{60, 10}, {70, 10}, {200, 10}, {300, 10}, {80, 20}, {90, 20}},
         {{{60, 70}, {70, 70}, {101, 70}}, {{101, 60}, {80, 60}, {90, 60}}},
         {}},
        {"a piece across the whole window is clipped at both ends",
         {{-1e30F, 40}, {1e30F, 40}},
         {{{-1, 40}, {101, 40}}},
         {}},
        {"a chain inside one pixel is a dot", {{55.2F, 5.2F}, {55.7F, 5.3F}}, {}, {{55, 74}}},
        {"one point is a dot", {{60.5F, 30.5F}}, {}, {{60, 49}}},
        {"NaN and infinity break the chain",
         {{60, 10}, {70, 10}, {nan, 10}, {80, 10}, {90, 10}, {inf, inf}, {95, 10}},
         {{{60, 70}, {70, 70}}, {{80, 70}, {90, 70}}},
         {}},
        {"wholly outside", {{-50, -50}, {-10, -60}}, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LodCanvas canvas;
        canvas.BeginFrame(UnitView());
        const Drawn drawn = Draw(canvas, row.polyline);
        EXPECT_EQ(drawn.chains, row.chains);
        EXPECT_EQ(drawn.dots, row.dots);
    }
}

TEST(LodCanvasTest, DotsOnlyWhereNothingIsLit)
{
    LodCanvas canvas;
    canvas.BeginFrame(UnitView());
    int px = 0, py = 0;
    EXPECT_TRUE(canvas.LightPoint(30.2, 30.2, px, py));
    EXPECT_FALSE(canvas.LightPoint(30.8, 30.9, px, py));  // same pixel
    EXPECT_FALSE(canvas.LightPoint(500, 30, px, py));     // outside
    // A chain's vertices light their pixels; a tiny polyline there adds no dot.
    Draw(canvas, {{10.5F, 10.5F}, {20.5F, 10.5F}});
    EXPECT_TRUE(Draw(canvas, {{10.6F, 10.6F}, {10.7F, 10.7F}}).dots.empty());
    EXPECT_FALSE(canvas.LightPoint(20.1, 10.9, px, py));
    // A new frame starts dark.
    canvas.BeginFrame(UnitView());
    EXPECT_TRUE(canvas.LightPoint(30.2, 30.2, px, py));
    // A view without pixels or zoom draws nothing.
    LodView none = UnitView();
    none.zoom = std::numeric_limits<double>::quiet_NaN();
    canvas.BeginFrame(none);
    EXPECT_FALSE(canvas.LightPoint(30.2, 30.2, px, py));
    EXPECT_TRUE(Draw(canvas, {{10, 10}, {20, 10}}).chains.empty());
}

TEST(LodCanvasTest, LevelsAndChunkSkippingDrawWhatTheFullPolylineDraws)
{
    // A random walk that leaves the window and comes back many times.
    std::mt19937 random(11);
    std::normal_distribution<float> step(0.0F, 3.0F);
    Points walk = {{50, 40}};
    for (int i = 0; i < 5000; ++i) {
        walk.push_back({walk.back().x + step(random), walk.back().y + step(random)});
    }
    ExPolyline polyline(walk);
    const ExPolyline::Level& full = polyline.GetLevel(-30);  // cells far under a pixel
    EXPECT_EQ(full.points.size(), walk.size());

    LodCanvas canvas;
    for (double zoom : {1.0, 0.25, 4.0}) {
        SCOPED_TRACE(zoom);
        LodView view = UnitView();
        view.zoom = zoom;
        canvas.BeginFrame(view);
        const Drawn plain = Draw(canvas, walk);
        canvas.BeginFrame(view);
        const Drawn chunked = Draw(canvas, walk, &full);
        EXPECT_EQ(chunked.chains, plain.chains);
        EXPECT_EQ(chunked.dots, plain.dots);
    }

    // A coarse grid: first and last kept, no two consecutive kept points in one cell, every
    // dropped point in the cell of the kept point before it; chunk boxes enclose their points.
    const ExPolyline::Level& coarse = polyline.GetLevel(5);  // cells of 32 units
    ASSERT_LT(coarse.points.size() * 2, walk.size());
    EXPECT_EQ(coarse.points.front().x, walk.front().x);
    EXPECT_EQ(coarse.points.back().y, walk.back().y);
    auto cell = [](const ZnV2DT<float>& p) {
        return std::make_pair(std::floor(p.x / 32.0), std::floor(p.y / 32.0));
    };
    std::size_t k = 0;
    for (std::size_t i = 0; i + 1 < walk.size(); ++i) {
        if (k + 1 < coarse.points.size() && walk[i].x == coarse.points[k + 1].x &&
            walk[i].y == coarse.points[k + 1].y) {
            ++k;
            EXPECT_NE(cell(coarse.points[k]), cell(coarse.points[k - 1]));
        } else {
            EXPECT_EQ(cell(walk[i]), cell(coarse.points[k])) << i;
        }
    }
    ASSERT_EQ(coarse.boxes.size(), (coarse.points.size() - 2) / ExPolyline::ChunkPoints + 1);
    for (std::size_t c = 0; c < coarse.boxes.size(); ++c) {
        const std::size_t first = c * ExPolyline::ChunkPoints;
        const std::size_t last = std::min(first + ExPolyline::ChunkPoints, coarse.points.size() - 1);
        for (std::size_t i = first; i <= last; ++i) {
            EXPECT_TRUE(coarse.boxes[c].min.x <= coarse.points[i].x &&
                        coarse.points[i].x <= coarse.boxes[c].max.x &&
                        coarse.boxes[c].min.y <= coarse.points[i].y &&
                        coarse.points[i].y <= coarse.boxes[c].max.y)
                << c << ' ' << i;
        }
    }
    // Set drops the levels.
    polyline.Set({{0, 0}, {1, 1}});
    EXPECT_EQ(polyline.GetLevel(3).points.size(), 2U);
}

}  // namespace
