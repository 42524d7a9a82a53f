// SPDX-License-Identifier: MIT
#include "GdalExport.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <cpl_error.h>
#include <cpl_string.h>
#include <gdal_priv.h>
#include <ogr_geometry.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include "ExShapes.h"
#include "GdalImport.h"
#include "GdalQuietErrors.h"
#include "UtG2AbstractModel.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Returns false in every case, so a caller can record the failure and leave in one statement,
// `return Fail(report, ...)`.
bool Fail(ExportReport& report, std::string message)
{
    report.ok = false;
    report.message = std::move(message);
    return false;
}

// One field of a layer: its name and the type the import recorded ("S" when none was).
struct Field
{
    std::string name;
    std::string code;
};

// One output feature: the entities that were the parts of one source feature.
struct Group
{
    const ExProperties* properties = nullptr;  // null for shapes drawn without a feature
    std::string number;                        // the source's feature id, of kSourceAttribute
    std::string structure;                     // of kSourceAttribute, or empty
    std::vector<std::string> codes;            // the field codes of kSourceAttribute
    // The pointers are borrowed from the model's entities, so a group, and the Drawing that holds
    // it, must not outlive the model or a change to its elements.
    std::vector<const ExShape*> parts;
};

// A layer's colour stays black (0, 0, 0) unless the drawing has an ExLayer entity of its name.
// `fields` is the union of the attribute names of its groups, in the order they were first met,
// and no name stands in it twice.
struct Layer
{
    std::string name;
    int r = 0, g = 0, b = 0;
    std::vector<Field> fields;
    std::vector<Group> groups;
};

// Splits at every separator and keeps empty parts in the middle, but not one after a final
// separator: "a,,b" gives "a", "" and "b", "a," gives only "a", and an empty text gives no parts
// at all.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) {
        parts.push_back(part);
    }
    return parts;
}

// The number, structure and field codes of a kSourceAttribute value.
bool ParseSource(const std::string& value, std::string& number, std::string& structure,
                 std::vector<std::string>& codes)
{
    // The value is three words, for example "12 MultiPolygon:2,1 I0.0,S0.0": number "12",
    // structure "MultiPolygon:2,1" and the codes "I0.0" and "S0.0". A "-" as the third word stands
    // for no codes. With any other count of words the result is false and the three outputs are
    // left as they were.
    const std::vector<std::string> words = Split(value, ' ');
    if (words.size() != 3) {
        return false;
    }
    number = words[0];
    structure = words[1];
    codes = words[2] == "-" ? std::vector<std::string>() : Split(words[2], ',');
    return true;
}

// The bookkeeping value counts only as the last attribute of a shape. Callers rely on that place:
// when this returns non-null they take one off the attribute count, so that the value is never
// written out as a field of its own.
const std::string* SourceValue(const ExProperties& properties)
{
    return !properties.attributes.empty() && properties.attributes.back().first == kSourceAttribute
               ? &properties.attributes.back().second
               : nullptr;
}

// The drawing, as layers of groups, and its origin.
struct Drawing
{
    double ox = 0.0, oy = 0.0;
    std::string srs;
    std::vector<Layer> layers;
    // The second index counts within its own layer's `groups`. Groups are only ever appended while
    // the drawing is collected, so a pair stays right once it is stored.
    std::vector<std::pair<std::size_t, std::size_t>> order;  // (layer, group) in drawing order
};

// Finds or creates the layer. It hands back an index and not a reference because a later call may
// append to `layers`, which can move the elements and leave older references dangling.
std::size_t LayerNamed(Drawing& drawing, const std::string& name)
{
    for (std::size_t i = 0; i < drawing.layers.size(); ++i) {
        if (drawing.layers[i].name == name) {
            return i;
        }
    }
    drawing.layers.emplace_back();
    drawing.layers.back().name = name;
    return drawing.layers.size() - 1;
}

