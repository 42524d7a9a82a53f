// SPDX-License-Identifier: MIT
// ViewerWindow: the view itself (the drawing and the scale bar), its export to SVG and PNG,
// pasting where it shows, and files dropped on the window.
#include <algorithm>
#include <cmath>
#include <iostream>

#include "ExShapes.h"
#include "ScaleBar.h"
#include "ViewExport.h"
#include "ViewerWindow.h"

namespace {

constexpr int ScaleBarPixels = 120;  // the longest a scale bar may be
constexpr int PastePixels = 16;      // how far each paste is shifted from the last
constexpr SDL_Color BarInk = {214, 220, 228, 255};
constexpr SDL_Color LabelInk = {240, 236, 200, 255};
constexpr double MinTextPixels = 7.0;   // a text entity lower than this on screen is not drawn
constexpr double MinFeaturePixels = 12.0;  // nor the label of a feature smaller than this

bool EndsWith(const std::string& text, const std::string& end)
{
    if (text.size() < end.size()) {
        return false;
    }
    for (std::size_t i = 0; i < end.size(); ++i) {
        const char c = text[text.size() - end.size() + i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != end[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

void ViewerWindow::DrawView()
{
    const SDL_Color bg = SdlDrawMngr::Background;
    SDL_SetRenderDrawColor(m_Renderer, bg.r, bg.g, bg.b, bg.a);
    SDL_RenderClear(m_Renderer);
    Layers();  // the layers of the drawing as it is now
    m_Draw.DrawModel(&m_Document.Model());
    DrawLabels();
    // The scale bar in the lower left corner of the drawing, above the status bar.
    const ScaleBar bar = ChooseScaleBar(UnitsPerPixel(Camera()), ScaleBarPixels);
    if (bar.pixels <= 0) {
        return;
    }
    int xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    Camera().GetViewport(xMin, yMin, xMax, yMax);
    const int x = xMin + 12, y = yMax - 14;
    m_Draw.DrawPixelLine(x, y, x + bar.pixels, y, BarInk);
    m_Draw.DrawPixelLine(x, y - 5, x, y, BarInk);
    m_Draw.DrawPixelLine(x + bar.pixels, y - 5, x + bar.pixels, y, BarInk);
    if (m_Text->Ready()) {
        m_Text->Draw(bar.label, x + bar.pixels + 6, y - m_Text->LineHeight() / 2 - 2, BarInk);
    }
    m_ScaleBar = bar.label;
}

void ViewerWindow::DrawLabels()
{
    m_LabelsDrawn.clear();
    if ((!m_Layers.HasTexts() && m_LabelAttribute.empty()) || !m_Text->Ready()) {
        return;
    }
    // The candidates are gathered once per change of the drawing; a frame only culls them.
    m_LabelSource.Update(m_Document.Model(), m_Document.Changes(), m_LabelAttribute, m_Layers);
    int xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    Camera().GetViewport(xMin, yMin, xMax, yMax);
    m_Labels.Begin(xMax - xMin, yMax - yMin);
    const double zoom = 1.0 / UnitsPerPixel(Camera());
    const int line = m_Text->LineHeight();
    const VrRegion2D<double> shown = Camera().GetRevisedRegion();
    const std::vector<LayerRow>& rows = m_Layers.Rows();
    for (LabelCandidate& c : m_LabelSource.Candidates()) {
        if (m_Labels.Full()) {
            break;
        }
        if (c.xMax < shown.xMin || c.xMin > shown.xMax || c.yMax < shown.yMin ||
            c.yMin > shown.yMax ||
            (c.layer >= 0 && static_cast<std::size_t>(c.layer) < rows.size() &&
             !rows[static_cast<std::size_t>(c.layer)].visible)) {
            continue;  // out of view, or on a hidden layer
        }
        int px = 0, py = 0;
        if (c.isText) {
            // The string at the text's height and angle from its anchor, as the SVG export
            // places it: only where it is large enough on screen to be read.
            const double pixels = std::fabs(static_cast<double>(c.height)) * zoom;
            if (!(pixels >= MinTextPixels)) {
                continue;
            }
            Camera().NCtoVC(c.x, c.y, px, py);
            if (c.width < 0) {
                c.width = m_Text->Width(c.text);
            }
            const SDL_Rect r = m_Text->TurnedBox(c.width, px, py, pixels, c.angle);
            if (!m_Labels.Offer({r.x - xMin, r.y - yMin, r.w, r.h})) {
                continue;
            }
            m_Text->DrawTurned(c.text, px, py, pixels, c.angle, LabelInk);
        } else {
            // The value centred on the feature, once it is large enough on screen.
            const double size = std::max(static_cast<double>(c.xMax) - c.xMin,
                                         static_cast<double>(c.yMax) - c.yMin);
            if (!(size * zoom >= MinFeaturePixels)) {
                continue;
            }
            Camera().NCtoVC((static_cast<double>(c.xMin) + c.xMax) / 2.0,
                            (static_cast<double>(c.yMin) + c.yMax) / 2.0, px, py);
            if (c.width < 0) {
                c.width = m_Text->Width(c.text);
            }
            const LabelBox box = {px - xMin - c.width / 2, py - yMin - line / 2, c.width, line};
            if (!m_Labels.Offer(box)) {
                continue;  // it would overlap one drawn or leave the view
            }
            m_Text->Draw(c.text, box.x + xMin, box.y + yMin, LabelInk);
        }
        m_LabelsDrawn.push_back(c.text);
    }
}

bool ViewerWindow::ExportView(const std::string& path)
{
    std::string problem;
    bool written = false;
    if (EndsWith(path, ".svg")) {
        written = WriteViewSvg(path, m_Document.Model(), Camera(), &Layers(), problem);
    } else if (EndsWith(path, ".png")) {
        DrawView();  // the drawing alone: no bars, panels or gesture
        int xMin = 0, yMin = 0, xMax = 0, yMax = 0;
        Camera().GetViewport(xMin, yMin, xMax, yMax);
        const SDL_Rect view = {xMin, yMin, xMax - xMin, yMax - yMin};
        written = WriteRendererPng(path, m_Renderer, view, problem);
        m_Screen.RequestRedraw();
    } else {
        problem = path + ": the view exports to a name ending in .svg or .png";
    }
    if (!written) {
        std::cerr << "g2d-viewer: view not exported: " << problem << std::endl;
        m_Screen.Say("view not exported: " + problem);
    }
    return written;
}

void ViewerWindow::ExportViewBeside()
{
    const std::string svg = FreeExportName(m_Files.Path(), ".svg");
    const std::string png = FreeExportName(m_Files.Path(), ".png");
    if (ExportView(svg) && ExportView(png)) {
        m_Screen.Say("exported the view to " + svg + " and " + png);
    }
}

void ViewerWindow::Paste()
{
    // Shifted right and down on screen, by the same pixels at any zoom.
    double ax = 0.0, ay = 0.0, bx = 0.0, by = 0.0;
    Camera().VCtoNC(0, 0, ax, ay);
    Camera().VCtoNC(PastePixels, PastePixels, bx, by);
    m_Document.Paste(bx - ax, by - ay);
}

void ViewerWindow::Dropped(const SDL_Event& event)
{
    char* file = event.drop.file;
    const std::string path = file != nullptr ? file : "";
    SDL_free(file);  // SDL hands the name over
    if (event.type != SDL_DROPFILE || path.empty()) {
        return;
    }
    if (m_Files.Loading() || m_Files.Prompt().IsOpen()) {
        m_Screen.Say("not opened: " + path + " (answer the question or wait for the load first)");
        return;
    }
    m_Screen.Trace("dropped " + path);
    m_Files.OpenOther(path);
}
