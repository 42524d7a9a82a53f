// SPDX-License-Identifier: MIT
#include "ViewerWindow.h"

#include <cmath>
#include <csignal>
#include <iostream>

#include "ModelFile.h"

namespace {

// Runs the viewer's event loop and routes input. Step waits for SDL events, and HandleEvent passes
// each one to whichever part claims it: a drop, a running load, the open prompt, panning, the
// layer panel or the current state. Key presses become rows of the command table, which Execute
// carries out. Handlers mostly change a part and request a redraw, so Step draws a single frame
// after it has worked through the queue. Termination signals only set a flag, which Step looks at
// before anything else.
constexpr double WheelStep = 1.25;  // zoom factor of one wheel notch
constexpr int FontPixels = 13;

// Zero means no signal is pending, which works because signal numbers are positive. If two arrive
// before Step looks, the later one is kept.
volatile std::sig_atomic_t g_Signal = 0;

// Only stores the number: writing files or calling SDL is not allowed inside a signal handler, so
// Step does the real work on the event loop's thread.
extern "C" void OnTerminate(int signal)
{
    g_Signal = signal;
}

// For "maps/town.g2" the last slash is at index 4, so the result starts at index 5: "town.g2". A
// path that ends in a slash gives an empty name.
std::string BaseName(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Members are initialised in the order the class declares them, not the order written here. The
// document needs the screen, the files need the document and navigation, and the overlay needs the
// text, so moving a field in the header can hand out a reference to something not yet built. The
// interrupt callback uses m_States, which is built after m_Files, so it must not run while m_Files
// is being constructed.
ViewerWindow::ViewerWindow(SDL_Window* window, SDL_Renderer* renderer, std::string path, bool trace,
                           std::size_t undoDepth)
    : m_Window(window),
      m_Renderer(renderer),
      m_Screen(trace),
      m_Document(m_Screen, undoDepth),
      m_Navigation(m_Screen),
      m_Files(std::move(path), m_Document, m_Navigation, m_Screen, [this] { Interrupt(); }),
      m_Draw(renderer, m_Navigation.Camera()),
      m_Text(std::make_unique<SdlText>(renderer, FontPixels)),
      m_Overlay(renderer, *m_Text, m_Screen)
{
    // A missing font does not stop the viewer: the text object is kept, and the view's label code
    // asks Ready() before it draws.
    if (!m_Text->Ready()) {
        std::cerr << "g2d-viewer: " << m_Text->Problem() << "; the window shows no text"
                  << std::endl;
    }
    m_Draw.SetSelection(&m_Document.Selection());
    m_Draw.SetLayers(&m_Layers);
    // Goes through Layers() and not m_Layers, so that visibility is brought up to date with the
    // model before an entity is tested.
    m_Navigation.SetShown([this](const G2BsEntity* entity) { return Layers().Shown(entity); });
    m_Document.OnModelReplaced([this] { ModelReplaced(); });
    // The manager knows the model and the view before the first state is chosen.
    m_States.SetModelView(&m_Document.Model(), this);
    RegisterStates();
    ChangeState("Select");
    // The viewport must be known before FitAll, which fits the drawing into it.
    SetViewportFromWindow();
    FitAll();
}

ViewerWindow::~ViewerWindow() = default;

void ViewerWindow::InstallSignalHandlers()
{
    struct sigaction action = {};
    action.sa_handler = OnTerminate;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        sigaction(signal, &action, nullptr);
    }
}

// --- states ----------------------------------------------------------------------------------

void ViewerWindow::RegisterStates()
{
    for (const CommandRow& row : CommandTable()) {
        // Rows without a factory are plain commands and have no state to register.
        if (row.makeState == nullptr) {
            continue;
        }
        ViewerState* state = row.makeState(*this);
        // The manager owns a state once it accepted it.
        if (!m_States.RegisitState(state->GetName(), state)) {
            delete state;
        }
    }
}

void ViewerWindow::ChangeState(const std::string& name)
{
    // A half-done gesture is cancelled before the switch, even if the manager then refuses the
    // name. The test for null covers the time before a first state is chosen.
    if (ViewerState* current = CurrentState()) {
        current->Cancel();
    }
    if (m_States.ChangeCurrentState(name)) {
        m_Screen.Trace("state " + name);
    }
    m_Screen.RequestRedraw();
}

// A null current state stays null through the cast, so callers must test the result.
ViewerState* ViewerWindow::CurrentState()
{
    // Every state the manager holds was made by the command table as a ViewerState.
    return static_cast<ViewerState*>(m_States.GetCurrentState());
}

std::string ViewerWindow::CurrentStateName()
{
    ViewerState* current = CurrentState();
    return current != nullptr ? current->GetName() : std::string("none");
}

// Ends both kinds of gesture, the state's own and a pan. Escape and a replaced model use it too,
// besides the callback given to m_Files.
void ViewerWindow::Interrupt()
{
    if (ViewerState* current = CurrentState()) {
        current->Cancel();
    }
    m_Navigation.StopPanning();
}

void ViewerWindow::ModelReplaced()
{
    Interrupt();
    m_States.SetModelView(&m_Document.Model(), this);
    // The current state gets the new model only when it is made current again.
    if (UtG2AbstractState* current = m_States.GetCurrentState()) {
        // Choosing the same name again keeps the user's tool across a load. It bypasses
        // ChangeState because Interrupt has already cancelled the gesture.
        m_States.ChangeCurrentState(current->GetName());
    }
}

// --- the states' host ------------------------------------------------------------------------

G2BsEntity* ViewerWindow::PickAt(const VrPoint2D<int>& pixel)
{
    return m_Navigation.PickAt(m_Document.Model(), pixel);
}

bool ViewerWindow::SnapToEndPoint(const VrPoint2D<int>& pixel, VrPoint2D<double>& world)
{
    return m_Navigation.SnapToEndPoint(m_Document.Model(), pixel, world);
}

void ViewerWindow::Select(const std::list<G2BsEntity*>& entities, bool add)
{
    std::list<G2BsEntity*> shown = entities;
    // Layers() refreshes the rows once here, so the filter below can read m_Layers directly for
    // each entity. ToggleLayer relies on this filter to drop what it has just hidden from the
    // selection.
    if (Layers().AnyHidden()) {
        shown.remove_if([this](G2BsEntity* entity) { return !m_Layers.Shown(entity); });
    }
    m_Document.Select(shown, add);
}

void ViewerWindow::ToggleSelected(G2BsEntity* entity)
{
    m_Document.ToggleSelected(entity);
}

void ViewerWindow::SetDragOffset(int dx, int dy)
{
    // Only the drawing of the selection is shifted, in pixels; the model stays as it is until
    // MoveSelection.
    m_Draw.SetSelectionOffset(dx, dy);
    m_Screen.RequestRedraw();
}

void ViewerWindow::PanPixels(const VrPoint2D<int>& from, const VrPoint2D<int>& to)
{
    m_Navigation.PanPixels(from, to);
}

void ViewerWindow::ZoomToPixels(const VrPoint2D<int>& a, const VrPoint2D<int>& b)
{
    m_Navigation.ZoomToPixels(a, b);
}

// --- the event loop --------------------------------------------------------------------------

bool ViewerWindow::LoadFile()
{
    const bool adopted = m_Files.LoadFile();
    UpdateTitle();  // the title says what was read before the next frame is drawn
    return adopted;
}

int ViewerWindow::Run()
{
    // A negative wait lets Step choose its own timeout.
    while (Step(-1)) {
    }
    return m_Files.ExitStatus();
}

bool ViewerWindow::Step(int waitMs)
{
    if (g_Signal != 0) {
        const int signal = g_Signal;
        g_Signal = 0;
        m_Files.Terminate(signal);
        return false;
    }
    SDL_Event event;
    // While a load runs, the progress bar is redrawn some 30 times a second.
    const int wait = waitMs >= 0 ? waitMs : (m_Files.Loading() ? 33 : 100);
    // A wait of 0 only polls. Under Run the timeout also bounds how late a signal or a finished
    // load is noticed: 100 ms when idle, 33 ms during a load.
    const bool got = wait > 0 ? SDL_WaitEventTimeout(&event, wait) != 0 : SDL_PollEvent(&event) != 0;
    if (got) {
        HandleEvent(event);
        // Emptying the queue first turns a burst of mouse moves into one frame. A quit or a signal
        // stops it, so no later event acts on a closing window.
        while (!m_Files.QuitRequested() && g_Signal == 0 && SDL_PollEvent(&event) != 0) {
            HandleEvent(event);
        }
    }
    if (m_Files.Loading()) {
        // LoadFile waits for the worker, so it is called only once the load has finished;
        // otherwise the window would freeze.
        if (m_Files.LoadFinished()) {
            LoadFile();
        }
        m_Screen.RequestRedraw();
    }
    if (m_Files.QuitRequested()) {
        return false;
    }
    if (m_Screen.Dirty()) {
        DrawFrame();
    }
    return true;
}

// Events that match neither case are dropped, so clicks and keys made during a load are not
// replayed on the new drawing.
void ViewerWindow::HandleLoadingEvent(const SDL_Event& event)
{
    // The drawing is about to be replaced: no gesture starts on it. Esc cancels the load,
    // quitting cancels it and asks about the drawing on screen as ever.
    if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE) {
        m_Files.CancelLoad();
    } else if (event.type == SDL_QUIT ||
               (event.type == SDL_KEYDOWN && (event.key.keysym.mod & KMOD_CTRL) != 0 &&
                event.key.keysym.sym == SDLK_q)) {
        m_Files.CancelLoad();
        m_Files.Request(ViewerFiles::Action::Quit);
    }
}

