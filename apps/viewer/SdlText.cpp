// SPDX-License-Identifier: MIT
#include "SdlText.h"

#include <algorithm>
#include <cmath>

namespace {

// Text reaches the screen through Rendered, which makes one texture for each pair of colour and
// text and keeps it in m_Lines. Draw copies that texture at its own size, while DrawTurned scales
// and turns it about the baseline's start. TurnedBox repeats the same placement arithmetic without
// a texture. EndFrame belongs after a frame's drawing, since it drops the lines that were not
// asked for since its last call.
const char* const FontPaths[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
    "/usr/share/fonts/TTF/DejaVuSansMono.ttf",
    "/usr/share/fonts/dejavu/DejaVuSansMono.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationMono-Regular.ttf",
};

}  // namespace

SdlText::SdlText(SDL_Renderer* renderer, int pixels, const std::string& fontPath)
    : m_Renderer(renderer), m_Pixels(std::max(1, pixels))
{
    // SDL_ttf counts its initialisations, so a successful call here is paired with one TTF_Quit:
    // below when no font opens, otherwise in the destructor.
    if (TTF_Init() != 0) {
        m_Problem = std::string("SDL_ttf: ") + TTF_GetError();
        return;
    }
    if (!fontPath.empty()) {
        m_Font = TTF_OpenFont(fontPath.c_str(), pixels);
    }
    // Reached with a font already open when fontPath worked; a fontPath that cannot be opened
    // falls back to these paths, the first usable one winning.
    for (const char* path : FontPaths) {
        if (m_Font == nullptr) {
            m_Font = TTF_OpenFont(path, pixels);
        }
    }
    if (m_Font == nullptr) {
        m_Problem = "no monospaced font found (install fonts-dejavu-core)";
        TTF_Quit();
        return;
    }
    m_LineHeight = TTF_FontLineSkip(m_Font);
    m_Ascent = std::max(1, TTF_FontAscent(m_Font));
    m_Height = std::max(1, TTF_FontHeight(m_Font));
}

SdlText::~SdlText()
{
    // The renderer must still exist here, because destroying an SDL renderer frees its textures as
    // well.
    for (auto& entry : m_Lines) {
        SDL_DestroyTexture(entry.second.texture);
    }
    if (m_Font != nullptr) {
        // The font has to be closed before the library shuts down.
        TTF_CloseFont(m_Font);
        TTF_Quit();
    }
}

int SdlText::Width(const std::string& text)
{
    int w = 0, h = 0;
    if (m_Font == nullptr || text.empty() || TTF_SizeUTF8(m_Font, text.c_str(), &w, &h) != 0) {
        return 0;
    }
    return w;
}

SdlText::Line* SdlText::Rendered(const std::string& text, SDL_Color colour)
{
    if (m_Font == nullptr || text.empty()) {
        return nullptr;
    }
    // The key is the colour's four raw bytes followed by the text, so the same text in two colours
    // gets two textures.
    std::string key(reinterpret_cast<const char*>(&colour), sizeof colour);
    key += text;
    auto it = m_Lines.find(key);
    if (it == m_Lines.end()) {
        SDL_Surface* surface = TTF_RenderUTF8_Blended(m_Font, text.c_str(), colour);
        if (surface == nullptr) {
            return nullptr;
        }
        SDL_Texture* texture = SDL_CreateTextureFromSurface(m_Renderer, surface);
        const Line line = {texture, surface->w, surface->h, true};
        SDL_FreeSurface(surface);
        // A failure is not stored, so the next call for this line tries again.
        if (texture == nullptr) {
            return nullptr;
        }
        // Scaled to a text's height, smoothly rather than in blocks of pixels.
        SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
        it = m_Lines.emplace(std::move(key), line).first;
    }
    // Keeps the line through the next EndFrame. The returned pointer stays valid until the entry
    // is erased, as an unordered_map does not move its elements when it grows.
    it->second.used = true;
    return &it->second;
}

int SdlText::Draw(const std::string& text, int x, int y, SDL_Color colour)
{
    const Line* line = Rendered(text, colour);
    if (line == nullptr) {
        return 0;
    }
    const SDL_Rect where = {x, y, line->width, line->height};
    SDL_RenderCopy(m_Renderer, line->texture, nullptr, &where);
    return line->width;
}

namespace {

constexpr double Pi = 3.14159265358979323846;

// The line's rectangle scaled by `scale`, its baseline's start at (x, y): left, top, width,
// height before turning.
SDL_Rect ScaledLine(int width, int height, int ascent, int x, int y, double scale)
{
    // With ascent 12, height 15, scale 2 and y 100, the top is 76 and the height 30. Sizes stay at
    // least one pixel however small the scale.
    return {x, y - static_cast<int>(std::lround(ascent * scale)),
            std::max(1, static_cast<int>(std::lround(width * scale))),
            std::max(1, static_cast<int>(std::lround(height * scale)))};
}

}  // namespace

SDL_Rect SdlText::TurnedBox(int width, int x, int y, double pixelsHigh, double degrees) const
{
    if (m_Font == nullptr || width <= 0) {
        return {x, y, 0, 0};
    }
    const SDL_Rect r = ScaledLine(width, m_Height, m_Ascent, x, y, pixelsHigh / m_Pixels);
    // Counterclockwise in the drawing is clockwise-negative on screen, whose y grows down.
    const double a = -degrees * Pi / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    double left = x, right = x, top = y, bottom = y;
    const int xs[] = {r.x, r.x + r.w}, ys[] = {r.y, r.y + r.h};
    // Turns the four corners about (x, y) and grows the box around them, rounding outwards below.
    // A 40 by 15 line with ascent 12 at (100, 100), unscaled and turned 90 degrees, gives left 88,
    // top 60, width 15, height 40.
    for (const int px : xs) {
        for (const int py : ys) {
            const double dx = px - x, dy = py - y;
            const double tx = x + dx * c - dy * s, ty = y + dx * s + dy * c;
            left = std::min(left, tx);
            right = std::max(right, tx);
            top = std::min(top, ty);
            bottom = std::max(bottom, ty);
        }
    }
    const int l = static_cast<int>(std::floor(left)), t = static_cast<int>(std::floor(top));
    return {l, t, static_cast<int>(std::ceil(right)) - l, static_cast<int>(std::ceil(bottom)) - t};
}

bool SdlText::DrawTurned(const std::string& text, int x, int y, double pixelsHigh,
                         double degrees, SDL_Color colour)
{
    const Line* line = Rendered(text, colour);
    // Written as a negation so that a NaN height is refused too.
    if (line == nullptr || !(pixelsHigh > 0.0)) {
        return false;
    }
    const SDL_Rect where =
        ScaledLine(line->width, line->height, m_Ascent, x, y, pixelsHigh / m_Pixels);
    const SDL_Point pivot = {0, y - where.y};  // the baseline's start, within `where`
    if (degrees == 0.0) {
        return SDL_RenderCopy(m_Renderer, line->texture, nullptr, &where) == 0;
    }
    // SDL turns clockwise on screen: a drawing's counterclockwise angle is its negative.
    return SDL_RenderCopyEx(m_Renderer, line->texture, nullptr, &where, -degrees, &pivot,
                            SDL_FLIP_NONE) == 0;
}

void SdlText::EndFrame()
{
    // A line drawn since the last call only loses its mark, so it goes at the first later call
    // that finds it not drawn again.
    for (auto it = m_Lines.begin(); it != m_Lines.end();) {
        if (!it->second.used) {
            SDL_DestroyTexture(it->second.texture);
            it = m_Lines.erase(it);
        } else {
            it->second.used = false;
            ++it;
        }
    }
}