// Walks the model once, in its element order, and sorts the entities into layers, fields and
// groups. ExOrigin and ExLayer entities only supply settings; a later one replaces what an earlier
// one of the same kind, or of the same layer name, set. Nothing is copied from the shapes
// themselves: the groups point into the model.
Drawing Collect(UtG2AbstractModel& model)
{
    Drawing drawing;
    std::string lastSource;
    std::size_t lastLayer = static_cast<std::size_t>(-1);
    for (G2BsEntity* entity : model.GetAllElements()) {
        if (auto* origin = dynamic_cast<const ExOrigin*>(entity)) {
            drawing.ox = origin->GetX();
            drawing.oy = origin->GetY();
            drawing.srs = origin->GetSrs();
            continue;
        }
        if (auto* layerEntity = dynamic_cast<const ExLayer*>(entity)) {
            // The layer entity may come before or after its shapes, since both find the same
            // record by name and the colour is read only when the walk is over. Coming first, it
            // also fixes the layer's place in the output.
            Layer& layer = drawing.layers[LayerNamed(drawing, layerEntity->GetName())];
            layer.r = layerEntity->GetRed();
            layer.g = layerEntity->GetGreen();
            layer.b = layerEntity->GetBlue();
            continue;
        }
        auto* outer = dynamic_cast<const ExShape*>(entity);
        if (outer == nullptr) {
            continue;
        }
        // The properties are taken from the outer entity, before an ExFeature is unwrapped, while
        // the geometry comes from the shape inside it. From here on the groups hold the inner
        // shape, which is what the type tests in Builder expect.
        const ExProperties* properties = outer->GetProperties();
        auto* feature = dynamic_cast<const ExFeature*>(outer);
        const ExShape* shape = feature != nullptr ? feature->GetShape() : outer;
        if (shape == nullptr) {
            continue;  // a feature of no shape has nothing to write
        }
        const std::string layerName =
            properties != nullptr && !properties->layer.empty() ? properties->layer : "drawing";
        // The reference below is taken only after LayerNamed has returned, because that call may
        // grow `layers`.
        const std::size_t layerIndex = LayerNamed(drawing, layerName);
        Layer& layer = drawing.layers[layerIndex];
        const std::string* source = properties != nullptr ? SourceValue(*properties) : nullptr;
        // The parts of one source feature follow each other with the same bookkeeping value.
        if (source != nullptr && lastLayer == layerIndex && *source == lastSource &&
            !layer.groups.empty()) {
            // A further part adds its shape and nothing else: the attributes, number and codes of
            // the whole feature are those of its first part.
            layer.groups.back().parts.push_back(shape);
            continue;
        }
        Group group;
        group.properties = properties;
        group.parts.push_back(shape);
        if (source == nullptr ||
            !ParseSource(*source, group.number, group.structure, group.codes)) {
            group.number.clear();
            group.structure.clear();
            group.codes.clear();
        }
        if (properties != nullptr) {
            const std::size_t n = properties->attributes.size() - (source != nullptr ? 1 : 0);
            for (std::size_t i = 0; i < n; ++i) {
                const std::string& name = properties->attributes[i].first;
                const auto known = std::find_if(layer.fields.begin(), layer.fields.end(),
                                                [&](const Field& f) { return f.name == name; });
                if (known == layer.fields.end()) {
                    // The first group that has an attribute decides the type of its field; a later
                    // group with another code for the same name still writes into that field. An
                    // attribute with no recorded code becomes a string without a width, "S0.0".
                    std::string code = i < group.codes.size() ? group.codes[i] : "S0.0";
                    layer.fields.push_back({name, code});
                }
            }
        }
        layer.groups.push_back(std::move(group));
        drawing.order.emplace_back(layerIndex, layer.groups.size() - 1);
        lastLayer = layerIndex;
        // Remembering an empty value for a shape without bookkeeping ends the run, so features on
        // either side of such a shape are not joined.
        lastSource = source != nullptr ? *source : std::string();
    }
    // Layers with nothing in them are written too: a drawing's layer is the user's.
    return drawing;
}

// The double nearest to the shortest decimal that reads back to `value` as a float: a
// coordinate the source wrote as 0.2 goes out as 0.2, not as the float's exact 0.2000000029...
double Shortest(float value)
{
    char text[32];
    // For 123456.789 held as a float, 6 digits give 123457 and 7 give 123456.8, which read back as
    // other floats; 8 give 123456.79, which reads back the same and is returned. Printing and
    // reading use the same locale, so the decimal sign agrees.
    for (int digits = 6; digits < 9; ++digits) {
        std::snprintf(text, sizeof(text), "%.*g", digits, static_cast<double>(value));
        const double read = std::strtod(text, nullptr);
        if (static_cast<float>(read) == value) {
            return read;
        }
    }
    // Reached by values that need nine digits, which go out with the float's exact value, and by
    // NaN, which never compares equal to what was read.
    return value;
}

// Turns shapes back into geometries, adding the origin.
class Builder
{
public:
    Builder(double ox, double oy) : m_Ox(ox), m_Oy(oy) {}

    std::unique_ptr<OGRPoint> Point(ZnV2DT<float> p) const
    {
        // The origin is added in double precision and after the shortening. A float has about
        // seven digits, so adding first or adding as float would lose the fraction: 0.2 with an
        // origin of 500000 must come out as 500000.2.
        return std::make_unique<OGRPoint>(Shortest(p.x) + m_Ox, Shortest(p.y) + m_Oy);
    }

