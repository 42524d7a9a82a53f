// SPDX-License-Identifier: MIT
#include "SdlDrawMngr.h"

#include <algorithm>
#include <cmath>

#include "ExShapes.h"
#include "UtG2AbstractModel.h"
#include "UtG2Camera2D.h"
#include "UtG2DefaultModel.h"

namespace {

// Draws a model's visible entities through an SDL renderer, in pixels converted by a camera.
// DrawModel fixes the scale and the level-of-detail state for the frame, then passes each entity
// the region query yields to DrawEntity, which draws nothing itself but adds rectangles, line runs
// or dots to one of two batches, plain or selected. Flush then sends both batches to SDL and
// empties them. DrawEntity relies on the frame values DrawModel sets, so it has to run after them.
// The DrawPixel methods bypass the batches and draw at once, so overlays belong after DrawModel.
constexpr double Pi = 3.14159265358979323846;

void SetColour(SDL_Renderer* renderer, SDL_Color c)
{
    SDL_SetRenderDrawColor(renderer, c.r, c.g, c.b, c.a);
}

// A closed polygon in pixel space, its sides a pixel or a few long.
void AppendCircle(std::vector<SDL_Point>& points, int cx, int cy, double radius)
{
    // One side per pixel of radius, within limits: radius 100 gives 100 sides of about 6 pixels,
    // radius 3 still gives 12, and radius 1000 stops at 256.
    const int sides = std::clamp(static_cast<int>(radius), 12, 256);
    // The loop includes i == sides, which repeats the first point and so closes the outline.
    for (int i = 0; i <= sides; ++i) {
        const double a = 2.0 * Pi * i / sides;
        points.push_back({cx + static_cast<int>(std::lround(radius * std::cos(a))),
                          cy - static_cast<int>(std::lround(radius * std::sin(a)))});
    }
}

}  // namespace

SdlDrawMngr::SdlDrawMngr(SDL_Renderer* renderer, UtG2Camera2D& camera)
    : m_Renderer(renderer), m_Camera(camera)
{
}

// The renderer is not destroyed here: it stays the caller's and must outlive this object's drawing
// calls.
SdlDrawMngr::~SdlDrawMngr() = default;

