// SPDX-License-Identifier: MIT
#include "SdlDrawMngr.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <typeinfo>

#include "ExShapes.h"
#include "UtG2AbstractModel.h"
#include "UtG2Camera2D.h"
#include "UtG2DefaultModel.h"
#include "UtG2IndexedModel.h"
#include "ViewerLayers.h"

namespace {

constexpr double Pi = 3.14159265358979323846;

void SetColour(SDL_Renderer* renderer, SDL_Color c)
{
    SDL_SetRenderDrawColor(renderer, c.r, c.g, c.b, c.a);
}

// A closed polygon in pixel space, its sides a pixel or a few long.
void AppendCircle(std::vector<SDL_Point>& points, int cx, int cy, double radius)
{
    const int sides = std::clamp(static_cast<int>(radius), 12, 256);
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
    // SDL's software renderer sets up every piece of a line on its own, which costs more than
    // the pixels of the short pieces a detailed map has; its points cost per pixel.
    SDL_RendererInfo info;
    m_PlotPixels = renderer != nullptr && SDL_GetRendererInfo(renderer, &info) == 0 &&
                   (info.flags & SDL_RENDERER_SOFTWARE) != 0;
}

SdlDrawMngr::~SdlDrawMngr() = default;

// Draws one shape into a batch: the visitor every kind of shape must have a Visit in.
struct SdlDrawMngr::Painter final : ExShapeVisitor
{
    Painter(SdlDrawMngr& draw, Batch& batch, const std::function<SDL_Point(float, float)>& place,
            SDL_Point low, SDL_Point high, bool selected)
        : m_Draw(draw), m_Batch(batch), m_Place(place), m_Low(low), m_High(high),
          m_Selected(selected)
    {}

    void Visit(const ExSegment& segment) override
    {
        m_Batch.Polyline({m_Place(segment.GetStart().x, segment.GetStart().y),
                          m_Place(segment.GetEnd().x, segment.GetEnd().y)});
    }
    void Visit(const ExRectangle&) override
    {
        // The rectangle's box is its outline.
        m_Batch.Polyline({{m_Low.x, m_Low.y},
                          {m_High.x, m_Low.y},
                          {m_High.x, m_High.y},
                          {m_Low.x, m_High.y},
                          {m_Low.x, m_Low.y}});
    }
    void Visit(const ExCircle& circle) override
    {
        const SDL_Point c = m_Place(circle.GetCentre().x, circle.GetCentre().y);
        m_Batch.Circle(c.x, c.y, static_cast<double>(circle.GetRadius()) * m_Draw.m_Zoom);
    }
    void Visit(const ExPolyline& polyline) override
    {
        // A selected polyline is drawn point by point, where a drag would put it.
        if (m_Draw.m_LevelOfDetail && !m_Selected) {
            // Simplified to under a pixel before any point is placed, and chunks off screen
            // are not looked at.
            const ExPolyline::Level& level = polyline.GetLevel(m_Draw.m_Lod.PixelExponent());
            if (m_Draw.m_PlotPixels) {
                m_Draw.m_Lod.PlotPolyline(level.points, m_Batch.dots, &level.boxes,
                                          ExPolyline::ChunkPoints);
            } else {
                m_Draw.m_Lod.AppendPolyline(level.points, m_Batch.points, m_Batch.starts,
                                            m_Batch.dots, &level.boxes, ExPolyline::ChunkPoints);
            }
            return;
        }
        m_Batch.starts.push_back(m_Batch.points.size());
        for (const ZnV2DT<float>& point : polyline.GetPoints()) {
            m_Batch.points.push_back(m_Place(point.x, point.y));
        }
    }
    void Visit(const ExArc& arc) override
    {
        // Pieces of at most about four pixels along the arc, at least one per 10 degrees.
        const double sweep = arc.GetSweep();
        const double length = std::fabs(static_cast<double>(arc.GetRadius())) * m_Draw.m_Zoom *
                              sweep * 3.14159265358979323846 / 180.0;
        const int pieces =
            static_cast<int>(std::clamp(std::max(length / 4.0, sweep / 10.0), 1.0, 720.0));
        m_Batch.starts.push_back(m_Batch.points.size());
        for (int i = 0; i <= pieces; ++i) {
            const ZnV2DT<double> p = arc.PointAt(arc.GetStart() + sweep * i / pieces);
            m_Batch.points.push_back(m_Place(static_cast<float>(p.x), static_cast<float>(p.y)));
        }
    }

    void Visit(const ExText& text) override
    {
        // The rectangle the text covers; the window draws the letters over it where they fit.
        const auto corners = text.GetCorners();
        const auto at = [this](const ZnV2DT<double>& p) {
            return m_Place(static_cast<float>(p.x), static_cast<float>(p.y));
        };
        m_Batch.Polyline(
            {at(corners[0]), at(corners[1]), at(corners[2]), at(corners[3]), at(corners[0])});
    }

