// SPDX-License-Identifier: MIT
// The draw manager's level of detail against its full drawing, on SDL's software renderer
// drawing into a surface: outlines of many segments under a pixel, loose ones and a few long
// ones, seen at several zooms and offsets, light with levels of detail every pixel the full
// drawing lights (and few besides), while far fewer calls than entities draw them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <SDL.h>

#include "ExShapes.h"
#include "SdlDrawMngr.h"
#include "UtG2Camera2D.h"
#include "UtG2DefaultModel.h"
#include "UtG2IndexedModel.h"

namespace {

constexpr int kWidth = 192;
constexpr int kHeight = 144;

struct Frame
{
    std::vector<bool> lit;  ///< row by row: a pixel of any colour but the background
    std::size_t drawn = 0;  ///< the draw manager's count of what it drew
};

Frame Render(UtG2AbstractModel& model, UtG2Camera2D& camera, bool levelOfDetail)
{
    Frame frame;
    std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)> surface(
        SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888),
        SDL_FreeSurface);
    EXPECT_NE(surface, nullptr) << SDL_GetError();
    if (!surface) {
        return frame;
    }
    std::unique_ptr<SDL_Renderer, void (*)(SDL_Renderer*)> renderer(
        SDL_CreateSoftwareRenderer(surface.get()), SDL_DestroyRenderer);
    EXPECT_NE(renderer, nullptr) << SDL_GetError();
    if (!renderer) {
        return frame;
    }
    const SDL_Color bg = SdlDrawMngr::Background;
    SDL_SetRenderDrawColor(renderer.get(), bg.r, bg.g, bg.b, bg.a);
    SDL_RenderClear(renderer.get());
    {
        SdlDrawMngr draw(renderer.get(), camera);
        draw.SetLevelOfDetail(levelOfDetail);
        EXPECT_TRUE(draw.DrawModel(&model));
        frame.drawn = draw.GetDrawnCount();
    }
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kWidth) * kHeight);
    EXPECT_EQ(SDL_RenderReadPixels(renderer.get(), nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(),
                                   kWidth * 4),
              0)
        << SDL_GetError();
    const std::uint32_t background = (0xFFU << 24U) | (std::uint32_t{bg.r} << 16U) |
                                     (std::uint32_t{bg.g} << 8U) | std::uint32_t{bg.b};
    for (const std::uint32_t p : pixels) {
        frame.lit.push_back(p != background);
    }
    return frame;
}

// Wandering outlines of short steps (each a segment), loose specks and a few long segments,
// all in the world square [0, 100]^2.
void Fill(UtG2IndexedModel& model, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.0F, 1.0F);
    for (int outline = 0; outline < 24; ++outline) {
        float x = 5.0F + 90.0F * unit(random), y = 5.0F + 90.0F * unit(random);
        float heading = 6.2831853F * unit(random);
        for (int step = 0; step < 400; ++step) {
            heading += (unit(random) - 0.5F) * 0.8F;
            const float length = 0.02F + 0.25F * unit(random);
            const float nx = std::fmin(100.0F, std::fmax(0.0F, x + length * std::cos(heading)));
            const float ny = std::fmin(100.0F, std::fmax(0.0F, y + length * std::sin(heading)));
            model.Add(new ExSegment(x, y, nx, ny));
            x = nx;
            y = ny;
        }
    }
    for (int speck = 0; speck < 1500; ++speck) {
        const float x = 100.0F * unit(random), y = 100.0F * unit(random);
        model.Add(new ExSegment(x, y, x + 0.1F * unit(random), y - 0.1F * unit(random)));
    }
    for (int line = 0; line < 12; ++line) {
        model.Add(new ExSegment(100.0F * unit(random), 100.0F * unit(random), 100.0F * unit(random),
                                100.0F * unit(random)));
    }
}

