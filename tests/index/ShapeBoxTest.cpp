// SPDX-License-Identifier: MIT
// The example shapes' boxes hold their finite points whatever points that are not finite they
// hold (a NaN first point, a NaN first coordinate, an infinity inside), so both models find,
// enclose and pick them alike; a shape with no finite point has an empty box that no query
// matches on either model. The chunk boxes of a polyline's levels follow the same rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ExShapes.h"
#include "UtG2DefaultModel.h"
#include "UtG2IndexedModel.h"
#include "support/Boxes.h"

using testsupport::Box;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
using Points = std::vector<ZnV2DT<float>>;

bool Finite(const ZnV2DT<float>& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

}  // namespace

TEST(ShapeBox, FinitePointsDecideTheBoxOnBothModels)
{
    struct Row
    {
        const char* name;
        std::function<ExShape*()> make;
        bool empty;
        float x1, y1, x2, y2;  // the expected box when not empty
        float pickX, pickY;    // a point on the outline (when not empty)
    };
    const std::vector<Row> rows = {
        {"polyline, NaN first point",
         [] {
             return new ExPolyline(Points{{kNaN, kNaN}, {1, 1}, {3, 2}});
         },
         false, 1, 1, 3, 2, 2, 1.5F},
        {"polyline, NaN first coordinate",
         [] {
             return new ExPolyline(Points{{kNaN, 5}, {1, 1}, {3, 2}});
         },
         false, 1, 1, 3, 2, 3, 2},
        {"polyline, infinity inside",
         [] {
             return new ExPolyline(Points{{0, 0}, {1, 1}, {kInf, 2}, {4, 4}});
         },
         false, 0, 0, 4, 4, 0.5F, 0.5F},
        {"polyline, NaN last point",
         [] {
             return new ExPolyline(Points{{0, 0}, {2, 2}, {kNaN, 1}});
         },
         false, 0, 0, 2, 2, 1, 1},
        {"polyline, no finite point",
         [] {
             return new ExPolyline(Points{{kNaN, kNaN}, {kInf, 1}});
         },
         true, 0, 0, 0, 0, 0, 0},
        {"polyline, no point", [] { return new ExPolyline(Points{}); }, true, 0, 0, 0, 0, 0, 0},
        {"segment, NaN start", [] { return new ExSegment(kNaN, 0, 2, 3); }, false, 2, 3, 2, 3, 2,
         3},
        {"segment, end before start", [] { return new ExSegment(3, 4, 1, -2); }, false, 1, -2, 3, 4,
         2, 1},
        {"segment, end NaN", [] { return new ExSegment(2, 3, 1, kNaN); }, false, 2, 3, 2, 3, 2, 3},
        {"segment, infinite end", [] { return new ExSegment(2, 3, kInf, 1); }, false, 2, 3, 2, 3, 2,
         3},
        {"segment, both ends NaN", [] { return new ExSegment(kNaN, 0, 1, kNaN); }, true, 0, 0, 0, 0,
         0, 0},
        {"rectangle, x1 NaN", [] { return new ExRectangle(kNaN, 1, 4, 3); }, false, 4, 1, 4, 3, 4,
         2},
        {"circle, NaN radius", [] { return new ExCircle(1, 1, kNaN); }, true, 0, 0, 0, 0, 0, 0},
        {"circle, infinite centre", [] { return new ExCircle(kInf, 1, 1); }, true, 0, 0, 0, 0, 0,
         0},
        {"circle, finite", [] { return new ExCircle(1, 1, 1); }, false, 0, 0, 2, 2, 2, 1},
        {"arc, NaN radius", [] { return new ExArc(1, 1, kNaN, 0, 90); }, true, 0, 0, 0, 0, 0, 0},
        {"text, NaN position", [] { return new ExText(kNaN, 0, 1, 0, "A"); }, true, 0, 0, 0, 0, 0,
         0},
        {"feature of no shape", [] { return new ExFeature(); }, true, 0, 0, 0, 0, 0, 0},
        {"feature of a polyline with a NaN first point",
         [] {
             return new ExFeature(std::make_unique<ExPolyline>(Points{{kNaN, 0}, {1, 1}, {3, 2}}),
                                  nullptr);
         },
         false, 1, 1, 3, 2, 2, 1.5F},

    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<ExShape> probe(row.make());
        const ZnMB2DT<float>& box = probe->GetBoundingBox();
        if (row.empty) {
            EXPECT_FALSE(box.valid);
        } else {
            EXPECT_TRUE(box.valid);
            EXPECT_EQ(box.min.x, row.x1);
            EXPECT_EQ(box.min.y, row.y1);
            EXPECT_EQ(box.max.x, row.x2);
            EXPECT_EQ(box.max.y, row.y2);
        }
        UtG2DefaultModel plain;
        UtG2IndexedModel indexed(1.0F);  // a reach beyond the shapes' 0.5 tolerance
        for (UtG2DefaultModel* model : {&plain, static_cast<UtG2DefaultModel*>(&indexed)}) {
            SCOPED_TRACE(model == &plain ? "default model" : "indexed model");
            ExShape* shape = row.make();
            ASSERT_TRUE(model->Add(shape));
            const ZnMB2DT<float> around = Box(row.x1 - 1, row.y1 - 1, row.x2 + 1, row.y2 + 1);
            const ZnMB2DT<float> huge = Box(-1e30F, -1e30F, 1e30F, 1e30F);
            const std::size_t found = row.empty ? 0U : 1U;
            EXPECT_EQ(model->GetElementsOverlapedOn(around).size(), found);
            EXPECT_EQ(model->GetElementsIncludedIn(around).size(), found);
            EXPECT_EQ(model->GetElementsOverlapedOn(huge).size(), found);
            if (row.empty) {
                EXPECT_TRUE(model->GetElementsOverlapedOn(Box(-0.1F, -0.1F, 0.1F, 0.1F)).empty())
                    << "an empty box is not the point at the origin";
            }
            // A point on the finite part of the outline (a segment or rectangle with a corner
            // that is not finite has no outline to pick: NaN rows pick nothing on either).
            const ZnV2DT<float> at(row.pickX, row.pickY);
            const bool pickable = !row.empty && !std::isnan(probe->DistanceTo(at.x, at.y));
            EXPECT_EQ(model->GetElementsPickedBy(at), pickable ? shape : nullptr);
            for (G2BsEntity* e : model->Remove(huge)) {
                delete e;
            }
            EXPECT_EQ(model->Remove(shape), row.empty ? shape : nullptr);
            if (row.empty) {
                delete shape;  // never inside a box, so Remove(box) left it
            }
        }
    }
}

