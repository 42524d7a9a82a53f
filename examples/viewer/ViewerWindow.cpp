// SPDX-License-Identifier: MIT
#include "ViewerWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <sstream>

#include "ExShapes.h"
#include "ModelFile.h"
#include "ViewerStates.h"

namespace {

constexpr double WheelStep = 1.25;  // zoom factor of one wheel notch
constexpr float PickPixels = 3.0F;  // pick reach of drawn shapes, in pixels

// The region a drawing's extent is shown in: the entities' boxes with a margin, never
// thinner than one world unit, and a default area for an empty drawing.
VrRegion2D<double> ExtentOf(UtG2AbstractModel& model)
{
    ZnMB2DT<float> box;
    for (G2BsEntity* entity : model.GetAllElements()) {
        const ZnMB2DT<float>& b = entity->GetBoundingBox();
        box.Extend(b.min.x, b.min.y);
        box.Extend(b.max.x, b.max.y);
    }
    if (!box.valid) {
        return {0.0, 0.0, 200.0, 150.0};
    }
    double xMin = box.min.x, yMin = box.min.y, xMax = box.max.x, yMax = box.max.y;
    const double margin = std::max({(xMax - xMin) * 0.05, (yMax - yMin) * 0.05, 0.5});
    return {xMin - margin, yMin - margin, xMax + margin, yMax + margin};
}

}  // namespace

ViewerWindow::ViewerWindow(SDL_Window* window, SDL_Renderer* renderer, std::string path, bool trace)
    : m_Window(window),
      m_Renderer(renderer),
      m_Path(std::move(path)),
      m_Trace(trace),
      m_Model(std::make_unique<UtG2IndexedModel>()),
      m_Draw(renderer, m_Camera)
{
    // A map or drawing in another format is read through the import and saved beside it in
    // the text form: Ctrl+S never writes over the source.
    m_Source = m_Path;
    if (BackgroundLoad::IsImportSource(m_Source)) {
        m_Path = m_Source + ".g2d";
    }
    m_Model->AddListener(this);
    m_Draw.SetSelection(&m_Selection);
    // The manager knows the model and the view before the first state is chosen.
    m_States.SetModelView(m_Model.get(), this);
    RegisterStates();
    ChangeState("Select");
    SetViewportFromWindow();
    FitAll();
}

ViewerWindow::~ViewerWindow()
{
    m_Model->RemoveListener(this);
}

void ViewerWindow::RegisterStates()
{
    ViewerState* states[] = {new SelectState(), new ShapeState(ShapeState::Kind::Segment),
                             new ShapeState(ShapeState::Kind::Rectangle),
                             new ShapeState(ShapeState::Kind::Circle), new PanState()};
    for (ViewerState* state : states) {
        // The manager owns a state once it accepted it.
        if (!m_States.RegisitState(state->GetName(), state)) {
            delete state;
        }
    }
}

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

ViewerState* ViewerWindow::CurrentState()
{
    return dynamic_cast<ViewerState*>(m_States.GetCurrentState());
}

// --- files -------------------------------------------------------------------------------

bool ViewerWindow::LoadFile()
{
    if (!m_Load) {
        StartLoad();
    }
    LoadResult result = m_Load->Take();
    m_Load.reset();
    const ModelFileReport& report = result.report;
    std::unique_ptr<UtG2IndexedModel> scratch = std::move(result.model);
    if (!scratch && (result.cancelled || result.imported)) {
        // A failed import leaves the model file alone: it is not the file that did not read.
        std::cerr << "g2d-viewer: " << result.message << "; the drawing on screen is kept"
                  << std::endl;
        Say(result.message);
        return false;
    }
    if (report.outcome == ReadOutcome::Missing) {
        Say(m_Path + " does not exist yet: Ctrl+S creates it");
        return false;
    }
    if (!scratch || (!report.Clean() && m_Loaded)) {
        m_FileUnreadable = true;
        std::cerr << "g2d-viewer: " << report.message << "; the drawing on screen is kept"
                  << std::endl;
        Say(report.message);
        return false;
    }
    const bool clean = report.Clean();
    m_Loaded = true;
    ReplaceModel(std::move(scratch));
    m_FileUnreadable = !clean;
    m_Modified = !clean;
    FitAll();
    if (clean) {
        Say("read " + std::to_string(report.entitiesRead) + " entities from " + m_Source);
    } else {
        std::cerr << "g2d-viewer: " << report.message << "; showing the "
                  << report.entitiesRead << " entities before the damage" << std::endl;
        Say(report.message);
    }
    return true;
}

