// SPDX-License-Identifier: MIT
// Writes a drawing back out through GDAL/OGR (GeoJSON, GeoPackage, ESRI Shapefile, DXF,
// FlatGeobuf, CSV with WKT): a layer per drawing layer (ExLayer, in the drawing's order), the
// attributes of each feature with the field types the import recorded, the parts of one source
// feature regrouped into its geometry (the import's bookkeeping attribute, kSourceAttribute),
// texts as points with a label style (DXF TEXT), and the drawing's origin added back to every
// coordinate in its coordinate system. Shapes drawn without a feature (no layer) go to a layer
// "drawing": polylines and segments as line strings, rectangles as polygons, circles and arcs
// linearised, texts as labelled points. Holds no state between calls; calls from different
// threads are independent (GDAL's error state is per thread).
#ifndef QRUTGEOM2D_EXPORT_GDALEXPORT_H
#define QRUTGEOM2D_EXPORT_GDALEXPORT_H

#include <cstddef>
#include <string>
#include <vector>

class UtG2AbstractModel;

/// What was written, or why writing failed.
struct ExportReport
{
    bool ok = false;                 ///< the whole drawing was written
    std::string message;             ///< why writing failed (empty when ok)
    std::size_t layers = 0;          ///< layers written
    std::size_t features = 0;        ///< features written
    std::size_t texts = 0;           ///< of them, labelled points
    std::vector<std::string> notes;  ///< what the format could not keep
};

/// The GDAL driver for `path`'s extension (".geojson", ".json", ".gpkg", ".shp", ".dxf",
/// ".fgb", ".csv"), or empty when the extension is none of these.
std::string FormatForPath(const std::string& path);

/// True when `format` holds one layer a file (GeoJSON, ESRI Shapefile, FlatGeobuf, CSV).
bool IsSingleLayerFormat(const std::string& format);

/// The names of the layers ExportDrawing would write for `model`, in order.
std::vector<std::string> ExportLayerNames(UtG2AbstractModel& model);

/// The file names for writing `layers` one a file beside `output`: its stem, "_", the layer's
/// name made safe for a file name, and its extension ("out/world.shp" and layer "rivers" give
/// "out/world_rivers.shp"). A safe name keeps ASCII letters, digits, '-', '_', '.' and the
/// bytes of UTF-8 characters, replaces every other byte with '_', starts with no '.', is not
/// empty ("layer") and at most 100 bytes long (cut between characters); names that would be
/// the same, letter case aside, get "_2", "_3", ... in layer order.
std::vector<std::string> LayerFileNames(const std::string& output,
                                        const std::vector<std::string>& layers);

/// Writes `model` as a new dataset `path` (which must not exist; the caller writes into a
/// temporary place and renames, see g2d-export) with the GDAL driver `format`: every layer,
/// or only the layers named in `only` when it is not empty. False with `report.message` set
/// when the driver is missing or refuses a layer, a field or a feature, when a name of `only`
/// is no layer of the drawing, or when a single-layer format is given several layers; what
/// was written is then the caller's to remove.
bool ExportDrawing(UtG2AbstractModel& model, const std::string& path, const std::string& format,
                   ExportReport& report, const std::vector<std::string>& only = {});

#endif
