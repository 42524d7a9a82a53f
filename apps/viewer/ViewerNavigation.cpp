// SPDX-License-Identifier: MIT
#include "ViewerNavigation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

#include "ExShapes.h"
#include "UtG2AbstractModel.h"
#include "ViewerScreen.h"

namespace {

constexpr double PickPixels = 4.0;  // pick reach, in pixels at any zoom
constexpr double SnapPixels = 8.0;  // reach of snapping to end points, in pixels
constexpr double ArrowShare = 0.1;  // an arrow key pans by this share of the window

// The extent of a drawing: the entities' boxes with a margin, never thinner than one world
// unit, and a default area for an empty drawing.
VrRegion2D<double> ExtentOf(UtG2AbstractModel& model)
{
    ZnMB2DT<float> box;
    for (G2BsEntity* entity : model.GetAllElements()) {
        const ZnMB2DT<float>& b = entity->GetBoundingBox();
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
    const double margin = std::max({(xMax - xMin) * 0.05, (yMax - yMin) * 0.05, 0.5});
    return {xMin - margin, yMin - margin, xMax + margin, yMax + margin};
}

}  // namespace

void ViewerNavigation::SetWindowSize(int width, int height, int bar)
{
    // The status bar takes the bottom rows; the drawing is shown above it.
    height = std::max(height - bar, 1);
    if (width > 0 && height > 0) {
        m_Camera.SetViewport(VrRegion2D<int>(0, 0, width, height));
        CameraChanged();
    }
}

bool ViewerNavigation::SetViewRegion(const VrRegion2D<double>& region)
{
    const bool ok = m_Camera.SetViewRegion(region);
    CameraChanged();
    return ok;
}

void ViewerNavigation::ShowCentred(double xMin, double yMin, double xMax, double yMax)
{
    // The camera hangs a region from the viewport's top edge; a region of the viewport's own
    // shape fills it, so the given one ends up centred both ways.
    const VrRegion2D<int> v = m_Camera.GetViewport();
    const double vw = std::max(1, v.xMax - v.xMin), vh = std::max(1, v.yMax - v.yMin);
    double w = std::max(xMax - xMin, 1e-9), h = std::max(yMax - yMin, 1e-9);
    const double cx = (xMin + xMax) / 2, cy = (yMin + yMax) / 2;
    if (w / h > vw / vh) {
        h = w * vh / vw;
    } else {
        w = h * vw / vh;
    }
    SetViewRegion({cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2});
}

void ViewerNavigation::PanPixels(const VrPoint2D<int>& from, const VrPoint2D<int>& to)
{
    VrPoint2D<double> a, b;
    m_Camera.VCtoNC(from, a);
    m_Camera.VCtoNC(to, b);
    m_Camera.MoveViewRegion(a.x - b.x, a.y - b.y);
    CameraChanged();
}

void ViewerNavigation::PanShare(int dx, int dy)
{
    const VrRegion2D<int> v = m_Camera.GetViewport();
    const int w = v.xMax - v.xMin, h = v.yMax - v.yMin;
    const VrPoint2D<int> centre(w / 2, h / 2);
    PanPixels(centre, VrPoint2D<int>(centre.x - dx * static_cast<int>(w * ArrowShare),
                                      centre.y + dy * static_cast<int>(h * ArrowShare)));
}

void ViewerNavigation::ZoomAbout(int x, int y, double factor)
{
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
    const bool ok = m_Camera.SetViewRegion({p.x + (r.xMin - p.x) / factor,
                                            p.y + (r.yMin - p.y) / factor,
                                            p.x + (r.xMax - p.x) / factor,
                                            p.y + (r.yMax - p.y) / factor});
    // Past its limits the camera clamps the zoom but keeps the region: the view would drift
    // from the pointer and the drawing be lost. Stop there instead.
    if (!ok || std::abs(m_Camera.GetZoomFactor() - expected) > 1e-6 * expected) {
        m_Camera.SetViewRegion(before);
        m_Screen.Say("zoom limit reached");
    }
    CameraChanged();
}

void ViewerNavigation::ZoomAboutCentre(double factor)
{
    const VrRegion2D<int> v = m_Camera.GetViewport();
    ZoomAbout((v.xMax - v.xMin) / 2, (v.yMax - v.yMin) / 2, factor);
}

void ViewerNavigation::FitAll(UtG2AbstractModel& model)
{
    const VrRegion2D<double> extent = ExtentOf(model);
    m_Camera.SetViewBound(extent);
    ShowCentred(extent.xMin, extent.yMin, extent.xMax, extent.yMax);
}

void ViewerNavigation::ZoomToBox(const ZnMB2DT<float>& box)
{
    const double margin =
        std::max({(box.max.x - box.min.x) * 0.1, (box.max.y - box.min.y) * 0.1, 1.0});
    ShowCentred(box.min.x - margin, box.min.y - margin, box.max.x + margin, box.max.y + margin);
}

void ViewerNavigation::ZoomToPixels(const VrPoint2D<int>& a, const VrPoint2D<int>& b)
{
    VrPoint2D<double> p, q;
    m_Camera.VCtoNC(a, p);
    m_Camera.VCtoNC(b, q);
    const VrRegion2D<double> before = m_Camera.GetViewRegion();
    ShowCentred(std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x), std::max(p.y, q.y));
    const double zoom = m_Camera.GetZoomFactor();
    const VrRegion2D<double> shown = m_Camera.GetViewRegion();
    // The same clamp guard as the wheel: a region the camera cannot show keeps the view.
    VrRegion2D<int> v = m_Camera.GetViewport();
    if (std::abs(zoom * shown.GetWidth() - (v.xMax - v.xMin)) > 1e-6 * (v.xMax - v.xMin)) {
        SetViewRegion(before);
        m_Screen.Say("zoom limit reached");
    }
}