bool ViewerWindow::SaveFile()
{
    if (m_FileUnreadable) {
        // The file on disk did not read: keep it beside the new one rather than overwrite it.
        std::string aside, problem;
        if (!KeepFileAside(m_Path, aside, problem)) {
            std::cerr << "g2d-viewer: " << problem << "; not saved" << std::endl;
            Say("not saved: " + problem);
            return false;
        }
        std::cerr << "g2d-viewer: the unreadable file is kept as " << aside << std::endl;
        m_FileUnreadable = false;
    }
    std::string problem;
    if (!WriteModelFile(m_Path, *m_Model, problem)) {
        std::cerr << "g2d-viewer: " << problem << std::endl;
        Say("not saved: " + problem);
        return false;
    }
    m_Modified = false;
    Say("saved " + std::to_string(m_Model->GetAllElements().size()) + " entities to " + m_Path);
    return true;
}

void ViewerWindow::ReplaceModel(std::unique_ptr<UtG2IndexedModel> model)
{
    if (ViewerState* current = CurrentState()) {
        current->Cancel();
    }
    m_Selection.clear();
    m_Model->RemoveListener(this);
    model->AddListener(this);
    m_States.SetModelView(model.get(), this);
    // The current state gets the new model only when it is made current again.
    if (UtG2AbstractState* current = m_States.GetCurrentState()) {
        m_States.ChangeCurrentState(current->GetName());
    }
    m_Model = std::move(model);
    m_Dirty = true;
    m_CountStale = true;
}

// --- selection -------------------------------------------------------------------------

float ViewerWindow::PickTolerance() const
{
    const double zoom = m_Camera.GetZoomFactor();
    return zoom > 0.0 ? static_cast<float>(PickPixels / zoom) : 0.5F;
}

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
    if (m_Selection.erase(entity) == 0) {
        m_Selection.insert(entity);
    }
    Say("selected " + std::to_string(m_Selection.size()));
    m_Dirty = true;
}

void ViewerWindow::DeleteSelection()
{
    std::size_t deleted = 0;
    for (G2BsEntity* entity : m_Selection) {
        // Remove hands the entity back; deleting it is ours.
        if (G2BsEntity* removed = m_Model->Remove(entity)) {
            delete removed;
            ++deleted;
        }
    }
    m_Selection.clear();
    Say("deleted " + std::to_string(deleted));
    m_Dirty = true;
}

// --- camera ----------------------------------------------------------------------------

void ViewerWindow::SetViewportFromWindow()
{
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(m_Renderer, &w, &h);
    if (w > 0 && h > 0) {
        m_Camera.SetViewport(VrRegion2D<int>(0, 0, w, h));
        CameraChanged();
    }
}

bool ViewerWindow::SetViewRegion(const VrRegion2D<double>& region)
{
    const bool ok = m_Camera.SetViewRegion(region);
    CameraChanged();
    return ok;
}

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
    if (!(factor > 0.0)) {
        return;
    }
    // Scaling the view region about the world point under the pixel keeps that point there:
    // the conversions are linear in the region's centre column and top edge.
    VrPoint2D<double> p;
    m_Camera.VCtoNC(x, y, p.x, p.y);
    const VrRegion2D<double> r = m_Camera.GetViewRegion();
    SetViewRegion({p.x + (r.xMin - p.x) / factor, p.y + (r.yMin - p.y) / factor,
                   p.x + (r.xMax - p.x) / factor, p.y + (r.yMax - p.y) / factor});
}

void ViewerWindow::FitAll()
{
    m_Camera.SetViewBound(ExtentOf(*m_Model));
    m_Camera.RestoreViewRegion();
    CameraChanged();
}

void ViewerWindow::ZoomToBox(const ZnMB2DT<float>& box)
{
    const double margin =
        std::max({(box.max.x - box.min.x) * 0.1, (box.max.y - box.min.y) * 0.1, 1.0});
    SetViewRegion({box.min.x - margin, box.min.y - margin, box.max.x + margin, box.max.y + margin});
}

