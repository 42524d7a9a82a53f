// SPDX-License-Identifier: MIT
// Text drawn into the viewer's window (status bar, prompts, key overlay, banner) with SDL_ttf
// and a monospaced system font. The renderer is borrowed; rendered lines are kept as textures
// for a few frames, since the same lines are drawn again and again. Without a font the text
// is left out and the window keeps working.
#ifndef QRUTGEOM2D_VIEWER_SDLTEXT_H
#define QRUTGEOM2D_VIEWER_SDLTEXT_H

#include <string>
#include <unordered_map>

#include <SDL.h>
#include <SDL_ttf.h>

class SdlText
{
public:
    /// Opens the font at `pixels` size (the first found of a few system monospaced fonts, or
    /// `fontPath` when not empty); check Ready().
    SdlText(SDL_Renderer* renderer, int pixels, const std::string& fontPath = "");
    ~SdlText();
    SdlText(const SdlText&) = delete;
    SdlText& operator=(const SdlText&) = delete;

    /// Whether a font was opened; the reason when not.
    bool Ready() const { return m_Font != nullptr; }
    const std::string& Problem() const { return m_Problem; }
    /// Height of a line, in pixels.
    int LineHeight() const { return m_LineHeight; }
    /// Width of `text` in pixels.
    int Width(const std::string& text);
    /// Draws `text` with its top-left corner at (x, y); returns its width.
    int Draw(const std::string& text, int x, int y, SDL_Color colour);
    /// Forgets textures not drawn since the last call (call once per frame).
    void EndFrame();

private:
    struct Line
    {
        SDL_Texture* texture;
        int width;
        int height;
        bool used;
    };
    SDL_Renderer* m_Renderer;
    TTF_Font* m_Font = nullptr;
    int m_LineHeight = 14;
    std::string m_Problem;
    std::unordered_map<std::string, Line> m_Lines;  ///< key: colour and text
};

#endif
