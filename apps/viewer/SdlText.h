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
    /// Draws `text` scaled to a font size of `pixelsHigh` (the size it was opened at scaled
    /// to that, as an SVG text's font-size) and turned `degrees` counterclockwise about its
    /// baseline's start (x, y), as a text entity or an SVG text is placed. False when nothing
    /// was drawn.
    bool DrawTurned(const std::string& text, int x, int y, double pixelsHigh, double degrees,
                    SDL_Color colour);
    /// The box on screen that DrawTurned covers with the same arguments, for a text of
    /// Width() `width`; its width and height are 0 when there is no font or the width is 0.
    SDL_Rect TurnedBox(int width, int x, int y, double pixelsHigh, double degrees) const;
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
    Line* Rendered(const std::string& text, SDL_Color colour);

    SDL_Renderer* m_Renderer;
    TTF_Font* m_Font = nullptr;
    int m_LineHeight = 14;
    int m_Pixels;       ///< the size the font was opened at
    int m_Ascent = 11;  ///< of the font above its baseline, in pixels
    int m_Height = 15;  ///< of a rendered line
    std::string m_Problem;
    std::unordered_map<std::string, Line> m_Lines;  ///< key: colour and text
};

#endif
