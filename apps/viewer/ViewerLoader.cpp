// SPDX-License-Identifier: MIT
#include "ViewerLoader.h"

#include <mutex>
#include <utility>
#include <vector>

#if defined(QRUTGEOM2D_VIEWER_IMPORT)
#include "GdalImport.h"
#endif

namespace {

// Workers whose load was destroyed before they finished.
std::mutex g_AbandonedMutex;
// Destroying a std::thread that is still joinable ends the program, so WaitForAbandoned must empty
// this before static destruction.
std::vector<std::thread> g_Abandoned;

}  // namespace

BackgroundLoad::BackgroundLoad(std::string path)
    : m_Path(std::move(path)), m_Shared(std::make_shared<Shared>(m_Path))
{
    // The worker captures its own shared_ptr and not `this`, since the load may be destroyed while
    // it runs.
    std::shared_ptr<Shared> shared = m_Shared;
    m_Worker = std::thread([shared] { Work(*shared); });
}

BackgroundLoad::~BackgroundLoad()
{
    Cancel();
    // Not joinable once Take has joined it.
    if (!m_Worker.joinable()) {
        return;
    }
    // The worker sets the flag as its last step, so this join hardly waits.
    if (Finished()) {
        m_Worker.join();
        return;
    }
    const std::lock_guard<std::mutex> lock(g_AbandonedMutex);
    g_Abandoned.push_back(std::move(m_Worker));
}

void BackgroundLoad::WaitForAbandoned()
{
    // The threads are swapped out under the lock and joined outside it, so a load being destroyed
    // meanwhile need not wait for them. A worker it leaves after the swap is for a later call.
    std::vector<std::thread> workers;
    {
        const std::lock_guard<std::mutex> lock(g_AbandonedMutex);
        workers.swap(g_Abandoned);
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
}

bool BackgroundLoad::IsImportSource(const std::string& path)
{
#if defined(QRUTGEOM2D_VIEWER_IMPORT)
    // The name is tested first, so a drawing's name never reaches the source check.
    return !IsDrawingName(path) && IsVectorSource(path);
#else
    (void)path;
    return false;
#endif
}

LoadResult BackgroundLoad::Take()
{
    if (m_Worker.joinable()) {
        m_Worker.join();
    }
    // Reading without an atomic is sound because the join has ended the worker. The result is
    // moved out, hence the single call.
    return std::move(m_Shared->result);
}

void BackgroundLoad::Work(Shared& shared)
{
    const std::string& path = shared.path;
    // Returning false asks the reader to stop. Relaxed order is enough, as neither value guards
    // other data.
    const auto progress = [&shared](double fraction) {
        shared.progress.store(fraction, std::memory_order_relaxed);
        return !shared.cancel.load(std::memory_order_relaxed);
    };
    LoadResult result;
#if defined(QRUTGEOM2D_VIEWER_IMPORT)
    if (IsImportSource(path)) {
        result.imported = true;
        auto model = std::make_unique<UtG2IndexedModel>();
        ImportReport report;
        if (ImportSource(path, {}, *model, report, progress)) {
            result.model = std::move(model);
            result.report.outcome = ReadOutcome::Clean;
            result.report.entitiesRead = report.polylines + report.circles;
        } else {
            result.cancelled = report.cancelled;
            result.message = report.message;
        }
        shared.result = std::move(result);
        // The release store comes after the result is written and pairs with the acquire in
        // Finished, so whoever sees true sees the whole result.
        shared.finished.store(true, std::memory_order_release);
        return;
    }
#endif
    result.model = ReadModelFile(path, result.report, progress);
    result.message = result.report.message;
    // A cancel that comes too late to stop a clean read is ignored and the model is kept;
    // otherwise the partial model is dropped.
    if (shared.cancel.load(std::memory_order_relaxed) && !result.report.Clean()) {
        result.cancelled = true;
        result.model.reset();
        result.message = path + ": reading cancelled";
    }
    shared.result = std::move(result);
    shared.finished.store(true, std::memory_order_release);
}
