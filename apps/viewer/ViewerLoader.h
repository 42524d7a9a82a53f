// SPDX-License-Identifier: MIT
// Reading a drawing on a worker thread, so that the window keeps drawing (a progress bar) and
// can cancel: a model file through ReadModelFile, any other vector source through the GDAL
// import when the viewer was built with it. The worker builds a model of its own that no one
// else sees; the window adopts the finished model and report from Take, on its own thread.
#ifndef QRUTGEOM2D_VIEWER_VIEWERLOADER_H
#define QRUTGEOM2D_VIEWER_VIEWERLOADER_H

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "ModelFile.h"
#include "UtG2IndexedModel.h"

/// What a finished load hands to the window.
struct LoadResult
{
    std::unique_ptr<UtG2IndexedModel> model;  ///< the drawing read; null when none is to be shown
    ModelFileReport report;                   ///< for a model file: where reading stopped
    bool imported = false;                    ///< read through the GDAL import
    bool cancelled = false;                   ///< stopped on request; `model` is null
    std::string message;                      ///< one line for the title and stderr when not ok
};

class BackgroundLoad
{
public:
    /// Starts reading `path` on a worker thread at once.
    explicit BackgroundLoad(std::string path);
    /// Cancels a load still running without waiting for it: a worker inside a step that
    /// cannot be stopped (GDAL opening a source) finishes on its own, its result dropped, and
    /// is joined by WaitForAbandoned.
    ~BackgroundLoad();
    BackgroundLoad(const BackgroundLoad&) = delete;
    BackgroundLoad& operator=(const BackgroundLoad&) = delete;

    /// True when `path` is read through the GDAL import: the viewer was built with it, the name
    /// does not end in ".g2d", and GDAL recognises the file as a vector source.
    static bool IsImportSource(const std::string& path);

    /// The file being read.
    const std::string& Path() const { return m_Path; }
    /// Fraction read so far, 0 to 1; negative while it is not known yet (a source being opened).
    double Progress() const { return m_Shared->progress.load(std::memory_order_relaxed); }
    /// True once the worker is done; Take then returns at once.
    bool Finished() const { return m_Shared->finished.load(std::memory_order_acquire); }
    /// Asks the worker to stop at its next progress report.
    void Cancel() { m_Shared->cancel.store(true, std::memory_order_relaxed); }
    /// Waits for the worker and hands over the result; call once.
    LoadResult Take();

    /// Waits for every worker a destroyed load left running; call before the program ends.
    static void WaitForAbandoned();

private:
    // What the worker and the load share; the worker keeps it alive when the load goes first.
    struct Shared
    {
        explicit Shared(std::string p) : path(std::move(p)) {}
        const std::string path;
        std::atomic<double> progress{-1.0};
        std::atomic<bool> cancel{false};
        std::atomic<bool> finished{false};
        LoadResult result;  ///< written by the worker only, read after it finished
    };
    static void Work(Shared& shared);

    std::string m_Path;
    std::shared_ptr<Shared> m_Shared;
    std::thread m_Worker;
};

#endif
