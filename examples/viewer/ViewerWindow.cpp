// SPDX-License-Identifier: MIT
#include "ViewerWindow.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <limits>
#include <sstream>

#include "ExShapes.h"
#include "ModelFile.h"
#include "TextFit.h"
#include "ViewerStates.h"

namespace {

// Marks the window as making (or undoing) a change that its history records, so that what the
// model announces meanwhile is known to be accounted for there.
class Recording
{
public:
    // A counter rather than a flag, so scopes may nest: Update treats a change as unrecorded when
    // the count is back at zero. The destructor lowers it on early returns too, as when Undo finds
    // nothing to undo.
    explicit Recording(int& depth) : m_Depth(depth) { ++m_Depth; }
    ~Recording() { --m_Depth; }
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

private:
    // Refers to the window's own counter, which must outlive this object.
    int& m_Depth;
};

// Notches multiply: two of them zoom by 1.25 * 1.25 = 1.5625.
constexpr double WheelStep = 1.25;   // zoom factor of one wheel notch
constexpr double PickPixels = 4.0;   // pick reach, in pixels at any zoom
constexpr double SnapPixels = 8.0;   // reach of snapping to end points, in pixels
constexpr double ArrowShare = 0.1;   // an arrow key pans by this share of the window
constexpr int FontPixels = 13;

constexpr SDL_Color BarBack = {36, 40, 50, 255};
constexpr SDL_Color BarInk = {214, 220, 228, 255};
constexpr SDL_Color BarDim = {150, 160, 175, 255};
constexpr SDL_Color BannerBack = {120, 40, 30, 255};
constexpr SDL_Color BannerInk = {255, 235, 200, 255};
constexpr SDL_Color PanelBack = {20, 22, 28, 235};
constexpr SDL_Color PanelEdge = {255, 170, 30, 255};
constexpr SDL_Color PromptInk = {255, 240, 210, 255};

// The type C++ lets a signal handler write. It holds the last signal received, and zero means none
// is waiting.
volatile std::sig_atomic_t g_Signal = 0;

// Does nothing but store the number, since writing files or calling SDL is not allowed inside a
// handler. Run polls the variable and calls Terminate from the ordinary flow of the program.
extern "C" void OnTerminate(int signal)
{
    g_Signal = signal;
}

// Blending is switched on for translucent colours alone and is off again on return, so later
// drawing does not inherit it.
void Fill(SDL_Renderer* renderer, const SDL_Rect& rect, SDL_Color c)
{
    SDL_SetRenderDrawBlendMode(renderer, c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer, c.r, c.g, c.b, c.a);
    SDL_RenderFillRect(renderer, &rect);
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
}

// The extent of a drawing: the entities' boxes with a margin, never thinner than one world
// unit, and a default area for an empty drawing.
VrRegion2D<double> ExtentOf(UtG2AbstractModel& model)
{
    ZnMB2DT<float> box;
    for (G2BsEntity* entity : model.GetAllElements()) {
        const ZnMB2DT<float>& b = entity->GetBoundingBox();
        // An invalid or non-finite box is left out: a single infinite coordinate would otherwise
        // make the whole extent infinite and leave nothing to fit the view to.
        if (b.valid && std::isfinite(b.min.x) && std::isfinite(b.min.y) &&
            std::isfinite(b.max.x) && std::isfinite(b.max.y)) {
            box.Extend(b.min.x, b.min.y);
            box.Extend(b.max.x, b.max.y);
        }
    }
    if (!box.valid) {
        return {0.0, 0.0, 200.0, 150.0};
    }
    double xMin = box.min.x, yMin = box.min.y, xMax = box.max.x, yMax = box.max.y;
    // Five percent of the larger side, at least half a unit. A 100 by 40 drawing gets 5 on every
    // side; a single point gets 0.5, which makes the one-unit minimum.
    const double margin = std::max({(xMax - xMin) * 0.05, (yMax - yMin) * 0.05, 0.5});
    return {xMin - margin, yMin - margin, xMax + margin, yMax + margin};
}

// A name without a slash comes back whole, and "maps/a.g2d" gives "a.g2d". A path that ends in a
// slash gives an empty string.
std::string BaseName(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A directory counts as existing too. A path that stat cannot examine, for whatever reason, counts
// as absent.
bool Exists(const std::string& path)
{
    struct stat st = {};
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

// Prepares the model, the states and the camera without reading the file; Open starts that. The
// path given becomes m_Source, what is read, while m_Path is what is saved to.
ViewerWindow::ViewerWindow(SDL_Window* window, SDL_Renderer* renderer, std::string path, bool trace,
                           std::size_t undoDepth)
    : m_Window(window),
      m_Renderer(renderer),
      m_Path(std::move(path)),
      m_Trace(trace),
      m_Model(NewViewerModel()),
      m_Draw(renderer, m_Camera),
      m_Undo(undoDepth),
      m_Text(std::make_unique<SdlText>(renderer, FontPixels))
{
    // A map or drawing in another format is read through the import and saved beside it in
    // the text form, and so is anything else not named as a drawing: Ctrl+S never writes
    // drawing text over the file opened unless that file is a drawing.
    m_Source = m_Path;
    m_Path = DrawingNameFor(m_Source);
    // False when the save name was derived from another file. SaveFile then asks before it
    // replaces a file of that name.
    m_OwnPath = m_Path == m_Source;
    if (!m_Text->Ready()) {
        std::cerr << "g2d-viewer: " << m_Text->Problem() << "; the window shows no text"
                  << std::endl;
    }
    m_Model->AddListener(this);
    // Handed over by address: Select and the other edits change this same set in place, so they
    // need not pass it on again.
    m_Draw.SetSelection(&m_Selection);
    // The manager knows the model and the view before the first state is chosen.
    m_States.SetModelView(m_Model.get(), this);
    RegisterStates();
    ChangeState("Select");
    // The viewport comes before the fit, because ShowCentred shapes the region to the viewport's
    // proportions.
    SetViewportFromWindow();
    FitAll();
}

ViewerWindow::~ViewerWindow()
{
    // A load still running is cancelled and waited for; the history may hold entities of
    // this model: it goes first.
    m_Load.reset();
    m_Undo.Clear();
    // The model must stop announcing changes to a window that is going away.
    m_Model->RemoveListener(this);
}

// Routes the three signals to OnTerminate. The action is zero-initialised, so no flags are set,
// and the mask is empty: no further signals are blocked while the handler runs.
void ViewerWindow::InstallSignalHandlers()
{
    struct sigaction action = {};
    action.sa_handler = OnTerminate;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        sigaction(signal, &action, nullptr);
    }
}

// Each state is registered under its own GetName(), which is the string ChangeState looks up. A
// new state needs an entry here and a key in HandleKey.
void ViewerWindow::RegisterStates()
{
    ViewerState* states[] = {new SelectState(),
                             new ShapeState(ShapeState::Kind::Segment),
                             new ShapeState(ShapeState::Kind::Rectangle),
                             new ShapeState(ShapeState::Kind::Circle),
                             new PanState(),
                             new MoveState(),
                             new ZoomState()};
    for (ViewerState* state : states) {
        // The manager owns a state once it accepted it.
        if (!m_States.RegisitState(state->GetName(), state)) {
            delete state;
        }
    }
}

// The gesture in progress is dropped before the switch, so it cannot be completed by a release
// that reaches another state. This happens even when the new name turns out to be unknown.
void ViewerWindow::ChangeState(const std::string& name)
{
    if (ViewerState* current = CurrentState()) {
        current->Cancel();
    }
    if (m_States.ChangeCurrentState(name) && m_Trace) {
        std::cout << "state " << name << std::endl;
    }
    m_Dirty = true;
}

// Null when there is no current state or it is not a ViewerState, so callers test the result.
ViewerState* ViewerWindow::CurrentState()
{
    return dynamic_cast<ViewerState*>(m_States.GetCurrentState());
}

// --- files -------------------------------------------------------------------------------

void ViewerWindow::Open()
{
    // Asks when an import would pass over a drawing already saved beside its source. The cheap
    // comparisons come first, since IsImportSource may have to look into the file.
    if (m_Source != m_Path && Exists(m_Path) && BackgroundLoad::IsImportSource(m_Source)) {
        OpenPrompt(PromptKind::Reopen);  // the answer starts the load
        return;
    }
    StartLoad();
}

// Takes the finished load and decides what becomes of it. Run calls this once the worker is done;
// called earlier, as when quitting during a load, it blocks in Take until the worker ends. With no
// load under way it starts one and waits for it. The result is true when a model was adopted, even
// one from a damaged file.
bool ViewerWindow::LoadFile()
{
    if (!m_Load) {
        StartLoad(m_LoadUndoable);
    }
    LoadResult result = m_Load->Take();
    m_Load.reset();
    // The flag belongs to this one load, so it is copied and cleared before anything can return.
    const bool undoable = m_LoadUndoable;
    m_LoadUndoable = false;
    if (!result.model && (result.cancelled || result.imported)) {
        // A cancelled or failed import leaves the model file alone: it is not the file that
        // did not read.
        std::cerr << "g2d-viewer: " << result.message << "; the drawing on screen is kept"
                  << std::endl;
        Say(result.message);
        return false;
    }
    // Noted before the move, which leaves result.model null.
    const bool adopted = result.model != nullptr;
    AdoptRead(std::move(result.model), result.report, undoable);
    if (!undoable) {
        AnnounceAutosave();
    }
    return adopted;
}

// Looks for an autosave that belongs to the drawing just opened and offers it in the banner.
// LoadFile skips this for a reload that can be undone.
void ViewerWindow::AnnounceAutosave()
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
    // Appended to an existing banner, so that the offer does not hide a warning about a damaged
    // file.
    SetBanner(m_Banner.empty() ? offer : m_Banner + " | " + offer);
}

// Reads the autosave on the window's thread and makes it the drawing. A file that gives no model
// leaves everything as it was, including the offer, so F2 can be tried again.
void ViewerWindow::RecoverAutosave()
{
    ModelFileReport report;
    std::unique_ptr<UtG2IndexedModel> model = ReadModelFile(m_Autosave, report);
    if (!model) {
        std::cerr << "g2d-viewer: " << report.message << std::endl;
        Say(report.message);
        return;
    }
    {
        // The inner block ends the recording right after the exchange. Inside it, ExchangeModel
        // swaps the pointers, so `model` then holds the previous drawing, which the history takes
        // for undo.
        const Recording recording(m_Recording);
        ExchangeModel(model);
        m_Undo.RecordReplace(std::move(model));
    }
    m_Recovered = m_Autosave;
    // Remembers which history state holds the recovered work; RemoveRecoveredAutosave checks it
    // before deleting the file.
    m_RecoveredState = m_Undo.State();
    m_Autosave.clear();
    m_Modified = !m_Undo.AtSaved();
    FitAll();
    SetBanner(report.Clean() ? std::string() : "damaged autosave: " + report.message);
    Say("opened the changes kept in " + m_Recovered + ": Ctrl+S saves them to " + BaseName(m_Path));
}

// Deletes the recovered autosave after a save, provided that the save went to the drawing the
// autosave belongs to and the history still holds the recovered state. Saving under another name
// therefore keeps it. If the deletion fails, the reason is reported and the name is forgotten, so
// later saves do not try again.
void ViewerWindow::RemoveRecoveredAutosave()
{
    // Only once the recovered changes are in the drawing saved: undone, they would be lost.
    if (m_Recovered.empty() || DrawingNameFor(m_Recovered) != m_Path ||
        !m_Undo.Holds(m_RecoveredState)) {
        return;
    }
    if (::unlink(m_Recovered.c_str()) == 0) {
        if (m_Trace) {
            std::cout << "removed " << m_Recovered << std::endl;
        }
    } else if (errno != ENOENT) {
        // A file that is already gone needs no message; other failures do.
        std::cerr << "g2d-viewer: " << m_Recovered << " is kept: " << ErrorText(errno) << std::endl;
    }
    m_Recovered.clear();
}

// Applies the outcome of a read to the window. A missing file on the first open is a new drawing,
// with no error. No model leaves the screen alone. A partial model is shown but counted as
// modified, and a complete one counts as saved. With `undoable`, the previous drawing goes into
// the history instead of being deleted.
void ViewerWindow::AdoptRead(std::unique_ptr<UtG2IndexedModel> model,
                             const ModelFileReport& report, bool undoable)
{
    if (report.outcome == ReadOutcome::Missing && !undoable) {
        Say(m_Source + " does not exist yet: Ctrl+S creates " + m_Path);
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
            SetBanner(report.message + ": nothing opened; it is left as it is, and Ctrl+S saves a "
                                       "drawing to " +
                      m_Path);
        } else {
            SetBanner(report.message);
        }
        Say(report.message);
        return;
    }
    {
        // Held during the exchange, so that announcements made meanwhile do not make Update forget
        // the saved state.
        const Recording recording(m_Recording);
        if (undoable) {
            // After the swap `model` is the old drawing, and the history becomes its owner.
            ExchangeModel(model);
            m_Undo.RecordReplace(std::move(model));
        } else {
            ReplaceModel(std::move(model));
        }
    }
    const bool clean = report.Clean();
    m_FileUnreadable = !clean && readsThePath;
    // Overrides the true that ExchangeModel has just set.
    m_Modified = !clean;  // a clean read is what the file holds
    if (clean) {
        // Marked after RecordReplace, so the saved mark falls on the state with the new drawing.
        // Undoing a reload then shows the drawing as modified.
        m_Undo.MarkSaved();
    } else {
        // What is on screen is not what the file holds, so no step of the history may count as
        // saved.
        m_Undo.ForgetSaved();
    }
    FitAll();
    if (clean) {
        SetBanner("");
        Say("read " + std::to_string(report.entitiesRead) + " entities from " + m_Source);
    } else {
        std::cerr << "g2d-viewer: " << report.message << "; showing the " << report.entitiesRead
                  << " entities before the damage" << std::endl;
        SetBanner("damaged file: showing the " + std::to_string(report.entitiesRead) +
                  " entities before the damage; Ctrl+S asks before saving over it. " +
                  report.message);
        Say(report.message);
    }
    UpdateTitle();
}