void ViewerWindow::CameraChanged()
{
    m_Dirty = true;
    if (m_Trace) {
        const VrRegion2D<int> v = m_Camera.GetViewport();
        const VrRegion2D<double> r = m_Camera.GetViewRegion();
        std::ostringstream line;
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
    if (message == "REDRAW") {
        m_Dirty = true;
        m_Modified = true;
        m_CountStale = true;
    }
}

void ViewerWindow::Say(const std::string& message)
{
    m_Status = message;
    if (m_Trace) {
        std::cout << "status " << message << std::endl;
    }
    m_Dirty = true;
}

void ViewerWindow::Run()
{
    while (!m_Quit) {
        SDL_Event event;
        // While a load runs, the progress bar is redrawn some 30 times a second.
        if (SDL_WaitEventTimeout(&event, m_Load ? 33 : 100) != 0) {
            HandleEvent(event);
            while (!m_Quit && SDL_PollEvent(&event) != 0) {
                HandleEvent(event);
            }
        }
        if (m_Load) {
            if (m_Load->Finished()) {
                LoadFile();
            }
            m_Dirty = true;
        }
        if (m_Dirty && !m_Quit) {
            DrawFrame();
        }
    }
}

void ViewerWindow::HandleEvent(const SDL_Event& event)
{
    // The third value handed to the states is the keyboard modifiers (Shift adds to a
    // selection).
    const unsigned long flags = static_cast<unsigned long>(SDL_GetModState());
    if (m_Load && (event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP ||
                   event.type == SDL_MOUSEMOTION || event.type == SDL_MOUSEWHEEL)) {
        return;  // the drawing is about to be replaced: no gesture starts on it
    }
    if (m_Load && event.type == SDL_KEYDOWN) {
        const bool ctrl = (event.key.keysym.mod & KMOD_CTRL) != 0;
        if (event.key.keysym.sym == SDLK_ESCAPE) {
            m_Load->Cancel();
        } else if (ctrl && event.key.keysym.sym == SDLK_q) {
            m_Load->Cancel();
            m_Quit = true;
        }
        return;
    }
    switch (event.type) {
    case SDL_QUIT:
        m_Quit = true;
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            SetViewportFromWindow();
        } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED) {
            m_Dirty = true;
        }
        break;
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
        UpdateTitle();
        break;
    }
    case SDL_MOUSEMOTION:
        m_MouseX = event.motion.x;
        m_MouseY = event.motion.y;
        m_States.OnMouseMove(static_cast<unsigned int>(event.motion.x),
                             static_cast<unsigned int>(event.motion.y), flags);
        UpdateTitle();
        break;
    case SDL_MOUSEWHEEL: {
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        int notches = event.wheel.y;
        if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
            notches = -notches;
        }
        if (notches != 0) {
            ZoomAbout(x, y, std::pow(WheelStep, notches));
        }
        break;
    }
    case SDL_KEYDOWN:
        HandleKey(event.key);
        break;
    default:
        break;
    }
}

void ViewerWindow::HandleKey(const SDL_KeyboardEvent& key)
{
    const bool ctrl = (key.keysym.mod & KMOD_CTRL) != 0;
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(m_Renderer, &w, &h);
    switch (key.keysym.sym) {
    case SDLK_s:
        if (ctrl) {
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
            StartLoad();  // Run adopts the result through LoadFile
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
    case SDLK_f:
        FitAll();
        break;
    case SDLK_a:
        if (ctrl) {
            Select(m_Model->GetAllElements(), false);
        }
        break;
    case SDLK_PLUS:
    case SDLK_EQUALS:
    case SDLK_KP_PLUS:
        ZoomAbout(w / 2, h / 2, WheelStep);
        break;
    case SDLK_MINUS:
    case SDLK_KP_MINUS:
        ZoomAbout(w / 2, h / 2, 1.0 / WheelStep);
        break;
    case SDLK_DELETE:
    case SDLK_BACKSPACE:
        DeleteSelection();
        break;
    case SDLK_ESCAPE:
        if (ViewerState* current = CurrentState()) {
            current->Cancel();
        }
        Select({}, false);
        break;
    case SDLK_q:
        if (ctrl) {
            m_Quit = true;
        }
        break;
    default:
        break;
    }
    UpdateTitle();
}

// --- drawing ---------------------------------------------------------------------------

void ViewerWindow::DrawFrame()
{
    const SDL_Color bg = SdlDrawMngr::Background;
    SDL_SetRenderDrawColor(m_Renderer, bg.r, bg.g, bg.b, bg.a);
    SDL_RenderClear(m_Renderer);
    m_Draw.DrawModel(m_Model.get());
    if (ViewerState* current = CurrentState()) {
        current->DrawOverlay(m_Draw);
    }
    if (m_Load) {
        DrawProgressBar();
    }
    SDL_RenderPresent(m_Renderer);
    m_Dirty = false;
    UpdateTitle();
}

void ViewerWindow::UpdateTitle()
{
    VrPoint2D<double> p;
    m_Camera.VCtoNC(m_MouseX, m_MouseY, p.x, p.y);
    ViewerState* current = CurrentState();
    std::string name = m_Path;
    const std::size_t slash = name.find_last_of('/');
    if (slash != std::string::npos) {
        name.erase(0, slash + 1);
    }
    if (m_CountStale) {
        // Counting walks the whole model: once per change, not once per mouse move.
        m_Count = m_Model->GetAllElements().size();
        m_CountStale = false;
    }
    char numbers[160];
    std::snprintf(numbers, sizeof numbers, "x %.2f  y %.2f | %zu entities | zoom %.4g", p.x, p.y,
                  m_Count, m_Camera.GetZoomFactor());
    std::string title = "g2d-viewer - " + name + (m_Modified ? "*" : "") + " - [" +
                        (current != nullptr ? current->GetName() : std::string("none")) + "] " +
                        numbers;
    if (!m_Status.empty()) {
        title += " | " + m_Status;
    }
    SDL_SetWindowTitle(m_Window, title.c_str());
}
