// SPDX-License-Identifier: MIT
// The viewer's window: an SDL window and renderer that is the view of the state manager, the
// observer of the model it shows and the owner of that model, the camera, the draw manager,
// the selection and the undo history. Events go to the state manager unless a prompt is open
// or the view is being panned. The user's work is never dropped without asking: quitting,
// closing and reading the file again with unsaved changes open a prompt, a damaged file is
// never saved over without the user saying so, a file that is not a drawing is never opened
// as one, a drawing the window did not open is never saved over unasked (a map or any other
// non-drawing name saves to a ".g2d" name beside it), and a termination signal saves the
// drawing to FILE.autosave, which the next start offers to open (F2). The selection holds only
// entities that the current model holds.
#ifndef QRUTGEOM2D_VIEWER_VIEWERWINDOW_H
#define QRUTGEOM2D_VIEWER_VIEWERWINDOW_H

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include <SDL.h>

#include "SdlDrawMngr.h"
#include "SdlText.h"
#include "UndoStack.h"
#include "UtG2Camera2D.h"
#include "UtG2DefaultStateMngr.h"
#include "UtG2IndexedModel.h"
#include "UtG2Observer.h"
#include "ViewerLoader.h"
#include "VrAbstractCubicView.h"

class G2BsEntity;
class ViewerState;
struct ModelFileReport;

/// The library's camera with its zoom factor readable, for the status bar.
class ViewerCamera : public UtG2Camera2D
{
public:
    double GetZoomFactor() const { return m_ZoomFactor; }
};

class ViewerWindow : public VrAbstractCubicView, public UtG2Observer, public UndoTarget
{
public:
    /// Borrows the window and the renderer (the caller destroys them after this object);
    /// `path` is the file that Ctrl+S writes. `trace` prints camera set-ups, states, prompts
    /// and messages on stdout. `undoDepth` bounds the undo history.
    ViewerWindow(SDL_Window* window, SDL_Renderer* renderer, std::string path, bool trace,
                 std::size_t undoDepth = 100);
    ~ViewerWindow() override;
    ViewerWindow(const ViewerWindow&) = delete;
    ViewerWindow& operator=(const ViewerWindow&) = delete;

    /// Makes SIGTERM, SIGINT and SIGHUP ask the running window to save unsaved changes to
    /// FILE.autosave and end. Call before SDL_Init, with SDL's own handlers turned off.
    static void InstallSignalHandlers();

    /// Starts with the file given: reads it (StartLoad), or first asks, when it is a source to
    /// import and a drawing saved from it exists, whether to open that drawing or import the
    /// source again as a new drawing.
    void Open();
    /// Takes the result of the load started by StartLoad (waiting for it), or reads now, and
    /// adopts it (AdoptRead); a read at start-up is not an undo step. True when a model was
    /// adopted.
    bool LoadFile();
    /// Starts reading the file on a worker thread: until Run adopts the result through
    /// LoadFile, frames show a progress bar, Esc cancels and edits are not taken. With
    /// `undoable` (Ctrl+R) the drawing shown before becomes an undo step.
    void StartLoad(bool undoable = false);
    /// True while a load started by StartLoad runs or waits to be adopted.
    bool Loading() const { return m_Load != nullptr; }
    /// True when the load has finished and LoadFile would not wait.
    bool LoadFinished() const { return m_Load != nullptr && m_Load->Finished(); }
    /// Takes the result of reading the file (from ReadModelFile, on any thread): a clean
    /// model is shown as saved; a damaged one is shown marked modified with a banner, and the
    /// file is not saved over without asking; no model keeps the drawing and says why. With
    /// `undoable` the drawing shown before becomes an undo step.
    void AdoptRead(std::unique_ptr<UtG2IndexedModel> model, const ModelFileReport& report,
                   bool undoable);
    /// Saves to the file (asking first when the file on disk did not read). True when saved.
    bool SaveFile();
    /// Takes `model` as the drawing shown, dropping the current one, the selection and the
    /// undo history.
    void ReplaceModel(std::unique_ptr<UtG2IndexedModel> model);

    /// Handles events until the window closes; the exit status (0, or 1 when unsaved work
    /// could not be kept at a termination signal).
    int Run();
    /// Draws one frame now and presents it.
    void DrawFrame();

    /// A model announcement: "REDRAW" marks the window for redrawing and the drawing changed.
    void Update(const std::string& message) override;

    /// The drawing shown.
    UtG2IndexedModel& Model() { return *m_Model; }
    /// The draw manager (level of detail, drawn count).
    SdlDrawMngr& Draw() { return m_Draw; }

    // --- the undo history's target -------------------------------------------------------
    UtG2IndexedModel& CurrentModel() override { return *m_Model; }
    void ExchangeModel(std::unique_ptr<UtG2IndexedModel>& model) override;
    void GeometryChanged() override;