// Saves at once when the target is this window's own drawing and read cleanly, or does not exist.
// Otherwise it opens a prompt and returns false, so false can mean "waiting for an answer" as well
// as "failed"; HandlePromptKey tells them apart by m_Prompt.
bool ViewerWindow::SaveFile()
{
    if (!m_OwnPath && Exists(m_Path)) {
        // A drawing this window did not open: saved over only when the user says so.
        OpenPrompt(PromptKind::Path, BaseName(m_Path) +
                                         " exists and is not the drawing shown: Enter replaces "
                                         "it, or type another name");
        // Set after OpenPrompt, which clears it. The prompt's note already asks the question, so
        // one Enter replaces the file; editing the name withdraws the consent.
        m_ConfirmReplace = true;
        return false;
    }
    if (m_FileUnreadable && Exists(m_Path)) {
        OpenPrompt(PromptKind::Overwrite);
        return false;
    }
    return SaveTo(m_Path);
}

// Writes first and changes the window's state after success, so a failed save leaves the path, the
// modified mark and the history as they were. The reason stays in m_Status, where the prompts pick
// it up.
bool ViewerWindow::SaveTo(const std::string& path)
{
    std::string problem;
    if (!WriteModelFile(path, *m_Model, problem)) {
        std::cerr << "g2d-viewer: not saved: " << problem << std::endl;
        Say("not saved: " + problem);
        return false;
    }
    // Set before RemoveRecoveredAutosave, which compares the autosave's drawing with m_Path.
    m_Path = path;
    m_OwnPath = true;
    m_Modified = false;
    m_Undo.MarkSaved();
    m_FileUnreadable = false;
    RemoveRecoveredAutosave();
    SetBanner("");
    Say("saved " + std::to_string(m_Model->GetAllElements().size()) + " entities to " + path);
    return true;
}

// The history is cleared first because its steps may refer to entities of the drawing about to be
// deleted.
void ViewerWindow::ReplaceModel(std::unique_ptr<UtG2IndexedModel> model)
{
    m_Undo.Clear();
    ExchangeModel(model);
    // `model` now holds the previous drawing, deleted here.
}