    // Builds a line string or a linear ring from the same code, as both set their points by index.
    // An empty list gives an empty curve.
    template <class Curve>
    std::unique_ptr<Curve> Chain(const std::vector<ZnV2DT<float>>& points) const
    {
        auto curve = std::make_unique<Curve>();
        // FALSE leaves the new points unfilled, which is sound only because the loop sets every
        // one of them.
        curve->setNumPoints(static_cast<int>(points.size()), FALSE);
        for (std::size_t i = 0; i < points.size(); ++i) {
            curve->setPoint(static_cast<int>(i), Shortest(points[i].x) + m_Ox,
                            Shortest(points[i].y) + m_Oy);
        }
        return curve;
    }

    // The points of a shape's outline (circles and arcs linearised in 64 steps).
    static std::vector<ZnV2DT<float>> Outline(const ExShape& shape)
    {
        if (auto* polyline = dynamic_cast<const ExPolyline*>(&shape)) {
            return polyline->GetPoints();
        }
        if (auto* segment = dynamic_cast<const ExSegment*>(&shape)) {
            return {segment->GetStart(), segment->GetEnd()};
        }
        if (dynamic_cast<const ExRectangle*>(&shape) != nullptr) {
            // An axis-aligned rectangle is fully described by its bounding box. The five points
            // run counter-clockwise with y upwards, and the last repeats the first to close the
            // ring.
            const ZnMB2DT<float>& b = shape.GetBoundingBox();
            return {{b.min.x, b.min.y},
                    {b.max.x, b.min.y},
                    {b.max.x, b.max.y},
                    {b.min.x, b.max.y},
                    {b.min.x, b.min.y}};
        }
        // The defaults describe a full turn from angle 0, which is what a circle keeps; an arc
        // replaces start and sweep, turned from degrees into radians. An arc from 0 over 90
        // degrees has its middle point, i = 32, at 45 degrees.
        double cx = 0.0, cy = 0.0, r = 0.0, start = 0.0, sweep = 2.0 * kPi;
        if (auto* circle = dynamic_cast<const ExCircle*>(&shape)) {
            cx = circle->GetCentre().x;
            cy = circle->GetCentre().y;
            r = circle->GetRadius();
        } else if (auto* arc = dynamic_cast<const ExArc*>(&shape)) {
            cx = arc->GetCentre().x;
            cy = arc->GetCentre().y;
            r = arc->GetRadius();
            start = arc->GetStart() * kPi / 180.0;
            sweep = arc->GetSweep() * kPi / 180.0;
        } else {
            // A shape with no outline, such as a text, gives an empty list; Plain therefore
            // handles texts before it asks for one.
            return {};
        }
        std::vector<ZnV2DT<float>> points;
        // Both ends are included, so 64 steps make 65 points.
        for (int i = 0; i <= 64; ++i) {
            const double a = start + sweep * i / 64.0;
            points.emplace_back(static_cast<float>(cx + r * std::cos(a)),
                                static_cast<float>(cy + r * std::sin(a)));
        }
        return points;
    }

    // The geometry of a shape on its own.
    std::unique_ptr<OGRGeometry> Plain(const ExShape& shape) const
    {
        if (auto* text = dynamic_cast<const ExText*>(&shape)) {
            return Point(text->GetAnchor());
        }
        // Rectangles and circles enclose an area and become polygons; what remains, polylines,
        // segments and arcs, becomes a line string. A polyline stays a line even when its ends
        // meet, since only the recorded structure can say that it was a ring.
        if (dynamic_cast<const ExRectangle*>(&shape) != nullptr ||
            dynamic_cast<const ExCircle*>(&shape) != nullptr) {
            auto polygon = std::make_unique<OGRPolygon>();
            polygon->addRingDirectly(Chain<OGRLinearRing>(Outline(shape)).release());
            return polygon;
        }
        return Chain<OGRLineString>(Outline(shape));
    }

    // A point for a point part (a circle's centre, a text's anchor), its outline otherwise.
    std::unique_ptr<OGRGeometry> PointOf(const ExShape& shape) const
    {
        // This is where a circle differs from Plain: as a part of a source feature it stands for a
        // point, while a circle without a recorded structure is written as a polygon of its
        // outline.
        if (auto* circle = dynamic_cast<const ExCircle*>(&shape)) {
            return Point(circle->GetCentre());
        }
        return Plain(shape);
    }

    // Makes one polygon of the parts from `from` to `from + count - 1`, the first as the outer
    // ring and the others as holes, following OGR's order of rings. The caller must make sure that
    // the range lies within `parts`. Each ring is released to the polygon, which then owns it.
    std::unique_ptr<OGRPolygon> Polygon(const std::vector<const ExShape*>& parts, std::size_t from,
                                        std::size_t count) const
    {
        auto polygon = std::make_unique<OGRPolygon>();
        for (std::size_t i = from; i < from + count; ++i) {
            polygon->addRingDirectly(Chain<OGRLinearRing>(Outline(*parts[i])).release());
        }
        return polygon;
    }