void ViewerWindow::HandleEvent(const SDL_Event& event)
{
    // Drops come first, even during a load or a prompt, because Dropped must free the name SDL
    // allocated for the event.
    if (event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT) {
        Dropped(event);
        return;
    }
    // Resizes must still reach the viewport during a load, and a release of the space bar must
    // still clear the held flag, or panning would stay on afterwards.
    if (m_Files.Loading() && event.type != SDL_WINDOWEVENT && event.type != SDL_KEYUP) {
        HandleLoadingEvent(event);
        return;
    }
    switch (event.type) {
    case SDL_QUIT:
        m_Files.Request(ViewerFiles::Action::Quit);
        return;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            SetViewportFromWindow();
        } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED) {
            m_Screen.RequestRedraw();
        }
        return;
    case SDL_KEYDOWN:
        // An open prompt takes every key press, so no command can run while a question waits.
        if (m_Files.Prompt().IsOpen()) {
            m_Files.HandlePromptKey(event.key);
        } else {
            HandleKey(event.key);
        }
        UpdateTitle();
        return;
    case SDL_KEYUP:
        if (event.key.keysym.sym == SDLK_SPACE) {
            m_Navigation.SetSpaceHeld(false);
        }
        return;
    case SDL_TEXTINPUT:
        m_Files.Prompt().HandleText(event.text);
        return;
    default:
        HandleMouse(event);
        return;
    }
}

