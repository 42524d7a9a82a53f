// SPDX-License-Identifier: MIT
// The viewer's window: an SDL window and renderer that is the view of the state manager, the
// observer of the model it shows and the owner of that model, the camera, the draw manager and
// the selection. Events go to the state manager; the model is only ever replaced by one that
// read cleanly. The selection holds only entities that the current model holds.
#ifndef QRUTGEOM2D_VIEWER_VIEWERWINDOW_H
#define QRUTGEOM2D_VIEWER_VIEWERWINDOW_H

#include <list>
#include <memory>
#include <string>
#include <unordered_set>

#include <SDL.h>

#include "SdlDrawMngr.h"
#include "UtG2Camera2D.h"
#include "UtG2IndexedModel.h"
#include "UtG2DefaultStateMngr.h"
#include "UtG2Observer.h"
#include "ViewerLoader.h"
#include "VrAbstractCubicView.h"

class G2BsEntity;
class ViewerState;

/// The library's camera with its zoom factor readable, for the title bar.
class ViewerCamera : public UtG2Camera2D
{
public:
    double GetZoomFactor() const { return m_ZoomFactor; }
};

class ViewerWindow : public VrAbstractCubicView, public UtG2Observer
{
public:
    /// Borrows the window and the renderer (the caller destroys them after this object);
    /// `path` is the file that Ctrl+S writes. `trace` prints camera set-ups and actions.
    ViewerWindow(SDL_Window* window, SDL_Renderer* renderer, std::string path, bool trace);
    ~ViewerWindow() override;
    ViewerWindow(const ViewerWindow&) = delete;
    ViewerWindow& operator=(const ViewerWindow&) = delete;

    /// Reads the file into a scratch model and shows it when it read cleanly, or at start-up
    /// what could be read of a damaged file (marked modified); otherwise keeps the current
    /// model and says where reading stopped. True when the model was replaced.
    /// Takes the result of a load started by StartLoad (waiting for it), or reads now.
    bool LoadFile();
    /// Starts reading the file on a worker thread: until Run adopts the result through
    /// LoadFile, frames show a progress bar, Esc cancels and edits are not taken.
    void StartLoad();
    /// True while a load started by StartLoad runs or waits to be adopted.
    bool Loading() const { return m_Load != nullptr; }
    /// True when the load has finished and LoadFile would not wait.
    bool LoadFinished() const { return m_Load != nullptr && m_Load->Finished(); }
    /// Writes the model's text to the file. True on success.
    bool SaveFile();
    /// Takes `model` as the drawing shown, dropping the current one and the selection.
    void ReplaceModel(std::unique_ptr<UtG2IndexedModel> model);

    /// Handles events until the window closes.
    void Run();
    /// Draws one frame now and presents it.
    void DrawFrame();

    /// A model announcement: "REDRAW" marks the window for redrawing.
    void Update(const std::string& message) override;

    /// The drawing shown.
    UtG2IndexedModel& Model() { return *m_Model; }
    /// The draw manager (level of detail, drawn count).
    SdlDrawMngr& Draw() { return m_Draw; }

    // --- used by the states ---------------------------------------------------------------
    ViewerCamera& Camera() { return m_Camera; }
    /// World units that cover a few pixels at the current zoom: pick reach of drawn shapes.
    float PickTolerance() const;
    /// Replaces the selection by `entities`, or adds them with `add`.
    void Select(const std::list<G2BsEntity*>& entities, bool add);
    /// Adds or drops one entity (Shift+click).
    void ToggleSelected(G2BsEntity* entity);
    /// Removes the selected entities from the model and deletes them.
    void DeleteSelection();
    /// Moves the view so that the world point under `from` comes under `to`.
    void PanPixels(const VrPoint2D<int>& from, const VrPoint2D<int>& to);
    /// Zooms by `factor` (above 1 zooms in) keeping the world point under the pixel in place.
    void ZoomAbout(int x, int y, double factor);
    /// Fits the whole drawing: the view bound becomes the model's extent, then restored.
    void FitAll();
    /// Shows `box` with a margin.
    void ZoomToBox(const ZnMB2DT<float>& box);
    /// Redraw on the next turn of the event loop.
    void RequestRedraw() { m_Dirty = true; }
    /// A short status message for the title bar (also printed when tracing).
    void Say(const std::string& message);

private:
    void RegisterStates();
    void ChangeState(const std::string& name);
    ViewerState* CurrentState();
    void HandleEvent(const SDL_Event& event);
    void HandleKey(const SDL_KeyboardEvent& key);
    void SetViewportFromWindow();
    bool SetViewRegion(const VrRegion2D<double>& region);
    void CameraChanged();
    void UpdateTitle();
    void DrawProgressBar();

    std::unique_ptr<BackgroundLoad> m_Load;  ///< the load running, if any
    std::string m_Source;                    ///< the file read: m_Path, or an import source

    SDL_Window* m_Window;
    SDL_Renderer* m_Renderer;
    std::string m_Path;
    bool m_Trace;

    std::unique_ptr<UtG2IndexedModel> m_Model;  ///< the drawing shown; this window observes it
    ViewerCamera m_Camera;
    SdlDrawMngr m_Draw;
    UtG2DefaultStateMngr m_States;  ///< owns the registered states
    std::unordered_set<G2BsEntity*> m_Selection;

    bool m_Dirty = true;
    bool m_Modified = false;
    bool m_Quit = false;
    bool m_CountStale = true;
    std::size_t m_Count = 0;        ///< entities in the model, recounted after a change
    bool m_FileUnreadable = false;  ///< the file failed to read: set it aside before saving
    bool m_Loaded = false;          ///< a file was read into the window
    int m_MouseX = 0;
    int m_MouseY = 0;
    std::string m_Status;
};

#endif
