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
    /// Cancels a load still running and waits for the worker.
    ~BackgroundLoad();
    BackgroundLoad(const BackgroundLoad&) = delete;
    BackgroundLoad& operator=(const BackgroundLoad&) = delete;

    /// True when `path` is read through the GDAL import: the viewer was built with it, the name
    /// does not end in ".g2d", and GDAL recognises the file as a vector source.
    static bool IsImportSource(const std::string& path);

    /// The file being read.
    const std::string& Path() const { return m_Path; }
    /// Fraction read so far, 0 to 1; negative while it is not known yet (a source being opened).
    double Progress() const { return m_Progress.load(std::memory_order_relaxed); }
    /// True once the worker is done; Take then returns at once.
    bool Finished() const { return m_Finished.load(std::memory_order_acquire); }
    /// Asks the worker to stop at its next progress report.
    void Cancel() { m_Cancel.store(true, std::memory_order_relaxed); }
    /// Waits for the worker and hands over the result; call once.
    LoadResult Take();

private:
    void Work();

    std::string m_Path;
    std::atomic<double> m_Progress{-1.0};
    std::atomic<bool> m_Cancel{false};
    std::atomic<bool> m_Finished{false};
    LoadResult m_Result;  ///< written by the worker only, read after join
    std::thread m_Worker;
};

#endif
