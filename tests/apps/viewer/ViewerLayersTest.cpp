// SPDX-License-Identifier: MIT
// The viewer's layers and features, in-process (see ViewerTestFixture.h): the layer panel (a
// click shows or hides a layer, an undoable edit; a hidden layer is neither drawn, picked,
// selected nor exported) and the identify panel (a feature's layer and attributes).
#include <cmath>
#include <cstdint>

#include "ModelFile.h"
#include "ViewerTestFixture.h"

namespace {

std::shared_ptr<const ExProperties> On(const std::string& layer,
                                       std::vector<std::pair<std::string, std::string>> attributes)
{
    auto properties = std::make_shared<ExProperties>();
    properties->layer = layer;
    properties->attributes = std::move(attributes);
    return properties;
}

class ViewerLayersTest : public ViewerTest
{
protected:
    // Two declared layers (roads red, rivers blue), a feature on each, a circle on a layer no
    // entity declares (parks), and a segment on no layer.
    void StartMap()
    {
        std::unique_ptr<UtG2IndexedModel> model = NewViewerModel();
        model->Add(new ExLayer("roads", 220, 40, 40));
        model->Add(new ExLayer("rivers", 40, 90, 230));
        model->Add(new ExFeature(std::make_unique<ExSegment>(0, 0, 100, 0),
                                 On("roads", {{"name", "High Street"}, {"lanes", "2"}})));
        model->Add(new ExFeature(std::make_unique<ExSegment>(0, 50, 100, 50),
                                 On("rivers", {{"name", "Long River"}})));
        model->Add(new ExFeature(std::make_unique<ExCircle>(50, 80, 10), On("parks", {})));
        model->Add(new ExSegment(0, 100, 100, 100));
        std::string problem;
        ASSERT_TRUE(WriteModelFile(File("map.g2d").string(), *model, problem)) << problem;
        Start(File("map.g2d"));
        ASSERT_EQ(Count(), 6u);
    }
    void ZoomAbout(int x, int y) { m_Viewer->ZoomAbout(x, y, 1.25); }
    // Clicks the layer panel's row `row` (0: the first layer).
    void ClickLayer(int row)
    {
        const SDL_Rect& panel = m_Viewer->LayerPanel();
        ASSERT_GT(panel.w, 0) << "no layer panel shown";
        const int line = m_Viewer->Overlay().LineHeight();
        Click(panel.x + panel.w / 2, panel.y + 8 + line * (row + 1) + line / 2);
    }
};

TEST_F(ViewerLayersTest, AHiddenLayerIsNeitherDrawnPickedSelectedNorExportedAndUndoShowsIt)
{
    StartMap();
    Key(SDLK_l, KMOD_LCTRL);
    ASSERT_TRUE(m_Viewer->LayersShown());
    const std::vector<LayerRow>& rows = m_Viewer->Layers().Rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].name, "roads");
    EXPECT_EQ(rows[1].name, "rivers");
    EXPECT_EQ(rows[2].name, "parks");
    EXPECT_EQ(rows[1].blue, 230);
    EXPECT_EQ(rows[2].entity, nullptr) << "parks is only named by a feature";
    const std::size_t drawn = m_Viewer->Draw().GetDrawnCount();

    ClickLayer(1);
    EXPECT_EQ(Status(), "layer rivers hidden");
    EXPECT_FALSE(m_Viewer->Layers().Rows()[1].visible);
    EXPECT_TRUE(Modified()) << "the layer's visibility is saved with the drawing";
    EXPECT_EQ(m_Viewer->Draw().GetDrawnCount(), drawn - 1);
    const VrPoint2D<int> river = Pixel(30, 50);
    Click(river.x, river.y);
    EXPECT_EQ(Status(), "selected 0") << "a hidden layer is not picked";
    Key(SDLK_a, KMOD_LCTRL);
    EXPECT_EQ(Selected(), 5u) << "nor selected with everything";
    Band(-10, 40, 110, 60);
    EXPECT_EQ(Selected(), 0u) << "nor by a band";
    ASSERT_TRUE(m_Viewer->ExportView(File("map.svg").string()));
    const std::string svg = Slurp(File("map.svg"));
    EXPECT_TRUE(Contains(svg, "stroke=\"#dc2828\"")) << "roads in their colour";
    EXPECT_FALSE(Contains(svg, "#285ae6")) << "rivers hidden";

    Key(SDLK_z, KMOD_LCTRL);
    EXPECT_EQ(Status(), "undid layer change of 1");
    EXPECT_TRUE(m_Viewer->Layers().Rows()[1].visible) << "undo shows the layer again";
    EXPECT_FALSE(Modified());
    Click(river.x, river.y);
    EXPECT_EQ(Status(), "selected 1");

    // Hiding a layer only features name declares it: one more entity, saved with the drawing.
    Key(SDLK_a, KMOD_LCTRL);
    ASSERT_EQ(Selected(), 6u);
    ClickLayer(2);
    EXPECT_EQ(Status(), "layer parks hidden");
    EXPECT_EQ(Count(), 7u);
    EXPECT_EQ(Selected(), 5u) << "the selection on a hidden layer is dropped";
    Key(SDLK_s, KMOD_LCTRL);
    EXPECT_TRUE(Contains(Slurp(File("map.g2d")), "Layer \"parks\" 214 220 228 0"));
    Key(SDLK_ESCAPE);
    Key(SDLK_l, KMOD_LCTRL);
    EXPECT_FALSE(m_Viewer->LayersShown());
    Click(river.x, river.y);
    EXPECT_EQ(Status(), "selected 1") << "without the panel a click there is the drawing's";
}