// Swaps the drawing shown with the one passed in, which must not be null; the caller gets the old
// one back and decides whether to keep or delete it. Gesture and selection go first, since they
// may point to entities of the old model, and the listener moves along so that the window hears
// the model it shows.
void ViewerWindow::ExchangeModel(std::unique_ptr<UtG2IndexedModel>& model)
{
    if (ViewerState* current = CurrentState()) {
        current->Cancel();
    }
    m_Selection.clear();
    m_Model->RemoveListener(this);
    model->AddListener(this);
    m_States.SetModelView(model.get(), this);
    m_Model.swap(model);
    // The current state gets the new model only when it is made current again.
    if (UtG2AbstractState* current = m_States.GetCurrentState()) {
        // Choosing the current state again under its own name makes the manager pass it the new
        // model.
        m_States.ChangeCurrentState(current->GetName());
    }
    m_Modified = true;
    m_Dirty = true;
    // The status bar counts the entities again at the next frame.
    m_CountStale = true;
}

void ViewerWindow::GeometryChanged()
{
    m_Modified = true;
    m_Dirty = true;
}

// --- work-keeping flows ------------------------------------------------------------------

void ViewerWindow::Request(Action action)
{
    // With unsaved changes the action waits in m_Pending while the prompt is open. The branches
    // that save or discard then run it through Perform.
    if (m_Modified) {
        m_Pending = action;
        OpenPrompt(PromptKind::Unsaved);
        return;
    }
    Perform(action);
}

void ViewerWindow::Perform(Action action)
{
    // Cleared before the action runs. Callers may pass m_Pending itself, since the parameter is a
    // copy. With None nothing happens, so a plain save can end in the same call as one that was
    // asked for on the way out.
    m_Pending = Action::None;
    switch (action) {
    case Action::Quit:
        m_Quit = true;
        if (m_Trace) {
            std::cout << "quit" << std::endl;
        }
        break;
    case Action::Reload:
        Reload();
        break;
    case Action::None:
        break;
    }
}

void ViewerWindow::CancelLoad()
{
    // The window does not wait: a worker that cannot stop yet (GDAL opening a source has no
    // way to be interrupted) finishes in the background and its result is dropped.
    const bool opening = m_Load->Progress() < 0.0 && !m_Load->Finished();
    m_Load.reset();
    m_LoadUndoable = false;
    const std::string message =
        "reading " + m_Source + " cancelled" +
        (opening ? " (GDAL cannot stop opening it: that finishes in the background, unused)" : "");
    std::cerr << "g2d-viewer: " << message << "; the drawing on screen is kept" << std::endl;
    Say(message);
}

void ViewerWindow::Reload()
{
    StartLoad(true);  // Run adopts the result through LoadFile
}

void ViewerWindow::Terminate()
{
    // Copied and cleared at once, so the number is still there for the messages below.
    const int signal = g_Signal;
    g_Signal = 0;
    m_Quit = true;
    if (!m_Modified) {
        return;
    }
    // Never over the file: the user did not ask for a save. Nor over an earlier session's
    // autosave, which may hold work not looked at yet.
    std::string autosave = m_Path + ".autosave";
    // With "a.g2d.autosave" already on disk the next name tried is "a.g2d.autosave.1", then ".2"
    // and so on.
    for (int n = 1; Exists(autosave) && n < 1000; ++n) {
        autosave = m_Path + ".autosave." + std::to_string(n);
    }
    std::string problem;
    if (WriteModelFile(autosave, *m_Model, problem)) {
        std::cerr << "g2d-viewer: signal " << signal << ": unsaved changes kept in " << autosave
                  << std::endl;
        Say("autosaved to " + autosave);
    } else {
        std::cerr << "g2d-viewer: signal " << signal << ": unsaved changes could not be kept: "
                  << problem << std::endl;
        // Run returns this, so whoever started the viewer can tell that changes were lost.
        m_ExitStatus = 1;
    }
}

void ViewerWindow::Undo()
{
    // Read before the step, because afterwards the next name is that of an older change.
    const std::string name = m_Undo.NextUndoName();
    {
        const Recording recording(m_Recording);
        // With an empty history this returns early; the recording scope still closes.
        if (!m_Undo.Undo(*this)) {
            Say("nothing to undo");
            return;
        }
    }
    // The step may have taken selected entities out of the model.
    DropStaleSelection();
    // Corrects the mark that Update sets on announcements. After one edit to a saved drawing, one
    // undo leads back to the saved state and the title loses its asterisk.
    m_Modified = !m_Undo.AtSaved();  // back where the file is, or not
    Say("undid " + name);
}

void ViewerWindow::Redo()
{
    // As in Undo, the name is read before the step is taken.
    const std::string name = m_Undo.NextRedoName();
    {
        const Recording recording(m_Recording);
        if (!m_Undo.Redo(*this)) {
            Say("nothing to redo");
            return;
        }
    }
    DropStaleSelection();
    m_Modified = !m_Undo.AtSaved();
    Say("redid " + name);
}

// Keeps those selected entities that the model still holds. erase returns the next position, so
// the loop moves on without using an iterator that was just removed.
void ViewerWindow::DropStaleSelection()
{
    for (auto it = m_Selection.begin(); it != m_Selection.end();) {
        it = m_Model->Exist(*it) ? std::next(it) : m_Selection.erase(it);
    }
    m_Dirty = true;
}

// --- prompts -----------------------------------------------------------------------------

void ViewerWindow::OpenPrompt(PromptKind kind, const std::string& note)
{
    // While a prompt is open HandleEvent keeps mouse events from the states, so a gesture left
    // running would miss its release.
    if (ViewerState* current = CurrentState()) {
        current->Cancel();
    }
    // The release that ends a pan would be missed in the same way.
    m_Panning = false;
    m_Prompt = kind;
    m_PromptNote = note;
    // Consent to replace a file counts for one prompt; SaveFile sets it again after this call
    // where needed.
    m_ConfirmReplace = false;
    // HandlePromptText compares this with the time of each text event.
    m_PromptOpenedAt = SDL_GetTicks();
    if (kind == PromptKind::Path) {
        // The field starts with the current path. Text input must be on for SDL to send the typed
        // characters.
        m_Field = m_Path;
        SDL_StartTextInput();
    }
    if (m_Trace) {
        // Indexed by the enumerator's value: a new PromptKind needs its name here at the matching
        // place.
        const char* names[] = {"none", "unsaved", "overwrite", "path", "reopen"};
        std::cout << "prompt " << names[static_cast<int>(kind)]
                  << (note.empty() ? "" : ": " + note) << std::endl;
    }
    m_Dirty = true;
}

// Leaves m_Pending alone, so callers can close the prompt and then perform the waiting action.
void ViewerWindow::ClosePrompt()
{
    if (m_Prompt == PromptKind::None) {
        return;
    }
    m_Prompt = PromptKind::None;
    m_PromptNote.clear();
    if (m_Trace) {
        std::cout << "prompt closed" << std::endl;
    }
    m_Dirty = true;
}

