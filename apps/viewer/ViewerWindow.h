// SPDX-License-Identifier: MIT
// The viewer's window: an SDL window and renderer that is the view of the state manager and
// the host of its states. It puts the parts together and dispatches: events go to the open
// prompt (ViewerFiles), to panning (ViewerNavigation), to the command a key asks for
// (ViewerCommands) or to the current state; the document holds the drawing and its history,
// the overlay draws the bars and panels. The user's work is never dropped without asking: see
// ViewerFiles. One thread: the one that runs SDL's event loop.
#ifndef QRUTGEOM2D_VIEWER_VIEWERWINDOW_H
#define QRUTGEOM2D_VIEWER_VIEWERWINDOW_H

#include <memory>
#include <string>
#include <vector>

#include <SDL.h>

#include "LabelPlacer.h"
#include "SdlDrawMngr.h"
#include "SdlText.h"
#include "UtG2DefaultStateMngr.h"
#include "UtG2IndexedModel.h"
#include "ViewerCommands.h"
#include "ViewerDocument.h"
#include "ViewerFiles.h"
#include "ViewerLabels.h"
#include "ViewerLayers.h"
#include "ViewerNavigation.h"
#include "ViewerOverlay.h"
#include "ViewerScreen.h"
#include "ViewerStates.h"
#include "VrAbstractCubicView.h"

class ViewerWindow : public VrAbstractCubicView, public StateHost
{
public:
    /// Borrows the window and the renderer (the caller destroys them after this object);
    /// `path` is the file to open (Ctrl+S writes the drawing named after it). `trace` prints
    /// camera set-ups, states, prompts and messages on stdout. `undoDepth` bounds the undo
    /// history.
    ViewerWindow(SDL_Window* window, SDL_Renderer* renderer, std::string path, bool trace,
                 std::size_t undoDepth = 100);
    ~ViewerWindow() override;
    ViewerWindow(const ViewerWindow&) = delete;
    ViewerWindow& operator=(const ViewerWindow&) = delete;

    /// Makes SIGTERM, SIGINT and SIGHUP ask the running window to save unsaved changes to
    /// FILE.autosave and end. Call before SDL_Init, with SDL's own handlers turned off.
    static void InstallSignalHandlers();

    /// Opens the file given (see ViewerFiles::Open).
    void Open() { m_Files.Open(); }
    /// Starts reading the file on a worker thread (see ViewerFiles::StartLoad).
    void StartLoad(bool undoable = false) { m_Files.StartLoad(undoable); }
    /// Takes the result of the load (waiting for it); true when a model was adopted.
    bool LoadFile();
    /// True when the load has finished and LoadFile would not wait.
    bool LoadFinished() const { return m_Files.LoadFinished(); }
    /// Takes `model` as the drawing shown, dropping the current one, the selection and the
    /// undo history.
    void ReplaceModel(std::unique_ptr<UtG2IndexedModel> model) { m_Document.Replace(std::move(model), false); }

    /// Handles events until the window closes; the exit status (0, or 1 when unsaved work
    /// could not be kept at a termination signal).
    int Run();
    /// Handles the events waiting, adopts a finished load and draws a frame when one is
    /// needed; waits up to `waitMs` for a first event. False once the window is to close.
    bool Step(int waitMs = 0);
    /// Draws one frame now and presents it.
    void DrawFrame();
    /// Writes the view (the drawing and the scale bar, no bars or panels) to `path`, as SVG
    /// or PNG by its extension; false with a message on the status line when not written.
    bool ExportView(const std::string& path);