    // The source feature's geometry from its parts, as the structure says; null when the
    // parts no longer fit it (then each part is written as it is, in a collection).
    std::unique_ptr<OGRGeometry> Regroup(const Group& group) const
    {
        const std::vector<const ExShape*>& parts = group.parts;
        const std::string& s = group.structure;
        // A structure is a kind, with counts after a colon for some kinds: "Polygon:3" gives kind
        // "Polygon" and n = 3, and "LineString" gives n = 0, which its branch does not read. For a
        // list such as "2,1" the number stops at the comma, so MultiPolygon splits `counts`
        // itself.
        const std::size_t colon = s.find(':');
        const std::string kind = s.substr(0, colon);
        const std::string counts = colon == std::string::npos ? "" : s.substr(colon + 1);
        const auto n = static_cast<std::size_t>(std::strtoull(counts.c_str(), nullptr, 10));
        // The kinds made of lines or rings need every part to be a polyline still. If one was
        // replaced by another shape, the branch does not apply and the result is null.
        const bool lines = std::all_of(parts.begin(), parts.end(), [](const ExShape* p) {
            return dynamic_cast<const ExPolyline*>(p) != nullptr;
        });
        if (kind == "None" && parts.size() == 1 && lines && Outline(*parts[0]).empty()) {
            return nullptr;  // a feature without geometry; Regroup's caller knows it by `none`
        }
        if ((kind == "Point" || kind == "Text") && parts.size() == 1) {
            return PointOf(*parts[0]);
        }
        if (kind == "LineString" && parts.size() == 1 && lines) {
            return Chain<OGRLineString>(Outline(*parts[0]));
        }
        if (kind == "Polygon" && parts.size() == n && lines) {
            return Polygon(parts, 0, n);
        }
        if (kind == "MultiPoint" && parts.size() == n) {
            auto multi = std::make_unique<OGRMultiPoint>();
            for (const ExShape* part : parts) {
                multi->addGeometryDirectly(PointOf(*part).release());
            }
            return multi;
        }
        if (kind == "MultiLineString" && parts.size() == n && lines) {
            auto multi = std::make_unique<OGRMultiLineString>();
            for (const ExShape* part : parts) {
                multi->addGeometryDirectly(Chain<OGRLineString>(Outline(*part)).release());
            }
            return multi;
        }
        // Each count is the number of rings of one polygon. "MultiPolygon:2,1" needs three parts:
        // the first two become a polygon with a hole, the third a polygon of its own. The sum is
        // checked first, so Polygon never reads past the end of `parts`.
        if (kind == "MultiPolygon" && lines) {
            std::vector<std::size_t> rings;
            std::size_t total = 0;
            for (const std::string& c : Split(counts, ',')) {
                rings.push_back(static_cast<std::size_t>(std::strtoull(c.c_str(), nullptr, 10)));
                total += rings.back();
            }
            if (total == parts.size()) {
                auto multi = std::make_unique<OGRMultiPolygon>();
                std::size_t from = 0;
                for (const std::size_t count : rings) {
                    multi->addGeometryDirectly(Polygon(parts, from, count).release());
                    from += count;
                }
                return multi;
            }
            return nullptr;
        }
        if (kind == "Parts" && parts.size() == n) {
            auto collection = std::make_unique<OGRGeometryCollection>();
            for (const ExShape* part : parts) {
                collection->addGeometryDirectly(PointOf(*part).release());
            }
            return collection;
        }
        // No recorded structure, as for a shape drawn by hand: it is written as what it looks
        // like, so here a circle becomes an area.
        if (kind.empty() && parts.size() == 1) {
            return Plain(*parts[0]);
        }
        return nullptr;
    }

private:
    double m_Ox, m_Oy;
};

// Reads a field code: a type letter, an optional lower-case subtype letter, then width and
// precision. "R10.3" is a real of width 10 and precision 3, and "Ih5.0" a 16-bit integer of width
// 5. The outputs are set before anything is parsed, so a code without numbers leaves width and
// precision 0, which OGR takes as no limit.
OGRFieldType TypeOf(const std::string& code, OGRFieldSubType& subtype, int& width, int& precision)
{
    subtype = OFSTNone;
    width = 0;
    precision = 0;
    if (code.empty()) {
        return OFTString;
    }
    std::size_t i = 1;
    // 'n' and 'u' are not subtypes but marks on a single feature's value, which ExportDrawing
    // reads from the end of the code. In "In" there is thus no subtype and no width, and in
    // "I5.0n" the numbers are read and the mark is left alone.
    if (i < code.size() && std::islower(static_cast<unsigned char>(code[i])) != 0 &&
        code[i] != 'n' && code[i] != 'u') {
        subtype = code[i] == 'b'   ? OFSTBoolean
                  : code[i] == 'h' ? OFSTInt16
                  : code[i] == 'f' ? OFSTFloat32
                  : code[i] == 'j' ? OFSTJSON
                                   : OFSTNone;
        ++i;
    }
    std::sscanf(code.c_str() + i, "%d.%d", &width, &precision);
    switch (code[0]) {
    case 'I':
        return OFTInteger;
    case 'L':
        return OFTInteger64;
    case 'R':
        return OFTReal;
    case 'D':
        return OFTDate;
    case 'T':
        return OFTTime;
    case 'W':
        return OFTDateTime;
    default:
        return OFTString;
    }
}