// Handles the keys while a question is open. Escape is taken first and means the same in most
// prompts: nothing is saved and the waiting action is dropped. The exceptions are a path asked for
// on the way out, which leads back to the unsaved question, and the reopen question. Other keys
// without a meaning in the current prompt are ignored.
void ViewerWindow::HandlePromptKey(const SDL_KeyboardEvent& key)
{
    const SDL_Keycode sym = key.keysym.sym;
    const bool ctrl = (key.keysym.mod & KMOD_CTRL) != 0;
    if (sym == SDLK_ESCAPE) {
        if (m_Prompt == PromptKind::Path && m_Pending != Action::None) {
            OpenPrompt(PromptKind::Unsaved);  // back to the question that led here
        } else if (m_Prompt == PromptKind::Reopen) {
            ClosePrompt();
            Say("nothing opened; Ctrl+S saves as " + m_Path + " (asks first, it exists)");
        } else {
            m_Pending = Action::None;
            ClosePrompt();
            Say("cancelled");
        }
        return;
    }
    switch (m_Prompt) {
    case PromptKind::Unsaved:
        if (sym == SDLK_s || sym == SDLK_RETURN) {
            ClosePrompt();
            if (SaveFile()) {
                // The drawing is on disk, so the waiting quit or reload can go on.
                Perform(m_Pending);
            } else if (m_Prompt == PromptKind::None) {
                // No prompt is open, so SaveFile really failed and the question returns with the
                // reason. Had it opened a prompt of its own, that one would stay and m_Pending
                // would wait for its answer.
                OpenPrompt(PromptKind::Unsaved, m_Status);
            }
        } else if (sym == SDLK_a) {
            // The waiting action is kept, and AcceptPath performs it once the file is written.
            OpenPrompt(PromptKind::Path);
        } else if (sym == SDLK_d) {
            ClosePrompt();
            Say("changes discarded");
            Perform(m_Pending);
        }
        break;
    case PromptKind::Overwrite:
        if (sym == SDLK_o) {
            std::string kept, problem;
            // The copy is made before anything is written. If it fails the save does not start,
            // and the damaged file stays as it is.
            if (!KeepFileAside(m_Path, kept, problem)) {
                std::cerr << "g2d-viewer: not saved: " << problem << std::endl;
                Say("not saved: " + problem);
                OpenPrompt(PromptKind::Overwrite, "not saved: " + problem);
                return;
            }
            std::cerr << "g2d-viewer: the file that did not read is kept as " << kept << std::endl;
            ClosePrompt();
            if (SaveTo(m_Path)) {
                // Replaces the message from SaveTo, so that the status bar names the copy.
                Say("saved; the file that did not read is kept as " + kept);
                Perform(m_Pending);
            } else {
                OpenPrompt(PromptKind::Overwrite, m_Status);
            }
        } else if (sym == SDLK_a) {
            OpenPrompt(PromptKind::Path);
        }
        break;
    case PromptKind::Path:
        if (sym == SDLK_RETURN || sym == SDLK_KP_ENTER) {
            AcceptPath();
        } else if (sym == SDLK_BACKSPACE && !m_Field.empty()) {
            // Drop one UTF-8 character: its continuation bytes, then its first byte.
            while (!m_Field.empty() && (static_cast<unsigned char>(m_Field.back()) & 0xC0) == 0x80) {
                // For a two-byte character such as C3 A9, the loop removes A9 and the step after
                // it removes C3.
                m_Field.pop_back();
            }
            if (!m_Field.empty()) {
                m_Field.pop_back();
            }
            // The consent was given for the name as it stood; an edited name must be asked about
            // afresh.
            m_ConfirmReplace = false;
            m_Dirty = true;
        } else if (ctrl && sym == SDLK_u) {
            m_Field.clear();
            m_ConfirmReplace = false;
            m_Dirty = true;
        }
        break;
    case PromptKind::Reopen:
        if (sym == SDLK_d || sym == SDLK_RETURN || sym == SDLK_KP_ENTER) {
            ClosePrompt();
            // With source and save path equal, the load reads the drawing, and later reloads read
            // it too.
            m_Source = m_Path;  // the drawing saved from the source, edits and all
            m_OwnPath = true;
            StartLoad();
        } else if (sym == SDLK_i) {
            ClosePrompt();
            m_Path = FreeDrawingName(m_Source);  // a new drawing: never over the earlier one
            m_OwnPath = true;
            StartLoad();
        }
        break;
    case PromptKind::None:
        break;
    }
}

// Adds typed text to the path. Events stamped no later than the opening are dropped: for a prompt
// opened at tick 500, text stamped 500 is ignored and text stamped 501 is taken.
void ViewerWindow::HandlePromptText(const SDL_TextInputEvent& text)
{
    // The key that opened the prompt may arrive as text too; it is not part of the path.
    if (m_Prompt != PromptKind::Path || SDL_TICKS_PASSED(m_PromptOpenedAt, text.timestamp)) {
        return;
    }
    m_Field += text.text;
    m_ConfirmReplace = false;
    m_Dirty = true;
}

// Tries to save under the typed name. An existing file that is not this window's drawing needs a
// second Enter: the first sets m_ConfirmReplace and shows a note, and the next, with the name
// unchanged, passes the test. An empty field does nothing.
void ViewerWindow::AcceptPath()
{
    if (m_Field.empty()) {
        return;
    }
    // Replacing a file asks once more, unless it is the drawing this window read or saved.
    const bool ours = m_Field == m_Path && m_OwnPath;
    if (!ours && Exists(m_Field) && !m_ConfirmReplace) {
        m_ConfirmReplace = true;
        m_PromptNote = m_Field + " exists: Enter again replaces it";
        if (m_Trace) {
            std::cout << "prompt path: " << m_PromptNote << std::endl;
        }
        m_Dirty = true;
        return;
    }
    const std::string path = m_Field;
    if (SaveTo(path)) {
        SDL_StopTextInput();
        ClosePrompt();
        // Goes on with the quit or reload that led here, if there was one.
        Perform(m_Pending);
        return;
    }
    // Stay in the prompt with the reason, so that another place can be typed.
    m_ConfirmReplace = false;
    // SaveTo left its reason in m_Status through Say.
    m_PromptNote = m_Status;
    if (m_Trace) {
        std::cout << "prompt path: " << m_PromptNote << std::endl;
    }
    m_Dirty = true;
}

// --- selection and edits -------------------------------------------------------------------

float ViewerWindow::PickTolerance() const
{
    const double zoom = m_Camera.GetZoomFactor();
    // Dividing pixels by the zoom gives world units, so the reach looks the same on screen: 4
    // pixels at zoom 8 are 0.5 units. The fallback avoids a division by zero.
    return zoom > 0.0 ? static_cast<float>(PickPixels / zoom) : 0.5F;
}

// Finds the entity nearest to a pixel, or null. The model supplies candidates near the point, and
// the distance then decides among them.
G2BsEntity* ViewerWindow::PickAt(const VrPoint2D<int>& pixel)
{
    VrPoint2D<double> p;
    m_Camera.VCtoNC(pixel, p);
    const double reach = PickPixels / m_Camera.GetZoomFactor();
    G2BsEntity* best = nullptr;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (G2BsEntity* entity : m_Model->GetElementsCloseTo(
             static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(reach))) {
        // An entity that is not an ExShape gives no distance. If it reports a hit it counts as
        // being at the very edge of the reach, so a shape that is closer wins over it.
        double distance = reach;
        if (auto* shape = dynamic_cast<ExShape*>(entity)) {
            distance = shape->DistanceTo(p.x, p.y);
        } else if (!entity->IsPicked(ZnV2DT<float>(static_cast<float>(p.x),
                                                     static_cast<float>(p.y)))) {
            continue;
        }
        // The nearest wins; among equals the one drawn last, on top.
        if (distance <= reach && distance <= bestDistance) {
            best = entity;
            bestDistance = distance;
        }
    }
    return best;
}

// Looks for the nearest end point of a shape within 8 pixels, which is 4 world units at zoom 2.
// `world` is written when one is found and otherwise left alone, so the caller must look at the
// result.
bool ViewerWindow::SnapToEndPoint(const VrPoint2D<int>& pixel, VrPoint2D<double>& world)
{
    VrPoint2D<double> p;
    m_Camera.VCtoNC(pixel, p);
    const double reach = SnapPixels / m_Camera.GetZoomFactor();
    bool found = false;
    // Starting at the reach makes one comparison serve both purposes: a point must be within reach
    // and no farther than the best so far.
    double best = reach;
    for (G2BsEntity* entity : m_Model->GetElementsCloseTo(
             static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(reach))) {
        auto* shape = dynamic_cast<ExShape*>(entity);
        if (shape == nullptr) {
            continue;
        }
        for (const ZnV2DT<float>& end : shape->GetEndPoints()) {
            const double d = std::hypot(end.x - p.x, end.y - p.y);
            if (d <= best) {
                best = d;
                world = VrPoint2D<double>(end.x, end.y);
                found = true;
            }
        }
    }
    return found;
}

