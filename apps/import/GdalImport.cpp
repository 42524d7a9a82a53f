// SPDX-License-Identifier: MIT
#include "GdalImport.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include <cpl_error.h>
#include <gdal_priv.h>
#include <ogr_geometry.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include "ExShapes.h"
#include "UtG2DefaultModel.h"

namespace {

// GDAL reports through a per-thread handler; while one of these lives, messages are kept for
// the report instead of going to stderr.
class QuietErrors
{
public:
    QuietErrors()
    {
        CPLPushErrorHandler(CPLQuietErrorHandler);
        CPLErrorReset();
    }
    ~QuietErrors() { CPLPopErrorHandler(); }
    QuietErrors(const QuietErrors&) = delete;
    QuietErrors& operator=(const QuietErrors&) = delete;

    static std::string Last(const std::string& fallback)
    {
        const char* message = CPLGetLastErrorMsg();
        return message != nullptr && *message != '\0' ? std::string(message) : fallback;
    }
};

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

// A shape waiting for the extent of the whole source, which sets the default sizes.
struct Pending
{
    std::unique_ptr<ExShape> shape;
    bool point = false;
    float x = 0.0F, y = 0.0F;
};

// Splits one geometry into shapes, appended to `out`.
class Splitter
{
public:
    Splitter(std::vector<Pending>& out, ImportReport& report) : m_Out(out), m_Report(report) {}

    void Add(const OGRGeometry* geometry)
    {
        if (geometry == nullptr || geometry->IsEmpty()) {
            return;
        }
        if (geometry->hasCurveGeometry()) {
            std::unique_ptr<OGRGeometry> linear(geometry->getLinearGeometry());
            if (linear && !linear->hasCurveGeometry()) {
                Add(linear.get());
            } else {
                ++m_Report.skipped;
            }
            return;
        }
        switch (wkbFlatten(geometry->getGeometryType())) {
        case wkbPoint: {
            const OGRPoint* p = geometry->toPoint();
            AddPoint(p->getX(), p->getY());
            break;
        }
        case wkbLineString:
        case wkbLinearRing:
            AddCurve(*geometry->toSimpleCurve());
            break;
        case wkbPolygon:
        case wkbTriangle: {
            const OGRPolygon* polygon = geometry->toPolygon();
            for (const OGRLinearRing* ring : *polygon) {
                AddCurve(*ring);
            }
            break;
        }
        case wkbMultiPoint:
        case wkbMultiLineString:
        case wkbMultiPolygon:
        case wkbGeometryCollection: {
            for (const OGRGeometry* part : *geometry->toGeometryCollection()) {
                Add(part);
            }
            break;
        }
        case wkbPolyhedralSurface:
        case wkbTIN: {
            std::unique_ptr<OGRGeometry> faces(
                OGRGeometryFactory::forceToMultiPolygon(geometry->clone()));
            if (faces && wkbFlatten(faces->getGeometryType()) == wkbMultiPolygon) {
                Add(faces.get());
            } else {
                ++m_Report.skipped;
            }
            break;
        }
        default:
            ++m_Report.skipped;
            break;
        }
    }

private:
    // A source coordinate as a float: false when it is not finite as a float (NaN, an
    // infinity, or beyond the float range once rounded to nearest). A double just above
    // FLT_MAX that rounds to it is kept as FLT_MAX, without the undefined narrowing.
    static bool ToFloat(double value, float& out)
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

    void AddPoint(double x, double y)
    {
        Pending pending;
        if (!ToFloat(x, pending.x) || !ToFloat(y, pending.y)) {
            ++m_Report.skipped;
            return;
        }
        pending.point = true;
        m_Out.push_back(std::move(pending));
        ++m_Report.circles;
    }

    // Each run of finite points becomes a polyline of its own: a point that is not finite is
    // left out (and counted as skipped) without joining its neighbours by a false line.
    void AddCurve(const OGRSimpleCurve& curve)
    {
        const int n = curve.getNumPoints();
        std::vector<ZnV2DT<float>> points;
        points.reserve(n > 0 ? static_cast<std::size_t>(n) : 0U);
        for (int i = 0; i < n; ++i) {
            ZnV2DT<float> p(0.0F, 0.0F);
            if (ToFloat(curve.getX(i), p.x) && ToFloat(curve.getY(i), p.y)) {
                points.push_back(p);
                continue;
            }
            ++m_Report.skipped;
            AddRun(points);
        }
        AddRun(points);
    }

    void AddRun(std::vector<ZnV2DT<float>>& points)
    {
        if (points.empty()) {
            return;
        }
        m_Report.segments += points.size() - 1;
        ++m_Report.polylines;
        Pending pending;
        pending.shape = std::make_unique<ExPolyline>(std::move(points));
        m_Out.push_back(std::move(pending));
        points.clear();
    }

