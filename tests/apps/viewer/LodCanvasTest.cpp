// SPDX-License-Identifier: MIT
// The viewer's level of detail: pixels placed by the camera's own rule, points of a polyline in
// one pixel merged, pieces off screen dropped and crossing ones clipped, dots only on dark
// pixels, chunks skipped without changing the result, chains plotted as their pixels once, and
// the polyline's simplified levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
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

bool Same(const ZnV2DT<float>& a, const ZnV2DT<float>& b)
{
    return a.x == b.x && a.y == b.y;
}

// Distance from p to the piece a-b.
double Distance(const ZnV2DT<float>& p, const ZnV2DT<float>& a, const ZnV2DT<float>& b)
{
    const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
    const double length2 = dx * dx + dy * dy;
    double t = length2 > 0.0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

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

// At three zooms, `walk` drawn whole and drawn through the chunk boxes of `full` (its level
// with every point) give the same chains and dots.
void ExpectChunksDrawAsWhole(const Points& walk, const ExPolyline::Level& full)
{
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

// A box lights the pixels from that of its upper-left corner to that of its lower-right one
// (left of the anchor, offsets truncate toward it: x 30.2 is in pixel 31), each once a frame,
// only inside the window; one that is not finite lights nothing.
TEST(LodCanvasTest, BoxesLightThePixelsTheirCornersSpan)
{
    auto box = [](float x0, float y0, float x1, float y1) {
        ZnMB2DT<float> b;
        b.Extend(x0, y0);
        b.Extend(x1, y1);
        return b;
    };
    const float inf = std::numeric_limits<float>::infinity();
    struct Row
    {
        const char* name;
        ZnMB2DT<float> box;
        std::vector<Pixel> lit;
    };
    const Row rows[] = {
        {"inside one pixel", box(30.2F, 30.2F, 30.7F, 30.9F), {{31, 49}}},
        {"across a column", box(30.7F, 30.2F, 31.3F, 30.9F), {{31, 49}, {32, 49}}},
        {"across a corner",
         box(30.7F, 29.8F, 31.3F, 30.4F),
         {{31, 49}, {32, 49}, {31, 50}, {32, 50}}},
        {"half off the window", box(99.5F, 10.2F, 100.5F, 10.4F), {{99, 69}}},
        {"beside the window", box(130.0F, 10.0F, 130.5F, 10.5F), {}},
        {"not finite", box(-inf, 10.0F, 20.0F, 10.5F), {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LodCanvas canvas;
        canvas.BeginFrame(UnitView());
        std::vector<Pixel> dots;
        canvas.LightBox(row.box, dots);
        EXPECT_EQ(dots, row.lit);
        dots.clear();
        canvas.LightBox(row.box, dots);
        EXPECT_TRUE(dots.empty()) << "lit twice";
    }
    // A box far larger than the window lights the window's pixels, each once.
    LodCanvas canvas;
    canvas.BeginFrame(UnitView());
    std::vector<Pixel> dots;
    canvas.LightBox(box(-1e30F, -1e30F, 1e30F, 1e30F), dots);
    EXPECT_EQ(dots.size(), std::size_t{100 * 80});
}

// Boxes marked and taken at the end light the pixels LightBox lights, each once, and none that
// another call lit: random boxes under a pixel and a few larger ones, in and around a window
// whose anchor is not at its corner, and at the window's edges.
TEST(LodCanvasTest, MarkedBoxesLightWhatLightBoxLights)
{
    LodView view = UnitView();
    view.centerX = 47.3;
    view.top = 77.6;
    view.zoom = 1.7;
    view.anchorX = 40;
    view.anchorY = 7;
    view.left = 3;
    view.upper = 2;
    view.right = 70;  // not a whole number of words a row
    view.lower = 51;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> where(-10.0F, 90.0F), size(0.0F, 0.6F);
    std::uniform_int_distribution<int> large(0, 20);
    std::vector<ZnMB2DT<float>> boxes;
    for (int i = 0; i < 3000; ++i) {
        ZnMB2DT<float> b;
        const float x = where(random), y = where(random);
        const float grow = large(random) == 0 ? 3.0F : 1.0F;
        b.Extend(x, y);
        b.Extend(x + size(random) * grow, y + size(random) * grow);
        boxes.push_back(b);
    }
    const float inf = std::numeric_limits<float>::infinity();
    ZnMB2DT<float> notFinite;
    notFinite.Extend(-inf, 10.0F);
    notFinite.Extend(20.0F, 10.5F);
    boxes.push_back(notFinite);

    auto sorted = [](std::vector<Pixel> pixels) {
        std::sort(pixels.begin(), pixels.end(), [](const Pixel& a, const Pixel& b) {
            return a.y != b.y ? a.y < b.y : a.x < b.x;
        });
        return pixels;
    };
    LodCanvas plain;
    plain.BeginFrame(view);
    std::vector<Pixel> expected;
    for (const ZnMB2DT<float>& b : boxes) {
        plain.LightBox(b, expected);
    }
    // A corner of a box lit before the boxes and one after: neither pixel is sent twice.
    LodCanvas marked;
    marked.BeginFrame(view);
    std::vector<Pixel> got;
    int px = 0, py = 0;
    if (marked.LightPoint(boxes[0].min.x, boxes[0].min.y, px, py)) {
        got.push_back({px, py});
    }
    for (const ZnMB2DT<float>& b : boxes) {
        marked.MarkBox(b, got);
    }
    if (marked.LightPoint(boxes[1].max.x, boxes[1].max.y, px, py)) {
        got.push_back({px, py});
    }
    marked.TakeMarked(got);
    EXPECT_EQ(sorted(got), sorted(expected));
    // Each box of a sweep across the window alone, so that no other box lights its pixels:
    // boxes across two columns at every column, word boundaries of the bits included.
    for (int i = 0; i < 700; ++i) {
        ZnMB2DT<float> b;
        const float x = 23.5F + 0.061F * static_cast<float>(i);
        const float y = 77.6F - 0.35F - 0.0013F * static_cast<float>(i);
        b.Extend(x, y);
        b.Extend(x + 0.4F, y + 0.3F);
        SCOPED_TRACE(i);
        LodCanvas one, other;
        one.BeginFrame(view);
        other.BeginFrame(view);
        std::vector<Pixel> lit, taken;
        one.LightBox(b, lit);
        other.MarkBox(b, taken);
        other.TakeMarked(taken);
        ASSERT_EQ(sorted(taken), sorted(lit));
    }
    std::vector<Pixel> again;
    marked.TakeMarked(again);
    marked.MarkBox(boxes[0], again);
    marked.TakeMarked(again);
    EXPECT_TRUE(again.empty()) << "lit twice";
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

    ExpectChunksDrawAsWhole(walk, full);

    // A coarse level: the kept points are points of the walk in order, first and last among
    // them, and no dropped point lies farther than the tolerance (32 units) from the piece
    // between the kept points around it; chunk boxes enclose their points.
    const ExPolyline::Level& coarse = polyline.GetLevel(5);
    ASSERT_LT(coarse.points.size() * 4, walk.size());
    EXPECT_TRUE(Same(coarse.points.front(), walk.front()));
    EXPECT_TRUE(Same(coarse.points.back(), walk.back()));
    std::size_t k = 0;  // coarse.points[k] is the last kept point at or before walk[i]
    for (std::size_t i = 1; i < walk.size(); ++i) {
        if (k + 1 < coarse.points.size() && Same(walk[i], coarse.points[k + 1])) {
            ++k;
            continue;
        }
        ASSERT_LT(k + 1, coarse.points.size()) << i;
        EXPECT_LE(Distance(walk[i], coarse.points[k], coarse.points[k + 1]), 32.0) << i;
    }
    EXPECT_EQ(k + 1, coarse.points.size());
    ASSERT_EQ(coarse.boxes.size(), (coarse.points.size() - 2) / ExPolyline::ChunkPoints + 1);
    for (std::size_t c = 0; c < coarse.boxes.size(); ++c) {
        const std::size_t first = c * ExPolyline::ChunkPoints;
        const std::size_t last =
            std::min(first + ExPolyline::ChunkPoints, coarse.points.size() - 1);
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

// The same comparison over many walks made from the generator's raw output, which every
// standard library gives alike (the distributions differ between them). Regression: a chunk
// off screen was skipped from its first point on, so the piece into that point, the last of
// the chunk before, was lost where it crossed the window (seen under libc++'s normal
// distribution in the test above: a chain one pixel short).
TEST(LodCanvasTest, ChunkSkippingKeepsThePieceIntoASkippedChunk)
{
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        auto step = [&random]() {
            double sum = 0.0;
            for (int k = 0; k < 3; ++k) {
                sum += static_cast<double>(random()) / 4294967296.0 - 0.5;
            }
            return static_cast<float>(sum * 6.0);
        };
        Points walk = {{50, 40}};
        for (int i = 0; i < 3000; ++i) {
            const float dx = step();
            const float dy = step();
            walk.push_back({walk.back().x + dx, walk.back().y + dy});
        }
        ExPolyline polyline(walk);
        ExpectChunksDrawAsWhole(walk, polyline.GetLevel(-30));
        if (::testing::Test::HasFailure()) {
            return;
        }
    }
}

std::vector<Pixel> Plot(LodCanvas& canvas, const Points& polyline,
                        const ExPolyline::Level* level = nullptr)
{
    std::vector<Pixel> dots;
    if (level != nullptr) {
        canvas.PlotPolyline(level->points, dots, &level->boxes, ExPolyline::ChunkPoints);
    } else {
        canvas.PlotPolyline(polyline, dots);
    }
    return dots;
}

// Distance from pixel p to the piece a-b, all in pixels.
double PixelDistance(const Pixel& p, const Pixel& a, const Pixel& b)
{
    return Distance({static_cast<float>(p.x), static_cast<float>(p.y)},
                    {static_cast<float>(a.x), static_cast<float>(a.y)},
                    {static_cast<float>(b.x), static_cast<float>(b.y)});
}

TEST(LodCanvasTest, PlottedPixelsAreTheChainsRasterisedOnce)
{
    struct Row
    {
        const char* name;
        Points polyline;
        std::vector<Pixel> pixels;
    };
    // Pixels as in PolylinesBecomePixelChains: right of the anchor [x, x + 1), y down from 80.
    const std::vector<Row> rows = {
        {"a row of pixels, end included",
         {{60, 10}, {64, 10}},
         {{60, 70}, {61, 70}, {62, 70}, {63, 70}, {64, 70}}},
        {"a diagonal steps both ways at once",
         {{60, 10}, {63, 13}},
         {{60, 70}, {61, 69}, {62, 68}, {63, 67}}},
        {"a corner's pixel once",
         {{60, 10}, {62, 10}, {62, 12}},
         {{60, 70}, {61, 70}, {62, 70}, {62, 69}, {62, 68}}},
        {"a line back over itself adds nothing",
         {{60, 10}, {62, 10}, {60, 10}},
         {{60, 70}, {61, 70}, {62, 70}}},
        {"a chain in one pixel is its pixel", {{55.2F, 5.2F}, {55.7F, 5.3F}}, {{55, 74}}},
        {"wholly outside", {{-50, -50}, {-10, -60}}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LodCanvas canvas;
        canvas.BeginFrame(UnitView());
        EXPECT_EQ(Plot(canvas, row.polyline), row.pixels);
        // Everything is lit now: the same polyline again plots nothing, and no dot lands there.
        EXPECT_TRUE(Plot(canvas, row.polyline).empty());
        for (const Pixel& p : row.pixels) {
            int px = 0, py = 0;
            EXPECT_FALSE(canvas.LightPoint(p.x + 0.5, 80.0 - p.y - 0.5, px, py));
        }
    }

    // A random walk at several zooms: each pixel once, every vertex of the chains among them,
    // each pixel within a pixel's half-diagonal of a piece, no more pixels than the pieces'
    // steps, and chunk skipping plots the same pixels.
    std::mt19937 random(5);
    std::normal_distribution<float> step(0.0F, 4.0F);
    Points walk = {{50, 40}};
    for (int i = 0; i < 600; ++i) {
        walk.push_back({walk.back().x + step(random), walk.back().y + step(random)});
    }
    ExPolyline polyline(walk);
    const ExPolyline::Level& full = polyline.GetLevel(-30);
    for (double zoom : {1.0, 0.25, 4.0}) {
        SCOPED_TRACE(zoom);
        LodView view = UnitView();
        view.zoom = zoom;
        LodCanvas canvas;
        canvas.BeginFrame(view);
        const Drawn chains = Draw(canvas, walk);
        canvas.BeginFrame(view);
        const std::vector<Pixel> pixels = Plot(canvas, walk);
        canvas.BeginFrame(view);
        EXPECT_EQ(Plot(canvas, walk, &full), pixels);

        auto key = [](const Pixel& p) { return std::make_pair(p.x, p.y); };
        std::vector<std::pair<int, int>> seen;
        for (const Pixel& p : pixels) {
            seen.push_back(key(p));
            EXPECT_TRUE(p.x >= 0 && p.x < 100 && p.y >= 0 && p.y < 80) << p.x << ' ' << p.y;
        }
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
        std::size_t steps = 0;
        for (const std::vector<Pixel>& chain : chains.chains) {
            for (std::size_t k = 0; k < chain.size(); ++k) {
                const Pixel& v = chain[k];
                if (v.x >= 0 && v.x < 100 && v.y >= 0 && v.y < 80) {
                    EXPECT_TRUE(std::binary_search(seen.begin(), seen.end(), key(v)));
                }
                if (k > 0) {
                    steps += static_cast<std::size_t>(
                        std::max(std::abs(v.x - chain[k - 1].x), std::abs(v.y - chain[k - 1].y)));
                }
            }
            steps += 1;
        }
        EXPECT_LE(pixels.size(), steps + chains.dots.size());
        for (const Pixel& p : pixels) {
            double nearest = std::numeric_limits<double>::infinity();
            for (const std::vector<Pixel>& chain : chains.chains) {
                for (std::size_t k = 1; k < chain.size(); ++k) {
                    nearest = std::min(nearest, PixelDistance(p, chain[k - 1], chain[k]));
                }
            }
            for (const Pixel& d : chains.dots) {
                nearest = std::min(nearest, PixelDistance(p, d, d));
            }
            EXPECT_LE(nearest, 0.7072) << p.x << ' ' << p.y;
        }
    }
}

TEST(LodCanvasTest, LevelsKeepBreaksRingsAndTheirTolerance)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Fine steps along lines, with points that are not finite in between: those points and
    // their neighbours stay, so the drawing breaks the line where the full polyline breaks it.
    Points broken;
    for (int i = 0; i <= 40; ++i) {
        broken.push_back({static_cast<float>(i), 0.0F});
    }
    broken.push_back({nan, 1.0F});
    for (int i = 0; i <= 40; ++i) {
        broken.push_back({static_cast<float>(i), 10.0F});
    }
    broken.push_back({inf, 2.0F});
    broken.push_back({3.0F, 4.0F});
    ExPolyline polyline(broken);
    const Points& kept = polyline.GetLevel(2).points;
    const Points expected = {{0, 0}, {40, 0}, {nan, 1}, {0, 10}, {40, 10}, {inf, 2}, {3, 4}};
    ASSERT_EQ(kept.size(), expected.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
        EXPECT_TRUE(Same(kept[i], expected[i]) ||
                    (std::isnan(kept[i].x) && std::isnan(expected[i].x)))
            << i;
    }

    // A closed ring (a circle of radius 100 in 4000 points) keeps its first point twice and
    // stays within the tolerance of 1 unit; an inward spiral of 200000 points (every stretch
    // curving, long runs for the splitting) too.
    struct Case
    {
        const char* name;
        int points;
        double turns;
        double shrink;  // radius lost per turn
    };
    for (const Case& c : {Case{"ring", 4000, 1.0, 0.0}, Case{"spiral", 200000, 500.0, 0.19}}) {
        SCOPED_TRACE(c.name);
        Points curve;
        for (int i = 0; i < c.points; ++i) {
            const double turn = c.turns * i / (c.points - 1);
            const double radius = 100.0 - c.shrink * turn;
            const double angle = 2.0 * 3.14159265358979323846 * turn;
            curve.push_back({static_cast<float>(radius * std::cos(angle)),
                             static_cast<float>(radius * std::sin(angle))});
        }
        if (c.shrink == 0.0) {
            curve.back() = curve.front();
        }
        ExPolyline shape(curve);
        const Points& level = shape.GetLevel(0).points;
        ASSERT_GE(level.size(), 2U);
        ASSERT_LT(level.size() * 2, curve.size());
        EXPECT_TRUE(Same(level.front(), curve.front()));
        EXPECT_TRUE(Same(level.back(), curve.back()));
        std::size_t k = 0;
        double worst = 0.0;
        for (std::size_t i = 1; i < curve.size(); ++i) {
            if (k + 1 < level.size() && Same(curve[i], level[k + 1])) {
                ++k;
            } else if (k + 1 < level.size()) {
                worst = std::max(worst, Distance(curve[i], level[k], level[k + 1]));
            }
        }
        EXPECT_EQ(k + 1, level.size());
        EXPECT_LE(worst, 1.0);
    }
}

TEST(LodCanvasTest, LevelsFollowMovesAndCopiesKeepTheirOwn)
{
    // A level built before a move must not be drawn after it, on the moved polyline or on a
    // copy made before the move (copies share the levels built so far).
    Points zigzag;
    for (int i = 0; i < 200; ++i) {
        zigzag.push_back({static_cast<float>(i), (i % 2 == 0) ? 0.0F : 0.1F});
    }
    ExPolyline original(zigzag);
    const std::size_t kept = original.GetLevel(0).points.size();
    ASSERT_LT(kept * 2, zigzag.size());
    std::unique_ptr<G2BsEntity> copy(original.Clone());
    auto* moved = dynamic_cast<ExPolyline*>(copy.get());
    ASSERT_NE(moved, nullptr);
    moved->MoveBy(10.0F, 20.0F);
    const ExPolyline::Level& after = moved->GetLevel(0);
    ASSERT_EQ(after.points.size(), kept);
    EXPECT_EQ(after.points.front().x, 10.0F);
    EXPECT_EQ(after.points.front().y, 20.0F);
    EXPECT_FLOAT_EQ(after.boxes.front().min.y, 20.0F);
    const ExPolyline::Level& untouched = original.GetLevel(0);
    EXPECT_EQ(untouched.points.front().x, 0.0F);
    EXPECT_EQ(untouched.points.front().y, 0.0F);
}

}  // namespace