// Takes ownership of the shape in either case: it goes to the model, or it is deleted here when
// refused. A null shape is allowed and gives false.
bool ViewerWindow::AddShape(G2BsEntity* shape)
{
    // Add takes the shape; the model announces the change and the window redraws.
    const Recording recording(m_Recording);
    if (shape == nullptr || !m_Model->Add(shape)) {
        delete shape;
        return false;
    }
    // Recorded after the model has accepted the shape, so the history does not hold a step that
    // did not happen.
    m_Undo.RecordAdd(*m_Model, {shape});
    return true;
}

// Entities already selected are not added twice, and the count announced is that of the whole
// selection, not of the new part.
void ViewerWindow::Select(const std::list<G2BsEntity*>& entities, bool add)
{
    if (!add) {
        m_Selection.clear();
    }
    m_Selection.insert(entities.begin(), entities.end());
    Say("selected " + std::to_string(m_Selection.size()));
    m_Dirty = true;
}

void ViewerWindow::ToggleSelected(G2BsEntity* entity)
{
    // erase returns how many entries it removed. Zero means the entity was not selected, so it is
    // added.
    if (m_Selection.erase(entity) == 0) {
        m_Selection.insert(entity);
    }
    Say("selected " + std::to_string(m_Selection.size()));
    m_Dirty = true;
}

void ViewerWindow::DeleteSelection()
{
    // Copied out so that the selection can be emptied first; it must not refer to entities once
    // they have left the model.
    const std::vector<G2BsEntity*> doomed(m_Selection.begin(), m_Selection.end());
    m_Selection.clear();
    // The history takes the removed entities; undo puts them back in their places.
    const Recording recording(m_Recording);
    const std::size_t deleted = m_Undo.RemoveAndRecord(*m_Model, doomed);
    Say("deleted " + std::to_string(deleted));
    m_Dirty = true;
}

// Tells only the drawing side, in pixels. The entities keep their coordinates until MoveSelection
// runs, so a cancelled move has nothing to restore in the model.
void ViewerWindow::SetDragOffset(int dx, int dy)
{
    m_Draw.SetSelectionOffset(dx, dy);
    m_Dirty = true;
}

// Moves the selected shapes by world units as one step of the history. Selected entities that are
// not ExShape are passed over, and if none is left no step is recorded.
void ViewerWindow::MoveSelection(double dx, double dy)
{
    const Recording recording(m_Recording);
    std::vector<G2BsEntity*> moved;
    std::vector<std::string> before;
    for (G2BsEntity* entity : m_Selection) {
        if (auto* shape = dynamic_cast<ExShape*>(entity)) {
            // The text must be taken before MoveBy, as it is what undo goes back to. `before` and
            // `moved` grow together, so equal positions refer to the same shape.
            before.push_back(UndoStack::TextOf(shape));
            shape->MoveBy(static_cast<float>(dx), static_cast<float>(dy));
            // The index holds the entity under its old box until told.
            m_Model->Refresh(shape);
            moved.push_back(shape);
        }
    }
    if (moved.empty()) {
        Say("nothing selected to move");
        return;
    }
    m_Undo.RecordChange(moved, std::move(before));
    // Marks the drawing as modified and due for a redraw without relying on an announcement from
    // the model.
    GeometryChanged();
    Say("moved " + std::to_string(moved.size()));
}

// --- camera ----------------------------------------------------------------------------

int ViewerWindow::BarHeight() const
{
    // Two text lines plus 3 pixels above and below, which DrawStatusBar relies on when it places
    // them. With a line height of 16 the bar is 38 pixels high.
    return 2 * m_Text->LineHeight() + 6;
}

// Called at start and whenever the window's size changes. The size is asked of the renderer, as it
// can differ from the window's on high-density screens.
void ViewerWindow::SetViewportFromWindow()
{
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(m_Renderer, &w, &h);
    // The status bar takes the bottom rows; the drawing is shown above it.
    h = std::max(h - BarHeight(), 1);
    if (w > 0 && h > 0) {
        m_Camera.SetViewport(VrRegion2D<int>(0, 0, w, h));
        CameraChanged();
    }
}

bool ViewerWindow::SetViewRegion(const VrRegion2D<double>& region)
{
    // The camera may refuse the region; the redraw and the trace follow in either case, and the
    // caller gets the answer.
    const bool ok = m_Camera.SetViewRegion(region);
    CameraChanged();
    return ok;
}

void ViewerWindow::ShowCentred(double xMin, double yMin, double xMax, double yMax)
{
    // The camera hangs a region from the viewport's top edge; a region of the viewport's own
    // shape fills it, so the given one ends up centred both ways.
    const VrRegion2D<int> v = m_Camera.GetViewport();
    const double vw = std::max(1, v.xMax - v.xMin), vh = std::max(1, v.yMax - v.yMin);
    // The small floor keeps a region without width or height from dividing by zero below.
    double w = std::max(xMax - xMin, 1e-9), h = std::max(yMax - yMin, 1e-9);
    const double cx = (xMin + xMax) / 2, cy = (yMin + yMax) / 2;
    // The side that is too short for the viewport is widened. A 100 by 100 region in an 800 by 600
    // viewport gets w = 100 * 800 / 600 = 133.3 and keeps its height.
    if (w / h > vw / vh) {
        h = w * vh / vw;
    } else {
        w = h * vw / vh;
    }
    SetViewRegion({cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2});
}

// Moves the region by the difference of the two world points, so what was under `from` ends up
// under `to`. If they are at x = 10 and x = 12, the region shifts by -2 and the drawing appears to
// move right.
void ViewerWindow::PanPixels(const VrPoint2D<int>& from, const VrPoint2D<int>& to)
{
    VrPoint2D<double> a, b;
    m_Camera.VCtoNC(from, a);
    m_Camera.VCtoNC(to, b);
    m_Camera.MoveViewRegion(a.x - b.x, a.y - b.y);
    CameraChanged();
}

void ViewerWindow::ZoomAbout(int x, int y, double factor)
{
    // Written as a negation so that NaN is caught as well, since comparisons with it are false.
    if (!(factor > 0.0) || !std::isfinite(factor)) {
        return;
    }
    // Scaling the view region about the world point under the pixel keeps that point there:
    // the conversions are linear in the region's centre column and top edge.
    VrPoint2D<double> p;
    m_Camera.VCtoNC(x, y, p.x, p.y);
    const VrRegion2D<double> before = m_Camera.GetViewRegion();
    const double expected = m_Camera.GetZoomFactor() * factor;
    const VrRegion2D<double> r = before;
    // For p.x = 10, a region from 0 to 40 and factor 2, the new edges are 10 - 10 / 2 = 5 and 10 +
    // 30 / 2 = 25. The width is halved, and the point stays a quarter of the way across.
    const bool ok = m_Camera.SetViewRegion({p.x + (r.xMin - p.x) / factor,
                                            p.y + (r.yMin - p.y) / factor,
                                            p.x + (r.xMax - p.x) / factor,
                                            p.y + (r.yMax - p.y) / factor});
    // Past its limits the camera clamps the zoom but keeps the region: the view would drift
    // from the pointer and the drawing be lost. Stop there instead.
    if (!ok || std::abs(m_Camera.GetZoomFactor() - expected) > 1e-6 * expected) {
        m_Camera.SetViewRegion(before);
        Say("zoom limit reached");
    }
    CameraChanged();
}

// The bound is renewed from the present contents before the view is set, as the extent grows and
// shrinks with the drawing.
void ViewerWindow::FitAll()
{
    const VrRegion2D<double> extent = ExtentOf(*m_Model);
    m_Camera.SetViewBound(extent);
    ShowCentred(extent.xMin, extent.yMin, extent.xMax, extent.yMax);
}

void ViewerWindow::ZoomToBox(const ZnMB2DT<float>& box)
{
    // A tenth of the larger side and at least one unit, so the box of a single point is shown as
    // an area of 2 by 2.
    const double margin =
        std::max({(box.max.x - box.min.x) * 0.1, (box.max.y - box.min.y) * 0.1, 1.0});
    ShowCentred(box.min.x - margin, box.min.y - margin, box.max.x + margin, box.max.y + margin);
}

