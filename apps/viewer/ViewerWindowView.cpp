// SPDX-License-Identifier: MIT
// ViewerWindow: the view itself (the drawing and the scale bar), its export to SVG and PNG,
// pasting where it shows, and files dropped on the window.
#include <algorithm>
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
    int xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    Camera().GetViewport(xMin, yMin, xMax, yMax);
    m_Labels.Begin(xMax - xMin, yMax - yMin);
    const double zoom = 1.0 / UnitsPerPixel(Camera());
    const int line = m_Text->LineHeight();
    for (G2BsEntity* entity : m_Document.Model().GetElementsOverlapedOn(Camera().GetRevisedRegion())) {
        if (m_Labels.Full()) {
            break;
        }
        const auto* shape = dynamic_cast<const ExShape*>(entity);
        if (shape == nullptr || !m_Layers.Shown(entity)) {
            continue;
        }
        const auto* feature = dynamic_cast<const ExFeature*>(shape);
        const ExShape* inner = feature != nullptr ? feature->GetShape() : shape;
        const ExProperties* properties = shape->GetProperties();
        const std::string* value = nullptr;
        LabelBox box;
        int px = 0, py = 0;
        if (const auto* text = dynamic_cast<const ExText*>(inner)) {
            // The string from its anchor, at the window's one size: only where the text is
            // large enough on screen to be read.
            if (text->GetHeight() * zoom < MinTextPixels) {
                continue;
            }
            value = &text->GetText();
            Camera().NCtoVC(text->GetAnchor().x, text->GetAnchor().y, px, py);
            box = {px - xMin, py - yMin - line, m_Text->Width(*value), line};
        } else if (!m_LabelAttribute.empty() && properties != nullptr &&
                   (value = properties->Find(m_LabelAttribute)) != nullptr) {
            // The value centred on the feature, once it is large enough on screen.
            const ZnMB2DT<float>& b = shape->GetBoundingBox();
            const double size = std::max(static_cast<double>(b.max.x) - b.min.x,
                                         static_cast<double>(b.max.y) - b.min.y);
            if (!(size * zoom >= MinFeaturePixels)) {
                continue;
            }
            Camera().NCtoVC((static_cast<double>(b.min.x) + b.max.x) / 2.0,
                            (static_cast<double>(b.min.y) + b.max.y) / 2.0, px, py);
            const int w = m_Text->Width(*value);
            box = {px - xMin - w / 2, py - yMin - line / 2, w, line};
        }
        if (value == nullptr || value->empty() || !m_Labels.Offer(box)) {
            continue;  // no label, or it would overlap one drawn or leave the view
        }
        m_Text->Draw(*value, box.x + xMin, box.y + yMin, LabelInk);
        m_LabelsDrawn.push_back(*value);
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
