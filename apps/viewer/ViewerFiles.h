// SPDX-License-Identifier: MIT
// The viewer's file operations and the questions around them: reading the file at start and
// again (on a worker thread, cancellable), saving and saving as, the autosave at a termination
// signal and its recovery, and every prompt that stands between the user's work and its loss.
// Rules kept here: a drawing the window did not open is never saved over unasked, a file that
// did not read is saved over only with a copy kept aside, what is not a drawing is never
// written, and a map or any other non-drawing name saves to a ".g2d" name. The drawing itself
// is the document's; this class decides when it is replaced and written. One thread: the
// window's (the load's worker only builds its own model).
#ifndef QRUTGEOM2D_VIEWER_VIEWERFILES_H
#define QRUTGEOM2D_VIEWER_VIEWERFILES_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "RecentFiles.h"
#include "ViewerLoader.h"
#include "ViewerPrompt.h"

class ViewerDocument;
class ViewerNavigation;
class ViewerScreen;
struct ModelFileReport;

class ViewerFiles
{
public:
    /// What follows once a prompt's save succeeded (or the changes were discarded).
    enum class Action { None, Quit, Reload, Open };

    /// For the file `path` (what Ctrl+S writes is derived from it: DrawingNameFor). `interrupt`
    /// is called before a prompt opens, to drop the gesture in progress.
    ViewerFiles(std::string path, ViewerDocument& document, ViewerNavigation& navigation,
                ViewerScreen& screen, std::function<void()> interrupt);
    ~ViewerFiles();
    ViewerFiles(const ViewerFiles&) = delete;
    ViewerFiles& operator=(const ViewerFiles&) = delete;

    /// The drawing Ctrl+S writes.
    const std::string& Path() const { return m_Path; }
    /// The file read: the path, or a source imported into it.
    const std::string& Source() const { return m_Source; }

    // --- reading ---------------------------------------------------------------------------
    /// Starts with the file given: reads it, or first asks, when it is a source to import and
    /// a drawing saved from it exists, whether to open that drawing or import it again.
    void Open();
    /// Starts reading the source on a worker thread; with `undoable` (Ctrl+R) the drawing
    /// shown before becomes an undo step.
    void StartLoad(bool undoable = false);
    /// Takes the result of the load started (waiting for it), or reads now, and adopts it.
    /// True when a model was adopted.
    bool LoadFile();
    /// True while a load runs or waits to be adopted.
    bool Loading() const { return m_Load != nullptr; }
    /// True when the load has finished and LoadFile would not wait.
    bool LoadFinished() const { return m_Load != nullptr && m_Load->Finished(); }
    /// The fraction read, negative while not known (GDAL opening a source).
    double LoadProgress() const { return m_Load != nullptr ? m_Load->Progress() : 0.0; }
    /// Cancels the load without waiting for it (a GDAL open that cannot stop is left to end).
    void CancelLoad();
    /// Takes the result of reading the file (see ModelFile.h) as LoadFile does.
    void AdoptRead(std::unique_ptr<UtG2IndexedModel> model, const ModelFileReport& report,
                   bool undoable);

    // --- opening another file (ViewerFilesOpen.cpp) -------------------------------------------
    /// Opens the open prompt: a path to type, the recent files to choose from.
    void AskOpen();
    /// Opens `path` in place of the drawing shown, asking first when there are unsaved
    /// changes; a path that does not exist is refused with a message. Until the file has read,
    /// the drawing shown and the file it saves to stay as they were, and they stay so when it
    /// does not read (or the load is cancelled).
    void OpenOther(const std::string& path);
    /// The files opened lately.
    const RecentFiles& Recent() const { return m_Recent; }
    /// Whether a file read is added to the recent files (not for a benchmark or an export run
    /// from the command line).
    void KeepRecent(bool keep) { m_KeepRecent = keep; }

    // --- saving ----------------------------------------------------------------------------
    /// Saves to the drawing, asking first where it would replace what the user did not choose
    /// to replace. True when saved now.
    bool SaveFile();
    /// Opens the save-as prompt.
    void SaveAs();
    /// An action that would drop unsaved changes asks first.
    void Request(Action action);
    /// True once the user chose to quit.
    bool QuitRequested() const { return m_Quit; }
    /// The exit status: 1 when unsaved work could not be kept at a termination signal.
    int ExitStatus() const { return m_ExitStatus; }
    /// A termination signal: unsaved changes go to DRAWING.autosave (never over the drawing
    /// nor an earlier autosave), and the window ends.
    void Terminate(int signal);

    // --- the autosave of an earlier session -------------------------------------------------
    /// True when the banner offers an autosave (F2 opens it).
    bool OffersAutosave() const { return !m_Autosave.empty(); }
    /// Opens the autosave offered as an undoable step; saving it removes it.
    void RecoverAutosave();

    // --- prompts ----------------------------------------------------------------------------
    PromptBox& Prompt() { return m_Prompt; }
    /// A key while a prompt is open.
    void HandlePromptKey(const SDL_KeyboardEvent& key);

private:
    void OpenPrompt(PromptKind kind, const std::string& note = "");
    void Perform(Action action);
    bool SaveTo(const std::string& path);
    void AcceptPath();
    void AcceptOpenPath();
    void OpenNow();
    void RestorePrevious();
    void Opened();
    void AnnounceAutosave();
    void RemoveRecoveredAutosave();

    ViewerDocument& m_Document;
    ViewerNavigation& m_Navigation;
    ViewerScreen& m_Screen;
    std::function<void()> m_Interrupt;
    PromptBox m_Prompt;

    std::string m_Source;  ///< the file read: m_Path, or an import source
    std::string m_Path;    ///< the drawing Ctrl+S writes
    bool m_OwnPath = true;  ///< m_Path is the drawing read or saved here: Ctrl+S may replace it
    bool m_FileUnreadable = false;  ///< the file did not read: ask before saving over it
    std::unique_ptr<BackgroundLoad> m_Load;  ///< the load running, if any
    bool m_LoadUndoable = false;             ///< the running load replaces a drawing (Ctrl+R)
    Action m_Pending = Action::None;         ///< what follows once the prompt's save succeeded
    bool m_Quit = false;
    int m_ExitStatus = 0;
    /// The names in use before another file was asked for, until that file has read.
    struct Names
    {
        std::string source, path;
        bool ownPath = true, unreadable = false;
    };
    std::unique_ptr<Names> m_Previous;
    std::string m_OpenTarget;  ///< the file to open once the unsaved changes are dealt with
    RecentFiles m_Recent;
    bool m_KeepRecent = true;
    std::string m_Autosave;              ///< the autosave the banner offers, empty when none
    std::string m_Recovered;             ///< the autosave opened into the drawing shown
    std::uint64_t m_RecoveredState = 0;  ///< the undo history's state its opening led to
};

#endif
