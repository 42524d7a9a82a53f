// SPDX-License-Identifier: MIT
// Every shape of the list, from its name: registered with the factory, its text read back to
// the same text, its box around its outline, and drawn by the SVG draw manager (which draws
// through the shapes' visitor). A shape added to the list needs a sample text here, or the
// first test fails.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "BsObjectFactory.h"
#include "DemoView.h"
#include "EntityLabels.h"
#include "ExShapes.h"
#include "SvgDrawMngr.h"
#include "UtG2DefaultModel.h"

namespace {

// A sample of each shape, as its text, with the SVG element it draws as.
struct Sample
{
    std::string text;
    std::string element;
};

const std::map<std::string, Sample>& Samples()
{
    static const std::map<std::string, Sample> samples = {
        {"Segment", {"Segment 10 10 60 40 0.5", "<line "}},
        {"Rectangle", {"Rectangle 20 30 50 60 0.5", "<rect "}},
        {"Circle", {"Circle 120 80 15 0.5", "<circle "}},
        {"Polyline", {"Polyline 3 0 0 40 10 80 0 0.5", "<polyline "}},
        {"Arc", {"Arc 100 100 30 0 90 0.5", "<path "}},
        {"Text", {"Text 10 150 12 30 \"New York\" 0.5", "<text "}},
    };
    return samples;
}

std::unique_ptr<ExShape> Read(const std::string& text)
{
    std::istringstream in(text);
    std::string name;
    in >> name;
    std::unique_ptr<G2BsEntity> entity(static_cast<G2BsEntity*>(BsCreateObjectByClassName(name.c_str())));
    auto* shape = dynamic_cast<ExShape*>(entity.get());
    if (shape == nullptr) {
        return nullptr;
    }
    entity.release();
    shape->Read(in);
    return std::unique_ptr<ExShape>(in ? shape : (delete shape, nullptr));
}

std::string Text(G2BsEntity& entity)
{
    std::ostringstream out;
    entity.Write(out);
    return out.str();
}

TEST(ShapeListTest, EveryListedShapeIsRegisteredAndItsTextReadsBackTheSame)
{
    ASSERT_TRUE(RegisterExampleShapes());
    for (const char* name : ExShapeNames()) {
        SCOPED_TRACE(name);
        const auto sample = Samples().find(name);
        ASSERT_NE(sample, Samples().end()) << "no sample for a listed shape: add one above";
        std::unique_ptr<ExShape> shape = Read(sample->second.text);
        ASSERT_NE(shape, nullptr);
        EXPECT_EQ(Text(*shape), sample->second.text);
        std::unique_ptr<G2BsEntity> copy(shape->Clone());
        EXPECT_EQ(Text(*copy), sample->second.text);
        // The outline lies in the box, and every end point is picked.
        const ZnMB2DT<float>& box = shape->GetBoundingBox();
        ASSERT_TRUE(box.valid);
        for (const ZnV2DT<float>& end : shape->GetEndPoints()) {
            EXPECT_TRUE(box.min.x <= end.x && end.x <= box.max.x && box.min.y <= end.y &&
                        end.y <= box.max.y)
                << end.x << " " << end.y;
        }
    }
}

TEST(ShapeListTest, TheSvgDrawManagerDrawsEveryShape)
{
    ASSERT_TRUE(RegisterExampleShapes());
    EntityLabels labels;
    DemoView view(labels);
    ASSERT_TRUE(view.Fit(400, 300, VrRegion2D<double>(-10, -10, 200, 200), 0.0));
    for (const char* name : ExShapeNames()) {
        SCOPED_TRACE(name);
        const Sample& sample = Samples().at(name);
        UtG2DefaultModel model;
        ASSERT_TRUE(model.Add(Read(sample.text).release()));
        SvgDrawMngr draw(view);
        ASSERT_TRUE(draw.DrawModel(&model));
        EXPECT_EQ(draw.Drawn(), 1);
        EXPECT_NE(draw.Svg("").find(sample.element), std::string::npos) << draw.Svg("");
    }
}

}  // namespace
