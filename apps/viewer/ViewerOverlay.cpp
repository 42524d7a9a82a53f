// SPDX-License-Identifier: MIT
#include "ViewerOverlay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "SdlDrawMngr.h"
#include "SdlText.h"
#include "TextFit.h"
#include "ViewerScreen.h"

namespace {

constexpr SDL_Color BarBack = {36, 40, 50, 255};
constexpr SDL_Color BarInk = {214, 220, 228, 255};
constexpr SDL_Color BarDim = {150, 160, 175, 255};
constexpr SDL_Color BannerBack = {120, 40, 30, 255};
constexpr SDL_Color BannerInk = {255, 235, 200, 255};
constexpr SDL_Color PanelBack = {20, 22, 28, 235};
constexpr SDL_Color PanelEdge = {255, 170, 30, 255};
constexpr SDL_Color PromptInk = {255, 240, 210, 255};

void Fill(SDL_Renderer* renderer, const SDL_Rect& rect, SDL_Color c)
{
    SDL_SetRenderDrawBlendMode(renderer, c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer, c.r, c.g, c.b, c.a);
    SDL_RenderFillRect(renderer, &rect);
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
}

}  // namespace

int ViewerOverlay::BarHeight() const
{
    return 2 * m_Text.LineHeight() + 6;
}

void ViewerOverlay::DrawStatusBar(const StatusFacts& facts, int width, int height)
{
    const int bar = BarHeight();
    const int line = m_Text.LineHeight();
    Fill(m_Renderer, {0, height - bar, width, bar}, BarBack);
    const TextMeasure measure = [this](const std::string& text) { return m_Text.Width(text); };
    const std::string name = "[" + facts.state + "]  ";
    const int top = height - bar + 3;
    const int room = std::max(0, width - 12);

    // First line: the state, the last message (shortened in the middle when it is too long,
    // never cut at the end), and the state's hint where room is left for all of it.
    const std::string status = ShortenMiddle(m_Screen.Status(), room - measure(name), measure);
    int x = 6;
    x += m_Text.Draw(name, x, top, PanelEdge);
    x += m_Text.Draw(status, x, top, PromptInk);
    const std::string tip = (status.empty() ? "" : "   ") + facts.hint;
    const bool hintFits = !facts.hint.empty() && x + measure(tip) <= width - 6;
    if (hintFits) {
        m_Text.Draw(tip, x, top, BarDim);
    }

    // Second line: the pointer's coordinates and the counts, then the file at the right.
    // What gives way when the window is narrow: the "F1 keys" reminder first, then the
    // middle of the file name, down to a third of the bar, then the middle of the numbers.
    char numbers[200];
    std::snprintf(numbers, sizeof numbers, "x %.3f  y %.3f | %zu entities | %zu selected | zoom %.4g",
                  facts.x, facts.y, facts.entities, facts.selected, facts.zoom);
    const std::string mark = facts.modified ? " *" : "";
    const int numbersWidth = measure(numbers) + measure("  ");
    const std::string keys =
        numbersWidth + measure(facts.file + mark + "   F1 keys") <= room ? "   F1 keys" : "";
    const int fileRoom = std::max(room / 3, room - numbersWidth);
    const std::string file =
        ShortenMiddle(facts.file, fileRoom - measure(mark + keys), measure) + mark + keys;
    const std::string counts = ShortenMiddle(numbers, room - measure(file) - measure("  "), measure);
    m_Text.Draw(counts, 6, top + line, BarInk);
    m_Text.Draw(file, width - 6 - measure(file), top + line, BarInk);

    // What the bar shows, traced once per change, so that a test can read it whole.
    const std::string first = name + status + (hintFits ? tip : "");
    const std::string layout = "bar " + std::to_string(measure(first)) + "," +
                               std::to_string(measure(counts) + measure(file) + 12) + " of " +
                               std::to_string(width) + ": " + first + " || " + counts + " || " +
                               file;
    if (layout != m_BarLayout) {
        m_BarLayout = layout;
        m_Screen.Trace(layout);
    }
}

void ViewerOverlay::DrawBanner(int width)
{
    const std::string& banner = m_Screen.Banner();
    if (banner.empty()) {
        m_BannerLayout.clear();
        return;
    }
    // Wrapped to the window's width, however narrow: a warning is read to its end.
    const int line = m_Text.LineHeight();
    const std::vector<std::string> lines = WrapText(
        banner, std::max(1, width - 16), [this](const std::string& text) { return m_Text.Width(text); });
    Fill(m_Renderer, {0, 0, width, static_cast<int>(lines.size()) * line + 8}, BannerBack);
    int y = 4;
    std::string layout = "banner lines " + std::to_string(lines.size()) + " of " + std::to_string(width);
    for (const std::string& text : lines) {
        m_Text.Draw(text, 8, y, BannerInk);
        y += line;
        layout += " | " + std::to_string(m_Text.Width(text)) + ": " + text;
    }
    if (layout != m_BannerLayout) {
        m_BannerLayout = layout;
        m_Screen.Trace(layout);
    }
}

