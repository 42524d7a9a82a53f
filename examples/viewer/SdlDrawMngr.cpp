#include "SdlDrawMngr.h"

#include <algorithm>
#include <cmath>

#include "ExShapes.h"
#include "UtG2AbstractModel.h"
#include "UtG2Camera2D.h"

namespace {

constexpr double Pi = 3.14159265358979323846;

void SetColour(SDL_Renderer* renderer, SDL_Color c)
{
    SDL_SetRenderDrawColor(renderer, c.r, c.g, c.b, c.a);
}

}  // namespace

SdlDrawMngr::SdlDrawMngr(SDL_Renderer* renderer, UtG2Camera2D& camera)
    : m_Renderer(renderer), m_Camera(camera)
{
}

SdlDrawMngr::~SdlDrawMngr() = default;

bool SdlDrawMngr::DrawEntity(G2BsEntity* entity)
{
    if (entity == nullptr) {
        return false;
    }
    const int ink = (m_Selection != nullptr && m_Selection->count(entity) != 0) ? 1 : 0;
    std::vector<SDL_Point>& lines = m_Lines[ink];

    // An entity smaller than a pixel or two is a dot: the whole drawing of a large model stays
    // cheap, and nothing at that size could be told apart anyway.
    const ZnMB2DT<float>& box = entity->GetBoundingBox();
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    m_Camera.NCtoVC(box.min.x, box.min.y, x1, y1);
    m_Camera.NCtoVC(box.max.x, box.max.y, x2, y2);
    if (std::abs(x2 - x1) < 2 && std::abs(y2 - y1) < 2) {
        m_Dots[ink].push_back({x1, y1});
        return true;
    }

    if (auto* segment = dynamic_cast<ExSegment*>(entity)) {
        int ax = 0, ay = 0, bx = 0, by = 0;
        m_Camera.NCtoVC(segment->GetStart().x, segment->GetStart().y, ax, ay);
        m_Camera.NCtoVC(segment->GetEnd().x, segment->GetEnd().y, bx, by);
        lines.push_back({ax, ay});
        lines.push_back({bx, by});
        return true;
    }
    if (dynamic_cast<ExRectangle*>(entity) != nullptr) {
        // The rectangle's box is its outline.
        const SDL_Point corners[4] = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
        for (int i = 0; i < 4; ++i) {
            lines.push_back(corners[i]);
            lines.push_back(corners[(i + 1) % 4]);
        }
        return true;
    }
    if (auto* circle = dynamic_cast<ExCircle*>(entity)) {
        int cx = 0, cy = 0;
        m_Camera.NCtoVC(circle->GetCentre().x, circle->GetCentre().y, cx, cy);
        const int radius = std::max(std::abs(x2 - x1), std::abs(y2 - y1)) / 2;
        // Polygon in pixel space: enough sides that no side is longer than a few pixels.
        const int sides = std::clamp(radius / 2, 8, 180);
        SDL_Point previous = {cx + radius, cy};
        for (int i = 1; i <= sides; ++i) {
            const double a = 2.0 * Pi * i / sides;
            const SDL_Point p = {cx + static_cast<int>(std::lround(radius * std::cos(a))),
                                 cy - static_cast<int>(std::lround(radius * std::sin(a)))};
            lines.push_back(previous);
            lines.push_back(p);
            previous = p;
        }
        return true;
    }
    return false;
}

bool SdlDrawMngr::DrawModel(UtG2AbstractModel* model)
{
    m_Drawn = 0;
    if (model == nullptr) {
        return false;
    }
    for (G2BsEntity* entity : model->GetElementsOverlapedOn(m_Camera.GetRevisedRegion())) {
        if (DrawEntity(entity)) {
            ++m_Drawn;
        }
    }
    Flush();
    return true;
}

void SdlDrawMngr::Flush()
{
    const SDL_Color colours[2] = {Ink, Highlight};
    for (int ink = 0; ink < 2; ++ink) {
        SetColour(m_Renderer, colours[ink]);
        std::vector<SDL_Point>& lines = m_Lines[ink];
        for (std::size_t i = 0; i + 1 < lines.size(); i += 2) {
            SDL_RenderDrawLine(m_Renderer, lines[i].x, lines[i].y, lines[i + 1].x, lines[i + 1].y);
        }
        if (!m_Dots[ink].empty()) {
            SDL_RenderDrawPoints(m_Renderer, m_Dots[ink].data(),
                                 static_cast<int>(m_Dots[ink].size()));
        }
        lines.clear();
        m_Dots[ink].clear();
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
    SetColour(m_Renderer, colour);
    const int sides = std::clamp(radius / 2, 8, 180);
    int px = cx + radius, py = cy;
    for (int i = 1; i <= sides; ++i) {
        const double a = 2.0 * Pi * i / sides;
        const int x = cx + static_cast<int>(std::lround(radius * std::cos(a)));
        const int y = cy - static_cast<int>(std::lround(radius * std::sin(a)));
        SDL_RenderDrawLine(m_Renderer, px, py, x, y);
        px = x;
        py = y;
    }
}
