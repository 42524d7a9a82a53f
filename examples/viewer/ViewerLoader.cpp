// SPDX-License-Identifier: MIT
#include "ViewerLoader.h"

#include <utility>

#if defined(QRUTGEOM2D_VIEWER_IMPORT)
#include "GdalImport.h"
#endif

namespace {

// The size test comes first because the subtraction is unsigned: for a one-letter name and ".g2d",
// 1 - 4 would wrap to a huge offset and compare would throw.
bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

// The thread starts in the body, when the members Work uses are already initialised.
BackgroundLoad::BackgroundLoad(std::string path) : m_Path(std::move(path))
{
    m_Worker = std::thread([this] { Work(); });
}

BackgroundLoad::~BackgroundLoad()
{
    Cancel();
    if (m_Worker.joinable()) {
        m_Worker.join();
    }
}

bool BackgroundLoad::IsImportSource(const std::string& path)
{
#if defined(QRUTGEOM2D_VIEWER_IMPORT)
    return !EndsWith(path, ".g2d") && IsVectorSource(path);
#else
    (void)path;
    (void)&EndsWith;
    return false;
#endif
}

// The join makes the worker's writes to m_Result visible here. The result is moved out, so a
// second call would find no model.
LoadResult BackgroundLoad::Take()
{
    if (m_Worker.joinable()) {
        m_Worker.join();
    }
    return std::move(m_Result);
}

void BackgroundLoad::Work()
{
    // Handed to the readers as their progress callback: it publishes the fraction, and a return of
    // false asks them to stop.
    const auto progress = [this](double fraction) {
        m_Progress.store(fraction, std::memory_order_relaxed);
        return !m_Cancel.load(std::memory_order_relaxed);
    };
    LoadResult result;
#if defined(QRUTGEOM2D_VIEWER_IMPORT)
    if (IsImportSource(m_Path)) {
        result.imported = true;
        // Held apart from the result until the import succeeds: a failed or cancelled one leaves
        // result.model null, which LoadFile tests.
        auto model = std::make_unique<UtG2IndexedModel>();
        ImportReport report;
        if (ImportSource(m_Path, {}, *model, report, progress)) {
            result.model = std::move(model);
            result.report.outcome = ReadOutcome::Clean;
            result.report.entitiesRead = report.polylines + report.circles;
        } else {
            result.cancelled = report.cancelled;
            result.message = report.message;
        }
        m_Result = std::move(result);
        // The release store follows the write of m_Result and pairs with the acquire load in
        // Finished.
        m_Finished.store(true, std::memory_order_release);
        return;
    }
#endif
    result.model = ReadModelFile(m_Path, result.report, progress);
    result.message = result.report.message;
    // A cancel that arrives after a clean read is ignored and the model is kept.
    if (m_Cancel.load(std::memory_order_relaxed) && !result.report.Clean()) {
        result.cancelled = true;
        result.model.reset();
        result.message = m_Path + ": reading cancelled";
    }
    m_Result = std::move(result);
    m_Finished.store(true, std::memory_order_release);
}