    SdlDrawMngr& m_Draw;
    Batch& m_Batch;
    const std::function<SDL_Point(float, float)>& m_Place;
    SDL_Point m_Low, m_High;
    bool m_Selected;
};

bool SdlDrawMngr::DrawEntity(G2BsEntity* entity)
{
    // Only the example shapes are known here; another host entity is not drawn.
    const ExShape* shape = m_Shapes.Of(entity);
    if (shape == nullptr) {
        return false;
    }
    if (m_Layers != nullptr && !m_Layers->Shown(entity)) {
        return false;  // a hidden layer
    }
    const bool selected = m_Selection != nullptr && m_Selection->count(entity) != 0;
    const int layer = selected || m_Layers == nullptr ? -1 : m_Layers->IndexOf(entity);
    Batch& batch = m_Batches[selected ? 1 : layer < 0 ? 0 : 2 + static_cast<std::size_t>(layer)];
    // A selection being dragged is drawn where the drag would put it.
    const int ox = selected ? m_OffsetX : 0;
    const int oy = selected ? m_OffsetY : 0;
    const std::function<SDL_Point(float, float)> place = [this, ox, oy](float x, float y) {
        int px = 0, py = 0;
        m_Camera.NCtoVC(x, y, px, py);
        return SDL_Point{px + ox, py + oy};
    };

    // An entity a few pixels across is drawn as its box, filled: the whole drawing of a large
    // model stays cheap, and shapes at that size could not be told apart anyway.
    const ZnMB2DT<float>& box = entity->GetBoundingBox();
    if (m_LevelOfDetail && !selected &&
        (static_cast<double>(box.max.x) - box.min.x) * m_Zoom < 1.0 &&
        (static_cast<double>(box.max.y) - box.min.y) * m_Zoom < 1.0) {
        // Under a pixel: the one to four pixels its box meets, as the filled box below would
        // light them, and none where a dot or vertex of plain ink is lit already. A selected
        // one is drawn as that box, where a drag would put it.
        m_Lod.LightBox(box, batch.dots);
        return true;
    }
    const SDL_Point low = place(box.min.x, box.min.y);  // bottom-left: its y is the lower row
    const SDL_Point high = place(box.max.x, box.max.y);
    if (high.x - low.x < TinyPixels && low.y - high.y < TinyPixels) {
        batch.rects.push_back({low.x, high.y, high.x - low.x + 1, low.y - high.y + 1});
        return true;
    }

    if (selected && m_Handles.size() < MaxHandles) {
        for (const ZnV2DT<float>& point : shape->GetEndPoints()) {
            const SDL_Point p = place(point.x, point.y);
            m_Handles.push_back({p.x - 3, p.y - 3, 7, 7});
        }
    }
    // Each kind of shape is drawn by the painter's Visit for it.
    Painter painter{*this, batch, place, low, high, selected};
    shape->Accept(painter);
    return true;
}

void SdlDrawMngr::Batch::Polyline(std::initializer_list<SDL_Point> points)
{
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
    m_Drawn = 0;
    if (model == nullptr) {
        return false;
    }
    // Pixels per world unit, read off the camera's own conversion.
    double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
    m_Camera.VCtoNC(0, 0, x0, y0);
    m_Camera.VCtoNC(1000, 0, x1, y1);
    m_Zoom = x1 > x0 ? 1000.0 / (x1 - x0) : 1.0;
    m_Lod.BeginFrame(LodViewOf(m_Camera, m_Zoom));
    m_Batches.resize(2 + (m_Layers != nullptr ? m_Layers->Rows().size() : 0));

    const auto draw = [this](G2BsEntity* entity) {
        if (DrawEntity(entity)) {
            ++m_Drawn;
        }
    };
    // The visitor asks the index without building a list of what the viewport shows; the box
    // is the one the list query's region form makes.
    const VrRegion2D<double> shown = m_Camera.GetRevisedRegion();
    auto* indexed = dynamic_cast<UtG2IndexedModel*>(model);
    if (auto* visitable = dynamic_cast<UtG2DefaultModel*>(model)) {
        ZnMB2DT<float> box;
        box.Extend(static_cast<float>(shown.xMin), static_cast<float>(shown.yMin));
        box.Extend(static_cast<float>(shown.xMax), static_cast<float>(shown.yMax));
        // With levels of detail, nothing selected and no layer hidden, the index hands each
        // group of entities under a pixel over once: one dot of its representative's colour,
        // lit where the entities' own dots would be.
        const bool grouped = indexed != nullptr && m_LevelOfDetail && m_Zoom > 0.0 &&
                             (m_Selection == nullptr || m_Selection->empty()) &&
                             (m_Layers == nullptr || !m_Layers->AnyHidden());
        if (grouped) {
            // Without layers a group's dot is the plain ink whatever its entities, and its
            // representative is not read (DrawGroup): the index need not fetch it.
            const bool layered = Layered();
            const auto representatives = layered
                                             ? UtG2IndexedModel::Representatives::FetchedAhead
                                             : UtG2IndexedModel::Representatives::NotRead;
            std::vector<SDL_Point>& plain = m_Batches[0].dots;  // DrawGroup's batch then
            indexed->ForEachAtResolution(
                box, static_cast<float>(1.0 / m_Zoom), representatives,
                [this, &draw, &plain, layered](const G2BsEntity* entity,
                                               const ZnMB2DT<float>& area, bool group) {
                    if (!group) {
                        draw(const_cast<G2BsEntity*>(entity));
                    } else if (!layered) {
                        // As DrawGroup, without a call a group; all ink is plain, so the
                        // group's pixels go to the batch at the end, where nothing lit them.
                        m_Lod.MarkBox(area, plain);
                        ++m_Drawn;
                    } else if (DrawGroup(entity, area)) {
                        ++m_Drawn;
                    }
                });
            m_Lod.TakeMarked(plain);
        } else {
            visitable->ForEachOverlapedOn(box, draw);
        }
    } else {
        for (G2BsEntity* entity : model->GetElementsOverlapedOn(shown)) {
            draw(entity);
        }
    }
    Flush();
    return true;
}

bool SdlDrawMngr::Layered() const
{
    return m_Layers != nullptr && !m_Layers->Rows().empty();
}

bool SdlDrawMngr::DrawGroup(const G2BsEntity* representative, const ZnMB2DT<float>& area)
{
    int layer = -1;
    if (Layered()) {
        // Groups hold a few kinds of entity at most: the kind last found drawable is not cast
        // again.
        if (m_GroupShapes.Of(representative) == nullptr) {
            return false;
        }
        layer = m_Layers->IndexOf(representative);
    }
    // Without layers the representative is not read, a cache miss per group saved: of the
    // entities the viewer holds only the shapes have boxes (a layer's and the origin's are
    // empty, never indexed in a group), so every group is of shapes, drawn in the plain ink.
    Batch& batch = m_Batches[layer < 0 ? 0 : 2 + static_cast<std::size_t>(layer)];
    // The box is under a pixel, so it meets at most four, and each entity's own pixels are
    // among them. Lit ones are skipped.
    m_Lod.LightBox(area, batch.dots);
    return true;
}

SDL_Color SdlDrawMngr::LayerInk(int r, int g, int b)
{
    // Black, the usual colour of a layer on paper, and other dark colours would not show on
    // the dark background.
    if (r * 299 + g * 587 + b * 114 < 80 * 1000) {
        return Ink;
    }
    return {static_cast<Uint8>(std::clamp(r, 0, 255)), static_cast<Uint8>(std::clamp(g, 0, 255)),
            static_cast<Uint8>(std::clamp(b, 0, 255)), 255};
}

void SdlDrawMngr::Flush()
{
    // The highlighted batch goes last, over the others.
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < m_Batches.size(); ++i) {
        if (i != 1) {
            order.push_back(i);
        }
    }
    order.push_back(1);
    for (const std::size_t ink : order) {
        Batch& batch = m_Batches[ink];
        SDL_Color colour = ink == 0 ? Ink : Highlight;
        if (ink >= 2) {
            const LayerRow& row = m_Layers->Rows()[ink - 2];
            colour = LayerInk(row.red, row.green, row.blue);
        }
        SetColour(m_Renderer, colour);
        if (!batch.rects.empty()) {
            SDL_RenderFillRects(m_Renderer, batch.rects.data(),
                                static_cast<int>(batch.rects.size()));
        }
        // The selection is drawn three pixels thick: the lines again, one pixel right and
        // one pixel down.
        // Each pass's shift is relative to the pass before.
        constexpr SDL_Point shifts[] = {{0, 0}, {1, 0}, {-1, 1}};
        const int passes = ink == 1 ? 3 : 1;
        for (int pass = 0; pass < passes; ++pass) {
            if (pass > 0) {
                for (SDL_Point& p : batch.points) {
                    p.x += shifts[pass].x;
                    p.y += shifts[pass].y;
                }
            }
            for (std::size_t i = 0; i < batch.starts.size(); ++i) {
                const std::size_t from = batch.starts[i];
                const std::size_t to =
                    i + 1 < batch.starts.size() ? batch.starts[i + 1] : batch.points.size();
                SDL_RenderDrawLines(m_Renderer, batch.points.data() + from,
                                    static_cast<int>(to - from));
            }
        }
        if (!batch.dots.empty()) {
            SDL_RenderDrawPoints(m_Renderer, batch.dots.data(),
                                 static_cast<int>(batch.dots.size()));
        }
        batch.dots.clear();
        batch.rects.clear();
        batch.points.clear();
        batch.starts.clear();
    }
    // End-point handles: filled squares with a dark rim, so they show on lines and background.
    if (!m_Handles.empty()) {
        SetColour(m_Renderer, Highlight);
        SDL_RenderFillRects(m_Renderer, m_Handles.data(), static_cast<int>(m_Handles.size()));
        SetColour(m_Renderer, Background);
        SDL_RenderDrawRects(m_Renderer, m_Handles.data(), static_cast<int>(m_Handles.size()));
        m_Handles.clear();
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
    const int left = std::min(x1, x2), right = std::max(x1, x2);
    const int top = std::min(y1, y2), bottom = std::max(y1, y2);
    if (!dashed) {
        const SDL_Rect rect = {left, top, right - left + 1, bottom - top + 1};
        SDL_RenderDrawRect(m_Renderer, &rect);
        return;
    }
    constexpr int dash = 6;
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
