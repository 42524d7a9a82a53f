// SPDX-License-Identifier: MIT
// ViewerWindow: the layer panel (Ctrl+L) and the identify panel, and the commands of the editing
// tools (copy, paste, open, export, the layer panel).
#include <cstdio>

#include "ExLayer.h"
#include "IdentifyState.h"
#include "ViewerWindow.h"

bool ViewerWindow::ExecuteTool(const CommandRow& row)
{
    switch (row.command) {
    case Command::Layers:
        m_ShowLayers = !m_ShowLayers;
        m_Screen.Say(!m_ShowLayers             ? "layer panel hidden"
                     : Layers().Rows().empty() ? "the drawing has no layers"
                                               : "layer panel: a click shows or hides a layer");
        m_Screen.RequestRedraw();
        return true;
    case Command::Copy:
        m_Document.Copy();
        return true;
    case Command::Paste:
        Paste();
        return true;
    case Command::Open:
        m_Files.AskOpen();
        return true;
    case Command::ExportView:
        ExportViewBeside();
        return true;
    default:
        return false;
    }
}

const ViewerLayers& ViewerWindow::Layers()
{
    if (m_Layers.Update(m_Document.Model(), m_Document.Changes())) {
        m_Screen.RequestRedraw();
    }
    return m_Layers;
}

bool ViewerWindow::ToggleLayer(std::size_t row)
{
    const std::vector<LayerRow>& rows = Layers().Rows();
    if (row >= rows.size()) {
        return false;
    }
    const LayerRow layer = rows[row];  // the rows are rebuilt by the edit
    const bool visible = !layer.visible;
    if (layer.entity != nullptr) {
        m_Document.SetLayerVisible(layer.entity, visible);
    } else {
        // A layer only features name: it is declared now, in plain ink.
        m_Document.AddShape(new ExLayer(layer.name, layer.red, layer.green, layer.blue, visible));
    }
    if (!visible) {
        // What cannot be seen is not selected: no edit reaches it unseen.
        std::list<G2BsEntity*> kept(m_Document.Selection().begin(), m_Document.Selection().end());
        Select(kept, false);
    }
    m_Screen.Say("layer " + layer.name + (visible ? " shown" : " hidden"));
    return true;
}

void ViewerWindow::Identify(G2BsEntity* entity)
{
    m_Identity = entity != nullptr ? IdentifyState::Describe(*entity) : std::vector<std::string>();
    if (entity != nullptr) {
        m_Screen.Trace("identify " + m_Identity.front());
    }
    m_Screen.RequestRedraw();
}

bool ViewerWindow::LayerPanelClick(const SDL_Event& event)
{
    if (!m_ShowLayers || (event.type != SDL_MOUSEBUTTONDOWN && event.type != SDL_MOUSEBUTTONUP) ||
        event.button.button != SDL_BUTTON_LEFT) {
        return false;
    }
    const SDL_Point at = {event.button.x, event.button.y};
    if (!SDL_PointInRect(&at, &m_LayerPanel)) {
        return false;
    }
    // The panel takes the click; the press toggles the row under it (the title row is none).
    const int row = (at.y - m_LayerPanel.y - 8) / std::max(1, m_Overlay.LineHeight()) - 1;
    if (event.type == SDL_MOUSEBUTTONDOWN && row >= 0) {
        ToggleLayer(static_cast<std::size_t>(row));
    }
    return true;
}

void ViewerWindow::DrawPanels(int width)
{
    const int top = m_Screen.Banner().empty() ? 0 : m_Overlay.LineHeight() * 2;
    m_LayerPanel = {0, 0, 0, 0};
    if (m_ShowLayers) {
        std::vector<std::string> lines = {"Layers (click: show/hide)"};
        std::vector<SDL_Color> swatches = {{0, 0, 0, 0}};
        for (const LayerRow& row : Layers().Rows()) {
            char count[32];
            std::snprintf(count, sizeof count, "  %zu", row.features);
            lines.push_back(std::string(row.visible ? "[x] " : "[ ] ") + row.name + count);
            swatches.push_back(SdlDrawMngr::LayerInk(row.red, row.green, row.blue));
        }
        if (Layers().Rows().empty()) {
            lines.push_back("(none)");
        }
        const SDL_Rect panel = m_Overlay.DrawSidePanel(lines, swatches, true, width, top);
        if (panel.x != m_TracedPanel.x || panel.y != m_TracedPanel.y ||
            panel.w != m_TracedPanel.w || panel.h != m_TracedPanel.h) {
            // Where the rows are, for a test that clicks them.
            m_Screen.Trace("layer panel " + std::to_string(panel.x) + " " +
                           std::to_string(panel.y) + " " + std::to_string(panel.w) + " " +
                           std::to_string(panel.h) + " rows " +
                           std::to_string(m_Overlay.LineHeight()));
            m_TracedPanel = panel;
        }
        m_LayerPanel = panel;
    }
    if (!m_Identity.empty()) {
        m_Overlay.DrawSidePanel(m_Identity, {}, false, width, top);
    }
}