TEST_F(ViewerLayersTest, IdentifyShowsAFeaturesLayerAndAttributes)
{
    StartMap();
    Key(SDLK_i);
    ASSERT_EQ(m_Viewer->CurrentStateName(), "Identify");
    struct Case
    {
        double x, y;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {40, 0, {"Segment", "layer: roads", "name: High Street", "lanes: 2"}},
        {60, 50, {"Segment", "layer: rivers", "name: Long River"}},
        {60, 80, {"Circle", "layer: parks"}},
        {50, 100, {"Segment", "no layer, no attributes"}},
        {300, 300, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.empty() ? "nothing" : c.lines.back());
        const VrPoint2D<int> p = Pixel(c.x, c.y);
        Click(p.x, p.y);
        EXPECT_EQ(m_Viewer->Identity(), c.lines);
    }
    EXPECT_EQ(Status(), "nothing here to identify");
    EXPECT_FALSE(Modified());
    const VrPoint2D<int> p = Pixel(40, 0);
    Click(p.x, p.y);
    Key(SDLK_ESCAPE);
    EXPECT_TRUE(m_Viewer->Identity().empty()) << "Esc closes the panel";
}

TEST_F(ViewerLayersTest, LabelsAreDrawnOnlyWhereTheyFitAndCanBeRead)
{
    std::unique_ptr<UtG2IndexedModel> model = NewViewerModel();
    // A lake whose label sits where its country's would (the larger wins, though the lake
    // comes first), two countries side by side, a third that overlaps the first's label, a
    // tiny island, islands in two parts of one source feature (one label), a large text and a
    // text too small to read at the whole drawing's zoom.
    model->Add(new ExFeature(std::make_unique<ExRectangle>(150, 120, 250, 180),
                             On("", {{"name", "Lake"}})));
    model->Add(new ExFeature(std::make_unique<ExRectangle>(0, 0, 400, 300),
                             On("", {{"name", "Westland"}})));
    model->Add(new ExFeature(std::make_unique<ExRectangle>(500, 0, 900, 300),
                             On("", {{"name", "Eastland"}})));
    model->Add(new ExFeature(std::make_unique<ExRectangle>(10, 10, 390, 290),
                             On("", {{"name", "Overlap"}})));
    model->Add(new ExFeature(std::make_unique<ExRectangle>(450, 400, 451, 401),
                             On("", {{"name", "Islet"}})));
    model->Add(new ExFeature(std::make_unique<ExRectangle>(500, 380, 540, 400),
                             On("", {{"name", "Islands"}, {"@source", "7 MultiPolygon:1,1 S"}})));
    model->Add(new ExFeature(std::make_unique<ExRectangle>(600, 360, 880, 440),
                             On("", {{"name", "Islands"}, {"@source", "7 MultiPolygon:1,1 S"}})));
    model->Add(new ExText(100, 500, 40, 0, "Big title"));
    // A text as a CAD source's is imported: inside a feature, on its layer, which is declared
    // (a layer entity has no label).
    model->Add(new ExLayer("notes", 200, 200, 60));
    model->Add(new ExFeature(std::make_unique<ExText>(410, 250, 20, 0, "Strait"), On("notes", {})));
    model->Add(new ExText(700, 500, 0.5F, 0, "fine print"));
    std::string problem;
    ASSERT_TRUE(WriteModelFile(File("labels.g2d").string(), *model, problem)) << problem;
    Start(File("labels.g2d"));
    const std::vector<std::string> texts = {"Big title", "Strait"};
    EXPECT_EQ(m_Viewer->LabelsDrawn(), texts) << "without --label only texts, where readable";

    m_Viewer->SetLabelAttribute("name");
    m_Viewer->DrawFrame();
    // Texts first, then the features largest first.
    const std::vector<std::string> all = {"Big title", "Strait", "Westland", "Eastland", "Islands"};
    EXPECT_EQ(m_Viewer->LabelsDrawn(), all)
        << "no overlapping label, none on a tiny feature, one a source feature";

    Wheel(-20);  // far out: the countries and the title too small to be read
    m_Viewer->DrawFrame();
    EXPECT_TRUE(m_Viewer->LabelsDrawn().empty());
    Key(SDLK_f);
    const VrPoint2D<int> print = Pixel(700, 500);
    for (int i = 0; i < 15; ++i) {
        ZoomAbout(print.x, print.y);
    }
    m_Viewer->DrawFrame();
    EXPECT_NE(
        std::find(m_Viewer->LabelsDrawn().begin(), m_Viewer->LabelsDrawn().end(), "fine print"),
        m_Viewer->LabelsDrawn().end())
        << "zoomed in, the small text is readable";

    // An edit is seen by the next frame: with Westland deleted, the country under it gets
    // its label.
    Key(SDLK_f);
    const VrPoint2D<int> west = Pixel(0, 150);
    Click(west.x, west.y);
    ASSERT_EQ(Selected(), 1u);
    m_Viewer->Document().DeleteSelection();
    m_Viewer->DrawFrame();
    const std::vector<std::string> after = {"Big title", "Strait", "Eastland", "Overlap",
                                            "Islands"};
    EXPECT_EQ(m_Viewer->LabelsDrawn(), after);
}

