// SPDX-License-Identifier: MIT
// g2d-viewer: a small editor on SDL2 that drives the library from a real window.
//   g2d-viewer [--trace] [--size WxH] [--software] [--no-lod] [--undo-depth N] [--label NAME]
//   [MODEL_FILE] g2d-viewer --export-view FILE.svg|FILE.png [--size WxH] [--software] [--no-lod]
//   [--label NAME] MODEL_FILE g2d-viewer --bench [--frames N] [--entities N] [--size WxH]
//   [--software] [--no-lod] [--at X,Y] [FILE]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include <SDL.h>

#include "ExShapes.h"
#include "ViewerBench.h"
#include "ViewerCommands.h"
#include "ViewerWindow.h"

namespace {

struct Options
{
    std::string path = "drawing.g2d";
    std::string exportView;  ///< write the view of the whole drawing here and end
    std::string label;       ///< the attribute features are labelled with
    bool pathGiven = false;
    bool levelOfDetail = true;
    bool haveCentre = false;
    double centreX = 0.0, centreY = 0.0;
    bool bench = false;
    bool trace = false;
    bool software = false;
    int frames = 60;
    int entities = 100000;
    int undoDepth = 100;
    int width = 800;
    int height = 600;
};

void Usage(std::FILE* to)
{
    std::fprintf(
        to, "usage: g2d-viewer [--trace] [--size WxH] [--software] [--no-lod] [--undo-depth N] "
            "[--label NAME] [MODEL_FILE]\n"
            "       g2d-viewer --bench [--frames N] [--entities N] [--size WxH] "
            "[--software] [--no-lod] [--at X,Y] [FILE]\n"
            "       g2d-viewer --export-view FILE.svg|FILE.png [--size WxH] [--software] "
            "[--no-lod] [--label NAME] MODEL_FILE\n"
            "       g2d-viewer --keys   (the key list, as Markdown)\n"
            "MODEL_FILE defaults to drawing.g2d; Ctrl+S writes it. F1 in the window "
            "lists the keys.\n");
}

bool ParseOptions(int argc, char** argv, Options& options)
{
    bool havePath = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--bench") {
            options.bench = true;
        } else if (arg == "--trace") {
            options.trace = true;
        } else if (arg == "--software") {
            options.software = true;
        } else if (arg == "--no-lod") {
            options.levelOfDetail = false;
        } else if (arg == "--at" && hasValue) {
            if (std::sscanf(argv[++i], "%lf,%lf", &options.centreX, &options.centreY) != 2) {
                return false;
            }
            options.haveCentre = true;
        } else if (arg == "--label" && hasValue) {
            options.label = argv[++i];
        } else if (arg == "--export-view" && hasValue) {
            options.exportView = argv[++i];
        } else if (arg == "--frames" && hasValue) {
            options.frames = std::atoi(argv[++i]);
        } else if (arg == "--undo-depth" && hasValue) {
            options.undoDepth = std::atoi(argv[++i]);
        } else if (arg == "--entities" && hasValue) {
            options.entities = std::atoi(argv[++i]);
        } else if (arg == "--size" && hasValue) {
            if (std::sscanf(argv[++i], "%dx%d", &options.width, &options.height) != 2) {
                return false;
            }
        } else if (arg == "--help" || arg == "-h") {
            Usage(stdout);
            std::exit(0);
        } else if (arg == "--keys") {
            // The key list of docs/viewer.md, from the command table.
            std::fputs(KeyTableMarkdown().c_str(), stdout);
            std::exit(0);
        } else if (!arg.empty() && arg[0] != '-' && !havePath) {
            options.path = arg;
            havePath = true;
            options.pathGiven = true;
        } else {
            return false;
        }
    }
    if (!options.exportView.empty() && (!options.pathGiven || options.bench)) {
        return false;  // the view of which drawing
    }
    return options.frames > 0 && options.entities >= 0 && options.width > 0 && options.height > 0 &&
           options.undoDepth >= 0;
}

// A fixed drawing of `count` small shapes over a 2000 x 1500 area, the same on every run.
std::unique_ptr<UtG2IndexedModel> GenerateModel(int count)
{
    auto model = std::make_unique<UtG2IndexedModel>();
    std::mt19937 random(20240607U);
    auto uniform = [&random](float lo, float hi) {
        return lo + (hi - lo) * static_cast<float>(random() % 1000000U) / 1000000.0F;
    };
    for (int i = 0; i < count; ++i) {
        const float x = uniform(0.0F, 2000.0F), y = uniform(0.0F, 1500.0F);
        const float size = uniform(0.5F, 8.0F);
        switch (i % 3) {
        case 0:
            model->Add(new ExSegment(x, y, x + uniform(-size, size), y + uniform(-size, size)));
            break;
        case 1:
            model->Add(new ExRectangle(x, y, x + size, y + uniform(0.5F, size)));
            break;
        default:
            model->Add(new ExCircle(x, y, size / 2.0F));
            break;
        }
    }
    return model;
}