    std::vector<Pending>& m_Out;
    ImportReport& m_Report;
};

bool Fail(ImportReport& report, std::string message)
{
    report.ok = false;
    report.message = std::move(message);
    return false;
}

}  // namespace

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

    std::vector<OGRLayer*> layers;
    if (!options.layer.empty()) {
        OGRLayer* layer = dataset->GetLayerByName(options.layer.c_str());
        if (layer == nullptr) {
            std::string names;
            for (OGRLayer* l : dataset->GetLayers()) {
                names += (names.empty() ? "" : ", ") + std::string(l->GetName());
            }
            return Fail(report, source + ": no layer \"" + options.layer + "\" (layers: " +
                                    (names.empty() ? "none" : names) + ")");
        }
        layers.push_back(layer);
    } else {
        for (OGRLayer* l : dataset->GetLayers()) {
            layers.push_back(l);
        }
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

    // The filter goes to each layer before counting, so that the count is what will be read.
    GIntBig total = 0;
    for (OGRLayer* layer : layers) {
        if (layer->SetAttributeFilter(options.where.empty() ? nullptr : options.where.c_str()) !=
            OGRERR_NONE) {
            return Fail(report, "--where " + options.where + ": " +
                                    QuietErrors::Last("rejected by layer " +
                                                      std::string(layer->GetName())));
        }
        total += std::max<GIntBig>(0, layer->GetFeatureCount(TRUE));
    }

    std::vector<Pending> shapes;
    Splitter splitter(shapes, report);
    GIntBig done = 0;
    for (OGRLayer* layer : layers) {
        std::unique_ptr<OGRCoordinateTransformation> transform;
        if (target) {
            const OGRSpatialReference* layerSrs = layer->GetSpatialRef();
            if (layerSrs == nullptr) {
                return Fail(report, std::string("layer ") + layer->GetName() +
                                        " has no coordinate system to reproject from");
            }
            OGRSpatialReference from(*layerSrs);
            from.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
            transform.reset(OGRCreateCoordinateTransformation(&from, target.get()));
            if (!transform) {
                return Fail(report, std::string("layer ") + layer->GetName() + ": " +
                                        QuietErrors::Last("no transformation to --t-srs"));
            }
        }
        ++report.layers;
        layer->ResetReading();
        for (auto& feature : *layer) {
            ++report.features;
            ++done;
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
            splitter.Add(geometry);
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

    // Default sizes follow the extent of what was read: a map in degrees and a plan in
    // millimetres both get circles and pick reaches about a thousandth of their size.
    ZnMB2DT<float> extent;
    for (const Pending& p : shapes) {
        if (p.point) {
            extent.Extend(p.x, p.y);
        } else {
            const ZnMB2DT<float>& b = p.shape->GetBoundingBox();
            extent.Extend(b.min.x, b.min.y);
            extent.Extend(b.max.x, b.max.y);
        }
    }
    const double size = extent.valid ? std::max(static_cast<double>(extent.max.x) - extent.min.x,
                                                static_cast<double>(extent.max.y) - extent.min.y)
                                     : 0.0;
    const double fallback = size > 0.0 && std::isfinite(size) ? size / 1000.0 : 1.0;
    const auto radius = static_cast<float>(options.pointRadius >= 0.0 ? options.pointRadius : fallback);
    const auto tolerance = static_cast<float>(options.tolerance >= 0.0 ? options.tolerance : fallback);
    // Each shape is the model's from the moment Add stored it (even when an observer then
    // throws); on any failure the shapes stored so far are taken out again and deleted, so the
    // model is left as it was.
    std::vector<G2BsEntity*> stored;
    stored.reserve(shapes.size());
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
        for (Pending& p : shapes) {
            if (progress && (stored.size() + 1) % 1024 == 0 &&
                !progress(0.9 + 0.1 * static_cast<double>(stored.size() + 1) /
                                    static_cast<double>(shapes.size()))) {
                undo();
                report.cancelled = true;
                return Fail(report, source + ": reading cancelled");
            }
            if (p.point) {
                p.shape = std::make_unique<ExCircle>(p.x, p.y, radius, tolerance);
            } else {
                p.shape->SetTolerance(tolerance);
            }
            ExShape* shape = p.shape.get();
            bool added = false;
            try {
                added = model.Add(shape);
            } catch (...) {
                if (model.Exist(shape)) {
                    stored.push_back(p.shape.release());  // stored before the throw: the model's
                }
                throw;
            }
            if (added || model.Exist(shape)) {
                stored.push_back(p.shape.release());  // the model owns it now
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