    // --- used by the states ---------------------------------------------------------------
    ViewerCamera& Camera() { return m_Camera; }
    /// The pick tolerance stored in drawn shapes: a few pixels at the current zoom.
    float PickTolerance() const;
    /// The entity nearest to the pixel within a few pixels (whatever the zoom), or null.
    G2BsEntity* PickAt(const VrPoint2D<int>& pixel);
    /// The nearest end point within a few pixels of the pixel, in `world`; false when none.
    bool SnapToEndPoint(const VrPoint2D<int>& pixel, VrPoint2D<double>& world);
    /// Adds a shape drawn by the user (the model owns it, or it is deleted when refused) and
    /// records the step. True when added.
    bool AddShape(G2BsEntity* shape);
    /// Replaces the selection by `entities`, or adds them with `add`.
    void Select(const std::list<G2BsEntity*>& entities, bool add);
    /// Adds or drops one entity (Shift+click).
    void ToggleSelected(G2BsEntity* entity);
    bool IsSelected(G2BsEntity* entity) const { return m_Selection.count(entity) != 0; }
    /// Removes the selected entities from the model; the undo history keeps them.
    void DeleteSelection();
    /// Draws the selection shifted by (dx, dy) pixels while a move is dragged.
    void SetDragOffset(int dx, int dy);
    /// Moves the selected entities by (dx, dy) world units, one undo step.
    void MoveSelection(double dx, double dy);
    /// Moves the view so that the world point under `from` comes under `to`.
    void PanPixels(const VrPoint2D<int>& from, const VrPoint2D<int>& to);
    /// Zooms by `factor` (above 1 zooms in) keeping the world point under the pixel in place;
    /// stops, changing nothing, where the camera would clamp its zoom.
    void ZoomAbout(int x, int y, double factor);
    /// Fits the whole drawing, centred: the view bound becomes the drawing's extent.
    void FitAll();
    /// Shows `box` with a margin, centred.
    void ZoomToBox(const ZnMB2DT<float>& box);
    /// Shows what the pixel rectangle with corners `a` and `b` shows now, centred.
    void ZoomToPixels(const VrPoint2D<int>& a, const VrPoint2D<int>& b);
    /// Redraw on the next turn of the event loop.
    void RequestRedraw() { m_Dirty = true; }
    /// A short message for the status bar (also printed when tracing).
    void Say(const std::string& message);

private:
    enum class Action { None, Quit, Reload };
    enum class PromptKind { None, Unsaved, Overwrite, Path, Reopen };

    void RegisterStates();
    void ChangeState(const std::string& name);
    ViewerState* CurrentState();
    void HandleEvent(const SDL_Event& event);
    void HandleKey(const SDL_KeyboardEvent& key);
    bool HandlePanning(const SDL_Event& event);
    void SetViewportFromWindow();
    bool SetViewRegion(const VrRegion2D<double>& region);
    void ShowCentred(double xMin, double yMin, double xMax, double yMax);
    void CameraChanged();
    void UpdateTitle();
    void SetBanner(const std::string& text);

    // Work-keeping flows: an action that would drop unsaved changes asks first.
    void Request(Action action);
    void Perform(Action action);
    void Reload();
    void CancelLoad();
    bool SaveTo(const std::string& path);
    void Undo();
    void Redo();
    void AnnounceAutosave();
    void RecoverAutosave();
    void RemoveRecoveredAutosave();
    void DropStaleSelection();
    void Terminate();

    // Prompts drawn in the window; while one is open the keys go to it.
    void OpenPrompt(PromptKind kind, const std::string& note = "");
    void ClosePrompt();
    void HandlePromptKey(const SDL_KeyboardEvent& key);
    void HandlePromptText(const SDL_TextInputEvent& text);
    void AcceptPath();

    void DrawStatusBar(int width, int height);
    void DrawBanner(int width);
    void DrawPrompt(int width, int height);
    void DrawHelp(int width, int height);
    void DrawPanel(const std::vector<std::string>& lines, int width, int height, SDL_Color ink);
    int BarHeight() const;
    void DrawProgressBar();

    std::unique_ptr<BackgroundLoad> m_Load;  ///< the load running, if any
    bool m_LoadUndoable = false;             ///< the running load replaces a drawing (Ctrl+R)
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
    UndoStack m_Undo;
    std::unique_ptr<SdlText> m_Text;

    bool m_Dirty = true;
    bool m_Modified = false;
    int m_Recording = 0;  ///< inside a change the undo history records, or an undo or redo
    bool m_Quit = false;
    int m_ExitStatus = 0;
    bool m_CountStale = true;
    std::size_t m_Count = 0;        ///< entities in the model, recounted after a change
    bool m_FileUnreadable = false;  ///< the file did not read: ask before saving over it
    bool m_OwnPath = true;  ///< m_Path is the drawing read or saved here: Ctrl+S may replace it
    std::string m_Autosave;           ///< the autosave the banner offers (F2), empty when none
    std::string m_Recovered;          ///< the autosave opened into the drawing shown
    std::uint64_t m_RecoveredState = 0;  ///< the undo history's state its opening led to
    int m_MouseX = 0;
    int m_MouseY = 0;
    std::string m_Status;
    std::string m_Banner;  ///< a warning across the top of the window, empty when none
    std::string m_BannerLayout;  ///< the banner's lines as last traced
    std::string m_BarLayout;     ///< the status bar's texts as last traced
    bool m_ShowHelp = false;

    // Panning from any state: the middle button, or Space held with the left button.
    bool m_SpaceHeld = false;
    bool m_Panning = false;
    VrPoint2D<int> m_PanFrom;

    PromptKind m_Prompt = PromptKind::None;
    Action m_Pending = Action::None;  ///< what follows once the prompt's save succeeded
    std::string m_PromptNote;         ///< an extra line: why the last attempt failed
    std::string m_Field;              ///< the path being typed in the path prompt
    bool m_ConfirmReplace = false;    ///< the typed path names another file: Enter again replaces
    Uint32 m_PromptOpenedAt = 0;      ///< text typed with the key that opened the prompt is not
                                      ///< part of the field
};

#endif