    /// The drawing shown.
    UtG2IndexedModel& Model() { return m_Document.Model(); }
    /// The parts, for the program's options, the benchmark and the tests.
    ViewerDocument& Document() { return m_Document; }
    ViewerFiles& Files() { return m_Files; }
    ViewerNavigation& Navigation() { return m_Navigation; }
    ViewerScreen& Screen() { return m_Screen; }
    SdlDrawMngr& Draw() { return m_Draw; }
    const ViewerOverlay& Overlay() const { return m_Overlay; }
    /// The drawing's layers, brought up to date with the model.
    const ViewerLayers& Layers();
    /// Shows or hides the layer of row `row` of Layers() (one undo step); false for no row.
    bool ToggleLayer(std::size_t row);
    /// Where the layer panel was last drawn (empty when it was not).
    const SDL_Rect& LayerPanel() const { return m_LayerPanel; }
    /// True while the layer panel is shown (F3).
    bool LayersShown() const { return m_ShowLayers; }
    /// The identify panel's lines, empty when it is closed.
    const std::vector<std::string>& Identity() const { return m_Identity; }
    /// Labels the features with the value of their attribute `name` (empty: none), besides the
    /// text entities, which are always drawn where they fit.
    void SetLabelAttribute(std::string name)
    {
        m_LabelAttribute = std::move(name);
        m_Screen.RequestRedraw();
    }
    /// The labels the last frame drew, in order (a text's string or an attribute's value).
    const std::vector<std::string>& LabelsDrawn() const { return m_LabelsDrawn; }
    /// The scale bar's label as last drawn, empty when none was.
    const std::string& ScaleBarLabel() const { return m_ScaleBar; }
    /// True while the key overlay is shown.
    bool HelpShown() const { return m_ShowHelp; }
    /// The current state's name.
    std::string CurrentStateName();
    /// The window's title.
    std::string Title() const;
    /// Fits the whole drawing, centred.
    void FitAll() { m_Navigation.FitAll(m_Document.Model()); }
    /// Zooms by `factor` keeping the world point under the pixel in place.
    void ZoomAbout(int x, int y, double factor) { m_Navigation.ZoomAbout(x, y, factor); }

    // --- the states' host ------------------------------------------------------------------
    ViewerCamera& Camera() override { return m_Navigation.Camera(); }
    float PickTolerance() const override { return m_Navigation.PickTolerance(); }
    G2BsEntity* PickAt(const VrPoint2D<int>& pixel) override;
    bool SnapToEndPoint(const VrPoint2D<int>& pixel, VrPoint2D<double>& world) override;
    bool AddShape(G2BsEntity* shape) override { return m_Document.AddShape(shape); }
    void Select(const std::list<G2BsEntity*>& entities, bool add) override;
    void ToggleSelected(G2BsEntity* entity) override;
    bool IsSelected(G2BsEntity* entity) const override { return m_Document.IsSelected(entity); }
    void SetDragOffset(int dx, int dy) override;
    void MoveSelection(double dx, double dy) override { m_Document.MoveSelection(dx, dy); }
    void PanPixels(const VrPoint2D<int>& from, const VrPoint2D<int>& to) override;
    void ZoomToBox(const ZnMB2DT<float>& box) override { m_Navigation.ZoomToBox(box); }
    void ZoomToPixels(const VrPoint2D<int>& a, const VrPoint2D<int>& b) override;
    void RequestRedraw() override { m_Screen.RequestRedraw(); }
    void Say(const std::string& message) override { m_Screen.Say(message); }
    void Identify(G2BsEntity* entity) override;

private:
    void RegisterStates();
    void ChangeState(const std::string& name);
    ViewerState* CurrentState();
    void Interrupt();
    void ModelReplaced();
    void HandleEvent(const SDL_Event& event);
    void HandleLoadingEvent(const SDL_Event& event);
    void HandleMouse(const SDL_Event& event);
    void HandleKey(const SDL_KeyboardEvent& key);
    void Execute(const CommandRow& row);
    void SetViewportFromWindow();
    void DrawView();
    void DrawLabels();
    void ExportViewBeside();
    void Paste();
    void Dropped(const SDL_Event& event);
    bool ExecuteTool(const CommandRow& row);
    void DrawPanels(int width);
    bool LayerPanelClick(const SDL_Event& event);
    void UpdateTitle();

    SDL_Window* m_Window;
    SDL_Renderer* m_Renderer;
    ViewerScreen m_Screen;
    ViewerDocument m_Document;
    ViewerNavigation m_Navigation;
    ViewerFiles m_Files;
    SdlDrawMngr m_Draw;
    std::unique_ptr<SdlText> m_Text;
    ViewerOverlay m_Overlay;
    UtG2DefaultStateMngr m_States;  ///< owns the registered states
    bool m_ShowHelp = false;
    std::string m_ScaleBar;  ///< the scale bar's label as last drawn
    ViewerLayers m_Layers;
    std::string m_LabelAttribute;            ///< the attribute features are labelled with
    ViewerLabels m_LabelSource;              ///< what may be labelled, per change
    LabelPlacer m_Labels;                    ///< where this frame's labels went
    std::vector<std::string> m_LabelsDrawn;  ///< the labels the last frame drew
    bool m_ShowLayers = false;
    SDL_Rect m_LayerPanel = {0, 0, 0, 0};  ///< where the layer panel was last drawn
    SDL_Rect m_TracedPanel = {0, 0, 0, 0};  ///< where it was when last traced
    std::vector<std::string> m_Identity;   ///< the identify panel's lines
    int m_MouseX = 0;
    int m_MouseY = 0;
};

#endif