TEST(DrawDetailTest, LevelsOfDetailLightEveryPixelTheFullDrawingLights)
{
    ASSERT_TRUE(RegisterExampleShapes());
    struct View
    {
        const char* name;
        double xMin, yMin, xMax, yMax;  // the world region shown
        bool whole;                     // the whole drawing: mostly groups
    };
    // Whole-drawing views (a pixel about 0.7 world units), pixel grids off the world's round
    // numbers, a zoom where the steps are about a pixel long, and one beside the drawing.
    const View views[] = {
        {"whole", -2.0, -2.0, 102.0, 102.0, true},
        {"whole, shifted", -2.37, -1.91, 101.63, 102.09, true},
        {"closer", 20.13, 20.71, 60.13, 50.71, false},
        {"a pixel a step", 40.0, 40.0, 48.0, 46.0, false},
        {"half beside", 70.0, 70.0, 170.0, 145.0, false},
    };
    for (const bool packed : {false, true}) {
        UtG2IndexedModel model;
        Fill(model, 11);
        if (packed) {
            model.Compact();  // packed; else as grown by Add, a delta beside the tree
        }
        for (const View& view : views) {
            SCOPED_TRACE(std::string(view.name) + (packed ? ", packed" : ", grown by Add"));
            UtG2Camera2D camera;
            camera.SetViewport(VrRegion2D<int>(0, 0, kWidth, kHeight));
            camera.SetViewRegion(VrRegion2D<double>(view.xMin, view.yMin, view.xMax, view.yMax));
            const Frame full = Render(model, camera, false);
            const Frame detail = Render(model, camera, true);
            ASSERT_EQ(full.lit.size(), detail.lit.size());
            std::size_t lit = 0, missed = 0, extra = 0;
            for (std::size_t i = 0; i < full.lit.size(); ++i) {
                lit += full.lit[i] ? 1 : 0;
                missed += full.lit[i] && !detail.lit[i] ? 1 : 0;
                extra += !full.lit[i] && detail.lit[i] ? 1 : 0;
            }
            EXPECT_GT(lit, 300U);
            EXPECT_EQ(missed, 0U) << "of " << lit << " pixels lit by the full drawing";
            // A group's box lights the up to four pixels it meets; its entities' own pixels
            // are most of them.
            EXPECT_LT(extra, lit / 4) << "of " << lit << " pixels lit by the full drawing";
            if (view.whole) {
                EXPECT_LT(detail.drawn, full.drawn / 2) << "groups drawn once each";
            }
        }
    }
}

// A host's entity that is not one of the example shapes: the viewer does not draw it.
class HostMark : public G2BsEntity
{
public:
    HostMark(float x, float y) { m_BoundingBox.SetPoint(x, y); }
    G2BsEntity* Clone() const override { return new HostMark(*this); }
};

class OtherHostMark : public HostMark
{
public:
    using HostMark::HostMark;
    G2BsEntity* Clone() const override { return new OtherHostMark(*this); }
};

// Shapes of several kinds among host entities, in runs and alternating: each shape is drawn as
// in a model of the shapes alone, and no host entity is drawn, whichever kind came before.
TEST(DrawDetailTest, HostEntitiesAmongTheShapesAreNotDrawnWhateverCameBefore)
{
    ASSERT_TRUE(RegisterExampleShapes());
    // s: segment, r: rectangle, c: circle, h and o: the two host kinds.
    const char* const orders[] = {"shshrhch", "hhsssrrrooc", "ssshhhsss", "orsohcsh", "hsrchsrco"};
    for (const char* order : orders) {
        SCOPED_TRACE(order);
        UtG2DefaultModel mixed;
        UtG2DefaultModel shapes;
        std::size_t shapeCount = 0;
        float at = 5.0F;
        for (const char* kind = order; *kind != '\0'; ++kind, at += 10.0F) {
            G2BsEntity* shape = nullptr;
            switch (*kind) {
            case 's':
                shape = new ExSegment(at, 10.0F, at + 6.0F, 60.0F);
                break;
            case 'r':
                shape = new ExRectangle(at, 20.0F, at + 7.0F, 50.0F);
                break;
            case 'c':
                shape = new ExCircle(at + 3.0F, 70.0F, 4.0F);
                break;
            case 'h':
                mixed.Add(new HostMark(at, 30.0F));
                continue;
            default:
                mixed.Add(new OtherHostMark(at, 40.0F));
                continue;
            }
            ASSERT_TRUE(mixed.Add(shape));
            ASSERT_TRUE(shapes.Add(*shape));
            ++shapeCount;
        }
        UtG2Camera2D camera;
        camera.SetViewport(VrRegion2D<int>(0, 0, kWidth, kHeight));
        camera.SetViewRegion(VrRegion2D<double>(0.0, 0.0, 120.0, 90.0));
        const Frame alone = Render(shapes, camera, false);
        const Frame among = Render(mixed, camera, false);
        EXPECT_EQ(among.drawn, shapeCount);
        EXPECT_EQ(alone.drawn, shapeCount);
        EXPECT_TRUE(among.lit == alone.lit) << "the host entities changed the frame";
    }
}

}  // namespace
