// SPDX-License-Identifier: MIT
// What the window draws over the drawing: the status bar, the banner, the prompt and the key
// overlay in a framed panel, and the progress bar of a load. Texts are fitted to the window's
// width (TextFit.h): the banner wraps, the status bar shortens in the middle; with tracing on,
// each new layout is printed once so that a test can read what is shown. Borrows the renderer
// and the text drawer. One thread: the window's.
#ifndef QRUTGEOM2D_VIEWER_VIEWEROVERLAY_H
#define QRUTGEOM2D_VIEWER_VIEWEROVERLAY_H

#include <cstddef>
#include <string>
#include <vector>

#include <SDL.h>

class SdlText;
class ViewerScreen;

/// What the status bar shows.
struct StatusFacts
{
    std::string state;  ///< the current state's name
    std::string hint;   ///< its one line of help
    double x = 0.0, y = 0.0;  ///< the pointer's world position
    std::size_t entities = 0;
    std::size_t selected = 0;
    double zoom = 0.0;
    std::string file;  ///< the drawing's name, without its folder
    bool modified = false;
};

class ViewerOverlay
{
public:
    ViewerOverlay(SDL_Renderer* renderer, SdlText& text, ViewerScreen& screen)
        : m_Renderer(renderer), m_Text(text), m_Screen(screen)
    {
    }

    /// Rows the status bar takes at the bottom of the window.
    int BarHeight() const;
    /// The status bar across the bottom of a `width` x `height` window.
    void DrawStatusBar(const StatusFacts& facts, int width, int height);
    /// The screen's banner across the top, wrapped to `width`.
    void DrawBanner(int width);
    /// `lines` in a framed panel in the middle of the window.
    void DrawPanel(const std::vector<std::string>& lines, int width, int height, bool prompt);
    /// `lines` in a framed panel at the top left (or, with `right`, the top right) corner of a
    /// `width` wide window, below `top`; a line with a colour in `swatches` (alpha not 0) gets
    /// a square of it before its text. The panel's place; rows are LineHeight() apart from
    /// its y + 8.
    SDL_Rect DrawSidePanel(const std::vector<std::string>& lines, const std::vector<SDL_Color>& swatches,
                           bool right, int width, int top);
    /// The height of a panel's row.
    int LineHeight() const;
    /// The progress bar of reading `source`: `progress` from 0 to 1, negative while unknown.
    void DrawProgressBar(double progress, const std::string& source, int width, int height);

    /// The banner's lines and the status bar's texts as last drawn, with their widths in
    /// pixels ("banner lines N of W | w1: line 1 | ...", "bar w1,w2 of W: line 1 || ...").
    const std::string& BannerLayout() const { return m_BannerLayout; }
    const std::string& BarLayout() const { return m_BarLayout; }

private:
    SDL_Renderer* m_Renderer;
    SdlText& m_Text;
    ViewerScreen& m_Screen;
    std::string m_BannerLayout;  ///< the banner's lines as last drawn
    std::string m_BarLayout;     ///< the status bar's texts as last drawn
};

#endif