void ViewerWindow::HandleMouse(const SDL_Event& event)
{
    // The position is recorded before anything can claim the event, so the status bar follows the
    // pointer during a pan or a prompt as well.
    if (event.type == SDL_MOUSEMOTION) {
        m_MouseX = event.motion.x;
        m_MouseY = event.motion.y;
        m_Screen.RequestRedraw();  // the pointer's coordinates in the status bar
    }
    // The order matters: an open prompt keeps the event from panning and the panel, and a pan
    // takes a click before the layer panel can.
    if (m_Files.Prompt().IsOpen() || m_Navigation.HandlePanning(event) || LayerPanelClick(event)) {
        return;  // the drawing waits for the answer, or the view is being panned
    }
    // The third value handed to the states is the keyboard modifiers (Shift adds to a
    // selection).
    const auto flags = static_cast<unsigned long>(SDL_GetModState());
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
                // The second press of a double click reaches the state twice, first as a press and
                // then as a double click. A third quick press counts 3 and is a plain press again.
                if (event.button.clicks == 2) {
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
        SDL_GetMouseState(&x, &y);
        int notches = event.wheel.y;
        // With a flipped wheel SDL reports the opposite sign, so it is turned back to keep the
        // same zoom direction.
        if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
            notches = -notches;
        }
        // Sideways scrolling has no vertical notches and is ignored. Two notches up zoom by 1.25
        // squared, 1.5625; one notch down zooms by 0.8.
        if (notches != 0) {
            m_Navigation.ZoomAbout(x, y, std::pow(WheelStep, notches));
        }
        break;
    }
    default:
        break;
    }
}

void ViewerWindow::HandleKey(const SDL_KeyboardEvent& key)
{
    if (const CommandRow* row = CommandForKey(key.keysym.sym, key.keysym.mod)) {
        Execute(*row);
    }
}