int RunBench(ViewerWindow& window, SDL_Renderer* renderer, const Options& options)
{
    window.ReplaceModel(GenerateModel(options.entities));
    SDL_RendererInfo info;
    SDL_GetRendererInfo(renderer, &info);
    std::printf("bench: %d entities, %dx%d window, renderer %s, %d frames per view\n",
                options.entities, options.width, options.height, info.name, options.frames);

    window.FitAll();
    window.DrawFrame();  // warm-up
    const double whole = MedianFrameMs(window, options.frames);
    std::printf("whole drawing: median frame %.2f ms\n", whole);

    // 20 times closer about the centre: about 1/400 of the drawing is on screen.
    window.ZoomAbout(options.width / 2, options.height / 2, 20.0);
    window.DrawFrame();
    const double zoomed = MedianFrameMs(window, options.frames);
    std::printf("zoomed in x20: median frame %.2f ms\n", zoomed);
    return 0;
}

// Reads the drawing, fits it and writes its view: 0 when written, 1 otherwise (a drawing that
// did not read whole is not exported: the picture would not show the file).
int ExportView(ViewerWindow& window, const std::string& path, const Options& options)
{
    // The picture is the size asked: no status bar takes rows of it.
    window.Navigation().SetWindowSize(options.width, options.height, 0);
    window.StartLoad();
    if (!window.LoadFile() || window.Document().Modified()) {
        std::fprintf(stderr, "g2d-viewer: view not exported: %s\n",
                     window.Screen().Status().c_str());
        return 1;
    }
    window.FitAll();
    if (!window.ExportView(path)) {
        return 1;
    }
    std::printf("exported the view of %zu entities to %s\n", window.Document().Count(),
                path.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const auto start = std::chrono::steady_clock::now();
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        Usage(stderr);
        return 2;
    }
    if (!RegisterExampleShapes()) {
        std::fprintf(stderr, "g2d-viewer: the example shapes could not be registered\n");
        return 1;
    }
    if (options.software) {
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        // The window's pixels go straight to X, without first trying an accelerated surface
        // for them: the window shows its first frame some 70 ms sooner under Xvfb.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    // A termination signal lets the window keep unsaved work (FILE.autosave) before it ends;
    // SDL would turn it into a quit event, which asks the user, who may not be there.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    ViewerWindow::InstallSignalHandlers();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "g2d-viewer: SDL_Init failed: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* sdlWindow = SDL_CreateWindow(
        "g2d-viewer", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.width, options.height,
        options.exportView.empty() ? SDL_WINDOW_RESIZABLE : SDL_WINDOW_HIDDEN);
    SDL_Renderer* renderer = sdlWindow != nullptr ? SDL_CreateRenderer(sdlWindow, -1, 0) : nullptr;
    if (renderer == nullptr) {
        std::fprintf(stderr, "g2d-viewer: no window or renderer: %s\n", SDL_GetError());
        if (sdlWindow != nullptr) {
            SDL_DestroyWindow(sdlWindow);
        }
        SDL_Quit();
        return 1;
    }

    int status = 0;
    {
        ViewerWindow window(sdlWindow, renderer, options.path, options.trace,
                            static_cast<std::size_t>(options.undoDepth));
        // Only files a user opens in the window are recent files.
        window.Files().KeepRecent(!options.bench && options.exportView.empty());
        window.SetLabelAttribute(options.label);
        if (options.bench && options.pathGiven) {
            FileBenchSettings settings;
            settings.path = options.path;
            settings.frames = options.frames;
            settings.width = options.width;
            settings.height = options.height;
            settings.levelOfDetail = options.levelOfDetail;
            settings.haveCentre = options.haveCentre;
            settings.centreX = options.centreX;
            settings.centreY = options.centreY;
            settings.start = start;
            status = RunFileBench(window, renderer, settings);
        } else if (!options.exportView.empty()) {
            window.Draw().SetLevelOfDetail(options.levelOfDetail);  // --no-lod: every entity
            status = ExportView(window, options.exportView, options);
        } else if (options.bench) {
            window.Draw().SetLevelOfDetail(options.levelOfDetail);
            status = RunBench(window, renderer, options);
        } else {
            window.Draw().SetLevelOfDetail(options.levelOfDetail);
            window.Open();  // the window draws a progress bar until the drawing is read
            window.DrawFrame();
            status = window.Run();
        }
    }
    BackgroundLoad::WaitForAbandoned();  // a cancelled GDAL open may still be running
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(sdlWindow);
    SDL_Quit();
    return status;
}
