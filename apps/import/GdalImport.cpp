// SPDX-License-Identifier: MIT
#include "GdalImport.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include <cpl_error.h>
#include <gdal_priv.h>
#include <ogr_featurestyle.h>
#include <ogr_geometry.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include "ExShapes.h"
#include "GdalQuietErrors.h"
#include "UtG2DefaultModel.h"

namespace {

void RegisterDrivers()
{
    static const bool registered = [] {
        GDALAllRegister();
        return true;
    }();
    (void)registered;
}

GDALDatasetUniquePtr OpenVector(const std::string& path)
{
    RegisterDrivers();
    return GDALDatasetUniquePtr(GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
}

// One part of a feature, in the source's coordinates, waiting for the extent and the offset.
struct Part
{
    enum Kind
    {
        Line,
        Point,
        Label,
    } kind = Line;
    std::vector<double> xy;  // x0 y0 x1 y1 ...
    float height = 0.0F, angle = 0.0F;
    std::string text;
};

// A source feature: its properties (the bookkeeping attribute added once its parts are known)
// and its parts.
struct PendingFeature
{
    std::shared_ptr<ExProperties> properties;
    std::vector<Part> parts;
};

// A source coordinate as a float: false when it is not finite as a float (NaN, an infinity,
// or beyond the float range once rounded to nearest). A double just above FLT_MAX that rounds
// to it is kept as FLT_MAX, without the undefined narrowing.
bool ToFloat(double value, float& out)
{
    constexpr double kMax = std::numeric_limits<float>::max();
    // Half a unit in the last place above FLT_MAX: from there on the nearest float is inf.
    constexpr double kRoundsToMax = 340282356779733661637539395458142568448.0;
    if (!std::isfinite(value) || std::fabs(value) >= kRoundsToMax) {
        return false;
    }
    out = std::fabs(value) <= kMax ? static_cast<float>(value)
                                   : static_cast<float>(value < 0.0 ? -kMax : kMax);
    return true;
}

bool Representable(double x, double y)
{
    float fx = 0.0F, fy = 0.0F;
    return ToFloat(x, fx) && ToFloat(y, fy);
}

// A coordinate once the offset is taken away, as a float; one that the offset took beyond the
// float range (only a given offset far from the data can) is held at the float's largest.
float OffsetFloat(double value, double offset)
{
    float out = 0.0F;
    if (ToFloat(value - offset, out)) {
        return out;
    }
    return value - offset < 0.0 ? -std::numeric_limits<float>::max()
                                : std::numeric_limits<float>::max();
}

// Splits one geometry into parts, appended to `out`, and says how they make it up (the
// geometry of kSourceAttribute's value).
class Splitter
{
public:
    Splitter(std::vector<Part>& out, ImportReport& report) : m_Out(out), m_Report(report) {}

    // The structure of `geometry` as stored: "Point", "LineString", "Polygon:<rings>",
    // "MultiPoint:<n>", "MultiLineString:<n>", "MultiPolygon:<rings>,<rings>...",
    // "Parts:<n>" (any other collection); empty when nothing was stored.
    std::string Add(const OGRGeometry* geometry)
    {
        if (geometry == nullptr || geometry->IsEmpty()) {
            return {};
        }
        if (geometry->hasCurveGeometry()) {
            std::unique_ptr<OGRGeometry> linear(geometry->getLinearGeometry());
            if (linear && !linear->hasCurveGeometry()) {
                return Add(linear.get());
            }
            ++m_Report.skipped;
            return {};
        }
        const std::size_t before = m_Out.size();
        switch (wkbFlatten(geometry->getGeometryType())) {
        case wkbPoint: {
            const OGRPoint* p = geometry->toPoint();
            return AddPoint(p->getX(), p->getY()) ? "Point" : "";
        }
        case wkbLineString:
        case wkbLinearRing: {
            std::size_t runs = 0;
            AddCurve(*geometry->toSimpleCurve(), &runs);
            return runs == 0 ? "" : runs == 1 ? "LineString" : "MultiLineString:" + std::to_string(runs);
        }
        case wkbPolygon:
        case wkbTriangle: {
            const std::size_t rings = AddPolygon(*geometry->toPolygon());
            return rings > 0 ? "Polygon:" + std::to_string(rings) : "";
        }
        case wkbMultiPolygon: {
            std::string counts;
            for (const OGRGeometry* part : *geometry->toGeometryCollection()) {
                counts += (counts.empty() ? "" : ",") +
                          std::to_string(wkbFlatten(part->getGeometryType()) == wkbPolygon
                                             ? AddPolygon(*part->toPolygon())
                                             : 0);
            }
            return m_Out.size() > before ? "MultiPolygon:" + counts : "";
        }
        case wkbMultiPoint:
        case wkbMultiLineString:
        case wkbGeometryCollection: {
            for (const OGRGeometry* part : *geometry->toGeometryCollection()) {
                Flatten(part);
            }
            const std::size_t n = m_Out.size() - before;
            const auto type = wkbFlatten(geometry->getGeometryType());
            const char* name = type == wkbMultiPoint        ? "MultiPoint:"
                               : type == wkbMultiLineString ? "MultiLineString:"
                                                            : "Parts:";
            return n > 0 ? name + std::to_string(n) : "";
        }
        case wkbPolyhedralSurface:
        case wkbTIN: {
            std::unique_ptr<OGRGeometry> faces(
                OGRGeometryFactory::forceToMultiPolygon(geometry->clone()));
            if (faces && wkbFlatten(faces->getGeometryType()) == wkbMultiPolygon) {
                return Add(faces.get());
            }
            ++m_Report.skipped;
            return {};
        }
        default:
            ++m_Report.skipped;
            return {};
        }
    }

    // A label at a point: a text.
    bool AddLabel(double x, double y, float height, float angle, std::string text)
    {
        if (!Representable(x, y)) {
            ++m_Report.skipped;
            return false;
        }
        Part part;
        part.kind = Part::Label;
        part.xy = {x, y};
        part.height = height;
        part.angle = angle;
        part.text = std::move(text);
        m_Out.push_back(std::move(part));
        ++m_Report.texts;
        return true;
    }

private:
    // Any geometry inside a collection, its parts in order.
    void Flatten(const OGRGeometry* geometry)
    {
        if (geometry == nullptr || geometry->IsEmpty()) {
            return;
        }
        switch (wkbFlatten(geometry->getGeometryType())) {
        case wkbPoint:
            AddPoint(geometry->toPoint()->getX(), geometry->toPoint()->getY());
            break;
        case wkbLineString:
        case wkbLinearRing:
            AddCurve(*geometry->toSimpleCurve());
            break;
        case wkbPolygon:
        case wkbTriangle:
            AddPolygon(*geometry->toPolygon());
            break;
        case wkbMultiPoint:
        case wkbMultiLineString:
        case wkbMultiPolygon:
        case wkbGeometryCollection:
            for (const OGRGeometry* part : *geometry->toGeometryCollection()) {
                Flatten(part);
            }
            break;
        default:
            ++m_Report.skipped;
            break;
        }
    }

    std::size_t AddPolygon(const OGRPolygon& polygon)
    {
        std::size_t rings = 0;
        for (const OGRLinearRing* ring : polygon) {
            AddCurve(*ring, &rings);
        }
        return rings;
    }

    bool AddPoint(double x, double y)
    {
        if (!Representable(x, y)) {
            ++m_Report.skipped;
            return false;
        }
        Part part;
        part.kind = Part::Point;
        part.xy = {x, y};
        m_Out.push_back(std::move(part));
        ++m_Report.circles;
        return true;
    }

    // Each run of finite points becomes a polyline of its own: a point that is not finite is
    // left out (and counted as skipped) without joining its neighbours by a false line. True
    // when anything was kept; `runs` counts the polylines made.
    bool AddCurve(const OGRSimpleCurve& curve, std::size_t* runs = nullptr)
    {
        const int n = curve.getNumPoints();
        Part part;
        part.xy.reserve(n > 0 ? 2 * static_cast<std::size_t>(n) : 0U);
        std::size_t made = 0;
        for (int i = 0; i < n; ++i) {
            const double x = curve.getX(i), y = curve.getY(i);
            if (Representable(x, y)) {
                part.xy.push_back(x);
                part.xy.push_back(y);
                continue;
            }
            ++m_Report.skipped;
            made += AddRun(part) ? 1 : 0;
        }
        made += AddRun(part) ? 1 : 0;
        if (runs != nullptr) {
            *runs += made;
        }
        return made > 0;
    }

    bool AddRun(Part& part)
    {
        if (part.xy.empty()) {
            return false;
        }
        m_Report.segments += part.xy.size() / 2 - 1;
        ++m_Report.polylines;
        m_Out.push_back(std::move(part));
        part = Part();
        return true;
    }

    std::vector<Part>& m_Out;
    ImportReport& m_Report;
};

// The type of a field as kSourceAttribute's value keeps it: a letter for the type, one for a
// subtype, the width and precision, and "n" for a null value or "u" for a field not set.
std::string FieldCode(const OGRFeature& feature, int index)
{
    const OGRFieldDefn* field = feature.GetFieldDefnRef(index);
    std::string code;
    switch (field->GetType()) {
    case OFTInteger:
        code = "I";
        break;
    case OFTInteger64:
        code = "L";
        break;
    case OFTReal:
        code = "R";
        break;
    case OFTDate:
        code = "D";
        break;
    case OFTTime:
        code = "T";
        break;
    case OFTDateTime:
        code = "W";
        break;
    default:
        code = "S";  // strings, lists and binary go out as the text OGR gives them
        break;
    }
    switch (field->GetSubType()) {
    case OFSTBoolean:
        code += "b";
        break;
    case OFSTInt16:
        code += "h";
        break;
    case OFSTFloat32:
        code += "f";
        break;
    case OFSTJSON:
        code += "j";
        break;
    default:
        break;
    }
    code += std::to_string(field->GetWidth()) + "." + std::to_string(field->GetPrecision());
    if (!feature.IsFieldSet(index)) {
        code += "u";
    } else if (feature.IsFieldNull(index)) {
        code += "n";
    }
    return code;
}

// Hands each part of the feature's style to `visit` until it returns true; false when the
// feature has no style, or no part made `visit` return true.
template <typename Visit>
bool AnyStylePart(OGRFeature& feature, Visit visit)
{
    const char* style = feature.GetStyleString();
    if (style == nullptr || *style == '\0') {
        return false;
    }
    OGRStyleMgr manager;
    if (!manager.InitFromFeature(&feature)) {
        return false;
    }
    for (int i = 0; i < manager.GetPartCount(); ++i) {
        std::unique_ptr<OGRStyleTool> tool(manager.GetPart(i));
        if (tool && visit(*tool)) {
            return true;
        }
    }
    return false;
}

// The colour a feature's style gives it (a pen, a brush or a label), if any.
bool StyleColour(OGRFeature& feature, int& r, int& g, int& b)
{
    return AnyStylePart(feature, [&](OGRStyleTool& tool) {
        GBool unset = TRUE;
        const char* colour = nullptr;
        if (tool.GetType() == OGRSTCPen) {
            colour = static_cast<OGRStylePen&>(tool).Color(unset);
        } else if (tool.GetType() == OGRSTCBrush) {
            colour = static_cast<OGRStyleBrush&>(tool).ForeColor(unset);
        } else if (tool.GetType() == OGRSTCLabel) {
            colour = static_cast<OGRStyleLabel&>(tool).ForeColor(unset);
        }
        int a = 0;
        return !unset && colour != nullptr && tool.GetRGBFromString(colour, r, g, b, a);
    });
}

// The label of a point feature's style (DXF TEXT and MTEXT come so), if any: the first label
// part decides.
bool StyleLabel(OGRFeature& feature, float& height, float& angle, std::string& text)
{
    const char* style = feature.GetStyleString();
    if (style == nullptr || std::strstr(style, "LABEL") == nullptr) {
        return false;
    }
    bool found = false;
    AnyStylePart(feature, [&](OGRStyleTool& tool) {
        if (tool.GetType() != OGRSTCLabel) {
            return false;
        }
        auto& label = static_cast<OGRStyleLabel&>(tool);
        label.SetUnit(OGRSTUGround, 1.0);
        GBool unset = TRUE;
        const char* string = label.TextString(unset);
        if (!unset && string != nullptr) {
            text = string;
            const double size = label.Size(unset);
            height = static_cast<float>(!unset && std::isfinite(size) && size > 0.0 ? size : 1.0);
            const double degrees = label.Angle(unset);
            angle = static_cast<float>(!unset && std::isfinite(degrees) ? degrees : 0.0);
            found = true;
        }
        return true;  // the first label part decides
    });
    return found;
}

// The text of a coordinate system the exporter gives back to GDAL: "AUTHORITY:CODE" where the
// system has one, its WKT otherwise.
std::string SrsText(const OGRSpatialReference& srs)
{
    const char* authority = srs.GetAuthorityName(nullptr);
    const char* code = srs.GetAuthorityCode(nullptr);
    if (authority != nullptr && code != nullptr) {
        return std::string(authority) + ":" + code;
    }
    char* wkt = nullptr;
    std::string text;
    if (srs.exportToWkt(&wkt) == OGRERR_NONE && wkt != nullptr) {
        text = wkt;
    }
    CPLFree(wkt);
    return text;
}

// Distinct colours for the layers of a source that has none.
void PaletteColour(std::size_t index, int& r, int& g, int& b)
{
    static const int palette[][3] = {{31, 119, 180}, {255, 127, 14}, {44, 160, 44},
                                     {214, 39, 40},  {148, 103, 189}, {140, 86, 75},
                                     {227, 119, 194}, {127, 127, 127}, {188, 189, 34},
                                     {23, 190, 207}};
    const auto& colour = palette[index % (sizeof(palette) / sizeof(palette[0]))];
    r = colour[0];
    g = colour[1];
    b = colour[2];
}

// How far coordinates move when rounded to floats after the offset (ox, oy) is taken away.
double FloatLoss(const std::vector<PendingFeature>& features, double ox, double oy)
{
    double loss = 0.0;
    for (const PendingFeature& feature : features) {
        for (const Part& part : feature.parts) {
            for (std::size_t i = 0; i + 1 < part.xy.size(); i += 2) {
                const double x = part.xy[i] - ox, y = part.xy[i + 1] - oy;
                const double dx = std::fabs(x - static_cast<double>(OffsetFloat(x, 0.0)));
                const double dy = std::fabs(y - static_cast<double>(OffsetFloat(y, 0.0)));
                loss = std::max(loss, std::max(dx, dy));
            }
        }
    }
    return loss;
}

std::string Number(double value)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%.10g", value);
    return text;
}

bool Fail(ImportReport& report, std::string message)
{
    report.ok = false;
    report.message = std::move(message);
    return false;
}

}  // namespace

