// SPDX-License-Identifier: MIT
// The layer each entity is drawn in (ViewerLayers::IndexOf), which drawing asks for every
// entity and group it draws: the row of the entity's own layer, found from what the shape keeps
// (ExShape::GetLayerHash) without reading its properties, for every kind of entity in any order,
// and by name where two layers' names share a hash.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ExShapes.h"
#include "UtG2DefaultModel.h"
#include "ViewerLayers.h"

namespace {

std::shared_ptr<const ExProperties> On(const std::string& layer)
{
    auto properties = std::make_shared<ExProperties>();
    properties->layer = layer;
    return properties;
}

// A feature that counts the reads of its properties, and may keep another hash of its layer.
class CountingFeature : public ExFeature
{
public:
    CountingFeature(const std::string& layer, ViewerLayers::LayerHash hash = nullptr)
        : ExFeature(std::make_unique<ExSegment>(0, 0, 1, 1), On(layer)),
          m_Hash(hash != nullptr ? hash(layer) : ExLayerHash(layer))
    {}
    const ExProperties* GetProperties() const override
    {
        ++reads;
        return ExFeature::GetProperties();
    }
    std::uint64_t GetLayerHash() const override { return m_Hash; }
    mutable int reads = 0;

private:
    std::uint64_t m_Hash;
};

// An entity of the host's own, not a shape.
class HostEntity : public G2BsEntity
{
public:
    G2BsEntity* Clone() const override { return new HostEntity(*this); }
    void Write(std::ostream& /*os*/) override {}
    void Read(std::istream& /*is*/) override {}
    bool IsPicked(const ZnV2DT<float>& /*point*/) override { return false; }
};

// The row whose name is `layer`, -1 for none.
int RowNamed(const ViewerLayers& layers, const std::string& layer)
{
    for (std::size_t i = 0; i < layers.Rows().size(); ++i) {
        if (layers.Rows()[i].name == layer) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Entities of every kind interleaved (features on declared and undeclared layers, a feature on
// no layer, plain shapes, layer entities, host entities), so that each kind follows each other
// kind and itself: what one lookup leaves behind must not answer for the next.
struct Drawing
{
    UtG2DefaultModel model;
    std::vector<std::pair<G2BsEntity*, std::string>> expected;  ///< entity, its layer ("" none)
    std::vector<CountingFeature*> features;

    explicit Drawing(ViewerLayers::LayerHash hash, const std::vector<std::string>& names)
    {
        model.Add(new ExLayer("roads", 220, 40, 40));
        model.Add(new ExLayer("rivers", 40, 90, 230));
        const std::vector<int> kinds = {0, 1, 0, 2, 2, 0, 3, 3, 1, 1, 0,
                                        0, 4, 4, 2, 0, 3, 0, 1, 4, 0};
        std::size_t next = 0;
        for (int kind : kinds) {
            G2BsEntity* entity = nullptr;
            std::string layer;
            switch (kind) {
            case 0: {
                layer = names[next++ % names.size()];
                auto* feature = new CountingFeature(layer, hash);
                features.push_back(feature);
                entity = feature;
                break;
            }
            case 1:
                entity = new ExSegment(0, 0, 2, 2);
                break;
            case 2:
                entity = new ExLayer("lakes", 10, 10, 200);
                layer = "";  // a layer entity is on no layer itself
                break;
            case 3:
                entity = new HostEntity();
                break;
            default: {
                auto* feature = new CountingFeature("", hash);  // a feature on no layer
                features.push_back(feature);
                entity = feature;
                break;
            }
            }
            model.Add(entity);
            expected.emplace_back(entity, layer);
        }
    }
};

std::uint64_t ByLength(const std::string& layer)
{
    return layer.size();  // "roads" and "parks" share one; 0 for no layer
}

}  // namespace

TEST(ViewerLayersIndexTest, EachEntityGetsTheRowOfItsLayerWithoutItsPropertiesRead)
{
    struct Case
    {
        const char* name;
        ViewerLayers::LayerHash hash;
        std::vector<std::string> layers;
        bool readsProperties;  ///< only where names share a hash
    };
    const std::vector<Case> cases = {
        {"declared and undeclared layers",
         nullptr,
         {"roads", "rivers", "parks", "roads", "canals"},
         false},
        {"one layer", nullptr, {"rivers"}, false},
        {"names sharing a hash", ByLength, {"roads", "parks", "rivers", "lanes"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Drawing drawing(c.hash, c.layers);
        ViewerLayers layers = c.hash != nullptr ? ViewerLayers(c.hash) : ViewerLayers();
        ASSERT_TRUE(layers.Update(drawing.model, 1));
        for (CountingFeature* feature : drawing.features) {
            feature->reads = 0;  // Update reads them all once
        }
        for (int pass = 0; pass < 2; ++pass) {  // the second after every kind was seen
            for (const auto& [entity, layer] : drawing.expected) {
                const int row = layer.empty() ? -1 : RowNamed(layers, layer);
                ASSERT_TRUE(layer.empty() || row >= 0) << layer << " has no row";
                EXPECT_EQ(layers.IndexOf(entity), row)
                    << "an entity on " << (layer.empty() ? "no layer" : layer);
            }
        }
        int reads = 0;
        for (CountingFeature* feature : drawing.features) {
            reads += feature->reads;
        }
        if (c.readsProperties) {
            EXPECT_GT(reads, 0) << "names sharing a hash are told apart by name";
        } else {
            EXPECT_EQ(reads, 0) << "the shape's own hash answers";
        }
    }
}

TEST(ViewerLayersIndexTest, NoRowsMeansNoLayerAndNullIsNone)
{
    UtG2DefaultModel model;
    model.Add(new ExSegment(0, 0, 1, 1));
    ViewerLayers layers;
    layers.Update(model, 1);
    EXPECT_TRUE(layers.Rows().empty());
    EXPECT_EQ(layers.IndexOf(model.GetAllElements().front()), -1);
    EXPECT_EQ(layers.IndexOf(nullptr), -1);
}

// The rows: every layer entity in model order (a feature may name one before it is declared),
// then the layers only features name, in the order first named, each with the number of its
// entities; and whether any text is drawn, plain or inside a feature, whatever came before.
TEST(ViewerLayersIndexTest, TheRowsAreTheDeclaredLayersThenTheNamedOnesWithTheirCounts)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> entities;  ///< "L:name" a layer, "F:name" a feature, "S", "T",
                                            ///< "FT:name" a feature holding a text, "H" a host's
        std::vector<std::pair<std::string, std::size_t>> rows;
        bool texts;
    };
    const std::vector<Case> cases = {
        {"named before declared",
         {"F:roads", "S", "F:parks", "L:rivers", "F:roads", "L:roads", "H", "F:lakes", "F:parks"},
         {{"rivers", 0}, {"roads", 2}, {"parks", 2}, {"lakes", 1}},
         false},
        {"a text inside a feature",
         {"S", "F:a", "H", "FT:b", "S", "F:a"},
         {{"a", 2}, {"b", 1}},
         true},
        {"a plain text after features", {"F:a", "F:a", "S", "T"}, {{"a", 2}}, true},
        {"no layer, no text", {"S", "H", "S", "F:", "F:"}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UtG2DefaultModel model;
        for (const std::string& e : c.entities) {
            const std::string kind = e.substr(0, e.find(':'));
            const std::string layer =
                e.find(':') == std::string::npos ? "" : e.substr(e.find(':') + 1);
            if (kind == "L") {
                model.Add(new ExLayer(layer, 1, 2, 3));
            } else if (kind == "F") {
                model.Add(new ExFeature(std::make_unique<ExSegment>(0, 0, 1, 1), On(layer)));
            } else if (kind == "FT") {
                model.Add(new ExFeature(std::make_unique<ExText>(0, 0, 2, 0, "label"), On(layer)));
            } else if (kind == "T") {
                model.Add(new ExText(0, 0, 2, 0, "label"));
            } else if (kind == "S") {
                model.Add(new ExSegment(0, 0, 1, 1));
            } else {
                model.Add(new HostEntity());
            }
        }
        ViewerLayers layers;
        ASSERT_TRUE(layers.Update(model, 1));
        std::vector<std::pair<std::string, std::size_t>> rows;
        for (const LayerRow& row : layers.Rows()) {
            rows.emplace_back(row.name, row.features);
        }
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(layers.HasTexts(), c.texts);
        EXPECT_FALSE(layers.Update(model, 1)) << "nothing changed: the rows stay";
    }
}