void ViewerWindow::ZoomToPixels(const VrPoint2D<int>& a, const VrPoint2D<int>& b)
{
    VrPoint2D<double> p, q;
    m_Camera.VCtoNC(a, p);
    m_Camera.VCtoNC(b, q);
    const VrRegion2D<double> before = m_Camera.GetViewRegion();
    // The corners are sorted first, so the rectangle may be dragged in any direction.
    ShowCentred(std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x), std::max(p.y, q.y));
    const double zoom = m_Camera.GetZoomFactor();
    const VrRegion2D<double> shown = m_Camera.GetViewRegion();
    // The same clamp guard as the wheel: a region the camera cannot show keeps the view.
    VrRegion2D<int> v = m_Camera.GetViewport();
    // ShowCentred asks for a region of the viewport's shape, so zoom times its width should equal
    // the viewport's width in pixels. A difference beyond one part in a million means the camera
    // clamped the zoom.
    if (std::abs(zoom * shown.GetWidth() - (v.xMax - v.xMin)) > 1e-6 * (v.xMax - v.xMin)) {
        SetViewRegion(before);
        Say("zoom limit reached");
    }
}

void ViewerWindow::CameraChanged()
{
    m_Dirty = true;
    if (m_Trace) {
        const VrRegion2D<int> v = m_Camera.GetViewport();
        const VrRegion2D<double> r = m_Camera.GetViewRegion();
        std::ostringstream line;
        // Seventeen digits are enough to read a double back exactly.
        line.precision(17);
        line << "camera viewport " << v.xMin << ' ' << v.yMin << ' ' << v.xMax << ' ' << v.yMax
             << " region " << r.xMin << ' ' << r.yMin << ' ' << r.xMax << ' ' << r.yMax << " zoom "
             << m_Camera.GetZoomFactor();
        std::cout << line.str() << std::endl;
    }
}

// --- events ----------------------------------------------------------------------------

void ViewerWindow::Update(const std::string& message)
{
    // Other messages are ignored. Repeated announcements are cheap, since they set flags and leave
    // the drawing to the next pass of Run.
    if (message == "REDRAW") {
        m_Dirty = true;
        m_Modified = true;
        m_CountStale = true;
        if (m_Recording == 0) {
            // A change the history did not record: no undo can be known to reach the file.
            m_Undo.ForgetSaved();
        }
    }
}

// Keeps the message for the status bar. The prompts also read it back from m_Status as the reason
// for a failed save, so nothing else should be said in between.
void ViewerWindow::Say(const std::string& message)
{
    m_Status = message;
    if (m_Trace) {
        std::cout << "status " << message << std::endl;
    }
    m_Dirty = true;
}

void ViewerWindow::SetBanner(const std::string& text)
{
    // Compared before the assignment, so a text set again is traced once and clearing the banner
    // leaves no trace line.
    if (text != m_Banner && m_Trace && !text.empty()) {
        std::cout << "banner " << text << std::endl;
    }
    m_Banner = text;
    m_Dirty = true;
}

// Alternates between handling events and drawing until something sets m_Quit, then returns the
// exit status. A frame is drawn only when m_Dirty is set, so an idle window does no drawing.
int ViewerWindow::Run()
{
    while (!m_Quit) {
        if (g_Signal != 0) {
            m_Load.reset();  // the drawing on screen is what gets kept
            Terminate();
            break;
        }
        SDL_Event event;
        // While a load runs, the progress bar is redrawn some 30 times a second.
        if (SDL_WaitEventTimeout(&event, m_Load ? 33 : 100) != 0) {
            HandleEvent(event);
            // Empties the queue before drawing, so a burst of mouse moves costs one frame instead
            // of one each. A signal or a quit ends it early.
            while (!m_Quit && g_Signal == 0 && SDL_PollEvent(&event) != 0) {
                HandleEvent(event);
            }
        }
        if (m_Load) {
            // The result is adopted here, on the window's thread, because the model, the states
            // and the listener are not shared with the worker.
            if (m_Load->Finished()) {
                LoadFile();
                UpdateTitle();  // the title says what was read before the first frame is drawn
            }
            m_Dirty = true;
        }
        // Not drawn after a quit, since the loop ends here.
        if (m_Dirty && !m_Quit) {
            DrawFrame();
        }
    }
    return m_ExitStatus;
}

// Pans with the middle button, or the left one while Space is held, in whatever state is current.
// True means the event is used up and must not reach the state, which would otherwise start its
// own gesture.
bool ViewerWindow::HandlePanning(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_MOUSEBUTTONDOWN:
        if (event.button.button == SDL_BUTTON_MIDDLE ||
            (event.button.button == SDL_BUTTON_LEFT && m_SpaceHeld)) {
            m_Panning = true;
            m_PanFrom = VrPoint2D<int>(event.button.x, event.button.y);
            return true;
        }
        return false;
    case SDL_MOUSEMOTION:
        if (m_Panning) {
            const VrPoint2D<int> to(event.motion.x, event.motion.y);
            PanPixels(m_PanFrom, to);
            // The start moves along, so the next event pans by its own step alone.
            m_PanFrom = to;
            return true;
        }
        return false;
    case SDL_MOUSEBUTTONUP:
        // Either button ends the pan, and Space is not looked at again: it may have been let go
        // before the button.
        if (m_Panning && (event.button.button == SDL_BUTTON_MIDDLE ||
                          event.button.button == SDL_BUTTON_LEFT)) {
            const VrPoint2D<int> to(event.button.x, event.button.y);
            PanPixels(m_PanFrom, to);
            m_Panning = false;
            return true;
        }
        return false;
    default:
        return false;
    }
}

// Passes an event through a fixed order of stages: a running load first, then window and keyboard
// events, an open prompt, panning, and at last the current state. A stage that uses an event
// returns, so the order decides who gets it.
void ViewerWindow::HandleEvent(const SDL_Event& event)
{
    // The third value handed to the states is the keyboard modifiers (Shift adds to a
    // selection).
    const unsigned long flags = static_cast<unsigned long>(SDL_GetModState());
    if (m_Load && (event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP ||
                   event.type == SDL_MOUSEMOTION || event.type == SDL_MOUSEWHEEL ||
                   event.type == SDL_TEXTINPUT)) {
        return;  // the drawing is about to be replaced: no gesture starts on it
    }
    if (m_Load && (event.type == SDL_KEYDOWN || event.type == SDL_QUIT)) {
        const bool key = event.type == SDL_KEYDOWN;
        const bool ctrl = key && (event.key.keysym.mod & KMOD_CTRL) != 0;
        // During a load Escape, Ctrl+Q and closing the window are the inputs that act; other keys
        // are swallowed.
        if (key && event.key.keysym.sym == SDLK_ESCAPE) {
            CancelLoad();
        } else if (!key || (ctrl && event.key.keysym.sym == SDLK_q)) {
            // The drawing on screen stays until the cancelled load ends; quitting asks about
            // it as ever.
            m_Load->Cancel();
            // Blocks until the worker ends and clears m_Load, so the question about unsaved
            // changes is asked with no load in the way.
            LoadFile();
            Request(Action::Quit);
        }
        return;
    }
    switch (event.type) {
    case SDL_QUIT:
        Request(Action::Quit);
        return;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            SetViewportFromWindow();
        } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED) {
            m_Dirty = true;
        }
        return;
    case SDL_KEYDOWN:
        // An open prompt gets the key instead of the shortcuts, so typing a path does not switch
        // tools.
        if (m_Prompt != PromptKind::None) {
            HandlePromptKey(event.key);
        } else {
            HandleKey(event.key);
        }
        UpdateTitle();
        return;
    case SDL_KEYUP:
        if (event.key.keysym.sym == SDLK_SPACE) {
            // Handled before the prompt test below, so letting go of Space is noticed even while a
            // question is open.
            m_SpaceHeld = false;
        }
        return;
    case SDL_TEXTINPUT:
        HandlePromptText(event.text);
        return;
    default:
        break;
    }

    // Done before the prompt test, so the coordinates in the status bar follow the pointer under a
    // prompt too.
    if (event.type == SDL_MOUSEMOTION) {
        m_MouseX = event.motion.x;
        m_MouseY = event.motion.y;
        m_Dirty = true;  // the pointer's coordinates in the status bar
    }
    if (m_Prompt != PromptKind::None) {
        return;  // the drawing waits for the answer
    }
    if (HandlePanning(event)) {
        return;
    }
    switch (event.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const auto x = static_cast<unsigned int>(event.button.x);
        const auto y = static_cast<unsigned int>(event.button.y);
        const bool down = event.type == SDL_MOUSEBUTTONDOWN;
        m_MouseX = event.button.x;
        m_MouseY = event.button.y;
        if (event.button.button == SDL_BUTTON_LEFT) {
            if (down) {
                m_States.OnLButtonDown(x, y, flags);
                if (event.button.clicks == 2) {
                    // The second press arrives as an ordinary press first and then as a double
                    // click, so a state sees both in this order.
                    m_States.OnLButtonDblClick(x, y, flags);
                }
            } else {
                m_States.OnLButtonUp(x, y, flags);
            }
        } else if (event.button.button == SDL_BUTTON_RIGHT) {
            if (down) {
                m_States.OnRButtonDown(x, y, flags);
                if (event.button.clicks == 2) {
                    m_States.OnRButtonDblClick(x, y, flags);
                }
            } else {
                m_States.OnRButtonUp(x, y, flags);
            }
        }
        break;
    }
    case SDL_MOUSEMOTION:
        m_States.OnMouseMove(static_cast<unsigned int>(event.motion.x),
                             static_cast<unsigned int>(event.motion.y), flags);
        break;
    case SDL_MOUSEWHEEL: {
        int x = 0, y = 0;
        // The zoom is centred on the pointer, whose position is asked for here.
        SDL_GetMouseState(&x, &y);
        int notches = event.wheel.y;
        // With reversed scrolling SDL delivers the opposite sign; turning it back keeps the zoom
        // direction the same.
        if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
            notches = -notches;
        }
        if (notches != 0) {
            // The sign picks the direction: one notch up gives 1.25, one down gives 0.8, and the
            // two cancel out.
            ZoomAbout(x, y, std::pow(WheelStep, notches));
        }
        break;
    }
    default:
        break;
    }
}