bool SdlDrawMngr::DrawEntity(G2BsEntity* entity)
{
    if (entity == nullptr) {
        return false;
    }
    // Without a selection set every entity goes to batch 0, the plain one.
    Batch& batch = m_Batches[(m_Selection != nullptr && m_Selection->count(entity) != 0) ? 1 : 0];

    // An entity a few pixels across is drawn as its box, filled: the whole drawing of a large
    // model stays cheap, and shapes at that size could not be told apart anyway.
    const ZnMB2DT<float>& box = entity->GetBoundingBox();
    const bool highlighted = &batch == &m_Batches[1];
    // The size test works in world units times zoom, in double, so such an entity costs no camera
    // conversion before it is settled.
    if (m_LevelOfDetail &&
        (static_cast<double>(box.max.x) - box.min.x) * m_Zoom < 1.0 &&
        (static_cast<double>(box.max.y) - box.min.y) * m_Zoom < 1.0) {
        // Under a pixel: one dot, and none at all where a dot or vertex of plain ink is lit.
        const double cx = (static_cast<double>(box.min.x) + box.max.x) / 2.0;
        const double cy = (static_cast<double>(box.min.y) + box.max.y) / 2.0;
        int px = 0, py = 0;
        if (m_Lod.LightPoint(cx, cy, px, py) || highlighted) {
            // A highlighted dot is drawn even when LightPoint turns it down, so its pixel is taken
            // from the camera and does not depend on what LightPoint left in px and py.
            if (highlighted) {
                m_Camera.NCtoVC(cx, cy, px, py);
            }
            batch.dots.push_back({px, py});
        }
        // True even when no dot was added: the entity counts as drawn because its pixel is already
        // lit.
        return true;
    }
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    m_Camera.NCtoVC(box.min.x, box.min.y, x1, y1);  // bottom-left: y1 is the lower row
    m_Camera.NCtoVC(box.max.x, box.max.y, x2, y2);
    if (x2 - x1 < TinyPixels && y1 - y2 < TinyPixels) {
        // Both edge pixels belong to the box, hence the + 1: columns 10 to 12 give width 3, and a
        // box within one pixel still gives 1 by 1. y2 is the upper row, so it is the rectangle's
        // top.
        batch.rects.push_back({x1, y2, x2 - x1 + 1, y1 - y2 + 1});
        return true;
    }

    if (auto* segment = dynamic_cast<ExSegment*>(entity)) {
        int ax = 0, ay = 0, bx = 0, by = 0;
        m_Camera.NCtoVC(segment->GetStart().x, segment->GetStart().y, ax, ay);
        m_Camera.NCtoVC(segment->GetEnd().x, segment->GetEnd().y, bx, by);
        batch.Polyline({{ax, ay}, {bx, by}});
        return true;
    }
    if (auto* polyline = dynamic_cast<ExPolyline*>(entity)) {
        if (m_LevelOfDetail) {
            // The grid of the pixel size: the points that would fall in one pixel are skipped
            // before any is placed, and chunks off screen are not looked at.
            const ExPolyline::Level& level = polyline->GetLevel(m_Lod.PixelExponent());
            m_Lod.AppendPolyline(level.points, batch.points, batch.starts, batch.dots,
                                 &level.boxes, ExPolyline::ChunkPoints);
            return true;
        }
        // The run's start is noted before its points are added; Flush takes the next start as its
        // end.
        batch.starts.push_back(batch.points.size());
        for (const ZnV2DT<float>& p : polyline->GetPoints()) {
            int px = 0, py = 0;
            m_Camera.NCtoVC(p.x, p.y, px, py);
            batch.points.push_back({px, py});
        }
        return true;
    }
    if (dynamic_cast<ExRectangle*>(entity) != nullptr) {
        // The rectangle's box is its outline.
        batch.Polyline({{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}, {x1, y1}});
        return true;
    }
    if (auto* circle = dynamic_cast<ExCircle*>(entity)) {
        int cx = 0, cy = 0;
        m_Camera.NCtoVC(circle->GetCentre().x, circle->GetCentre().y, cx, cy);
        const double radius = static_cast<double>(circle->GetRadius()) * m_Zoom;
        batch.Circle(cx, cy, radius);
        return true;
    }
    // Reached only by a type not handled above and too large for the dot or filled box, which work
    // for any entity.
    return false;
}

void SdlDrawMngr::Batch::Polyline(std::initializer_list<SDL_Point> points)
{
    // The parameter hides the member of the same name, hence this->points.
    starts.push_back(this->points.size());
    this->points.insert(this->points.end(), points);
}

void SdlDrawMngr::Batch::Circle(int cx, int cy, double radius)
{
    starts.push_back(points.size());
    AppendCircle(points, cx, cy, radius);
}

bool SdlDrawMngr::DrawModel(UtG2AbstractModel* model)
{
    // Reset before the null check, so a null model leaves a count of 0 and not the previous
    // frame's.
    m_Drawn = 0;
    if (model == nullptr) {
        return false;
    }
    // Pixels per world unit, read off the camera's own conversion.
    double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
    m_Camera.VCtoNC(0, 0, x0, y0);
    m_Camera.VCtoNC(1000, 0, x1, y1);
    // If 1000 pixels span 250 units, the zoom is 4 pixels per unit. A span that is not positive
    // falls back to 1 and avoids a division by zero.
    m_Zoom = x1 > x0 ? 1000.0 / (x1 - x0) : 1.0;
    m_Lod.BeginFrame(LodViewOf(m_Camera, m_Zoom));

    const auto draw = [this](G2BsEntity* entity) {
        if (DrawEntity(entity)) {
            ++m_Drawn;
        }
    };
    // The visitor asks the index without building a list of what the viewport shows; the box
    // is the one the list query's region form makes.
    const VrRegion2D<double> shown = m_Camera.GetRevisedRegion();
    if (auto* visitable = dynamic_cast<UtG2DefaultModel*>(model)) {
        ZnMB2DT<float> box;
        box.Extend(static_cast<float>(shown.xMin), static_cast<float>(shown.yMin));
        box.Extend(static_cast<float>(shown.xMax), static_cast<float>(shown.yMax));
        visitable->ForEachOverlapedOn(box, draw);
    } else {
        for (G2BsEntity* entity : model->GetElementsOverlapedOn(shown)) {
            draw(entity);
        }
    }
    Flush();
    return true;
}

