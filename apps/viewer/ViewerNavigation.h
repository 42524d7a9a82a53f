// SPDX-License-Identifier: MIT
// Where the window looks: the camera, its viewport (the window above the status bar), and the
// ways the view moves (fit, pan, zoom about a point, zoom to a box) with the camera's zoom
// limit kept: a step the camera cannot follow changes nothing. Also what lies under a pixel:
// picking and snapping, whose reach is a few pixels whatever the zoom. The camera is owned
// here; the model is only read. One thread: the window's.
#ifndef QRUTGEOM2D_VIEWER_VIEWERNAVIGATION_H
#define QRUTGEOM2D_VIEWER_VIEWERNAVIGATION_H

#include <functional>

#include <SDL.h>

#include "UtG2Camera2D.h"
#include "VrPoint2D.h"
#include "VrRegion2D.h"
#include "ZnBase/ZnMB2DT.h"

class G2BsEntity;
class UtG2AbstractModel;
class ViewerScreen;

/// The library's camera with its zoom factor readable, for the status bar.
class ViewerCamera : public UtG2Camera2D
{
public:
    double GetZoomFactor() const { return m_ZoomFactor; }
};

class ViewerNavigation
{
public:
    /// Camera set-ups are printed through `screen` when it traces.
    explicit ViewerNavigation(ViewerScreen& screen) : m_Screen(screen) {}

    ViewerCamera& Camera() { return m_Camera; }
    const ViewerCamera& Camera() const { return m_Camera; }

    /// The viewport becomes a window of `width` x `height` pixels without its bottom `bar` rows.
    void SetWindowSize(int width, int height, int bar);
    /// Fits `model`'s whole drawing, centred: the view bound becomes its extent.
    void FitAll(UtG2AbstractModel& model);
    /// Shows `box` with a margin, centred.
    void ZoomToBox(const ZnMB2DT<float>& box);
    /// Shows what the pixel rectangle with corners `a` and `b` shows now, centred.
    void ZoomToPixels(const VrPoint2D<int>& a, const VrPoint2D<int>& b);
    /// Zooms by `factor` (above 1 zooms in) keeping the world point under the pixel in place.
    void ZoomAbout(int x, int y, double factor);
    /// Zooms by `factor` about the viewport's centre.
    void ZoomAboutCentre(double factor);
    /// Moves the view so that the world point under `from` comes under `to`.
    void PanPixels(const VrPoint2D<int>& from, const VrPoint2D<int>& to);
    /// Pans by a share of the viewport: (-1, 0) shows more on the left, (0, 1) more above.
    void PanShare(int dx, int dy);

    /// Panning from any state: the middle button, or the left one with Space held. True when
    /// the event was such a gesture (it goes no further).
    bool HandlePanning(const SDL_Event& event);
    /// Space held or released, for Space+drag panning.
    void SetSpaceHeld(bool held) { m_SpaceHeld = held; }
    /// Drops a panning gesture (a prompt opened).
    void StopPanning() { m_Panning = false; }

    /// The pick tolerance stored in drawn shapes: a few pixels at the current zoom.
    float PickTolerance() const;
    /// Only entities `shown` accepts are picked and snapped to (hidden layers are not); an
    /// empty function accepts all.
    void SetShown(std::function<bool(const G2BsEntity*)> shown) { m_Shown = std::move(shown); }
    /// The entity nearest to the pixel within a few pixels, or null.
    G2BsEntity* PickAt(UtG2AbstractModel& model, const VrPoint2D<int>& pixel);
    /// The nearest end point within a few pixels of the pixel, in `world`; false when none.
    bool SnapToEndPoint(UtG2AbstractModel& model, const VrPoint2D<int>& pixel,
                        VrPoint2D<double>& world);

private:
    std::function<bool(const G2BsEntity*)> m_Shown;
    bool SetViewRegion(const VrRegion2D<double>& region);
    void ShowCentred(double xMin, double yMin, double xMax, double yMax);
    void CameraChanged();

    ViewerScreen& m_Screen;
    ViewerCamera m_Camera;
    bool m_SpaceHeld = false;
    bool m_Panning = false;
    VrPoint2D<int> m_PanFrom;
};

#endif