// Maps keys to actions when no prompt is open. Letters choose a state unless Ctrl gives them
// another meaning; the names must match those the states were registered under.
void ViewerWindow::HandleKey(const SDL_KeyboardEvent& key)
{
    const bool ctrl = (key.keysym.mod & KMOD_CTRL) != 0;
    const bool shift = (key.keysym.mod & KMOD_SHIFT) != 0;
    const VrRegion2D<int> v = m_Camera.GetViewport();
    const int w = v.xMax - v.xMin, h = v.yMax - v.yMin;
    // An arrow key moves a tenth of the viewport: 80 pixels in one 800 wide.
    const int panX = static_cast<int>(w * ArrowShare), panY = static_cast<int>(h * ArrowShare);
    const VrPoint2D<int> centre(w / 2, h / 2);
    switch (key.keysym.sym) {
    case SDLK_s:
        if (ctrl && shift) {
            OpenPrompt(PromptKind::Path);
        } else if (ctrl) {
            SaveFile();
        } else {
            ChangeState("Select");
        }
        break;
    case SDLK_l:
        ChangeState("Segment");
        break;
    case SDLK_r:
        if (ctrl) {
            Request(Action::Reload);
        } else {
            ChangeState("Rectangle");
        }
        break;
    case SDLK_c:
        ChangeState("Circle");
        break;
    case SDLK_p:
        ChangeState("Pan");
        break;
    case SDLK_m:
        ChangeState("Move");
        break;
    case SDLK_z:
        if (ctrl && shift) {
            Redo();
        } else if (ctrl) {
            Undo();
        } else {
            ChangeState("Zoom");
        }
        break;
    case SDLK_y:
        if (ctrl) {
            Redo();
        }
        break;
    case SDLK_f:
        FitAll();
        break;
    case SDLK_a:
        if (ctrl) {
            // Goes through Select without adding, so the former selection is replaced.
            Select(m_Model->GetAllElements(), false);
        }
        break;
    case SDLK_PLUS:
    case SDLK_EQUALS:
    case SDLK_KP_PLUS:
        ZoomAbout(centre.x, centre.y, WheelStep);
        break;
    case SDLK_MINUS:
    case SDLK_KP_MINUS:
        ZoomAbout(centre.x, centre.y, 1.0 / WheelStep);
        break;
    case SDLK_LEFT:
        // The arrows move the view, not the drawing: Left drags the contents to the right, which
        // brings into sight what lies to the left.
        PanPixels(centre, VrPoint2D<int>(centre.x + panX, centre.y));
        break;
    case SDLK_RIGHT:
        PanPixels(centre, VrPoint2D<int>(centre.x - panX, centre.y));
        break;
    case SDLK_UP:
        PanPixels(centre, VrPoint2D<int>(centre.x, centre.y + panY));
        break;
    case SDLK_DOWN:
        PanPixels(centre, VrPoint2D<int>(centre.x, centre.y - panY));
        break;
    case SDLK_SPACE:
        // Remembered until the key is released; HandlePanning reads it when the left button goes
        // down.
        m_SpaceHeld = true;
        break;
    case SDLK_DELETE:
    case SDLK_BACKSPACE:
        DeleteSelection();
        break;
    case SDLK_F2:
        // Empty when there is no offer, or when it was already taken up.
        if (!m_Autosave.empty()) {
            RecoverAutosave();
        }
        break;
    case SDLK_F1:
    case SDLK_QUESTION:
        m_ShowHelp = !m_ShowHelp;
        m_Dirty = true;
        break;
    case SDLK_SLASH:
        // Some keyboard layouts report the question mark as Shift and slash rather than as a key
        // of its own.
        if (shift) {
            m_ShowHelp = !m_ShowHelp;
            m_Dirty = true;
        }
        break;
    case SDLK_ESCAPE:
        // With the help open, Escape closes it and leaves gesture and selection alone; a second
        // press reaches them.
        if (m_ShowHelp) {
            m_ShowHelp = false;
            m_Dirty = true;
            break;
        }
        if (ViewerState* current = CurrentState()) {
            current->Cancel();
        }
        Select({}, false);
        break;
    case SDLK_q:
        if (ctrl) {
            Request(Action::Quit);
        }
        break;
    default:
        break;
    }
}

// --- drawing ---------------------------------------------------------------------------

void ViewerWindow::DrawFrame()
{
    // Draws from back to front: the model, the gesture's overlay, banner and status bar, then
    // help, prompt and progress on top. The order decides what covers what.
    const SDL_Color bg = SdlDrawMngr::Background;
    SDL_SetRenderDrawColor(m_Renderer, bg.r, bg.g, bg.b, bg.a);
    SDL_RenderClear(m_Renderer);
    m_Draw.DrawModel(m_Model.get());
    if (ViewerState* current = CurrentState()) {
        current->DrawOverlay(m_Draw);
    }
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(m_Renderer, &w, &h);
    DrawBanner(w);
    DrawStatusBar(w, h);
    if (m_ShowHelp) {
        DrawHelp(w, h);
    }
    if (m_Prompt != PromptKind::None) {
        DrawPrompt(w, h);
    }
    if (m_Load) {
        DrawProgressBar();
    }
    SDL_RenderPresent(m_Renderer);
    m_Text->EndFrame();
    // Cleared at the end, so a change flagged while drawing does not cause another frame by
    // itself.
    m_Dirty = false;
    UpdateTitle();
}