void SdlDrawMngr::Flush()
{
    const SDL_Color colours[2] = {Ink, Highlight};
    // Plain ink goes first, so highlighted entities end up on top where they overlap.
    for (int ink = 0; ink < 2; ++ink) {
        Batch& batch = m_Batches[ink];
        SetColour(m_Renderer, colours[ink]);
        if (!batch.rects.empty()) {
            SDL_RenderFillRects(m_Renderer, batch.rects.data(),
                                static_cast<int>(batch.rects.size()));
        }
        for (std::size_t i = 0; i < batch.starts.size(); ++i) {
            const std::size_t from = batch.starts[i];
            // With starts 0, 2, 7 and 12 points, the runs are points 0-1, 2-6 and 7-11; the last
            // one ends at the end of the list.
            const std::size_t to =
                i + 1 < batch.starts.size() ? batch.starts[i + 1] : batch.points.size();
            SDL_RenderDrawLines(m_Renderer, batch.points.data() + from,
                                static_cast<int>(to - from));
        }
        if (!batch.dots.empty()) {
            SDL_RenderDrawPoints(m_Renderer, batch.dots.data(), static_cast<int>(batch.dots.size()));
        }
        // Emptied so that the next frame does not draw these again.
        batch.dots.clear();
        batch.rects.clear();
        batch.points.clear();
        batch.starts.clear();
    }
}

void SdlDrawMngr::DrawPixelLine(int x1, int y1, int x2, int y2, SDL_Color colour)
{
    SetColour(m_Renderer, colour);
    SDL_RenderDrawLine(m_Renderer, x1, y1, x2, y2);
}

void SdlDrawMngr::DrawPixelRect(int x1, int y1, int x2, int y2, SDL_Color colour, bool dashed)
{
    SetColour(m_Renderer, colour);
    // The corners may come in either order, as after a drag up or to the left.
    const int left = std::min(x1, x2), right = std::max(x1, x2);
    const int top = std::min(y1, y2), bottom = std::max(y1, y2);
    if (!dashed) {
        const SDL_Rect rect = {left, top, right - left + 1, bottom - top + 1};
        SDL_RenderDrawRect(m_Renderer, &rect);
        return;
    }
    constexpr int dash = 6;
    // Six pixels drawn, six skipped: from 0 to 14 the dashes cover 0-5 and 12-14, the last cut at
    // the edge.
    for (int x = left; x <= right; x += 2 * dash) {
        const int end = std::min(x + dash - 1, right);
        SDL_RenderDrawLine(m_Renderer, x, top, end, top);
        SDL_RenderDrawLine(m_Renderer, x, bottom, end, bottom);
    }
    for (int y = top; y <= bottom; y += 2 * dash) {
        const int end = std::min(y + dash - 1, bottom);
        SDL_RenderDrawLine(m_Renderer, left, y, left, end);
        SDL_RenderDrawLine(m_Renderer, right, y, right, end);
    }
}

void SdlDrawMngr::DrawPixelCircle(int cx, int cy, int radius, SDL_Color colour)
{
    std::vector<SDL_Point> points;
    AppendCircle(points, cx, cy, radius);
    SetColour(m_Renderer, colour);
    SDL_RenderDrawLines(m_Renderer, points.data(), static_cast<int>(points.size()));
}
