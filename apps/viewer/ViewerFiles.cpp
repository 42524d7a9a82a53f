// SPDX-License-Identifier: MIT
#include "ViewerFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <utility>

#include "ModelFile.h"
#include "ViewerDocument.h"
#include "ViewerNavigation.h"
#include "ViewerScreen.h"

namespace {

std::string BaseName(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool Exists(const std::string& path)
{
    struct stat st = {};
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

ViewerFiles::ViewerFiles(std::string path, ViewerDocument& document, ViewerNavigation& navigation,
                         ViewerScreen& screen, std::function<void()> interrupt)
    : m_Document(document),
      m_Navigation(navigation),
      m_Screen(screen),
      m_Interrupt(std::move(interrupt)),
      m_Prompt(screen),
      m_Source(std::move(path))
{
    // A map or drawing in another format is read through the import and saved beside it in
    // the text form, and so is anything else not named as a drawing: Ctrl+S never writes
    // drawing text over the file opened unless that file is a drawing.
    m_Path = DrawingNameFor(m_Source);
    m_OwnPath = m_Path == m_Source;
}

ViewerFiles::~ViewerFiles() = default;

// --- reading ---------------------------------------------------------------------------------

void ViewerFiles::Open()
{
    if (m_Source != m_Path && Exists(m_Path) && BackgroundLoad::IsImportSource(m_Source)) {
        OpenPrompt(PromptKind::Reopen);  // the answer starts the load
        return;
    }
    StartLoad();
}

void ViewerFiles::StartLoad(bool undoable)
{
    m_LoadUndoable = undoable;
    m_Interrupt();
    m_Load.reset();  // a load still running is cancelled, not waited for
    m_Load = std::make_unique<BackgroundLoad>(m_Source);
    m_Screen.Say("reading " + m_Source + " (Esc cancels)");
}

void ViewerFiles::CancelLoad()
{
    // The window does not wait: a worker that cannot stop yet (GDAL opening a source has no
    // way to be interrupted) finishes in the background and its result is dropped.
    const bool opening = m_Load->Progress() < 0.0 && !m_Load->Finished();
    m_Load.reset();
    RestorePrevious();
    m_LoadUndoable = false;
    const std::string message =
        "reading " + m_Source + " cancelled" +
        (opening ? " (GDAL cannot stop opening it: that finishes in the background, unused)" : "");
    std::cerr << "g2d-viewer: " << message << "; the drawing on screen is kept" << std::endl;
    m_Screen.Say(message);
}

bool ViewerFiles::LoadFile()
{
    if (!m_Load) {
        StartLoad(m_LoadUndoable);
    }
    LoadResult result = m_Load->Take();
    m_Load.reset();
    const bool undoable = m_LoadUndoable;
    m_LoadUndoable = false;
    if (m_Previous && !result.model) {
        // Another file asked for did not read: the drawing shown keeps its own file.
        const std::string why = result.message.empty() ? result.report.message : result.message;
        const std::string asked = m_Source;
        RestorePrevious();
        std::cerr << "g2d-viewer: " << why << "; the drawing on screen is kept" << std::endl;
        m_Screen.Say("not opened: " + (why.empty() ? asked : why));
        return false;
    }
    if (!result.model && (result.cancelled || result.imported)) {
        // A cancelled or failed import leaves the model file alone: it is not the file that
        // did not read.
        std::cerr << "g2d-viewer: " << result.message << "; the drawing on screen is kept"
                  << std::endl;
        m_Screen.Say(result.message);
        return false;
    }
    const bool adopted = result.model != nullptr;
    AdoptRead(std::move(result.model), result.report, undoable);
    if (adopted) {
        Opened();
    }
    if (!undoable) {
        AnnounceAutosave();
    }
    return adopted;
}

void ViewerFiles::AdoptRead(std::unique_ptr<UtG2IndexedModel> model, const ModelFileReport& report,
                            bool undoable)
{
    if (report.outcome == ReadOutcome::Missing && !undoable) {
        m_Screen.Say(m_Source + " does not exist yet: Ctrl+S creates " + m_Path);
        return;
    }
    // Only the file that is saved to can be one that did not read: a map or a picture
    // opened by mistake is never written.
    const bool readsThePath = m_Source == m_Path;
    if (!model) {
        // Nothing read: the drawing on screen stays, and the file is not saved over unasked.
        m_FileUnreadable = readsThePath && report.outcome != ReadOutcome::Missing;
        std::cerr << "g2d-viewer: " << report.message
                  << (undoable ? "; the drawing on screen is kept" : "; nothing was read")
                  << std::endl;
        if (report.outcome == ReadOutcome::NotADrawing && !readsThePath) {
            m_Screen.SetBanner(report.message +
                               ": nothing opened; it is left as it is, and Ctrl+S saves a "
                               "drawing to " +
                               m_Path);
        } else {
            m_Screen.SetBanner(report.message);
        }
        m_Screen.Say(report.message);
        return;
    }
    m_Document.Replace(std::move(model), undoable);
    const bool clean = report.Clean();
    m_FileUnreadable = !clean && readsThePath;
    m_Document.SetModified(!clean);  // a clean read is what the file holds
    if (clean) {
        m_Document.MarkSaved();
    } else {
        m_Document.ForgetSaved();
    }
    m_Navigation.FitAll(m_Document.Model());
    if (clean) {
        m_Screen.SetBanner("");
        m_Screen.Say("read " + std::to_string(report.entitiesRead) + " entities from " + m_Source);
    } else {
        std::cerr << "g2d-viewer: " << report.message << "; showing the " << report.entitiesRead
                  << " entities before the damage" << std::endl;
        m_Screen.SetBanner("damaged file: showing the " + std::to_string(report.entitiesRead) +
                           " entities before the damage; Ctrl+S asks before saving over it. " +
                           report.message);
        m_Screen.Say(report.message);
    }
}

// --- the autosave of an earlier session --------------------------------------------------------

void ViewerFiles::AnnounceAutosave()
{
    m_Autosave = AutosaveToAnnounce(m_Path);
    if (m_Autosave == m_Source) {
        m_Autosave.clear();  // it is what is shown
    }
    if (m_Autosave.empty()) {
        return;
    }
    const std::string offer = m_Autosave +
                              " holds unsaved changes kept when a viewer was stopped: F2 opens "
                              "them (Ctrl+Z then goes back to " +
                              BaseName(m_Path) + ")";
    m_Screen.SetBanner(m_Screen.Banner().empty() ? offer : m_Screen.Banner() + " | " + offer);
}

void ViewerFiles::RecoverAutosave()
{
    if (m_Autosave.empty()) {
        return;
    }
    ModelFileReport report;
    std::unique_ptr<UtG2IndexedModel> model = ReadModelFile(m_Autosave, report);
    if (!model) {
        std::cerr << "g2d-viewer: " << report.message << std::endl;
        m_Screen.Say(report.message);
        return;
    }
    m_Interrupt();
    m_Document.Replace(std::move(model), true);
    m_Recovered = m_Autosave;
    m_RecoveredState = m_Document.State();
    m_Autosave.clear();
    m_Navigation.FitAll(m_Document.Model());
    m_Screen.SetBanner(report.Clean() ? std::string() : "damaged autosave: " + report.message);
    m_Screen.Say("opened the changes kept in " + m_Recovered + ": Ctrl+S saves them to " +
                 BaseName(m_Path));
}

void ViewerFiles::RemoveRecoveredAutosave()
{
    // Only once the recovered changes are in the drawing saved: undone, they would be lost.
    if (m_Recovered.empty() || DrawingNameFor(m_Recovered) != m_Path ||
        !m_Document.Holds(m_RecoveredState)) {
        return;
    }
    if (::unlink(m_Recovered.c_str()) == 0) {
        m_Screen.Trace("removed " + m_Recovered);
    } else if (errno != ENOENT) {
        std::cerr << "g2d-viewer: " << m_Recovered << " is kept: " << ErrorText(errno) << std::endl;
    }
    m_Recovered.clear();
}

// --- saving ----------------------------------------------------------------------------------

bool ViewerFiles::SaveFile()
{
    if (!m_OwnPath && Exists(m_Path)) {
        // A drawing this window did not open: saved over only when the user says so.
        OpenPrompt(PromptKind::Path, BaseName(m_Path) +
                                         " exists and is not the drawing shown: Enter replaces "
                                         "it, or type another name");
        m_Prompt.SetConfirmReplace(true);
        return false;
    }
    if (m_FileUnreadable && Exists(m_Path)) {
        OpenPrompt(PromptKind::Overwrite);
        return false;
    }
    return SaveTo(m_Path);
}

void ViewerFiles::SaveAs()
{
    OpenPrompt(PromptKind::Path);
}

bool ViewerFiles::SaveTo(const std::string& path)
{
    std::string problem;
    if (!WriteModelFile(path, m_Document.Model(), problem)) {
        std::cerr << "g2d-viewer: not saved: " << problem << std::endl;
        m_Screen.Say("not saved: " + problem);
        return false;
    }
    m_Path = path;
    m_OwnPath = true;
    m_Document.MarkSaved();
    m_FileUnreadable = false;
    RemoveRecoveredAutosave();
    m_Screen.SetBanner("");
    m_Screen.Say("saved " + std::to_string(m_Document.Model().GetAllElements().size()) +
                 " entities to " + path);
    return true;
}

void ViewerFiles::Request(Action action)
{
    if (m_Document.Modified()) {
        m_Pending = action;
        OpenPrompt(PromptKind::Unsaved);
        return;
    }
    Perform(action);
}

void ViewerFiles::Perform(Action action)
{
    m_Pending = Action::None;
    switch (action) {
    case Action::Quit:
        m_Quit = true;
        m_Screen.Trace("quit");
        break;
    case Action::Reload:
        StartLoad(true);  // the window adopts the result through LoadFile
        break;
    case Action::Open:
        OpenNow();
        break;
    case Action::None:
        break;
    }
}

void ViewerFiles::Terminate(int signal)
{
    m_Load.reset();  // the drawing on screen is what gets kept
    m_Quit = true;
    if (!m_Document.Modified()) {
        return;
    }
    // Never over the file: the user did not ask for a save. Nor over an earlier session's
    // autosave, which may hold work not looked at yet.
    std::string autosave = m_Path + ".autosave";
    for (int n = 1; Exists(autosave) && n < 1000; ++n) {
        autosave = m_Path + ".autosave." + std::to_string(n);
    }
    std::string problem;
    if (WriteModelFile(autosave, m_Document.Model(), problem)) {
        std::cerr << "g2d-viewer: signal " << signal << ": unsaved changes kept in " << autosave
                  << std::endl;
        m_Screen.Say("autosaved to " + autosave);
    } else {
        std::cerr << "g2d-viewer: signal " << signal << ": unsaved changes could not be kept: "
                  << problem << std::endl;
        m_ExitStatus = 1;
    }
}

// --- prompts ---------------------------------------------------------------------------------

void ViewerFiles::OpenPrompt(PromptKind kind, const std::string& note)
{
    m_Interrupt();
    m_Prompt.Open(kind, note, m_Path);
}

void ViewerFiles::HandlePromptKey(const SDL_KeyboardEvent& key)
{
    const PromptKind kind = m_Prompt.Kind();
    switch (m_Prompt.HandleKey(key)) {
    case PromptAnswer::Cancel:
        if (kind == PromptKind::Path && m_Pending != Action::None) {
            OpenPrompt(PromptKind::Unsaved);  // back to the question that led here
        } else if (kind == PromptKind::Reopen) {
            m_Prompt.Close();
            RestorePrevious();
            m_Screen.Say("nothing opened; Ctrl+S saves as " + m_Path + " (asks first, it exists)");
        } else {
            m_Pending = Action::None;
            m_Prompt.Close();
            m_Screen.Say("cancelled");
        }
        break;
    case PromptAnswer::Save:
        m_Prompt.Close();
        if (SaveFile()) {
            Perform(m_Pending);
        } else if (!m_Prompt.IsOpen()) {
            OpenPrompt(PromptKind::Unsaved, m_Screen.Status());
        }
        break;
    case PromptAnswer::SaveAs:
        OpenPrompt(PromptKind::Path);
        break;
    case PromptAnswer::Discard:
        m_Prompt.Close();
        m_Screen.Say("changes discarded");
        Perform(m_Pending);
        break;
    case PromptAnswer::Overwrite: {
        std::string kept, problem;
        if (!KeepFileAside(m_Path, kept, problem)) {
            std::cerr << "g2d-viewer: not saved: " << problem << std::endl;
            m_Screen.Say("not saved: " + problem);
            OpenPrompt(PromptKind::Overwrite, "not saved: " + problem);
            return;
        }
        std::cerr << "g2d-viewer: the file that did not read is kept as " << kept << std::endl;
        m_Prompt.Close();
        if (SaveTo(m_Path)) {
            m_Screen.Say("saved; the file that did not read is kept as " + kept);
            Perform(m_Pending);
        } else {
            OpenPrompt(PromptKind::Overwrite, m_Screen.Status());
        }
        break;
    }
    case PromptAnswer::Accept:
        if (kind == PromptKind::OpenPath) {
            AcceptOpenPath();
            break;
        }
        AcceptPath();
        break;
    case PromptAnswer::OpenDrawing:
        m_Prompt.Close();
        m_Source = m_Path;  // the drawing saved from the source, edits and all
        m_OwnPath = true;
        StartLoad();
        break;
    case PromptAnswer::ImportAgain:
        m_Prompt.Close();
        m_Path = FreeDrawingName(m_Source);  // a new drawing: never over the earlier one
        m_OwnPath = true;
        StartLoad();
        break;
    case PromptAnswer::None:
        break;
    }
}

void ViewerFiles::AcceptPath()
{
    const std::string path = m_Prompt.Field();
    if (path.empty()) {
        return;
    }
    // Replacing a file asks once more, unless it is the drawing this window read or saved.
    const bool ours = path == m_Path && m_OwnPath;
    if (!ours && Exists(path) && !m_Prompt.ConfirmReplace()) {
        m_Prompt.SetConfirmReplace(true);
        m_Prompt.SetNote(path + " exists: Enter again replaces it");
        return;
    }
    if (SaveTo(path)) {
        m_Prompt.Close();
        Perform(m_Pending);
        return;
    }
    // Stay in the prompt with the reason, so that another place can be typed.
    m_Prompt.SetConfirmReplace(false);
    m_Prompt.SetNote(m_Screen.Status());
}