// Fills two lines at the bottom and shortens texts to the width that is left. Widths are measured
// with the font in use, as the number of characters says nothing about pixels.
void ViewerWindow::DrawStatusBar(int width, int height)
{
    const int bar = BarHeight();
    const int line = m_Text->LineHeight();
    Fill(m_Renderer, {0, height - bar, width, bar}, BarBack);
    // Set when the model changes or is exchanged; otherwise the count from an earlier frame is
    // shown.
    if (m_CountStale) {
        // Counting walks the whole model: once per change, not once per frame.
        m_Count = m_Model->GetAllElements().size();
        m_CountStale = false;
    }
    const TextMeasure measure = [this](const std::string& text) { return m_Text->Width(text); };
    ViewerState* current = CurrentState();
    const std::string name = "[" + (current != nullptr ? current->GetName() : std::string("none")) + "]  ";
    const std::string hint = current != nullptr ? current->Hint() : "";
    const int top = height - bar + 3;
    // Leaves 6 pixels free at either side, and does not go below zero in a very narrow window.
    const int room = std::max(0, width - 12);

    // First line: the state, the last message (shortened in the middle when it is too long,
    // never cut at the end), and the state's hint where room is left for all of it.
    const std::string status = ShortenMiddle(m_Status, room - measure(name), measure);
    int x = 6;
    x += m_Text->Draw(name, x, top, PanelEdge);
    x += m_Text->Draw(status, x, top, PromptInk);
    const std::string tip = (status.empty() ? "" : "   ") + hint;
    // The hint is shown whole or not at all.
    const bool hintFits = !hint.empty() && x + measure(tip) <= width - 6;
    if (hintFits) {
        m_Text->Draw(tip, x, top, BarDim);
    }

    // Second line: the pointer's coordinates and the counts, then the file at the right.
    VrPoint2D<double> p;
    m_Camera.VCtoNC(m_MouseX, m_MouseY, p.x, p.y);
    char numbers[200];
    std::snprintf(numbers, sizeof numbers, "x %.3f  y %.3f | %zu entities | %zu selected | zoom %.4g",
                  p.x, p.y, m_Count, m_Selection.size(), m_Camera.GetZoomFactor());
    // What gives way when the window is narrow: the "F1 keys" reminder first, then the
    // middle of the file name, down to a third of the bar, then the middle of the numbers.
    const std::string mark = m_Modified ? " *" : "";
    const int numbersWidth = measure(numbers) + measure("  ");
    const std::string keys =
        numbersWidth + measure(BaseName(m_Path) + mark + "   F1 keys") <= room ? "   F1 keys" : "";
    // The file part gets what the numbers leave, or a third of the room if that is more. With 600
    // pixels of room and numbers 450 wide, that is max(200, 150) = 200.
    const int fileRoom = std::max(room / 3, room - numbersWidth);
    const std::string file =
        ShortenMiddle(BaseName(m_Path), fileRoom - measure(mark + keys), measure) + mark + keys;
    // Shortened last, to whatever the file part did not take, so the two do not overlap.
    const std::string counts = ShortenMiddle(numbers, room - measure(file) - measure("  "), measure);
    m_Text->Draw(counts, 6, top + line, BarInk);
    m_Text->Draw(file, width - 6 - measure(file), top + line, BarInk);

    if (m_Trace) {
        // What the bar shows, once per change, so that a test can read it whole.
        const std::string first = name + status + (hintFits ? tip : "");
        const std::string layout = "bar " + std::to_string(measure(first)) + "," +
                                   std::to_string(measure(counts) + measure(file) + 12) + " of " +
                                   std::to_string(width) + ": " + first + " || " + counts +
                                   " || " + file;
        // Compared with the last layout, so frames that show the same text add nothing to the
        // trace.
        if (layout != m_BarLayout) {
            m_BarLayout = layout;
            std::cout << layout << std::endl;
        }
    }
}

void ViewerWindow::DrawBanner(int width)
{
    if (m_Banner.empty()) {
        return;
    }
    // Wrapped to the window's width, however narrow: a warning is read to its end.
    const int line = m_Text->LineHeight();
    // The 16 pixels are the margins of 8 at the left and right. The floor of 1 keeps the width
    // positive in a tiny window.
    const std::vector<std::string> lines = WrapText(
        m_Banner, std::max(1, width - 16), [this](const std::string& text) { return m_Text->Width(text); });
    // The box grows with the number of lines: three lines of 16 pixels need 3 * 16 + 8 = 56.
    Fill(m_Renderer, {0, 0, width, static_cast<int>(lines.size()) * line + 8}, BannerBack);
    int y = 4;
    std::string layout = "banner lines " + std::to_string(lines.size()) + " of " + std::to_string(width);
    for (const std::string& text : lines) {
        m_Text->Draw(text, 8, y, BannerInk);
        y += line;
        layout += " | " + std::to_string(m_Text->Width(text)) + ": " + text;
    }
    if (m_Trace && layout != m_BannerLayout) {
        m_BannerLayout = layout;
        std::cout << layout << std::endl;
    }
}

void ViewerWindow::DrawPanel(const std::vector<std::string>& lines, int width, int height,
                             SDL_Color ink)
{
    const int line = m_Text->LineHeight();
    int textWidth = 0;
    for (const std::string& text : lines) {
        textWidth = std::max(textWidth, m_Text->Width(text));
    }
    // The text plus 16 pixels at each side, but at least 10 pixels from the window's edges: text
    // 300 wide makes a panel of 332, and a window of 200 limits it to 180.
    const int pw = std::min(width - 20, textWidth + 32);
    const int ph = static_cast<int>(lines.size()) * line + 24;
    // Centred and raised by 20 pixels, but not closer than 10 to the top, so the first lines stay
    // visible in a low window.
    const SDL_Rect panel = {(width - pw) / 2, std::max(10, (height - ph) / 2 - 20), pw, ph};
    Fill(m_Renderer, panel, PanelBack);
    SDL_SetRenderDrawColor(m_Renderer, PanelEdge.r, PanelEdge.g, PanelEdge.b, 255);
    SDL_RenderDrawRect(m_Renderer, &panel);
    int y = panel.y + 12;
    for (const std::string& text : lines) {
        m_Text->Draw(text, panel.x + 16, y, ink);
        y += line;
    }
}

// Turns the open question into lines for DrawPanel. The keys named here must agree with those
// HandlePromptKey accepts.
void ViewerWindow::DrawPrompt(int width, int height)
{
    std::vector<std::string> lines;
    const std::string name = BaseName(m_Path);
    switch (m_Prompt) {
    case PromptKind::Unsaved:
        lines = {"Unsaved changes to " + name + ".",
                 "S save    A save as...    D discard them    Esc cancel"};
        break;
    case PromptKind::Overwrite:
        lines = {name + " did not read cleanly: saving replaces what is on disk.",
                 "O save over it (a copy is kept as " + name + ".unreadable...)",
                 "A save as...    Esc cancel"};
        break;
    case PromptKind::Path:
        // The trailing underscore stands for the cursor and is not part of the path.
        lines = {"Save as (Enter saves, Ctrl+U clears, Esc cancels):", "> " + m_Field + "_"};
        break;
    case PromptKind::Reopen:
        lines = {name + " was saved from " + BaseName(m_Source) + " and may hold edits.",
                 "D open " + name + "    I import " + BaseName(m_Source) +
                     " again as a new drawing",
                 "Esc open nothing"};
        break;
    case PromptKind::None:
        return;
    }
    if (!m_PromptNote.empty()) {
        // The note, such as the reason for a failed save, goes under the question, so the choices
        // stay in the same place.
        lines.push_back(m_PromptNote);
    }
    DrawPanel(lines, width, height, PromptInk);
}

void ViewerWindow::DrawHelp(int width, int height)
{
    // Built once, at the first call. The list is plain text and must be kept in step with
    // HandleKey by hand.
    static const std::vector<std::string> lines = {
        "Keys (F1 or ? closes)",
        "s select   l segment   r rectangle   c circle   m move   z zoom box   p pan",
        "wheel, + -        zoom about the pointer / the centre",
        "f                 fit the whole drawing",
        "arrows            pan;  middle button or Space+drag pans in any state",
        "Del, Backspace    delete the selection       Ctrl+A select all",
        "Esc, right button cancel the gesture; Esc clears the selection",
        "Ctrl+Z            undo      Ctrl+Shift+Z, Ctrl+Y  redo",
        "Ctrl+S            save      Ctrl+Shift+S  save as",
        "Ctrl+R            read the file again (asks when there are unsaved changes)",
        "F2                open the autosave the banner offers (Ctrl+Z goes back)",
        "Ctrl+Q, close     quit (asks when there are unsaved changes)",
    };
    DrawPanel(lines, width, height, BarInk);
}

// The asterisk follows m_Modified, so this is called after key presses, finished loads and drawn
// frames, where the path or the mark may have changed.
void ViewerWindow::UpdateTitle()
{
    const std::string title = "g2d-viewer - " + BaseName(m_Path) + (m_Modified ? "*" : "");
    SDL_SetWindowTitle(m_Window, title.c_str());
}
