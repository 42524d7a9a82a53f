// SPDX-License-Identifier: MIT
// The viewer's draw manager: renders the example shapes with an SDL renderer, placing every
// point through the camera. The renderer, the camera and the selection belong to the window;
// this class only borrows them for its whole life.
#ifndef QRUTGEOM2D_VIEWER_SDLDRAWMNGR_H
#define QRUTGEOM2D_VIEWER_SDLDRAWMNGR_H

#include <cstddef>
#include <initializer_list>
#include <unordered_set>
#include <vector>

#include <SDL.h>

#include "EntityKinds.h"
#include "LodCanvas.h"
#include "UtG2DrawMngr.h"

class G2BsEntity;
class UtG2AbstractModel;
class UtG2Camera2D;
class ViewerLayers;

class SdlDrawMngr : public UtG2DrawMngr
{
public:
    /// Draws on `renderer` through `camera`; both must outlive this object.
    SdlDrawMngr(SDL_Renderer* renderer, UtG2Camera2D& camera);
    ~SdlDrawMngr() override;
    SdlDrawMngr(const SdlDrawMngr&) = delete;
    SdlDrawMngr& operator=(const SdlDrawMngr&) = delete;

    /// Draws one entity; a selected one thicker in the highlight colour, with handles on its
    /// end points. False for a class it does not know (nothing drawn).
    bool DrawEntity(G2BsEntity* entity) override;
    /// Draws the entities that the viewport shows: one query with the region it shows.
    bool DrawModel(UtG2AbstractModel* model) override;

    /// The layers: an entity of a hidden one is not drawn, one of a shown one is drawn in its
    /// colour (plain ink for a colour too dark to see on the background). Not owned; null
    /// draws everything in plain ink.
    void SetLayers(const ViewerLayers* layers) { m_Layers = layers; }
    /// The colour a layer of colour (r, g, b) is drawn in.
    static SDL_Color LayerInk(int r, int g, int b);
    /// The entities drawn highlighted; not owned, may be null.
    void SetSelection(const std::unordered_set<G2BsEntity*>* selection) { m_Selection = selection; }
    /// Draws the selected entities shifted by (dx, dy) pixels (a move being dragged).
    void SetSelectionOffset(int dx, int dy)
    {
        m_OffsetX = dx;
        m_OffsetY = dy;
    }
    /// How many entities the last DrawModel drew.
    std::size_t GetDrawnCount() const { return m_Drawn; }
    /// Level of detail (on by default): entities under a pixel become the pixels their box meets,
    /// polylines their pixel chains (LodCanvas), or on a software renderer the pixels of those
    /// chains, each sent once. Off draws every point of every polyline, for comparison.
    void SetLevelOfDetail(bool on) { m_LevelOfDetail = on; }

    /// Lights the one to four pixels `area` (a group of entities under a pixel) meets, in
    /// `representative`'s colour; with layers, false for a kind of entity it does not draw
    /// (without them the representative is not read: every group is drawn in the plain ink).
    bool DrawGroup(const G2BsEntity* representative, const ZnMB2DT<float>& area);
    /// Whether the drawing has layers, whose colours the entities are drawn in.
    bool Layered() const;
    /// Pixel-space helpers for the states' overlays (rubber band, shape being drawn).
    void DrawPixelLine(int x1, int y1, int x2, int y2, SDL_Color colour);
    void DrawPixelRect(int x1, int y1, int x2, int y2, SDL_Color colour, bool dashed);
    void DrawPixelCircle(int cx, int cy, int radius, SDL_Color colour);

    static constexpr SDL_Color Background = {24, 26, 32, 255};
    static constexpr SDL_Color Ink = {214, 220, 228, 255};
    static constexpr SDL_Color Highlight = {255, 170, 30, 255};

private:
    struct Painter;
    void Flush();

    SDL_Renderer* m_Renderer;
    UtG2Camera2D& m_Camera;
    const std::unordered_set<G2BsEntity*>* m_Selection = nullptr;
    std::size_t m_Drawn = 0;

    // What a frame draws, gathered per colour and sent in as few calls as SDL allows.
    struct Batch
    {
        std::vector<SDL_Rect> rects;      ///< entities a few pixels across, filled
        std::vector<SDL_Point> points;    ///< polylines, one after the other
        std::vector<std::size_t> starts;  ///< where each polyline starts in points
        std::vector<SDL_Point> dots;      ///< entities under a pixel, one pixel each
        void Polyline(std::initializer_list<SDL_Point> points);
        void Circle(int cx, int cy, double radius);
    };
    static constexpr int TinyPixels = 4;             ///< below this size on both axes, a filled box
    static constexpr std::size_t MaxHandles = 4000;  ///< end-point handles drawn per frame
    std::vector<SDL_Rect> m_Handles;  ///< handles of the selected entities in this frame
    int m_OffsetX = 0;                ///< pixel shift of the selection while it is dragged
    int m_OffsetY = 0;
    std::vector<Batch> m_Batches;  ///< plain ink, highlighted, then one per layer
    const ViewerLayers* m_Layers = nullptr;
    double m_Zoom = 1.0;  ///< pixels per world unit in the frame being drawn
    LodCanvas m_Lod;      ///< the frame's lit pixels and pixel rule
    bool m_LevelOfDetail = true;
    ShapeCast m_Shapes;       ///< the entities DrawEntity is given, as shapes
    ShapeCast m_GroupShapes;  ///< the groups' representatives DrawGroup is given, as shapes
    bool m_PlotPixels = false;  ///< the renderer pays per piece: polylines sent as pixels
};

#endif
