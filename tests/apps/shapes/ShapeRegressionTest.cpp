// SPDX-License-Identifier: MIT
// Regressions found by the fuzzers in the example shapes.
#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

#include "ExShapes.h"

namespace {

// Fuzzer finding (text reader, indexed model against the default model): ExSegment measured
// a point against the closest point a + t * (b - a). With a huge end a and a small end b,
// b - a rounds b away, so at t = 1 the "closest point" came out as the origin instead of b,
// and a point 1.18 from the small end was picked with tolerance 0.5. The distance is now
// taken from the nearer end, so both ends are exact.
TEST(ShapeRegression, SegmentWithHugeFarEndMeasuresFromItsSmallEnd)
{
    struct Row
    {
        const char* name;
        float x1, y1, x2, y2;
    };
    const std::vector<Row> rows = {
        {"huge end first", FLT_MAX, -FLT_MAX, 1.17521477F, 0.0F},
        {"huge end second", 1.17521477F, 0.0F, FLT_MAX, -FLT_MAX},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ExSegment segment(row.x1, row.y1, row.x2, row.y2, 0.5F);
        EXPECT_NEAR(segment.DistanceTo(0.0, 0.0), 1.17521477, 1e-6);
        EXPECT_FALSE(segment.IsPicked(ZnV2DT<float>(0.0F, 0.0F)));
        EXPECT_TRUE(segment.IsPicked(ZnV2DT<float>(1.5F, 0.0F)));
    }
}

}  // namespace