// The ink of the labels (LabelInk, warm) told from the shapes' plain ink (cool) and the
// background: red well above blue.
bool IsLabelInk(const std::uint8_t* pixel)
{
    return pixel[2] > 120 && pixel[2] > pixel[0] + 20;  // ARGB8888 in memory: B, G, R, A
}

TEST_F(ViewerLayersTest, ATurnedTextIsDrawnAtItsAngleAboutItsAnchor)
{
    constexpr double Pi = 3.14159265358979323846;
    // One text per drawing, at the centre, counterclockwise by the angle as in the SVG export:
    // the ink's centre of mass lies from the anchor along the baseline, a little to the
    // text's up side, whatever the angle.
    for (const double angle : {0.0, 30.0, 90.0, 150.0, 200.0, 270.0}) {
        SCOPED_TRACE(angle);
        std::unique_ptr<UtG2IndexedModel> model = NewViewerModel();
        model->Add(new ExSegment(-500, -500, 500, 500));  // the extent: the text is small in it
        model->Add(new ExSegment(-500, 500, 500, -500));
        model->Add(new ExText(0, 0, 50, static_cast<float>(angle), "HHHHHHHH"));
        std::string problem;
        ASSERT_TRUE(WriteModelFile(File("turned.g2d").string(), *model, problem)) << problem;
        Start(File("turned.g2d"));
        m_Viewer->DrawFrame();
        ASSERT_EQ(m_Viewer->LabelsDrawn(), std::vector<std::string>{"HHHHHHHH"});

        int w = 0, h = 0;
        SDL_GetRendererOutputSize(m_Renderer, &w, &h);
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h * 4);
        ASSERT_EQ(SDL_RenderReadPixels(m_Renderer, nullptr, SDL_PIXELFORMAT_ARGB8888,
                                       pixels.data(), w * 4),
                  0)
            << SDL_GetError();
        const VrPoint2D<int> anchor = Pixel(0, 0);
        double sx = 0.0, sy = 0.0, far = 0.0;
        int count = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // Near the anchor only: the status bar's text is far below.
                if (std::hypot(x - anchor.x, y - anchor.y) < 250 &&
                    IsLabelInk(&pixels[(static_cast<std::size_t>(y) * w + x) * 4])) {
                    sx += x - anchor.x;
                    sy += anchor.y - y;  // up on screen
                    far = std::max(far, std::hypot(x - anchor.x, anchor.y - y));
                    ++count;
                }
            }
        }
        ASSERT_GT(count, 200) << "the text's ink";
        const double seen = std::atan2(sy / count, sx / count) * 180.0 / Pi;
        const double past = std::fmod(seen - angle + 720.0, 360.0);  // how far past the angle
        EXPECT_GT(past, 1.0) << "towards the text's up side, at " << seen;
        EXPECT_LT(past, 20.0) << "along its baseline, at " << seen;
        const double pixelsHigh = Pixel(0, 50).y - anchor.y;
        EXPECT_GT(far, 8 * std::fabs(pixelsHigh) * 0.5) << "at the text's height, not smaller";
    }
}

}  // namespace
