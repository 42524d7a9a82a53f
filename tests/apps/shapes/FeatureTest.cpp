// SPDX-License-Identifier: MIT
// Features (a shape with its layer and attributes), layers and the origin: their text reads
// back the same whatever the strings hold, damaged text leaves them as they were, a feature
// answers and draws as its inner shape, and a drawing without any of them reads and writes
// back byte for byte as before.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include "DemoView.h"
#include "EntityLabels.h"
#include "ExShapes.h"
#include "SvgDrawMngr.h"
#include "UtG2DefaultModel.h"

namespace {

// Exercises features, layers and the origin through their text form, a model's queries and the SVG
// draw manager. Text and ModelText turn an entity or a whole model into a string, so a round trip
// or a refused read is judged by comparing strings. France builds the feature that several tests
// copy, move, draw or try to damage. Every test that reads text registers the example shapes
// first, because entities and inner shapes are created from the class names found in the text.
std::string Text(G2BsEntity& entity)
{
    std::ostringstream out;
    entity.Write(out);
    return out.str();
}

std::string ModelText(UtG2DefaultModel& model)
{
    std::ostringstream out;
    model.Write(out);
    return out.str();
}

// Makes a fresh feature with its own properties on each call, so a test may move or overwrite it
// without touching another. The strings hold what a quoted text form can trip over: quotes, a line
// break, a comma, a backslash, a two-byte UTF-8 character and an empty value.
std::unique_ptr<ExFeature> France()
{
    auto properties = std::make_shared<ExProperties>();
    properties->layer = "countries \"110m\"";
    properties->attributes = {{"name", "France"}, {"name_long", "French Republic"},
                              {"note", "line\nbreak, \\ and \xC3\xA9"}, {"empty", ""}};
    // The last point repeats the first, which closes the ring; its box runs from (0, 0) to (4, 3).
    return std::make_unique<ExFeature>(
        std::make_unique<ExPolyline>(std::vector<ZnV2DT<float>>{{0, 0}, {4, 0}, {4, 3}, {0, 0}}),
        properties);
}

TEST(FeatureTest, AFeatureReadsBackWithItsLayerAndAttributes)
{
    ASSERT_TRUE(RegisterExampleShapes());
    UtG2DefaultModel model;
    // release() gives up ownership, so the unique_ptr does not delete the entity the model now
    // holds.
    model.Add(France().release());
    model.Add(new ExLayer("countries \"110m\"", 200, 40, 30, false));
    // The second coordinate needs more than a float: near 4649776 floats are 0.5 apart, so the
    // .125 would be lost and the exact comparison below would fail.
    model.Add(new ExOrigin(500000.25, 4649776.125, "EPSG:32633"));
    model.Add(new ExCircle(1, 2, 3));
    const std::string text = ModelText(model);
    std::istringstream in(text);
    UtG2DefaultModel back;
    back.Read(in);
    ASSERT_FALSE(in.fail()) << text;
    // Equal texts alone would not show a value dropped by both writes, so the fields are also
    // checked one by one below.
    EXPECT_EQ(ModelText(back), text);
    const auto all = back.GetAllElements();
    ASSERT_EQ(all.size(), 4U);
    // The lookups by position rely on the model listing its elements in the order they were added.
    auto* feature = dynamic_cast<ExFeature*>(all.front());
    ASSERT_NE(feature, nullptr);
    ASSERT_NE(feature->GetProperties(), nullptr);
    EXPECT_EQ(feature->GetProperties()->layer, "countries \"110m\"");
    ASSERT_NE(feature->GetProperties()->Find("note"), nullptr);
    EXPECT_EQ(*feature->GetProperties()->Find("note"), "line\nbreak, \\ and \xC3\xA9");
    // An absent name gives null, which keeps it apart from an attribute whose value is empty.
    EXPECT_EQ(feature->GetProperties()->Find("absent"), nullptr);
    auto* layer = dynamic_cast<ExLayer*>(*std::next(all.begin()));
    ASSERT_NE(layer, nullptr);
    EXPECT_FALSE(layer->IsVisible());
    auto* origin = dynamic_cast<ExOrigin*>(*std::next(all.begin(), 2));
    ASSERT_NE(origin, nullptr);
    EXPECT_EQ(origin->GetY(), 4649776.125);
    EXPECT_EQ(origin->GetSrs(), "EPSG:32633");
}

TEST(FeatureTest, AFeatureAnswersAndDrawsAsItsShape)
{
    ASSERT_TRUE(RegisterExampleShapes());
    std::unique_ptr<ExFeature> feature = France();
    EXPECT_EQ(feature->GetBoundingBox().max.x, 4.0F);
    // The point lies 0.1 above the edge from (0, 0) to (4, 0).
    EXPECT_TRUE(feature->IsPicked({2, 0.1F}));
    // Two ends are expected although the ring's first and last points coincide.
    EXPECT_EQ(feature->GetEndPoints().size(), 2U);
    feature->MoveBy(10, 0);
    EXPECT_EQ(feature->GetBoundingBox().min.x, 10.0F) << "the box does not follow a move";
    std::unique_ptr<G2BsEntity> copy(feature->Clone());
    // The clone was taken with the box starting at x = 10. This move takes the original to 20, and
    // a clone sharing the inner shape would go along.
    feature->MoveBy(10, 0);
    EXPECT_EQ(copy->GetBoundingBox().min.x, 10.0F) << "a clone shares the inner shape";

    EntityLabels labels;
    DemoView view(labels);
    // After two moves the feature spans x 20 to 24 and y 0 to 3, well inside this region, so it
    // cannot be missing from the drawing for lying out of view.
    ASSERT_TRUE(view.Fit(400, 300, VrRegion2D<double>(0, -5, 40, 25), 0.0));
    UtG2DefaultModel model;
    model.Add(feature.release());
    model.Add(new ExLayer("roads", 1, 2, 3));
    SvgDrawMngr draw(view);
    ASSERT_TRUE(draw.DrawModel(&model));
    EXPECT_EQ(draw.Drawn(), 1) << "a layer was drawn, or the feature was not";
    EXPECT_NE(draw.Svg("").find("<polyline "), std::string::npos);
}

// Regression: a layer and the origin had a reset box, which a query about the origin found.
TEST(FeatureTest, LayersAndTheOriginAreFoundByNoQuery)
{
    UtG2DefaultModel model;
    model.Add(new ExLayer("roads", 1, 2, 3));
    model.Add(new ExOrigin(0, 0, ""));
    // A layer made without arguments must stay out of the queries as well.
    model.Add(ExLayer());
    EXPECT_TRUE(model.GetElementsOverlapedOn(-1.F, -1.F, 1.F, 1.F).empty());
    EXPECT_TRUE(model.GetElementsIncludedIn(-1.F, -1.F, 1.F, 1.F).empty());
    EXPECT_EQ(model.GetElementsPickedBy(0.F, 0.F), nullptr);
    // The three entities are in the model, so the empty answers above come from the queries and
    // not from a failed Add.
    EXPECT_EQ(model.GetAllElements().size(), 3U);
}

TEST(FeatureTest, DamagedTextLeavesFeaturesAndLayersAsTheyWere)
{
    ASSERT_TRUE(RegisterExampleShapes());
    struct Row
    {
        const char* name;
        // What follows the class name, since Read is called directly on an object that already
        // exists.
        const char* text;
    };
    // The sound form is a quoted layer, a count of pairs, the quoted pairs, then the inner class
    // name and its text. Each row breaks one part: a count of 3 with one pair, for example, makes
    // the reader meet the unquoted Circle where a quoted name is due. The nested Feature and Layer
    // are refused for their kind, not their spelling.
    const Row features[] = {
        {"no layer", " 2 \"a\" \"b\" Circle 1 2 3 0.5"},
        {"a negative count", " \"l\" -1 Circle 1 2 3 0.5"},
        {"a count beyond the pairs", " \"l\" 3 \"a\" \"b\" Circle 1 2 3 0.5"},
        {"an unknown inner class", " \"l\" 0 Bogus 1 2 3"},
        {"a feature inside a feature", " \"l\" 0 Feature \"m\" 0 Circle 1 2 3 0.5"},
        {"a layer inside a feature", " \"l\" 0 Layer \"m\" 1 2 3 1"},
        {"a damaged inner shape", " \"l\" 0 Circle 1 x 3 0.5"},
        {"an unterminated value", " \"l\" 1 \"a\" \"b"},
    };
    // Each twice in a row, after a feature of a circle that reads: the kind of shape the first
    // read of a row has seen must not let the second one through.
    for (const Row& row : features) {
        SCOPED_TRACE(row.name);
        ExFeature fine;
        std::istringstream good(" \"l\" 0 Circle 1 2 3 0.5");
        fine.Read(good);
        ASSERT_FALSE(good.fail());
        for (int time = 0; time < 2; ++time) {
            // Built anew for both reads, so the second one also starts from an intact feature.
            std::unique_ptr<ExFeature> feature = France();
            const std::string before = Text(*feature);
            std::istringstream in(row.text);
            feature->Read(in);
            EXPECT_TRUE(in.fail());
            EXPECT_EQ(Text(*feature), before);
            // The hash does not appear in the text, so a failed read that changed it would pass
            // the comparison above.
            EXPECT_EQ(feature->GetLayerHash(), ExLayerHash("countries \"110m\""));
        }
    }
    // The sound form is a quoted name, three colour parts from 0 to 255 and a visibility of 0 or
    // 1.
    const Row layers[] = {
        {"a colour above 255", " \"l\" 256 0 0 1"},
        {"a negative colour", " \"l\" 0 -1 0 1"},
        {"a visibility of 2", " \"l\" 0 0 0 2"},
        {"no name", " 1 2 3 1"},
    };
    for (const Row& row : layers) {
        SCOPED_TRACE(row.name);
        ExLayer layer("kept", 1, 2, 3, true);
        std::istringstream in(row.text);
        layer.Read(in);
        EXPECT_TRUE(in.fail());
        EXPECT_EQ(Text(layer), "Layer \"kept\" 1 2 3 1");
    }
}

// What drawing by layer reads instead of the properties (ExShape::GetLayerHash) follows them
// whichever way the feature got them.
TEST(FeatureTest, AFeatureKeepsTheHashOfTheLayerItHolds)
{
    ASSERT_TRUE(RegisterExampleShapes());
    EXPECT_EQ(ExLayerHash(""), 0u) << "no layer";
    EXPECT_NE(ExLayerHash("a"), 0u);
    // Order must count: a plain sum of the characters would give both names the same hash.
    EXPECT_NE(ExLayerHash("ab"), ExLayerHash("ba"));

    const std::unique_ptr<ExFeature> france = France();
    // Starts empty, so the assignment has to bring the hash along with the properties.
    ExFeature assigned;
    assigned = *france;
    ExFeature read;
    std::istringstream in(" \"roads\" 1 \"name\" \"High Street\" Segment 0 0 1 1 0.5");
    read.Read(in);
    ASSERT_FALSE(in.fail());
    // Starts with France's layer and then reads an empty one: a hash left over from before the
    // read would show here as not 0.
    ExFeature reread(*france);
    std::istringstream again(" \"\" 0 Circle 1 2 3 0.5");
    reread.Read(again);
    ASSERT_FALSE(again.fail());
    const std::unique_ptr<G2BsEntity> clone(france->Clone());
    const ExFeature unset(std::make_unique<ExSegment>(0, 0, 1, 1), nullptr);
    const ExSegment plain(0, 0, 1, 1);
    const ExFeature copy(*france);
    const ExFeature empty;
    struct Case
    {
        const char* name;
        // A reference to the base class, so the hash is asked for as drawing code would ask,
        // without knowing the shape is a feature. The objects above must outlive the table.
        const ExShape& shape;
        const char* layer;  ///< "" for none
    };
    const Case cases[] = {
        {"made with its properties", *france, "countries \"110m\""},
        {"a copy", copy, "countries \"110m\""},
        {"a clone", static_cast<const ExShape&>(*clone), "countries \"110m\""},
        {"assigned", assigned, "countries \"110m\""},
        {"read", read, "roads"},
        {"read again, onto no layer", reread, ""},
        {"made without properties", unset, ""},
        {"made empty", empty, ""},
        {"a plain shape", plain, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.shape.GetLayerHash(), ExLayerHash(c.layer));
        const ExProperties* properties = c.shape.GetProperties();
        // The check above compares with the expected layer, this one with the properties the shape
        // really holds, so the two cannot drift apart. Null properties count as hash 0, the same
        // as an empty layer name.
        EXPECT_EQ(c.shape.GetLayerHash(),
                  properties != nullptr ? ExLayerHash(properties->layer) : 0u);
    }
}

TEST(FeatureTest, ADrawingOfTodayReadsAndWritesBackByteForByte)
{
    ASSERT_TRUE(RegisterExampleShapes());
    // Binary mode keeps line ends as they are in the file; a translation on reading could hide or
    // cause a difference.
    std::ifstream file(QRUTGEOM2D_SOURCE_DIR "/apps/viewer/sample.g2d", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), {});
    // A file that could not be opened gives an empty string, so the test stops here and not at a
    // puzzling read failure.
    ASSERT_FALSE(text.empty());
    std::istringstream in(text);
    UtG2DefaultModel model;
    model.Read(in);
    ASSERT_FALSE(in.fail());
    EXPECT_EQ(ModelText(model), text);
}

}  // namespace
