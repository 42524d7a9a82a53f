// SPDX-License-Identifier: MIT
#include "SdlText.h"

namespace {

const char* const FontPaths[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
    "/usr/share/fonts/TTF/DejaVuSansMono.ttf",
    "/usr/share/fonts/dejavu/DejaVuSansMono.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationMono-Regular.ttf",
};

}  // namespace

SdlText::SdlText(SDL_Renderer* renderer, int pixels, const std::string& fontPath)
    : m_Renderer(renderer)
{
    if (TTF_Init() != 0) {
        m_Problem = std::string("SDL_ttf: ") + TTF_GetError();
        return;
    }
    if (!fontPath.empty()) {
        m_Font = TTF_OpenFont(fontPath.c_str(), pixels);
    }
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
}

SdlText::~SdlText()
{
    for (auto& entry : m_Lines) {
        SDL_DestroyTexture(entry.second.texture);
    }
    if (m_Font != nullptr) {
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

int SdlText::Draw(const std::string& text, int x, int y, SDL_Color colour)
{
    if (m_Font == nullptr || text.empty()) {
        return 0;
    }
    std::string key(reinterpret_cast<const char*>(&colour), sizeof colour);
    key += text;
    auto it = m_Lines.find(key);
    if (it == m_Lines.end()) {
        SDL_Surface* surface = TTF_RenderUTF8_Blended(m_Font, text.c_str(), colour);
        if (surface == nullptr) {
            return 0;
        }
        SDL_Texture* texture = SDL_CreateTextureFromSurface(m_Renderer, surface);
        const Line line = {texture, surface->w, surface->h, true};
        SDL_FreeSurface(surface);
        if (texture == nullptr) {
            return 0;
        }
        it = m_Lines.emplace(std::move(key), line).first;
    }
    Line& line = it->second;
    line.used = true;
    const SDL_Rect where = {x, y, line.width, line.height};
    SDL_RenderCopy(m_Renderer, line.texture, nullptr, &where);
    return line.width;
}

void SdlText::EndFrame()
{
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