// Masking with 255 keeps each part to two hex digits, so the text always has seven characters:
// 255, 128, 0 gives "#ff8000".
std::string Colour(const Layer& layer)
{
    char text[16];
    std::snprintf(text, sizeof(text), "#%02x%02x%02x", layer.r & 255, layer.g & 255, layer.b & 255);
    return text;
}

// The text of a label style: the string quoted, with its quotes and backslashes escaped.
std::string LabelStyle(const ExText& text, const Layer& layer)
{
    std::string quoted;
    for (const char c : text.GetText()) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    char numbers[96];
    // The second g after the size is no format letter but OGR's unit for ground units: the height
    // is measured in the drawing's coordinates, not in points or pixels. An angle of 30 and a
    // height of 2.5 give ",a:30,s:2.5g,c:".
    std::snprintf(numbers, sizeof(numbers),
                  ",a:%.9g,s:%.9gg,c:", static_cast<double>(text.GetAngle()),
                  static_cast<double>(text.GetHeight()));
    return "LABEL(f:\"Arial\",t:\"" + quoted + "\"" + numbers + Colour(layer) + ")";
}

// Finds the one type that all geometries of a layer share, or wkbUnknown, which lets a layer take
// any. Features without a geometry have no say. Points alone give wkbPoint; polygons mixed with
// multipolygons count as two types and give wkbUnknown, as does a layer with no geometry at all.
OGRwkbGeometryType LayerType(const std::vector<std::unique_ptr<OGRGeometry>>& geometries)
{
    OGRwkbGeometryType type = wkbNone;
    for (const auto& geometry : geometries) {
        if (!geometry) {
            continue;
        }
        const OGRwkbGeometryType t = wkbFlatten(geometry->getGeometryType());
        if (type == wkbNone) {
            type = t;
        } else if (type != t) {
            return wkbUnknown;
        }
    }
    return type == wkbNone ? wkbUnknown : type;
}

}  // namespace

std::string FormatForPath(const std::string& path)
{
    const std::size_t dot = path.find_last_of('.');
    const std::size_t slash = path.find_last_of('/');
    // A dot before the last slash belongs to a directory: "v1.2/roads" has no extension, and the
    // empty result tells the caller that a format must be named.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return {};
    }
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    static const std::map<std::string, std::string> formats = {
        {"geojson", "GeoJSON"}, {"json", "GeoJSON"},   {"gpkg", "GPKG"}, {"shp", "ESRI Shapefile"},
        {"dxf", "DXF"},         {"fgb", "FlatGeobuf"}, {"csv", "CSV"}};
    const auto found = formats.find(ext);
    return found != formats.end() ? found->second : std::string();
}

// Asked in two places: main uses it to give each selected layer a file of its own, and
// ExportDrawing to refuse several layers in one dataset.
bool IsSingleLayerFormat(const std::string& format)
{
    return format == "GeoJSON" || format == "ESRI Shapefile" || format == "FlatGeobuf" ||
           format == "CSV";
}

std::vector<std::string> ExportLayerNames(UtG2AbstractModel& model)
{
    std::vector<std::string> names;
    // Uses the same walk as ExportDrawing, so the names and their order agree with what is
    // written. They include layers that hold no shape, and "drawing" when some shape names no
    // layer.
    for (const Layer& layer : Collect(model).layers) {
        names.push_back(layer.name);
    }
    return names;
}

