// SPDX-License-Identifier: MIT
// The window's side of reading on a worker thread: starting a load and drawing its progress.
// Adopting the result is LoadFile's job, so every way of reading reports alike.
#include <algorithm>
#include <cmath>
#include <string>

#include "ViewerStates.h"
#include "ViewerWindow.h"

void ViewerWindow::StartLoad(bool undoable)
{
    m_LoadUndoable = undoable;
    if (ViewerState* current = CurrentState()) {
        current->Cancel();
    }
    m_Load.reset();  // a load still running is cancelled and waited for
    m_Load = std::make_unique<BackgroundLoad>(m_Source);
    Say("reading " + m_Source + " (Esc cancels)");
}

void ViewerWindow::DrawProgressBar()
{
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(m_Renderer, &w, &h);
    const double progress = m_Load->Progress();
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
    const std::string status = "reading " + m_Source + ": " + reached + " (Esc cancels)";
    if (status != m_Status) {
        m_Status = status;  // the title only: tracing prints the start and the end of a load
    }
}