void ViewerNavigation::CameraChanged()
{
    m_Screen.RequestRedraw();
    if (m_Screen.Tracing()) {
        const VrRegion2D<int> v = m_Camera.GetViewport();
        const VrRegion2D<double> r = m_Camera.GetViewRegion();
        std::ostringstream line;
        line.precision(17);
        line << "camera viewport " << v.xMin << ' ' << v.yMin << ' ' << v.xMax << ' ' << v.yMax
             << " region " << r.xMin << ' ' << r.yMin << ' ' << r.xMax << ' ' << r.yMax << " zoom "
             << m_Camera.GetZoomFactor();
        m_Screen.Trace(line.str());
    }
}

bool ViewerNavigation::HandlePanning(const SDL_Event& event)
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
            m_PanFrom = to;
            return true;
        }
        return false;
    case SDL_MOUSEBUTTONUP:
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

float ViewerNavigation::PickTolerance() const
{
    const double zoom = m_Camera.GetZoomFactor();
    return zoom > 0.0 ? static_cast<float>(PickPixels / zoom) : 0.5F;
}

G2BsEntity* ViewerNavigation::PickAt(UtG2AbstractModel& model, const VrPoint2D<int>& pixel)
{
    VrPoint2D<double> p;
    m_Camera.VCtoNC(pixel, p);
    const double reach = PickPixels / m_Camera.GetZoomFactor();
    G2BsEntity* best = nullptr;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (G2BsEntity* entity : model.GetElementsCloseTo(
             static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(reach))) {
        if (m_Shown && !m_Shown(entity)) {
            continue;
        }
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

bool ViewerNavigation::SnapToEndPoint(UtG2AbstractModel& model, const VrPoint2D<int>& pixel,
                                      VrPoint2D<double>& world)
{
    VrPoint2D<double> p;
    m_Camera.VCtoNC(pixel, p);
    const double reach = SnapPixels / m_Camera.GetZoomFactor();
    bool found = false;
    double best = reach;
    for (G2BsEntity* entity : model.GetElementsCloseTo(
             static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(reach))) {
        auto* shape = dynamic_cast<ExShape*>(entity);
        if (shape == nullptr || (m_Shown && !m_Shown(entity))) {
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
