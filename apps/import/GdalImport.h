// SPDX-License-Identifier: MIT
// Turns any vector source that GDAL/OGR opens (GeoJSON, TopoJSON, Shapefile, GeoPackage, DXF,
// GPX, ...) into the example shapes: line strings become polylines, each polygon ring its own
// closed polyline, points small circles, labels (DXF TEXT, MTEXT) texts, multi-geometries and
// collections are split into their parts, curves are linearised. Every part is an ExFeature
// with its layer and the source feature's attributes; the drawing starts with an ExOrigin (the
// coordinate system and the offset) and an ExLayer per layer. Coordinates stay as in the
// source unless a target coordinate system or an offset is asked for. Shared by g2d-import and the viewer; holds no state between calls, and
// calls from different threads are independent (GDAL's error state is per thread).
#ifndef QRUTGEOM2D_IMPORT_GDALIMPORT_H
#define QRUTGEOM2D_IMPORT_GDALIMPORT_H

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class UtG2AbstractModel;

/// Where the drawing's coordinates start (see ExOrigin): the source's as they are, the centre
/// of the source's extent rounded to a round number, or a given point.
enum class OffsetMode
{
    None,   ///< coordinates as in the source (after --t-srs)
    Auto,   ///< the rounded centre of the extent
    Given,  ///< ImportOptions::offsetX, offsetY
};

/// What to read and how.
struct ImportOptions
{
    std::vector<std::string> layers;  ///< only these layers, in this order; empty: every layer
    std::string where;         ///< OGR attribute filter for the layers that have its fields
    double simplify = 0.0;     ///< topology-preserving simplification tolerance; 0: none
    std::string sourceSrs;     ///< the source's coordinate system, in place of the layers' own
    std::string targetSrs;     ///< reproject to this system (any GDAL user input); empty: none
    OffsetMode offset = OffsetMode::None;  ///< what to subtract from every coordinate
    double offsetX = 0.0;      ///< the offset for OffsetMode::Given
    double offsetY = 0.0;      ///< the offset for OffsetMode::Given
    double pointRadius = -1.0; ///< radius of the circles for points; < 0: 1/1000 of the extent
    double tolerance = -1.0;   ///< pick tolerance of every shape; < 0: 1/1000 of the extent
};

/// What was read, or why reading failed.
struct ImportReport
{
    bool ok = false;              ///< the whole source was read
    bool cancelled = false;       ///< the progress callback asked to stop
    std::string message;          ///< why reading failed (empty when ok)
    std::size_t layers = 0;       ///< layers read
    std::size_t features = 0;     ///< features read (after the attribute filter)
    std::size_t polylines = 0;    ///< polylines made (lines and rings)
    std::size_t segments = 0;     ///< pieces of all polylines together
    std::size_t circles = 0;      ///< circles made from points
    std::size_t texts = 0;        ///< texts made from labels (DXF TEXT and MTEXT)
    std::size_t skipped = 0;      ///< parts left out: not finite, or the transformation failed
    std::size_t empty = 0;        ///< features with no geometry to draw, kept as empty polylines
    std::vector<std::string> notes;  ///< what the user should know: tables skipped, layers the
                                     ///< filter did not apply to, precision lost to floats
    double offsetX = 0.0;         ///< the offset subtracted from the source's coordinates
    double offsetY = 0.0;         ///< the offset subtracted from the source's coordinates
    double precisionLoss = 0.0;   ///< the largest move of a coordinate by its float rounding
    std::vector<std::string> files;  ///< the files the source is made of, as GDAL lists them
};

/// The name of the attribute each imported feature carries last, for the exporter: the source
/// feature's id, how its parts make up its geometry, and its fields' types. Its value is
/// "<id> <geometry> <types>" (see docs/import.md).
extern const char* const kSourceAttribute;

/// Called now and then with the fraction of the work done (0 to 1: the features read, then the
/// shapes stored); returning false cancels.
using ImportProgress = std::function<bool(double fraction)>;

/// True when GDAL opens `path` as a vector source. Cheap enough to decide how to open a file.
bool IsVectorSource(const std::string& path);

/// Reads `source` and appends to `model` (which takes each entity the moment its Add stores it)
/// the origin, the layers, then the features in the source's order: layer by layer, feature by
/// feature, part by part. Every coordinate that is finite as a float is kept; a point that is
/// not is left out (counted in `report.skipped`), and a line or ring is split there into
/// polylines of the finite runs (recorded as parts in kSourceAttribute). A given offset that
/// takes a coordinate beyond the float range holds it at the float's largest. False with
/// `report.message` set when the source cannot be opened, a layer is missing or is a table, no
/// layer takes the filter, a coordinate system is rejected or missing for --t-srs, a read
/// error occurs, the callback cancelled or the model refused an entity. On every failure, and when an exception leaves (from the model or
/// an observer, after which it propagates), `model` is left as it was: the shapes are appended
/// only once the whole source was read, and those already appended are removed again (through
/// Remove, which announces) and deleted.
bool ImportSource(const std::string& source, const ImportOptions& options, UtG2AbstractModel& model,
                  ImportReport& report, const ImportProgress& progress = {});

#endif