// An arc whose points partly lie beyond the float range: those are left out (the box keeps the
// finite ones and no corner becomes infinite).
TEST(ShapeBox, ArcPointsBeyondTheFloatRangeAreLeftOut)
{
    const ExArc arc(3e38F, 0, 3e38F, 0, 180);  // from (6e38, 0), beyond, to (0, 0)
    const ZnMB2DT<float>& box = arc.GetBoundingBox();
    ASSERT_TRUE(box.valid);
    for (const float v : {box.min.x, box.min.y, box.max.x, box.max.y}) {
        EXPECT_TRUE(std::isfinite(v)) << v;
    }
    EXPECT_EQ(box.max.y, 3e38F);  // the top of the arc, at 90 degrees
}

// Every chunk box of every level encloses the finite points of its chunk, however many points
// that are not finite stand at chunk starts, alone or in runs, or in one coordinate only.
TEST(ShapeBox, LevelChunkBoxesHoldTheirFinitePoints)
{
    Points points;
    for (int i = 0; i < 20000; ++i) {
        const float x = static_cast<float>(i) * 0.25F;
        const float y = std::sin(static_cast<float>(i) * 0.01F) * 300.0F;
        if (i % 32 == 0) {
            points.emplace_back(kNaN, kNaN);  // a chunk start that is not finite
        } else if (i % 97 == 0) {
            points.emplace_back(x, kNaN);  // one coordinate not finite
        } else if (i % 1001 < 3) {
            points.emplace_back(kInf, y);  // a short run
        } else {
            points.emplace_back(x, y);
        }
    }
    ExPolyline polyline(points);
    const ZnMB2DT<float>& whole = polyline.GetBoundingBox();
    for (const ZnV2DT<float>& p : points) {
        if (Finite(p)) {
            ASSERT_TRUE(whole.Includes(Box(p.x, p.y, p.x, p.y), 0.0F));
        }
    }
    for (const int exponent : {-4, 0, 3, 9, 12}) {
        SCOPED_TRACE("level 2^" + std::to_string(exponent));
        const ExPolyline::Level& level = polyline.GetLevel(exponent);
        const std::size_t n = level.points.size();
        std::size_t outside = 0;
        for (std::size_t chunk = 0; chunk < level.boxes.size(); ++chunk) {
            const std::size_t first = chunk * ExPolyline::ChunkPoints;
            const std::size_t last = std::min(first + ExPolyline::ChunkPoints, n - 1);
            const ZnMB2DT<float>& box = level.boxes[chunk];
            bool anyFinite = false;
            for (std::size_t i = first; i <= last; ++i) {
                const ZnV2DT<float>& p = level.points[i];
                if (Finite(p)) {
                    anyFinite = true;
                    outside += box.Includes(Box(p.x, p.y, p.x, p.y), 0.0F) ? 0U : 1U;
                }
            }
            EXPECT_EQ(box.valid, anyFinite) << "chunk " << chunk;
        }
        EXPECT_EQ(outside, 0U) << "finite points outside their chunk's box";
    }
}
