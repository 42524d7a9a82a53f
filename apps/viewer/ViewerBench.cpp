// SPDX-License-Identifier: MIT
#include "ViewerBench.h"

#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

#include "ViewerWindow.h"

namespace {

using Clock = std::chrono::steady_clock;

// Measures how long a window takes to load and draw a file, and prints the figures. RunFileBench
// draws progress frames until the worker is done, takes the drawing in, and times four zooms on
// the full model. A second pass times the zoomed views again on models reduced to what they show,
// and a last run times an empty one. The order matters: the reduced and empty models take the full
// one's place in the window, so all work on the full model comes first. Each median comes from
// MedianFrameMs.
double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Takes a copy because it sorts. An even count averages the middle pair: 4, 1, 3, 2 gives (2 + 3)
// / 2 = 2.5. An empty list gives 0. A few slow frames hardly move the result, as they would a
// mean.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0.0 : (n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0);
}

}  // namespace

double MedianFrameMs(ViewerWindow& window, int frames)
{
    std::vector<double> times;
    for (int i = 0; i < frames; ++i) {
        // Events are pumped before the clock starts, so their cost stays out of the frame time.
        SDL_PumpEvents();
        const Clock::time_point start = Clock::now();
        window.DrawFrame();
        times.push_back(Ms(Clock::now() - start));
    }
    return Median(times);
}

int RunFileBench(ViewerWindow& window, SDL_Renderer* renderer, const FileBenchSettings& settings)
{
    window.Draw().SetLevelOfDetail(settings.levelOfDetail);

    // Start to first frame: the window draws its progress bar while the worker reads, as Run
    // does, then the first frame of the drawing.
    window.StartLoad();
    window.DrawFrame();
    // Counted from the program's start, so it includes the startup work done before this function
    // was called.
    const double firstFrame = Ms(Clock::now() - settings.start);
    int progressFrames = 1;
    while (!window.LoadFinished()) {
        SDL_PumpEvents();
        // The pause limits progress drawing to about 30 frames a second. The end of the load is
        // noticed only between rounds, so the read time can be late by one pause plus one frame.
        std::this_thread::sleep_for(std::chrono::milliseconds(33));
        window.DrawFrame();
        ++progressFrames;
    }
    const double read = Ms(Clock::now() - settings.start);
    // Called only once LoadFinished is true. The read time is taken before it, so the time spent
    // here counts towards the drawing's first frame instead.
    if (!window.LoadFile()) {
        std::printf("bench: %s did not read\n", settings.path.c_str());
        return 1;
    }
    window.DrawFrame();
    const double mapFrame = Ms(Clock::now() - settings.start);

    SDL_RendererInfo info;
    SDL_GetRendererInfo(renderer, &info);
    std::printf("bench: %s, %zu entities, %dx%d window, renderer %s, %d frames per view%s\n",
                settings.path.c_str(), window.Model().GetAllElements().size(), settings.width,
                settings.height, info.name, settings.frames,
                settings.levelOfDetail ? "" : ", level of detail off");
    std::printf("load: read %.0f ms, first frame of the drawing %.0f ms after start; progress "
                "bar from %.0f ms (%d frames)\n",
                read, mapFrame, firstFrame, progressFrames);

    // The views: the whole drawing, then x4, x20 and x100 about the centre (or the point asked
    // for). Each zoomed view is timed again on a model holding only the entities it shows,
    // so that what the rest of the file costs is seen apart from the drawing on screen.
    struct View
    {
        const char* name;
        double zoom;
        VrRegion2D<double> region;
        double median;
        std::size_t drawn;
        std::size_t labels;
        std::unique_ptr<UtG2IndexedModel> onScreen;
    };
    View views[] = {{"whole drawing", 1.0, {}, 0.0, 0, 0, nullptr},
                    {"zoomed in x4", 4.0, {}, 0.0, 0, 0, nullptr},
                    {"zoomed in x20", 20.0, {}, 0.0, 0, 0, nullptr},
                    {"zoomed in x100", 100.0, {}, 0.0, 0, 0, nullptr}};
    window.FitAll();
    const VrRegion2D<double> fitted = window.Camera().GetViewRegion();
    const double cx = settings.haveCentre ? settings.centreX : (fitted.xMin + fitted.xMax) / 2.0;
    const double cy = settings.haveCentre ? settings.centreY : (fitted.yMin + fitted.yMax) / 2.0;
    for (View& view : views) {
        // Half the width of the zoomed view: a fitted width of 1000 at zoom 4 gives 125, so the
        // view runs from cx - 125 to cx + 125.
        const double w = (fitted.xMax - fitted.xMin) / view.zoom / 2.0;
        const double h = (fitted.yMax - fitted.yMin) / view.zoom / 2.0;
        // Zoom 1 uses the fitted region as it is, so a requested centre does not push part of the
        // drawing out of view.
        window.Camera().SetViewRegion(view.zoom == 1.0 ? fitted
                                                       : VrRegion2D<double>(cx - w, cy - h, cx + w, cy + h));
        // Read back from the camera, so the second pass starts from the region the camera really
        // used.
        view.region = window.Camera().GetViewRegion();
        window.DrawFrame();  // warm-up: the polylines build their levels for this zoom
        view.median = MedianFrameMs(window, settings.frames);
        // These counts describe the last frame timed, so they are read before the next view is
        // drawn.
        view.drawn = window.Draw().GetDrawnCount();
        view.labels = window.LabelsDrawn().size();
        // The whole drawing gets no reduced model, since its view is already meant to show
        // everything.
        if (view.zoom != 1.0) {
            view.onScreen = std::make_unique<UtG2IndexedModel>();
            for (G2BsEntity* entity :
                 window.Model().GetElementsOverlapedOn(window.Camera().GetRevisedRegion())) {
                view.onScreen->Add(*entity);
            }
        }
    }
    // Kept apart from the first loop because ReplaceModel takes away the full model that the first
    // loop queries for every zoomed view.
    for (View& view : views) {
        std::printf("%s: median frame %.2f ms (%zu entities drawn", view.name, view.median,
                    view.drawn);
        if (view.labels > 0) {
            std::printf(", %zu labels", view.labels);
        }
        std::printf(")");
        if (view.onScreen) {
            window.ReplaceModel(std::move(view.onScreen));
            // The camera still stands where an earlier view left it, so this view's region is set
            // again, followed by an untimed frame as in the first pass.
            window.Camera().SetViewRegion(view.region);
            window.DrawFrame();
            std::printf("; with only those entities in the model %.2f ms",
                        MedianFrameMs(window, settings.frames));
        }
        std::printf("\n");
    }
    window.ReplaceModel(std::make_unique<UtG2IndexedModel>());
    window.FitAll();
    window.DrawFrame();
    std::printf("empty drawing: median frame %.2f ms\n", MedianFrameMs(window, settings.frames));
    return 0;
}