void ViewerWindow::Execute(const CommandRow& row)
{
    switch (row.command) {
    case Command::State:
        ChangeState(row.state);
        break;
    case Command::Fit:
        FitAll();
        break;
    case Command::ZoomIn:
        m_Navigation.ZoomAboutCentre(WheelStep);
        break;
    case Command::ZoomOut:
        // The reciprocal makes a zoom in followed by a zoom out cancel: 1.25 times 0.8 is 1.
        m_Navigation.ZoomAboutCentre(1.0 / WheelStep);
        break;
    case Command::PanLeft:
        m_Navigation.PanShare(-1, 0);
        break;
    case Command::PanRight:
        m_Navigation.PanShare(1, 0);
        break;
    case Command::PanUp:
        m_Navigation.PanShare(0, 1);
        break;
    case Command::PanDown:
        m_Navigation.PanShare(0, -1);
        break;
    case Command::HoldToPan:
        // Key repeat merely sets the flag again; the key's release in HandleEvent clears it.
        m_Navigation.SetSpaceHeld(true);
        break;
    case Command::DeleteSelection:
        m_Document.DeleteSelection();
        break;
    case Command::SelectAll:
        // Uses the window's own Select, not the document's, so entities on hidden layers are left
        // out.
        Select(m_Document.Model().GetAllElements(), false);
        break;
    case Command::Escape:
        // Escape closes one thing at a time: with the help open, the gesture, identify panel and
        // selection survive until the next press.
        if (m_ShowHelp) {
            m_ShowHelp = false;
            m_Screen.RequestRedraw();
            break;
        }
        Interrupt();
        m_Identity.clear();
        m_Document.Select({}, false);
        break;
    case Command::Undo:
        m_Document.Undo();
        break;
    case Command::Redo:
        m_Document.Redo();
        break;
    case Command::Save:
        m_Files.SaveFile();
        break;
    case Command::SaveAs:
        m_Files.SaveAs();
        break;
    case Command::Reload:
        m_Files.Request(ViewerFiles::Action::Reload);
        break;
    case Command::Quit:
        m_Files.Request(ViewerFiles::Action::Quit);
        break;
    case Command::OpenAutosave:
        m_Files.RecoverAutosave();
        break;
    case Command::Help:
        m_ShowHelp = !m_ShowHelp;
        m_Screen.RequestRedraw();
        break;
    default:
        // The result is ignored: a command that ExecuteTool does not know either simply does
        // nothing.
        ExecuteTool(row);
        break;
    }
}

void ViewerWindow::SetViewportFromWindow()
{
    int w = 0, h = 0;
    // The size is in the renderer's pixels, which can differ from the window's size on a
    // high-density display.
    SDL_GetRendererOutputSize(m_Renderer, &w, &h);
    m_Navigation.SetWindowSize(w, h, m_Overlay.BarHeight());
}

// --- drawing ---------------------------------------------------------------------------------

void ViewerWindow::DrawFrame()
{
    // Later layers cover earlier ones: DrawView clears the frame, then come the state's gesture,
    // the bars, the panels, the prompt and the progress bar.
    DrawView();
    ViewerState* current = CurrentState();
    if (current != nullptr) {
        current->DrawOverlay(m_Draw);
    }
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(m_Renderer, &w, &h);
    m_Overlay.DrawBanner(w);

    StatusFacts facts;
    facts.state = CurrentStateName();
    facts.hint = current != nullptr ? current->Hint() : "";
    Camera().VCtoNC(m_MouseX, m_MouseY, facts.x, facts.y);
    facts.entities = m_Document.Count();
    facts.selected = m_Document.Selection().size();
    facts.zoom = m_Navigation.Camera().GetZoomFactor();
    facts.file = BaseName(m_Files.Path());
    facts.modified = m_Document.Modified();
    m_Overlay.DrawStatusBar(facts, w, h);
    // Also records where the layer panel lies, which LayerPanelClick tests, so clicks match the
    // frame last shown.
    DrawPanels(w);
    if (m_ShowHelp) {
        m_Overlay.DrawPanel(HelpLines(), w, h, false);
    }
    if (m_Files.Prompt().IsOpen()) {
        m_Overlay.DrawPanel(m_Files.Prompt().Lines(BaseName(m_Files.Path()), BaseName(m_Files.Source())),
                            w, h, true);
    }
    if (m_Files.Loading()) {
        m_Overlay.DrawProgressBar(m_Files.LoadProgress(), m_Files.Source(), w, h);
    }
    SDL_RenderPresent(m_Renderer);
    m_Text->EndFrame();
    m_Screen.Drawn();
    UpdateTitle();
}

std::string ViewerWindow::Title() const
{
    // With unsaved changes the title reads, for example, "g2d-viewer - town.g2*".
    return "g2d-viewer - " + BaseName(m_Files.Path()) + (m_Document.Modified() ? "*" : "");
}

void ViewerWindow::UpdateTitle()
{
    SDL_SetWindowTitle(m_Window, Title().c_str());
}