void ViewerOverlay::DrawPanel(const std::vector<std::string>& lines, int width, int height,
                              bool prompt)
{
    const int line = m_Text.LineHeight();
    int textWidth = 0;
    for (const std::string& text : lines) {
        textWidth = std::max(textWidth, m_Text.Width(text));
    }
    const int pw = std::min(width - 20, textWidth + 32);
    const int ph = static_cast<int>(lines.size()) * line + 24;
    const SDL_Rect panel = {(width - pw) / 2, std::max(10, (height - ph) / 2 - 20), pw, ph};
    Fill(m_Renderer, panel, PanelBack);
    SDL_SetRenderDrawColor(m_Renderer, PanelEdge.r, PanelEdge.g, PanelEdge.b, 255);
    SDL_RenderDrawRect(m_Renderer, &panel);
    int y = panel.y + 12;
    for (const std::string& text : lines) {
        m_Text.Draw(text, panel.x + 16, y, prompt ? PromptInk : BarInk);
        y += line;
    }
}

int ViewerOverlay::LineHeight() const
{
    return m_Text.LineHeight();
}

SDL_Rect ViewerOverlay::DrawSidePanel(const std::vector<std::string>& lines,
                                      const std::vector<SDL_Color>& swatches, bool right, int width,
                                      int top)
{
    const int line = m_Text.LineHeight();
    const int swatch = swatches.empty() ? 0 : line;
    int textWidth = 0;
    for (const std::string& text : lines) {
        textWidth = std::max(textWidth, m_Text.Width(text));
    }
    const int pw = std::min(std::max(width / 2, 40), textWidth + swatch + 20);
    const int ph = static_cast<int>(lines.size()) * line + 16;
    const SDL_Rect panel = {right ? width - pw - 8 : 8, top + 8, pw, ph};
    Fill(m_Renderer, panel, PanelBack);
    SDL_SetRenderDrawColor(m_Renderer, PanelEdge.r, PanelEdge.g, PanelEdge.b, 255);
    SDL_RenderDrawRect(m_Renderer, &panel);
    int y = panel.y + 8;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i < swatches.size() && swatches[i].a != 0) {
            Fill(m_Renderer, {panel.x + 10, y + 2, line - 4, line - 4}, swatches[i]);
        }
        m_Text.Draw(lines[i], panel.x + 10 + swatch, y, BarInk);
        y += line;
    }
    return panel;
}

void ViewerOverlay::DrawProgressBar(double progress, const std::string& source, int w, int h)
{
    const double fraction = std::clamp(progress, 0.0, 1.0);
    // A bar across the middle of the window, three fifths of its width.
    const int width = std::max(40, w * 3 / 5), height = 16;
    const int left = (w - width) / 2, top = h / 2 - height / 2;
    const SDL_Rect back = {left, top, width, height};
    const SDL_Color bg = SdlDrawMngr::Background;
    SDL_SetRenderDrawColor(m_Renderer, bg.r, bg.g, bg.b, bg.a);
    SDL_RenderFillRect(m_Renderer, &back);
    const SDL_Color done = SdlDrawMngr::Highlight;
    SDL_SetRenderDrawColor(m_Renderer, done.r, done.g, done.b, done.a);
    if (progress >= 0.0) {
        const SDL_Rect filled = {left + 2, top + 2,
                                 static_cast<int>(std::lround((width - 4) * fraction)), height - 4};
        SDL_RenderFillRect(m_Renderer, &filled);
    } else {
        // Not known yet (GDAL opening the source): a block sweeping across, once a second.
        const int block = (width - 4) / 5;
        const int offset = static_cast<int>(SDL_GetTicks() % 1000U) * (width - 4 - block) / 1000;
        const SDL_Rect moving = {left + 2 + offset, top + 2, block, height - 4};
        SDL_RenderFillRect(m_Renderer, &moving);
    }
    const SDL_Color ink = SdlDrawMngr::Ink;
    SDL_SetRenderDrawColor(m_Renderer, ink.r, ink.g, ink.b, ink.a);
    SDL_RenderDrawRect(m_Renderer, &back);

    const std::string reached =
        progress >= 0.0 ? std::to_string(static_cast<int>(fraction * 100.0)) + " %" : "opening";
    // The title only: tracing prints the start and the end of a load.
    m_Screen.ShowQuietly("reading " + source + ": " + reached + " (Esc cancels)");
}
