/*
 * Fills a model with two shapes, checks an area query, then checks that its text, read into a
 * second model, is written back identically.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "ExShapes.h"
#include "UtG2DefaultModel.h"

TEST(ModelSmoke, AddQueryWriteRead)
{
    ASSERT_TRUE(RegisterExampleShapes());
    UtG2DefaultModel model;
    EXPECT_TRUE(model.Add(new ExSegment(0, 0, 10, 10)));
    EXPECT_TRUE(model.Add(ExCircle(5, 5, 2)));
    // The query at the origin must find exactly one of the two shapes.
    EXPECT_EQ(model.GetElementsOverlapedOn(0.f, 0.f, 1.f, 1.f).size(), 1u);
    std::stringstream ss;
    model.Write(ss);
    UtG2DefaultModel other;
    other.Read(ss);
    EXPECT_FALSE(ss.fail());
    std::stringstream again;
    other.Write(again);
    // The source is written afresh here, so a model whose output changed between writes would fail
    // too.
    EXPECT_EQ(again.str(), [&] { std::stringstream s; model.Write(s); return s.str(); }());
}