const char* const kSourceAttribute = "@source";

bool IsVectorSource(const std::string& path)
{
    const QuietErrors quiet;
    RegisterDrivers();
    GDALDriverH driver = GDALIdentifyDriverEx(path.c_str(), GDAL_OF_VECTOR, nullptr, nullptr);
    return driver != nullptr;
}

bool ImportSource(const std::string& source, const ImportOptions& options, UtG2AbstractModel& model,
                  ImportReport& report, const ImportProgress& progress)
{
    report = ImportReport();
    const QuietErrors quiet;
    if (options.simplify < 0.0 || !std::isfinite(options.simplify)) {
        return Fail(report, "the simplification tolerance must be a number >= 0");
    }
    if (options.simplify > 0.0 && !OGRGeometryFactory::haveGEOS()) {
        return Fail(report, "simplification needs GDAL built with GEOS");
    }
    if (options.offset == OffsetMode::Given &&
        !(std::isfinite(options.offsetX) && std::isfinite(options.offsetY))) {
        return Fail(report, "the offset must be two finite numbers");
    }
    GDALDatasetUniquePtr dataset = OpenVector(source);
    if (!dataset) {
        // A name that is no file at all says so, rather than what GDAL made of it.
        struct stat st = {};
        if (::stat(source.c_str(), &st) != 0 && source.rfind("/vsi", 0) != 0) {
            const int error = errno;
            return Fail(report, source + ": " + std::generic_category().message(error));
        }
        return Fail(report, source + ": " +
                                QuietErrors::Last("not a vector source that GDAL can open"));
    }
    if (char** files = dataset->GetFileList()) {
        for (char** file = files; *file != nullptr; ++file) {
            report.files.emplace_back(*file);
        }
        CSLDestroy(files);
    }
    const bool dxf = dataset->GetDriver() != nullptr &&
                     std::strcmp(dataset->GetDriver()->GetDescription(), "DXF") == 0;

    // The layers asked for (each once, in the order given), or every layer with a geometry.
    std::vector<OGRLayer*> layers;
    const auto spatial = [](OGRLayer* layer) {
        return layer->GetLayerDefn()->GetGeomFieldCount() > 0;
    };
    if (!options.layers.empty()) {
        for (const std::string& name : options.layers) {
            OGRLayer* layer = dataset->GetLayerByName(name.c_str());
            if (layer == nullptr) {
                std::string names;
                for (OGRLayer* l : dataset->GetLayers()) {
                    names += (names.empty() ? "" : ", ") + std::string(l->GetName());
                }
                return Fail(report, source + ": no layer \"" + name + "\" (layers: " +
                                        (names.empty() ? "none" : names) + ")");
            }
            if (!spatial(layer)) {
                return Fail(report, source + ": layer \"" + name +
                                        "\" is a table without geometry");
            }
            if (std::find(layers.begin(), layers.end(), layer) == layers.end()) {
                layers.push_back(layer);
            }
        }
    } else {
        for (OGRLayer* l : dataset->GetLayers()) {
            if (spatial(l)) {
                layers.push_back(l);
            } else {
                report.notes.push_back(std::string("table ") + l->GetName() +
                                       " has no geometry: skipped");
            }
        }
    }

    std::unique_ptr<OGRSpatialReference> sourceSrs;
    if (!options.sourceSrs.empty()) {
        sourceSrs = std::make_unique<OGRSpatialReference>();
        if (sourceSrs->SetFromUserInput(options.sourceSrs.c_str()) != OGRERR_NONE) {
            return Fail(report, "--s-srs " + options.sourceSrs + ": " +
                                    QuietErrors::Last("not a coordinate system"));
        }
        sourceSrs->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    }
    std::unique_ptr<OGRSpatialReference> target;
    if (!options.targetSrs.empty()) {
        target = std::make_unique<OGRSpatialReference>();
        if (target->SetFromUserInput(options.targetSrs.c_str()) != OGRERR_NONE) {
            return Fail(report, "--t-srs " + options.targetSrs + ": " +
                                    QuietErrors::Last("not a coordinate system"));
        }
        target->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    }

    // The filter goes to each layer that has its fields, before counting, so that the count is
    // what will be read; a layer without them is read whole, and the user is told which.
    GIntBig total = 0;
    std::vector<std::string> unfiltered;
    // (A database driver takes any filter and fails only when it runs: counting runs it.)
    for (OGRLayer* layer : layers) {
        if (!options.where.empty()) {
            CPLErrorReset();
            GIntBig count = 0;
            if (layer->SetAttributeFilter(options.where.c_str()) == OGRERR_NONE &&
                ((count = layer->GetFeatureCount(TRUE)), CPLGetLastErrorType() < CE_Failure)) {
                total += std::max<GIntBig>(0, count);
                continue;
            }
            unfiltered.push_back(std::string("layer ") + layer->GetName() + " (" +
                                 QuietErrors::Last("rejected") + ")");
        }
        layer->SetAttributeFilter(nullptr);
        total += std::max<GIntBig>(0, layer->GetFeatureCount(TRUE));
    }
    if (!unfiltered.empty()) {
        std::string which;
        for (const std::string& u : unfiltered) {
            which += (which.empty() ? "" : "; ") + u;
        }
        if (unfiltered.size() == layers.size()) {
            return Fail(report, "--where " + options.where + " applies to no layer: " + which);
        }
        report.notes.push_back("--where does not apply to " + which + ": read whole");
    }
    CPLErrorReset();

    std::vector<PendingFeature> features;
    std::vector<std::string> layerNames;  // the drawing's layers, in the order first met
    std::vector<std::array<int, 3>> layerColours;
    std::vector<bool> layerColoured;
    std::string srsText;
    bool srsKnown = false;
    GIntBig done = 0;
    for (OGRLayer* layer : layers) {
        const OGRSpatialReference* layerSrs = sourceSrs ? sourceSrs.get() : layer->GetSpatialRef();
        std::unique_ptr<OGRCoordinateTransformation> transform;
        if (target) {
            if (layerSrs == nullptr) {
                return Fail(report, std::string("layer ") + layer->GetName() +
                                        " has no coordinate system to reproject from: give it "
                                        "with --s-srs");
            }
            OGRSpatialReference from(*layerSrs);
            from.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
            transform.reset(OGRCreateCoordinateTransformation(&from, target.get()));
            if (!transform) {
                return Fail(report, std::string("layer ") + layer->GetName() + ": " +
                                        QuietErrors::Last("no transformation to --t-srs"));
            }
        }
        const OGRSpatialReference* drawingSrs = target ? target.get() : layerSrs;
        const std::string layerSrsText = drawingSrs != nullptr ? SrsText(*drawingSrs) : "";
        if (!srsKnown) {
            srsText = layerSrsText;
            srsKnown = true;
        } else if (layerSrsText != srsText) {
            report.notes.push_back(std::string("layer ") + layer->GetName() +
                                   " has another coordinate system than the first layer; the "
                                   "drawing records the first one's (--t-srs makes them one)");
        }
        const int cadLayerField = dxf ? layer->GetLayerDefn()->GetFieldIndex("Layer") : -1;
        ++report.layers;
        layer->ResetReading();
        for (auto& feature : *layer) {
            ++report.features;
            ++done;
            PendingFeature pending;
            pending.properties = std::make_shared<ExProperties>();
            ExProperties& properties = *pending.properties;
            properties.layer = cadLayerField >= 0 && feature->IsFieldSetAndNotNull(cadLayerField)
                                   ? feature->GetFieldAsString(cadLayerField)
                                   : layer->GetName();
            std::string types;
            for (int i = 0; i < feature->GetFieldCount(); ++i) {
                properties.attributes.emplace_back(
                    feature->GetFieldDefnRef(i)->GetNameRef(),
                    feature->IsFieldSetAndNotNull(i) ? feature->GetFieldAsString(i) : "");
                types += (types.empty() ? "" : ",") + FieldCode(*feature, i);
            }
            OGRGeometry* geometry = feature->GetGeometryRef();
            if (geometry != nullptr && transform && geometry->transform(transform.get()) != OGRERR_NONE) {
                ++report.skipped;
                geometry = nullptr;
            }
            std::unique_ptr<OGRGeometry> simplified;
            if (geometry != nullptr && options.simplify > 0.0) {
                simplified.reset(geometry->SimplifyPreserveTopology(options.simplify));
                if (simplified) {
                    geometry = simplified.get();
                }
            }
            Splitter splitter(pending.parts, report);
            std::string structure;
            float height = 0.0F, angle = 0.0F;
            std::string text;
            if (geometry != nullptr && wkbFlatten(geometry->getGeometryType()) == wkbPoint &&
                !geometry->IsEmpty() && StyleLabel(*feature, height, angle, text)) {
                const OGRPoint* p = geometry->toPoint();
                structure = splitter.AddLabel(p->getX(), p->getY(), height, angle, std::move(text))
                                ? "Text"
                                : "";
            } else {
                structure = splitter.Add(geometry);
            }
            if (structure.empty()) {
                // Nothing to draw (no geometry, or none of it could be kept): the feature stays,
                // with its attributes, as a polyline of no point, which is never drawn or found.
                ++report.empty;
                pending.parts.emplace_back();
                structure = "None";
            }
            {
                auto known = std::find(layerNames.begin(), layerNames.end(), properties.layer);
                if (known == layerNames.end()) {
                    layerNames.push_back(properties.layer);
                    layerColours.push_back({0, 0, 0});
                    layerColoured.push_back(false);
                    known = layerNames.end() - 1;
                }
                const auto index = static_cast<std::size_t>(known - layerNames.begin());
                int r = 0, g = 0, b = 0;
                if (!layerColoured[index] && StyleColour(*feature, r, g, b)) {
                    layerColours[index] = {r, g, b};
                    layerColoured[index] = true;
                }
                // The source's feature id where it has one (unique in its layer, so the parts
                // of one feature are told from the next), the running number otherwise.
                const GIntBig fid = feature->GetFID();
                properties.attributes.emplace_back(
                    kSourceAttribute,
                    (fid != OGRNullFID ? std::to_string(fid) : "n" + std::to_string(features.size())) +
                        " " + structure + " " + (types.empty() ? "-" : types));
                features.push_back(std::move(pending));
            }
            // Reading the features is most of the work; storing them is the last tenth.
            if (progress && (done % 64 == 0 || done == total) &&
                !progress(total > 0 ? 0.9 * std::min(1.0, static_cast<double>(done) / total)
                                    : 0.0)) {
                report.cancelled = true;
                return Fail(report, source + ": reading cancelled");
            }
        }
        if (CPLGetLastErrorType() >= CE_Failure) {
            return Fail(report, source + ": " + QuietErrors::Last("reading failed"));
        }
    }
    if (report.empty > 0) {
        report.notes.push_back(std::to_string(report.empty) +
                               " features without a geometry to draw: kept with their "
                               "attributes as polylines of no point");
    }

    // The offset: none, the given one, or the centre of the extent rounded to a power of ten
    // below its size, so that a source that moved by less than that gets the same offset.
    double minX = HUGE_VAL, minY = HUGE_VAL, maxX = -HUGE_VAL, maxY = -HUGE_VAL;
    for (const PendingFeature& feature : features) {
        for (const Part& part : feature.parts) {
            for (std::size_t i = 0; i + 1 < part.xy.size(); i += 2) {
                minX = std::min(minX, part.xy[i]);
                maxX = std::max(maxX, part.xy[i]);
                minY = std::min(minY, part.xy[i + 1]);
                maxY = std::max(maxY, part.xy[i + 1]);
            }
        }
    }
    double autoX = 0.0, autoY = 0.0;
    if (minX <= maxX) {
        const double size = std::max(maxX - minX, maxY - minY);
        const double unit = size > 0.0 ? std::pow(10.0, std::floor(std::log10(size))) : 1.0;
        autoX = std::round((minX + maxX) / 2.0 / unit) * unit;
        autoY = std::round((minY + maxY) / 2.0 / unit) * unit;
    }
    double ox = 0.0, oy = 0.0;
    if (options.offset == OffsetMode::Auto) {
        ox = autoX;
        oy = autoY;
    } else if (options.offset == OffsetMode::Given) {
        ox = options.offsetX;
        oy = options.offsetY;
    }
    report.offsetX = ox;
    report.offsetY = oy;
    report.precisionLoss = FloatLoss(features, ox, oy);
    if (options.offset == OffsetMode::None && report.precisionLoss > 0.0) {
        const double withOffset = FloatLoss(features, autoX, autoY);
        if (withOffset * 4.0 < report.precisionLoss) {
            report.notes.push_back(
                "coordinates up to " +
                Number(std::max({std::fabs(minX), std::fabs(maxX), std::fabs(minY), std::fabs(maxY)})) +
                " move by up to " + Number(report.precisionLoss) +
                " in 32-bit floats; --offset auto (here " + Number(autoX) + "," + Number(autoY) +
                ") keeps them within " + Number(withOffset));
        }
    }

    // The entities: the origin, the layers, then every part as a feature.
    std::vector<std::unique_ptr<G2BsEntity>> entities;
    if (ox != 0.0 || oy != 0.0 || !srsText.empty()) {
        entities.push_back(std::make_unique<ExOrigin>(ox, oy, srsText));
    }
    for (std::size_t i = 0; i < layerNames.size(); ++i) {
        int r = layerColours[i][0], g = layerColours[i][1], b = layerColours[i][2];
        if (!layerColoured[i]) {
            PaletteColour(i, r, g, b);
        }
        entities.push_back(std::make_unique<ExLayer>(layerNames[i], r, g, b));
    }
    // Default sizes follow the extent of what was read: a map in degrees and a plan in
    // millimetres both get circles and pick reaches about a thousandth of their size.
    ZnMB2DT<float> extent;
    std::vector<std::unique_ptr<ExShape>> shapes;
    std::vector<const PendingFeature*> owners;
    for (PendingFeature& feature : features) {
        for (Part& part : feature.parts) {
            std::vector<ZnV2DT<float>> points;
            points.reserve(part.xy.size() / 2);
            for (std::size_t i = 0; i + 1 < part.xy.size(); i += 2) {
                points.emplace_back(OffsetFloat(part.xy[i], ox), OffsetFloat(part.xy[i + 1], oy));
                extent.Extend(points.back().x, points.back().y);
            }
            std::vector<double>().swap(part.xy);
            if (part.kind == Part::Line) {
                shapes.push_back(std::make_unique<ExPolyline>(std::move(points)));
            } else if (part.kind == Part::Label) {
                shapes.push_back(std::make_unique<ExText>(points[0].x, points[0].y, part.height,
                                                          part.angle, std::move(part.text)));
            } else {
                shapes.push_back(std::make_unique<ExCircle>(points[0].x, points[0].y, 0.0F));
            }
            owners.push_back(&feature);
        }
    }
    const double size = extent.valid ? std::max(static_cast<double>(extent.max.x) - extent.min.x,
                                                static_cast<double>(extent.max.y) - extent.min.y)
                                     : 0.0;
    const double fallback = size > 0.0 && std::isfinite(size) ? size / 1000.0 : 1.0;
    const auto radius = static_cast<float>(options.pointRadius >= 0.0 ? options.pointRadius : fallback);
    const auto tolerance = static_cast<float>(options.tolerance >= 0.0 ? options.tolerance : fallback);
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        std::unique_ptr<ExShape> shape = std::move(shapes[i]);
        if (auto* circle = dynamic_cast<ExCircle*>(shape.get())) {
            shape = std::make_unique<ExCircle>(circle->GetCentre().x, circle->GetCentre().y, radius,
                                               tolerance);
        } else {
            shape->SetTolerance(tolerance);
        }
        entities.push_back(std::make_unique<ExFeature>(std::move(shape), owners[i]->properties));
    }

    // Each entity is the model's from the moment Add stored it (even when an observer then
    // throws); on any failure the entities stored so far are taken out again and deleted, so
    // the model is left as it was.
    std::vector<G2BsEntity*> stored;
    stored.reserve(entities.size());
    const auto undo = [&model, &stored] {
        while (!stored.empty()) {
            G2BsEntity* entity = stored.back();
            stored.pop_back();
            try {
                delete model.Remove(entity);
            } catch (...) {  // an observer of the removal threw
                if (!model.Exist(entity)) {
                    delete entity;
                }
                throw;
            }
        }
    };
    try {
        for (std::unique_ptr<G2BsEntity>& entity : entities) {
            if (progress && (stored.size() + 1) % 1024 == 0 &&
                !progress(0.9 + 0.1 * static_cast<double>(stored.size() + 1) /
                                    static_cast<double>(entities.size()))) {
                undo();
                report.cancelled = true;
                return Fail(report, source + ": reading cancelled");
            }
            G2BsEntity* raw = entity.get();
            bool added = false;
            try {
                added = model.Add(raw);
            } catch (...) {
                if (model.Exist(raw)) {
                    stored.push_back(entity.release());  // stored before the throw: the model's
                }
                throw;
            }
            if (added || model.Exist(raw)) {
                stored.push_back(entity.release());  // the model owns it now
            }
            if (!added) {
                undo();
                return Fail(report, "the model refused an entity");
            }
        }
    } catch (...) {
        undo();
        throw;
    }
    report.ok = true;
    return true;
}