namespace {

// The drawing's layers cut down to those named in `only` (in the drawing's order), or the
// first name that is no layer of it.
bool KeepLayers(Drawing& drawing, const std::vector<std::string>& only, std::string& missing)
{
    // All names are checked before anything is moved, so on failure the drawing is still whole and
    // the caller can list its layers in the message.
    for (const std::string& name : only) {
        if (std::none_of(drawing.layers.begin(), drawing.layers.end(),
                         [&](const Layer& layer) { return layer.name == name; })) {
            missing = name;
            return false;
        }
    }
    // Maps old layer indexes to new ones, with -1 for a layer left out. With layers A, B, C and
    // only C and A wanted, A becomes 0 and C becomes 1, so the pair (2, 0) turns into (1, 0) and
    // pairs of B are dropped. Group indexes stay as they are because each layer moves with all its
    // groups.
    std::vector<std::size_t> renumbered(drawing.layers.size(), static_cast<std::size_t>(-1));
    std::vector<Layer> kept;
    for (std::size_t i = 0; i < drawing.layers.size(); ++i) {
        if (std::find(only.begin(), only.end(), drawing.layers[i].name) != only.end()) {
            renumbered[i] = kept.size();
            kept.push_back(std::move(drawing.layers[i]));
        }
    }
    std::vector<std::pair<std::size_t, std::size_t>> order;
    for (const auto& [l, g] : drawing.order) {
        if (renumbered[l] != static_cast<std::size_t>(-1)) {
            order.emplace_back(renumbered[l], g);
        }
    }
    drawing.layers = std::move(kept);
    drawing.order = std::move(order);
    return true;
}

// True for the bytes 10xxxxxx, which in UTF-8 continue a character and never begin one.
bool Continuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// Replaces each ASCII character other than letters, digits, '-', '_' and '.' with '_', so "Main
// St/5" becomes "Main_St_5" and no slash can lead into another directory. Bytes from 0x80 up pass
// through, which keeps UTF-8 letters whole. Different names can give the same result;
// LayerFileNames tells them apart.
std::string SafeName(const std::string& name)
{
    constexpr std::size_t MaxBytes = 100;
    std::string safe;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || u >= 0x80;
        safe += kept ? c : '_';
    }
    if (!safe.empty() && safe[0] == '.') {
        safe[0] = '_';
    }
    if (safe.size() > MaxBytes) {
        std::size_t cut = MaxBytes;
        // Steps back to the start of a character, so that none is cut in half. If a two-byte
        // character fills bytes 99 and 100, byte 100 is a continuation, the cut moves to 99 and
        // the whole character goes. Reading safe[cut] is in range because the text is longer than
        // MaxBytes here.
        while (cut > 0 && Continuation(static_cast<unsigned char>(safe[cut]))) {
            --cut;
        }
        safe.resize(cut);
    }
    return safe.empty() ? "layer" : safe;
}

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

// Returns one name for each layer, in the same order; main pairs the two lists by index. For
// "out.shp" and the layers "a/b" and "a b" the names are "out_a_b.shp" and "out_a_b_2.shp".
std::vector<std::string> LayerFileNames(const std::string& output,
                                        const std::vector<std::string>& layers)
{
    const std::size_t slash = output.find_last_of('/');
    const std::size_t dot = output.find_last_of('.');
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    const std::string stem = hasExtension ? output.substr(0, dot) : output;
    const std::string extension = hasExtension ? output.substr(dot) : std::string();
    std::vector<std::string> names;
    std::vector<std::string> taken;  // lower case, as a file system that ignores case sees them
    for (const std::string& layer : layers) {
        const std::string base = stem + "_" + SafeName(layer);
        std::string name = base + extension;
        // Tries _2, _3 and so on until the name is free. Numbered names are entered in `taken`
        // too, so a layer that is really called "a_b_2" cannot meet one made here.
        for (int n = 2; std::find(taken.begin(), taken.end(), Lower(name)) != taken.end(); ++n) {
            name = base + "_" + std::to_string(n) + extension;
        }
        taken.push_back(Lower(name));
        names.push_back(name);
    }
    return names;
}

// Collects the drawing, creates all layers and fields, then writes the features in drawing order
// and closes the dataset. An empty `only` means every layer. On failure it returns false with the
// reason in `report.message`, and a file that was begun may remain at `path`; main clears that
// away with its temporary directory.
bool ExportDrawing(UtG2AbstractModel& model, const std::string& path, const std::string& format,
                   ExportReport& report, const std::vector<std::string>& only)
{
    report = ExportReport();
    const QuietErrors quiet;
    GDALAllRegister();
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(format.c_str());
    // The driver must both handle vector data and be able to create a dataset; GDAL also has
    // raster drivers and drivers that only read.
    if (driver == nullptr || driver->GetMetadataItem(GDAL_DCAP_VECTOR) == nullptr ||
        driver->GetMetadataItem(GDAL_DCAP_CREATE) == nullptr) {
        return Fail(report, "no GDAL driver writes the format \"" + format + "\"");
    }
    const bool dxf = format == "DXF";
    Drawing drawing = Collect(model);
    std::string missing;
    if (!only.empty() && !KeepLayers(drawing, only, missing)) {
        std::string names;
        for (const Layer& layer : drawing.layers) {
            names += (names.empty() ? "" : ", ") + layer.name;
        }
        return Fail(report, "no layer \"" + missing + "\" in the drawing (layers: " + names + ")");
    }
    // Checked after KeepLayers, so a drawing of many layers passes when `only` leaves one.
    if (IsSingleLayerFormat(format) && drawing.layers.size() > 1) {
        std::string names;
        for (const Layer& layer : drawing.layers) {
            names += (names.empty() ? "" : ", ") + layer.name;
        }
        return Fail(report, format + " holds one layer and the drawing has " +
                                std::to_string(drawing.layers.size()) + " (" + names +
                                "): export it to a GeoPackage (.gpkg) or DXF");
    }
    std::unique_ptr<OGRSpatialReference> srs;
    if (!drawing.srs.empty()) {
        srs = std::make_unique<OGRSpatialReference>();
        if (srs->SetFromUserInput(drawing.srs.c_str()) != OGRERR_NONE) {
            return Fail(report,
                        "the drawing's coordinate system is not one GDAL knows: " + drawing.srs);
        }
        // Coordinates go out as x, then y. Without this, a system such as EPSG:4326, whose
        // official axis order is latitude first, would have its two axes taken the wrong way
        // round.
        srs->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    }
    // Zero size and zero bands ask for a dataset without raster data. It is declared after `srs`,
    // so on an early return the dataset is closed before the coordinate system is destroyed.
    GDALDatasetUniquePtr dataset(driver->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
    if (!dataset) {
        return Fail(report, path + ": " + QuietErrors::Last("cannot be created"));
    }
    const Builder builder(drawing.ox, drawing.oy);
    std::size_t regrouped = 0;
    std::size_t withoutGeometry = 0;
    bool droppedFields = false;
    // Every layer with its fields first, then the features in the drawing's order (for DXF,
    // whose one layer takes them all, that is the order they had in the source).
    struct Output
    {
        OGRLayer* layer = nullptr;
        std::vector<int> indexes;  // of Layer::fields in `layer`, -1 for one the format refused
        // Runs parallel to the layer's `groups`: the feature loop looks a geometry up by group
        // index, so a group without one must still add a null entry here.
        std::vector<std::unique_ptr<OGRGeometry>> geometries;
    };
    std::vector<Output> outputs(drawing.layers.size());
    OGRLayer* dxfLayer = nullptr;
    for (std::size_t l = 0; l < drawing.layers.size(); ++l) {
        const Layer& layer = drawing.layers[l];
        Output& output = outputs[l];
        for (const Group& group : layer.groups) {
            std::unique_ptr<OGRGeometry> geometry = builder.Regroup(group);
            if (!geometry && group.structure == "None" && group.parts.size() == 1) {
                output.geometries.push_back(nullptr);  // written without a geometry
                continue;
            }
            if (!geometry) {
                // Regroup could not rebuild the feature. Its parts are kept together as one
                // feature with one set of attributes, and the count becomes a note in the report.
                ++regrouped;
                auto collection = std::make_unique<OGRGeometryCollection>();
                for (const ExShape* part : group.parts) {
                    collection->addGeometryDirectly(builder.PointOf(*part).release());
                }
                geometry = std::move(collection);
            }
            output.geometries.push_back(std::move(geometry));
        }
        // For DXF the layer made in the first round serves all the later ones, so `report.layers`
        // counts one however many layers the drawing has.
        OGRLayer* out = dxf ? dxfLayer : nullptr;
        if (out == nullptr) {
            char** creation = nullptr;
            if (format == "CSV") {
                creation = CSLSetNameValue(creation, "GEOMETRY", "AS_WKT");
            } else if (format == "FlatGeobuf") {
                creation = CSLSetNameValue(creation, "SPATIAL_INDEX", "NO");  // keeps the order
            }
            out = dataset->CreateLayer(dxf ? "entities" : layer.name.c_str(), srs.get(),
                                       dxf ? wkbUnknown : LayerType(output.geometries), creation);
            // Freed before the result is tested, so the option list does not leak when the layer
            // is refused.
            CSLDestroy(creation);
            if (out == nullptr) {
                return Fail(report, "layer " + layer.name + ": " +
                                        QuietErrors::Last("the format refused it"));
            }
            ++report.layers;
            if (dxf) {
                dxfLayer = out;
            }
        }
        output.layer = out;
        for (const Field& field : layer.fields) {
            // The field may exist already: a DXF layer starts with fields of its own, and an
            // earlier drawing layer may have added this one to the shared layer.
            int index = out->GetLayerDefn()->GetFieldIndex(field.name.c_str());
            if (index < 0) {
                OGRFieldSubType subtype = OFSTNone;
                int width = 0, precision = 0;
                OGRFieldDefn definition(field.name.c_str(),
                                        TypeOf(field.code, subtype, width, precision));
                definition.SetSubType(subtype);
                definition.SetWidth(width);
                definition.SetPrecision(precision);
                // Clears any older error, so that the message below can only come from this call.
                CPLErrorReset();
                if (out->CreateField(&definition) == OGRERR_NONE) {
                    index = out->GetLayerDefn()->GetFieldIndex(field.name.c_str());
                } else if (!dxf) {
                    return Fail(report, "layer " + layer.name + ", field " + field.name + ": " +
                                            QuietErrors::Last("the format refused it"));
                } else {
                    droppedFields = true;  // DXF has its own fields only
                }
            }
            output.indexes.push_back(index);
        }
    }
    for (const auto& [l, g] : drawing.order) {
        const Layer& layer = drawing.layers[l];
        Output& output = outputs[l];
        OGRLayer* out = output.layer;
        const Group& group = layer.groups[g];
        // A feature takes its set of fields from the layer's definition, which is why the loop
        // above finishes all fields before the first feature is made.
        OGRFeatureUniquePtr feature(OGRFeature::CreateFeature(out->GetLayerDefn()));
        const int dxfLayerField = dxf ? out->GetLayerDefn()->GetFieldIndex("Layer") : -1;
        if (dxfLayerField >= 0) {
            feature->SetField(dxfLayerField, layer.name.c_str());
        }
        // A GeoPackage keeps the source's feature ids (other formats number their own).
        if (format == "GPKG" && !group.number.empty() && group.number[0] != 'n') {
            // Skipped for a shape without a source id and for a number that begins with 'n'; GDAL
            // then assigns the id.
            feature->SetFID(std::strtoll(group.number.c_str(), nullptr, 10));
        }
        if (group.properties != nullptr) {
            const std::size_t n = group.properties->attributes.size() -
                                  (SourceValue(*group.properties) != nullptr ? 1 : 0);
            for (std::size_t i = 0; i < n; ++i) {
                const auto& attribute = group.properties->attributes[i];
                // The search needs no test for the end: Collect entered every attribute name of
                // every group in its layer's fields, counting the attributes in the same way.
                const auto field =
                    std::find_if(layer.fields.begin(), layer.fields.end(),
                                 [&](const Field& f) { return f.name == attribute.first; });
                const int index =
                    output.indexes[static_cast<std::size_t>(field - layer.fields.begin())];
                if (index < 0) {
                    continue;
                }
                const std::string code = i < group.codes.size() ? group.codes[i] : "S";
                // The last letter of the code tells the two kinds of missing value apart: 'u'
                // leaves the field unset and 'n' writes an explicit null. Otherwise OGR converts
                // the attribute's text to the field's type.
                if (!code.empty() && code.back() == 'u') {
                    continue;
                }
                if (!code.empty() && code.back() == 'n') {
                    feature->SetFieldNull(index);
                } else {
                    feature->SetField(index, attribute.second.c_str());
                }
            }
        }
        const ExText* text =
            group.parts.size() == 1 ? dynamic_cast<const ExText*>(group.parts[0]) : nullptr;
        // Released here and owned by the feature only from SetGeometryDirectly on; a return added
        // between the two would leak it. Each pair in `order` is met once, so no geometry is asked
        // for twice.
        OGRGeometry* geometry = output.geometries[g].release();
        if (geometry == nullptr && (dxf || format == "FlatGeobuf")) {
            ++withoutGeometry;  // neither has a feature without a geometry
            continue;
        }
        if (geometry != nullptr && text != nullptr) {
            feature->SetStyleString(LabelStyle(*text, layer).c_str());
            ++report.texts;
        } else if (geometry != nullptr && dxf) {
            const OGRwkbGeometryType t = wkbFlatten(geometry->getGeometryType());
            // DXF takes the colour from the style: a fill for areas, a pen for everything else.
            // Other formats get a style for texts only.
            const bool area = t == wkbPolygon || t == wkbMultiPolygon;
            feature->SetStyleString(
                ((area ? "BRUSH(fc:" : "PEN(c:") + Colour(layer) + ")").c_str());
        }
        if (geometry != nullptr) {
            feature->SetGeometryDirectly(geometry);
        }
        CPLErrorReset();
        if (out->CreateFeature(feature.get()) != OGRERR_NONE) {
            return Fail(report, "layer " + layer.name + ": " +
                                    QuietErrors::Last("the format refused a feature"));
        }
        ++report.features;
    }
    if (regrouped > 0) {
        report.notes.push_back(std::to_string(regrouped) +
                               " features whose parts changed since the import: written as "
                               "collections of their parts");
    }
    if (withoutGeometry > 0) {
        report.notes.push_back(std::to_string(withoutGeometry) + " features without geometry: " +
                               format + " cannot hold them, not written");
    }
    if (droppedFields) {
        report.notes.push_back("DXF keeps its own fields only (Layer, Text, ...): the other "
                               "attributes are not written");
    }
    // Buffered data may be written only when the dataset closes, and closing by reset() returns no
    // status. Clearing the error state first makes the test below see errors from the closing
    // alone, so a full disk, for example, is not reported as success.
    CPLErrorReset();
    dataset.reset();  // closes and flushes
    if (CPLGetLastErrorType() >= CE_Failure) {
        return Fail(report, path + ": " + QuietErrors::Last("writing failed"));
    }
    report.ok = true;
    return true;
}
