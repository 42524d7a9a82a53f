// SPDX-License-Identifier: MIT
// The GDAL import: small GeoJSON (as text), Shapefile and DXF sources (through GDAL's own
// writers) made in the test, checked for counts, exact coordinates and the split of polygons
// into rings and multi-geometries into parts; the options; unreadable sources and cancelling,
// which must leave the model as it was; the files a source is made of.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <list>
#include <stdexcept>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gdal_priv.h>
#include <ogr_geometry.h>
#include <ogrsf_frmts.h>

#include "ExShapes.h"
#include "GdalImport.h"
#include "UtG2DefaultModel.h"
#include "UtG2Observer.h"

namespace fs = std::filesystem;

namespace {

using Points = std::vector<ZnV2DT<float>>;

// A fresh directory per test, removed afterwards.
class ImportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with the
        // example shapes unregistered.
        ASSERT_TRUE(RegisterExampleShapes());
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test name and the process id together keep tests that run in parallel processes out
        // of each other's files.
        m_Dir = fs::temp_directory_path() /
                (std::string("g2d-import-") + info->name() + "-" + std::to_string(::getpid()));
        // Clears what a killed run with the same process id may have left. A directory that does
        // not exist is no error for remove_all.
        fs::remove_all(m_Dir);
        fs::create_directories(m_Dir);
    }
    void TearDown() override { fs::remove_all(m_Dir); }

    std::string PathOf(const std::string& name) const { return (m_Dir / name).string(); }

    std::string WriteText(const std::string& name, const std::string& text) const
    {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the path is returned to a caller that opens the file. Binary mode keeps the text
        // byte for byte.
        std::ofstream(PathOf(name), std::ios::binary) << text;
        return PathOf(name);
    }

    // Writes one layer of `wkts` with GDAL's driver `driver`; a "pop" field holds 10 * index.
    std::string WriteWithGdal(const std::string& name, const char* driver,
                              OGRwkbGeometryType type, const std::vector<std::string>& wkts) const
    {
        GDALAllRegister();
        GDALDriver* d = GetGDALDriverManager()->GetDriverByName(driver);
        EXPECT_NE(d, nullptr) << driver;
        // The EXPECT above only records the failure, and an ASSERT cannot be used in a function
        // that returns a value. The explicit return keeps the null driver from being used; the
        // caller gets an empty path.
        if (d == nullptr) {
            return {};
        }
        const std::string path = PathOf(name);
        // The zero sizes and GDT_Unknown ask for a dataset without raster bands. The smart pointer
        // closes the dataset when the function returns, and closing is what completes the file on
        // disk, so the path can be read only after the return.
        GDALDatasetUniquePtr ds(d->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
        EXPECT_TRUE(ds) << CPLGetLastErrorMsg();
        OGRLayer* layer = ds->CreateLayer("shapes", nullptr, type, nullptr);
        EXPECT_NE(layer, nullptr) << CPLGetLastErrorMsg();
        // GDAL's DXF writer has a fixed set of fields and refuses new ones, so for DXF both the
        // field here and its value below are left out.
        if (std::string(driver) != "DXF") {
            OGRFieldDefn pop("pop", OFTInteger);
            layer->CreateField(&pop);
        }
        for (std::size_t i = 0; i < wkts.size(); ++i) {
            OGRFeatureUniquePtr feature(OGRFeature::CreateFeature(layer->GetLayerDefn()));
            OGRGeometry* geometry = nullptr;
            EXPECT_EQ(OGRGeometryFactory::createFromWkt(wkts[i].c_str(), nullptr, &geometry),
                      OGRERR_NONE);
            // The feature takes ownership of the geometry here, so it must not be deleted
            // separately.
            feature->SetGeometryDirectly(geometry);
            if (std::string(driver) != "DXF") {
                feature->SetField("pop", static_cast<int>(10 * i));
            }
            EXPECT_EQ(layer->CreateFeature(feature.get()), OGRERR_NONE) << CPLGetLastErrorMsg();
        }
        return path;
    }

    // Set in SetUp and deleted with all it holds in TearDown. Paths from PathOf are therefore
    // valid only while the test runs.
    fs::path m_Dir;
};

// The points of a model's shapes by kind. Each list keeps the model's order, but the order between
// a polyline and a circle is lost; a test that needs it uses InnerShapes.
struct Shapes
{
    std::vector<Points> polylines;
    std::vector<ZnV2DT<float>> circles;
};

// The drawn shapes of the model, each feature's inner shape in its place.
std::vector<ExShape*> InnerShapes(UtG2DefaultModel& model)
{
    // The pointers are borrowed from the model and hold only as long as it does. Entities that are
    // neither a feature nor a shape, such as the layers and the origin, do not appear, so the size
    // counts shapes alone.
    std::vector<ExShape*> inner;
    for (G2BsEntity* entity : model.GetAllElements()) {
        if (auto* feature = dynamic_cast<ExFeature*>(entity)) {
            // GetShape gives a const pointer while bare shapes come as mutable ones; the cast lets
            // both share one list. The tests only read through it.
            inner.push_back(const_cast<ExShape*>(feature->GetShape()));
        } else if (auto* shape = dynamic_cast<ExShape*>(entity)) {
            inner.push_back(shape);
        }
    }
    return inner;
}

// Copies the points out of what InnerShapes finds, so the result does not depend on the model
// staying alive. Shapes other than polylines and circles, for example texts, are dropped without a
// failure.
Shapes ShapesOf(UtG2DefaultModel& model)
{
    Shapes shapes;
    for (ExShape* entity : InnerShapes(model)) {
        auto* polyline = dynamic_cast<ExPolyline*>(entity);
        if (polyline != nullptr && polyline->GetPoints().empty()) {
            continue;  // the stand-in of a feature with nothing to draw
        }
        if (polyline != nullptr) {
            shapes.polylines.push_back(polyline->GetPoints());
        } else if (auto* circle = dynamic_cast<ExCircle*>(entity)) {
            shapes.circles.push_back(circle->GetCentre());
        }
    }
    return shapes;
}

// Compares exactly, without a tolerance. Expected values must therefore be the very floats the
// import should produce, not approximations of them.
void ExpectPoints(const Points& actual, const Points& expected)
{
    // Leaves the helper before the loop could index past the shorter list. It returns from this
    // function only; the calling test goes on.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(actual[i].x, expected[i].x);
        EXPECT_EQ(actual[i].y, expected[i].y);
    }
}

// One polygon with a hole, one line, one two-part line and a point, in the formats' own ways.
const char* const PolygonWithHole = "POLYGON ((0 0,8 0,8 6,0 6,0 0),(2 2,3 2,3 3,2 2))";
// The fractions 1.5, -2.25 and -7.125 are sums of powers of two, so they pass through text, double
// and float unchanged and can be compared with equality.
const char* const Line = "LINESTRING (1.5 -2.25,4 5,-7.125 3)";
const char* const TwoLines = "MULTILINESTRING ((10 10,11 11),(20 20,21 21,22 20))";
// A ring repeats its first point at the end: four corners make five points and four segments.
const Points Outer = {{0, 0}, {8, 0}, {8, 6}, {0, 6}, {0, 0}};
const Points Hole = {{2, 2}, {3, 2}, {3, 3}, {2, 2}};
const Points LinePoints = {{1.5F, -2.25F}, {4, 5}, {-7.125F, 3}};

TEST_F(ImportTest, FormatsSplitIntoRingsAndPartsWithExactCoordinates)
{
    // The polygon gives two rings, the line one polyline, the multi-line two parts and the point a
    // circle: four features, five polylines and one circle.
    const std::string geojson = WriteText("shapes.geojson", R"({"type": "FeatureCollection",
 "features": [
  {"type": "Feature", "properties": {"pop": 0}, "geometry":
    {"type": "Polygon", "coordinates": [[[0,0],[8,0],[8,6],[0,6],[0,0]], [[2,2],[3,2],[3,3],[2,2]]]}},
  {"type": "Feature", "properties": {"pop": 10}, "geometry":
    {"type": "LineString", "coordinates": [[1.5,-2.25],[4,5],[-7.125,3]]}},
  {"type": "Feature", "properties": {"pop": 20}, "geometry":
    {"type": "MultiLineString", "coordinates": [[[10,10],[11,11]], [[20,20],[21,21],[22,20]]]}},
  {"type": "Feature", "properties": {"pop": 30}, "geometry":
    {"type": "Point", "coordinates": [-3.5, 4.75]}}
 ]})");
    // Shapefile: one geometry type per file, and rings come back in its own winding order.
    const std::string shapefile = WriteWithGdal("shapes.shp", "ESRI Shapefile", wkbMultiPolygon,
                                                {PolygonWithHole, "MULTIPOLYGON (((30 0,31 0,31 1,30 0)),((40 0,41 0,41 1,40 0)))"});
    // The polygon is left out here, so the line is the first polyline expected from the DXF
    // source.
    const std::string dxf = WriteWithGdal("shapes.dxf", "DXF", wkbUnknown,
                                          {Line, TwoLines, "POINT (-3.5 4.75)"});

    // One source format with the counts its report must show. The polylines and circles are
    // checked twice, in the report and in the model itself.
    struct Row
    {
        const char* name;
        std::string path;
        std::size_t features, polylines, segments, circles;
        std::vector<Points> first;  ///< the first polylines expected, in order
    };
    // Segments are written as one term per polyline, each its point count less one. For GeoJSON
    // that is 4 for the outline, 3 for the hole, 2 for the line, then 1 and 2 for the two parts,
    // 12 in all. The Shapefile row lists no points because the ring direction is the format's own;
    // its rings are checked after the loop.
    const std::vector<Row> rows = {
        {"GeoJSON", geojson, 4, 5, 4 + 3 + 2 + 1 + 2, 1, {Outer, Hole, LinePoints}},
        {"Shapefile", shapefile, 2, 4, 4 + 3 + 3 + 3, 0, {}},
        // DXF keeps each part of the two-part line as an entity of its own.
        {"DXF", dxf, 4, 3, 2 + 1 + 2, 1, {LinePoints}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        UtG2DefaultModel model;
        ImportReport report;
        ASSERT_TRUE(ImportSource(row.path, {}, model, report)) << report.message;
        EXPECT_EQ(report.features, row.features);
        EXPECT_EQ(report.polylines, row.polylines);
        EXPECT_EQ(report.segments, row.segments);
        EXPECT_EQ(report.circles, row.circles);
        EXPECT_EQ(report.skipped, 0U);
        const Shapes shapes = ShapesOf(model);
        EXPECT_EQ(shapes.polylines.size(), row.polylines);
        EXPECT_EQ(shapes.circles.size(), row.circles);
        // The second bound keeps an import that came out short from being read past its end; the
        // missing polylines are already reported by the size check above.
        for (std::size_t i = 0; i < row.first.size() && i < shapes.polylines.size(); ++i) {
            SCOPED_TRACE(i);
            ExpectPoints(shapes.polylines[i], row.first[i]);
        }
        if (row.circles > 0) {
            EXPECT_EQ(shapes.circles[0].x, -3.5F);
            EXPECT_EQ(shapes.circles[0].y, 4.75F);
        }
    }

    // The Shapefile's rings: the outline and its hole, each closed, whatever the winding.
    UtG2DefaultModel model;
    ImportReport report;
    ASSERT_TRUE(ImportSource(shapefile, {}, model, report));
    const Shapes shapes = ShapesOf(model);
    // Two rings from the polygon with a hole and one from each triangle of the second feature. The
    // check is fatal because the lines below index into the list.
    ASSERT_EQ(shapes.polylines.size(), 4U);
    // The outline comes before its hole: five points for the rectangle, four for the triangular
    // hole. Reversing a ring changes neither its length nor the fact that it ends where it starts.
    EXPECT_EQ(shapes.polylines[0].size(), 5U);
    EXPECT_EQ(shapes.polylines[1].size(), 4U);
    for (const Points& ring : shapes.polylines) {
        EXPECT_EQ(ring.front().x, ring.back().x);
        EXPECT_EQ(ring.front().y, ring.back().y);
    }
}

TEST_F(ImportTest, OptionsFilterSimplifyReprojectAndSize)
{
    std::ostringstream zigzag;  // 201 points, within 0.01 of the line y = 0
    for (int i = 0; i <= 200; ++i) {
        // Even indices lie on y = 0 and odd ones on 0.01. The comma goes before each point but the
        // first, since JSON allows none after the last.
        zigzag << (i != 0 ? "," : "") << '[' << i << ',' << (i % 2 == 0 ? 0.0 : 0.01) << ']';
    }
    // The line comes first and the point second, so the circle is the last shape in the model,
    // which the calls to back() below rely on. The line runs from x = 0 to 200 and sets the width
    // of the extent.
    const std::string path = WriteText("options.geojson", R"({"type": "FeatureCollection",
 "features": [
  {"type": "Feature", "properties": {"name": "a", "pop": 5}, "geometry":
    {"type": "LineString", "coordinates": [)" + zigzag.str() + R"(]}},
  {"type": "Feature", "properties": {"name": "b", "pop": 50}, "geometry":
    {"type": "Point", "coordinates": [180, 0]}}
 ]})");

    struct Row
    {
        const char* name;
        ImportOptions options;
        std::size_t polylines, segments, circles;
    };
    // The filter keeps only feature b, whose pop is 50, so the line disappears and the circle
    // stays.
    ImportOptions filtered;
    filtered.where = "pop > 10";
    // Single quotes mark a string value in the filter's SQL syntax. Only feature a matches, so the
    // circle disappears.
    ImportOptions quoted;
    quoted.where = "name = 'a'";
    ImportOptions simplified;
    // The tolerance of 0.1 is ten times the zigzag's height, so each inner point can go. The 201
    // points shrink to the two ends, one segment, and the point feature is untouched.
    simplified.simplify = 0.1;
    const std::vector<Row> rows = {
        {"everything", {}, 1, 200, 1},
        {"numeric filter", filtered, 0, 0, 1},
        {"text filter", quoted, 1, 200, 0},
        {"simplified", simplified, 1, 1, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        UtG2DefaultModel model;
        ImportReport report;
        ASSERT_TRUE(ImportSource(path, row.options, model, report)) << report.message;
        EXPECT_EQ(report.polylines, row.polylines);
        EXPECT_EQ(report.segments, row.segments);
        EXPECT_EQ(report.circles, row.circles);
    }

    // Web Mercator puts longitude 180 at about 20037508 m; the circle keeps the given radius.
    ImportOptions mercator;
    mercator.targetSrs = "EPSG:3857";
    // The radius 2.5 and the tolerance 0.75 are exact as floats, so the checks below can use
    // equality. They also show that a size given in the options is not reprojected along with the
    // coordinates.
    mercator.pointRadius = 2.5;
    mercator.tolerance = 0.75;
    UtG2DefaultModel model;
    ImportReport report;
    ASSERT_TRUE(ImportSource(path, mercator, model, report)) << report.message;
    const std::vector<ExShape*> all = InnerShapes(model);
    ASSERT_EQ(all.size(), 2U);
    auto* circle = dynamic_cast<ExCircle*>(all.back());
    ASSERT_NE(circle, nullptr);
    // Between 2^24 and 2^25 neighbouring floats are 2 apart, so the centre cannot hold the exact
    // 20037508.34. The margin of 4 allows two such steps.
    EXPECT_NEAR(circle->GetCentre().x, 20037508.0F, 4.0F);
    EXPECT_EQ(circle->GetRadius(), 2.5F);
    EXPECT_EQ(circle->GetTolerance(), 0.75F);

    // Without sizes given, both follow the extent (200 units wide: 0.2).
    UtG2DefaultModel plain;
    ASSERT_TRUE(ImportSource(path, {}, plain, report));
    // The vector from InnerShapes is gone after this statement, but the shape belongs to the
    // model, so the pointer stays valid.
    auto* defaultCircle = dynamic_cast<ExCircle*>(InnerShapes(plain).back());
    ASSERT_NE(defaultCircle, nullptr);
    EXPECT_FLOAT_EQ(defaultCircle->GetRadius(), 0.2F);
}

TEST_F(ImportTest, FailuresLeaveTheModelAsItWas)
{
    // This file is sound, so in the rows that use it only the options can cause the failure. Its
    // layer takes the name good from the file, which the unknown layer row expects to see listed
    // in the message.
    const std::string good = WriteText("good.geojson", R"({"type": "FeatureCollection",
 "features": [{"type": "Feature", "properties": {"pop": 1}, "geometry":
   {"type": "LineString", "coordinates": [[0,0],[1,1]]}}]})");
    // Starts like a GeoJSON collection and then breaks the syntax, unlike the text file below,
    // which has nothing of a vector format in it.
    const std::string garbage = WriteText("garbage.geojson", "{\"type\": \"FeatureCollection\", [[[");
    const std::string text = WriteText("notes.txt", "nothing a vector driver reads\n");

    // One failing import and a part of the message that must name its cause: the file, the layer
    // or the option at fault.
    struct Row
    {
        const char* name;
        std::string path;
        ImportOptions options;
        const char* inMessage;
    };
    ImportOptions badLayer;
    badLayer.layers = {"roads"};
    ImportOptions badWhere;
    badWhere.where = "no_such_field = 3";
    ImportOptions badSrs;
    badSrs.targetSrs = "EPSG:not-a-code";
    ImportOptions badSimplify;
    badSimplify.simplify = -1.0;
    const std::vector<Row> rows = {
        {"missing file", PathOf("absent.geojson"), {}, "absent.geojson"},
        {"damaged GeoJSON", garbage, {}, "garbage.geojson"},
        {"not a vector source", text, {}, "notes.txt"},
        {"unknown layer", good, badLayer, "no layer \"roads\" (layers: good)"},
        {"filter on a missing field", good, badWhere, "--where"},
        {"unknown coordinate system", good, badSrs, "--t-srs"},
        {"negative simplification", good, badSimplify, "simplification"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        UtG2DefaultModel model;
        // The model starts with one segment of its own. A count of one afterwards shows that the
        // failed import neither added shapes nor cleared what was there.
        model.Add(new ExSegment(1, 2, 3, 4));
        ImportReport report;
        EXPECT_FALSE(ImportSource(row.path, row.options, model, report));
        EXPECT_FALSE(report.ok);
        EXPECT_NE(report.message.find(row.inMessage), std::string::npos) << report.message;
        EXPECT_EQ(model.GetAllElements().size(), 1U);
    }

    // A progress callback that says stop cancels; nothing is added.
    UtG2DefaultModel model;
    ImportReport report;
    int calls = 0;
    // The callback returns true to go on and false to stop. The first call raises calls to 1, and
    // 1 < 0 is false, so it stops at once; the count of exactly 1 below shows that it is not asked
    // again after that.
    EXPECT_FALSE(ImportSource(good, {}, model, report, [&calls](double) { return ++calls < 0; }));
    EXPECT_TRUE(report.cancelled);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(model.GetAllElements().empty());
    EXPECT_TRUE(IsVectorSource(good));
    EXPECT_FALSE(IsVectorSource(text));
}

// What a tool needs to refuse an output that is part of the source: every file of it. And a
// source that is not there says so in the system's words.
TEST_F(ImportTest, ReportListsTheSourceFilesAndAMissingSourceGivesTheSystemReason)
{
    // GDAL writes a Shapefile as several files with one base name, and the import is given only
    // the .shp. The report must still list the index and attribute files beside it.
    const std::string shp = WriteWithGdal("roads.shp", "ESRI Shapefile", wkbLineString,
                                          {"LINESTRING (0 0, 1 1)"});
    UtG2DefaultModel model;
    ImportReport report;
    ASSERT_TRUE(ImportSource(shp, {}, model, report)) << report.message;
    std::vector<std::string> names;
    for (const std::string& file : report.files) {
        // Only the file names are compared, so the test does not depend on how the report spells
        // the directory.
        names.push_back(fs::path(file).filename().string());
    }
    for (const char* part : {"roads.shp", "roads.shx", "roads.dbf"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), part), names.end()) << part;
    }

    // Counted after the successful import, because the failing one below goes into the same model
    // and must leave these shapes in place.
    const std::size_t held = model.GetAllElements().size();
    EXPECT_FALSE(ImportSource(PathOf("absent.geojson"), {}, model, report));
    EXPECT_NE(report.message.find("absent.geojson: No such file or directory"), std::string::npos)
        << report.message;
    EXPECT_EQ(model.GetAllElements().size(), held);
}

// A GeoPackage of two spatial layers and a table without geometry, made with GDAL: "towns"
// (points, "name" and "pop"), "rivers" (a two-part line, "name" only) and "notes".
std::string WriteAtlas(const std::string& path, const char* srs = "EPSG:4326")
{
    GDALAllRegister();
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GPKG");
    GDALDatasetUniquePtr ds(driver->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
    EXPECT_TRUE(ds) << CPLGetLastErrorMsg();
    OGRSpatialReference sr;
    sr.SetFromUserInput(srs);
    // The layers are created in the order towns, rivers, notes, and the tests expect the imported
    // layers in that order.
    OGRLayer* towns = ds->CreateLayer("towns", &sr, wkbPoint, nullptr);
    OGRFieldDefn name("name", OFTString), pop("pop", OFTInteger);
    towns->CreateField(&name);
    towns->CreateField(&pop);
    // The second name contains double quotes, so reading the attributes and writing the drawing
    // out both have to cope with them. Its pop of 10 falls below the filter used later, while New
    // York's is far above.
    const std::vector<std::tuple<const char*, int, const char*>> rows = {
        {"New York", 8000000, "POINT (1 2)"}, {"Quote \"Q\"", 10, "POINT (3 4)"}};
    for (const auto& [n, p, wkt] : rows) {
        OGRFeatureUniquePtr f(OGRFeature::CreateFeature(towns->GetLayerDefn()));
        f->SetField("name", n);
        f->SetField("pop", p);
        OGRGeometry* g = nullptr;
        OGRGeometryFactory::createFromWkt(wkt, nullptr, &g);
        f->SetGeometryDirectly(g);
        EXPECT_EQ(towns->CreateFeature(f.get()), OGRERR_NONE);
    }
    OGRLayer* rivers = ds->CreateLayer("rivers", &sr, wkbMultiLineString, nullptr);
    // Only the name field is created here. The missing pop is what makes a filter on pop
    // impossible to apply to this layer.
    rivers->CreateField(&name);
    // Declared after the dataset, so it is destroyed before it. A feature refers to its layer's
    // definition and should not outlive the dataset.
    OGRFeatureUniquePtr f(OGRFeature::CreateFeature(rivers->GetLayerDefn()));
    f->SetField("name", "Two parts");
    OGRGeometry* g = nullptr;
    OGRGeometryFactory::createFromWkt("MULTILINESTRING ((0 0,1 1),(2 2,3 3))", nullptr, &g);
    f->SetGeometryDirectly(g);
    EXPECT_EQ(rivers->CreateFeature(f.get()), OGRERR_NONE);
    // wkbNone creates a plain attribute table, with neither a geometry column nor a coordinate
    // system.
    OGRLayer* notes = ds->CreateLayer("notes", nullptr, wkbNone, nullptr);
    OGRFieldDefn text("text", OFTString);
    notes->CreateField(&text);
    OGRFeatureUniquePtr row(OGRFeature::CreateFeature(notes->GetLayerDefn()));
    row->SetField("text", "not drawn");
    EXPECT_EQ(notes->CreateFeature(row.get()), OGRERR_NONE);
    return path;
}

// Gives one entry for each drawn part, not for each source feature: a line of two parts counts
// twice. The pointers are borrowed from the model.
std::vector<const ExFeature*> FeaturesOf(UtG2DefaultModel& model)
{
    std::vector<const ExFeature*> features;
    for (G2BsEntity* entity : model.GetAllElements()) {
        if (auto* feature = dynamic_cast<const ExFeature*>(entity)) {
            features.push_back(feature);
        }
    }
    return features;
}

// Names in model order. A layer added twice would show up twice here, which is how the tests
// notice duplicates.
std::vector<std::string> LayersOf(UtG2DefaultModel& model)
{
    std::vector<std::string> names;
    for (G2BsEntity* entity : model.GetAllElements()) {
        if (auto* layer = dynamic_cast<const ExLayer*>(entity)) {
            names.push_back(layer->GetName());
        }
    }
    return names;
}

// Looks for a part of a note's text, so a note may say more than the test asks for. An empty list
// gives false.
bool HasNote(const ImportReport& report, const std::string& part)
{
    return std::any_of(report.notes.begin(), report.notes.end(),
                       [&](const std::string& note) { return note.find(part) != std::string::npos; });
}

// Every spatial layer, its features' attributes on each part, the bookkeeping that lets the
// exporter regroup them; tables without geometry skipped with a note.
TEST_F(ImportTest, LayersAttributesAndTablesOfAGeoPackage)
{
    const std::string gpkg = WriteAtlas(PathOf("atlas.gpkg"));
    UtG2DefaultModel model;
    ImportReport report;
    ASSERT_TRUE(ImportSource(gpkg, {}, model, report)) << report.message;
    EXPECT_EQ(LayersOf(model), (std::vector<std::string>{"towns", "rivers"}));
    EXPECT_TRUE(HasNote(report, "table notes has no geometry: skipped"));
    const std::vector<const ExFeature*> features = FeaturesOf(model);
    ASSERT_EQ(features.size(), 4U);  // two towns, the river's two parts
    // Towns come first and in the order written, so index 0 is New York, 1 the quoted name, and 2
    // and 3 the two parts of the river.
    const ExProperties* york = features[0]->GetProperties();
    EXPECT_EQ(york->layer, "towns");
    ASSERT_NE(york->Find("name"), nullptr);
    EXPECT_EQ(*york->Find("name"), "New York");
    // Attribute values are held as text, also for an integer field, so the number is compared as a
    // string.
    EXPECT_EQ(*york->Find("pop"), "8000000");
    EXPECT_EQ(*york->Find(kSourceAttribute), "1 Point S0.0,I0.0");
    EXPECT_EQ(*features[1]->GetProperties()->Find("name"), "Quote \"Q\"");
    // Both parts of the river carry the same properties, naming the two-part line.
    EXPECT_EQ(features[2]->GetProperties(), features[3]->GetProperties());
    EXPECT_EQ(*features[2]->GetProperties()->Find(kSourceAttribute), "1 MultiLineString:2 S0.0");
    // The origin is expected as the very first entity of the model, ahead of the layers and
    // features.
    auto* origin = dynamic_cast<const ExOrigin*>(model.GetAllElements().front());
    ASSERT_NE(origin, nullptr);
    EXPECT_EQ(origin->GetSrs(), "EPSG:4326");

    // Reprojecting a source with a table: the table has no coordinate system, and is skipped.
    ImportOptions mercator;
    mercator.targetSrs = "EPSG:3857";
    UtG2DefaultModel projected;
    ASSERT_TRUE(ImportSource(gpkg, mercator, projected, report)) << report.message;
    EXPECT_EQ(FeaturesOf(projected).size(), 4U);
    auto* projectedOrigin = dynamic_cast<const ExOrigin*>(projected.GetAllElements().front());
    ASSERT_NE(projectedOrigin, nullptr);
    EXPECT_EQ(projectedOrigin->GetSrs(), "EPSG:3857");

    // The drawing reads back as written.
    std::stringstream text;
    model.Write(text);
    UtG2DefaultModel again;
    again.Read(text);
    std::stringstream second;
    again.Write(second);
    // Compares two written texts rather than two models: write, read back, write again. str()
    // returns the whole buffer wherever reading has stopped, so the first text is still complete
    // here.
    EXPECT_EQ(text.str(), second.str());
}

// --layer in the order given, each once; --where on the layers that have its fields.
TEST_F(ImportTest, LayerChoiceAndFilterPerLayer)
{
    const std::string gpkg = WriteAtlas(PathOf("atlas.gpkg"));
    // One choice of layers and filter, with the layers and the number of drawn parts it must
    // leave. An empty note means that none is checked.
    struct Row
    {
        const char* name;
        std::vector<std::string> layers;
        std::string where;
        std::vector<std::string> expected;
        std::size_t features;
        const char* note;
    };
    // Rivers is asked for twice but must appear once: two parts and two towns give 4. The name
    // filter fits both layers but matches nothing in rivers, so that layer is absent from the
    // result. With pop > 100, New York stays and rivers, which has no pop, comes in unfiltered: 1
    // + 2 = 3, with a note saying so.
    const std::vector<Row> rows = {
        {"two layers, reversed", {"rivers", "towns", "rivers"}, "", {"rivers", "towns"}, 4, ""},
        {"one layer", {"towns"}, "", {"towns"}, 2, ""},
        {"filter on both", {}, "name = 'New York'", {"towns"}, 1, ""},
        {"filter on one", {}, "pop > 100", {"towns", "rivers"}, 3,
         "--where does not apply to layer rivers"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ImportOptions options;
        options.layers = row.layers;
        options.where = row.where;
        UtG2DefaultModel model;
        ImportReport report;
        ASSERT_TRUE(ImportSource(gpkg, options, model, report)) << report.message;
        EXPECT_EQ(LayersOf(model), row.expected);
        EXPECT_EQ(FeaturesOf(model).size(), row.features);
        if (*row.note != '\0') {
            EXPECT_TRUE(HasNote(report, row.note)) << (report.notes.empty() ? "" : report.notes[0]);
        }
    }
    // Refusals name what they cannot do; the model is untouched.
    struct Refusal
    {
        const char* name;
        ImportOptions options;
        const char* inMessage;
    };
    ImportOptions table, noField, noSrs;
    // Asking for the table by name is refused, whereas an import of the whole source passes over
    // it with a note.
    table.layers = {"notes"};
    // Neither spatial layer has a depth field, so the filter applies nowhere. That is an error,
    // unlike a filter that at least one layer can take.
    noField.where = "depth > 3";
    const std::vector<Refusal> refusals = {
        {"a table", table, "layer \"notes\" is a table without geometry"},
        {"a filter no layer takes", noField,
         "applies to no layer: layer towns (" /* GDAL's reason follows */},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        UtG2DefaultModel model;
        ImportReport report;
        EXPECT_FALSE(ImportSource(gpkg, refusal.options, model, report));
        EXPECT_NE(report.message.find(refusal.inMessage), std::string::npos) << report.message;
        // The filter row must name the second layer too, so that the user sees the reason for
        // each. The table row has no filter and passes by the first condition.
        EXPECT_TRUE(refusal.options.where.empty() ||
                    report.message.find("layer rivers") != std::string::npos)
            << report.message;
        EXPECT_TRUE(model.GetAllElements().empty());
    }
}

// Projected coordinates: the import says what floats lose and offers the offset; with it the
// drawing records the origin and keeps every coordinate to the float's resolution there.
TEST_F(ImportTest, OffsetKeepsProjectedCoordinates)
{
    const std::string path = WriteText("utm.geojson", R"({"type": "FeatureCollection",
 "crs": {"type": "name", "properties": {"name": "urn:ogc:def:crs:EPSG::32617"}},
 "features": [{"type": "Feature", "properties": {"id": 1}, "geometry":
   {"type": "LineString", "coordinates": [[500000.1, 3900000.3], [512345.7, 3912345.9]]}}]})");
    UtG2DefaultModel plain;
    ImportReport report;
    ASSERT_TRUE(ImportSource(path, {}, plain, report)) << report.message;
    // Between 2^21 and 2^22 floats are 0.25 apart, so a northing of 3912345.9 becomes 3912346, off
    // by 0.1 and thus above the limit of 0.05.
    EXPECT_GT(report.precisionLoss, 0.05);
    // The extent's middle is 506172.9, 3906173.1; the offset suggested is that point to the
    // nearest 10000.
    EXPECT_TRUE(HasNote(report, "--offset auto (here 510000,3910000)"))
        << (report.notes.empty() ? "no note" : report.notes[0]);

    for (const OffsetMode mode : {OffsetMode::Auto, OffsetMode::Given}) {
        ImportOptions options;
        // The two offset values are set in both rounds. In the Auto round the expected origin is
        // 510000, 3910000, which shows that they are ignored there.
        options.offset = mode;
        options.offsetX = 500000.0;
        options.offsetY = 3900000.0;
        UtG2DefaultModel model;
        ASSERT_TRUE(ImportSource(path, options, model, report)) << report.message;
        auto* origin = dynamic_cast<const ExOrigin*>(model.GetAllElements().front());
        ASSERT_NE(origin, nullptr);
        EXPECT_EQ(origin->GetSrs(), "EPSG:32617");
        const double ox = mode == OffsetMode::Auto ? 510000.0 : 500000.0;
        const double oy = mode == OffsetMode::Auto ? 3910000.0 : 3900000.0;
        EXPECT_EQ(origin->GetX(), ox);
        EXPECT_EQ(origin->GetY(), oy);
        // With the given offset the far point is stored as 12345.7, 12345.9, where floats are
        // about 0.001 apart, so rounding costs at most half of that.
        EXPECT_LT(report.precisionLoss, 0.001);
        const Shapes shapes = ShapesOf(model);
        ASSERT_EQ(shapes.polylines.size(), 1U);
        // The offset is a double, so the sum is done in double and adds no float rounding of its
        // own. Stored coordinate plus origin must give back the source coordinate.
        EXPECT_NEAR(shapes.polylines[0][1].x + ox, 512345.7, 0.001);
        EXPECT_NEAR(shapes.polylines[0][1].y + oy, 3912345.9, 0.001);
        // With an offset in use there is no precision left to warn about, so the note of the plain
        // import must be gone.
        EXPECT_TRUE(report.notes.empty());
    }
}

// A source without a coordinate system is given one with --s-srs, then reprojected.
TEST_F(ImportTest, SourceSrsLetsASourceWithoutOneBeReprojected)
{
    // The file is written without a coordinate system, so a reprojection has nothing to start from
    // until one is given.
    const std::string dxf = WriteWithGdal("plan.dxf", "DXF", wkbLineString, {"LINESTRING (0 0,1 1)"});
    ImportOptions toMercator;
    toMercator.targetSrs = "EPSG:3857";
    UtG2DefaultModel model;
    ImportReport report;
    EXPECT_FALSE(ImportSource(dxf, toMercator, model, report));
    EXPECT_NE(report.message.find("give it with --s-srs"), std::string::npos) << report.message;
    toMercator.sourceSrs = "EPSG:4326";
    // Uses the model of the refused attempt. The single polyline found below therefore also shows
    // that the refusal added nothing.
    ASSERT_TRUE(ImportSource(dxf, toMercator, model, report)) << report.message;
    const Shapes shapes = ShapesOf(model);
    ASSERT_EQ(shapes.polylines.size(), 1U);
    // One degree of longitude in Web Mercator is 6378137 * pi / 180, about 111319.49 m.
    EXPECT_NEAR(shapes.polylines[0][1].x, 111319.49, 0.1);
    ImportOptions badSource;
    badSource.sourceSrs = "EPSG:nothing";
    UtG2DefaultModel untouched;
    // No target system is set here: a source system that cannot be understood is refused even when
    // nothing is to be reprojected.
    EXPECT_FALSE(ImportSource(dxf, badSource, untouched, report));
    EXPECT_NE(report.message.find("--s-srs"), std::string::npos);
}

// DXF: the CAD layers with their colours, TEXT as texts with height and angle.
TEST_F(ImportTest, DxfLayersColoursAndText)
{
    GDALAllRegister();
    // The inner block below closes the dataset at its end. Without it the import would open a DXF
    // file that is not yet fully written.
    const std::string path = PathOf("plan.dxf");
    {
        GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("DXF");
        GDALDatasetUniquePtr ds(driver->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
        OGRLayer* layer = ds->CreateLayer("entities", nullptr, wkbUnknown, nullptr);
        // The third value is an OGR style string: PEN gives the line's colour, LABEL makes the
        // point a text with its size s, angle a and colour c. The quotes in the text are escaped
        // twice, once for C++ and once for the style string, so the text itself reads Room "A".
        const std::vector<std::tuple<const char*, const char*, const char*>> rows = {
            {"Walls", "LINESTRING (0 0,10 0)", "PEN(c:#ff0000)"},
            {"Notes", "POINT (2 3)", "LABEL(f:\"Arial\",t:\"Room \\\"A\\\"\",s:2.5g,a:30,c:#00ff00)"}};
        for (const auto& [cad, wkt, style] : rows) {
            OGRFeatureUniquePtr f(OGRFeature::CreateFeature(layer->GetLayerDefn()));
            f->SetField("Layer", cad);
            OGRGeometry* g = nullptr;
            OGRGeometryFactory::createFromWkt(wkt, nullptr, &g);
            f->SetGeometryDirectly(g);
            f->SetStyleString(style);
            EXPECT_EQ(layer->CreateFeature(f.get()), OGRERR_NONE) << CPLGetLastErrorMsg();
        }
    }
    UtG2DefaultModel model;
    ImportReport report;
    ASSERT_TRUE(ImportSource(path, {}, model, report)) << report.message;
    EXPECT_EQ(report.texts, 1U);
    std::vector<std::tuple<std::string, int, int, int>> layers;
    for (G2BsEntity* entity : model.GetAllElements()) {
        if (auto* layer = dynamic_cast<const ExLayer*>(entity)) {
            layers.emplace_back(layer->GetName(), layer->GetRed(), layer->GetGreen(), layer->GetBlue());
        }
    }
    // Each layer must carry the colour of the entity on it, #ff0000 as 255, 0, 0 and #00ff00 as 0,
    // 255, 0, in the order the entities were written.
    EXPECT_EQ(layers, (std::vector<std::tuple<std::string, int, int, int>>{
                          {"Walls", 255, 0, 0}, {"Notes", 0, 255, 0}}));
    const std::vector<const ExFeature*> features = FeaturesOf(model);
    ASSERT_EQ(features.size(), 2U);
    // The text was written second, so it is feature 1. It must arrive as a text shape, not as the
    // circle that a plain point becomes.
    auto* text = dynamic_cast<const ExText*>(features[1]->GetShape());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetText(), "Room \"A\"");
    EXPECT_EQ(text->GetHeight(), 2.5F);
    EXPECT_EQ(text->GetAngle(), 30.0F);
    EXPECT_EQ(text->GetAnchor().x, 2.0F);
    EXPECT_EQ(features[1]->GetProperties()->layer, "Notes");
}

}  // namespace

// Every coordinate finite as a float is kept (3.2e38 is a finite float; a double just above
// FLT_MAX rounds to it); a point that is not splits its line into the finite runs.
TEST_F(ImportTest, EveryFiniteCoordinateIsKept)
{
    const std::string path = WriteText("big.geojson", R"({"type": "FeatureCollection",
 "features": [
  {"type": "Feature", "properties": {}, "geometry":
   {"type": "LineString", "coordinates": [[0,0],[3.2e38,-3.2e38],[3.4028235e38,1]]}},
  {"type": "Feature", "properties": {}, "geometry":
   {"type": "LineString", "coordinates": [[0,0],[1,1],[1e39,2],[3,3],[4,4],[5,-1e300]]}},
  {"type": "Feature", "properties": {}, "geometry": {"type": "Point", "coordinates": [3.3e38, 2]}},
  {"type": "Feature", "properties": {}, "geometry": {"type": "Point", "coordinates": [7, 1e39]}}
 ]})");
    UtG2DefaultModel model;
    ImportReport report;
    ASSERT_TRUE(ImportSource(path, {}, model, report)) << report.message;
    const Shapes shapes = ShapesOf(model);
    const float max = std::numeric_limits<float>::max();
    // The first line stays whole. The second loses its third and sixth points, which leaves the
    // runs 0,0 to 1,1 and 3,3 to 4,4, so three polylines in all.
    ASSERT_EQ(shapes.polylines.size(), 3U);
    // The double 3.4028235e38 lies just above the largest float but less than half a step away, so
    // it rounds to that float and not to infinity.
    ExpectPoints(shapes.polylines[0], {{0, 0}, {3.2e38F, -3.2e38F}, {max, 1}});
    ExpectPoints(shapes.polylines[1], {{0, 0}, {1, 1}});
    ExpectPoints(shapes.polylines[2], {{3, 3}, {4, 4}});
    ASSERT_EQ(shapes.circles.size(), 1U);
    EXPECT_EQ(shapes.circles[0].x, 3.3e38F);
    EXPECT_EQ(report.skipped, 3U) << "two points of the second line, one point feature";
}

// The model owns each shape from the moment Add stored it, and a failed import (the model
// refuses a shape, an observer throws, the callback cancels while the shapes are stored) leaves
// the model as it was, with no shape leaked or deleted twice (the sanitizer run checks).
TEST_F(ImportTest, AFailedStoreLeavesTheModelAsItWas)
{
    std::string text = R"({"type": "FeatureCollection", "features": [)";
    // 1500 shapes are enough to get past both the 700th store and the progress call at 1024 with
    // more still to come, so the failures fall in the middle of storing.
    for (int i = 0; i < 1500; ++i) {
        text += std::string(i == 0 ? "" : ",") +
                R"({"type": "Feature", "properties": {}, "geometry": {"type": "LineString", "coordinates": [[)" +
                std::to_string(i) + ",0],[" + std::to_string(i) + ",1]]}}";
    }
    text += "]}";
    const std::string path = WriteText("many.geojson", text);

    // Refuses the `refuseAt`-th Add (counting from 0); -1: none.
    class Picky : public UtG2DefaultModel
    {
    public:
        using UtG2DefaultModel::Add;
        bool Add(G2BsEntity* entity) override
        {
            // The count goes up for refused calls too. A refused entity never reaches the base
            // class, so the model does not own it and freeing it is left to the caller. With
            // refuseAt at -1 nothing matches, because the count starts at 0 and only rises.
            return adds++ != refuseAt && UtG2DefaultModel::Add(entity);
        }
        int refuseAt = -1;
        int adds = 0;
    };
    // Throws from the `throwAt`-th announcement, once.
    class Throwing : public UtG2Observer
    {
    public:
        void Update(const std::string&) override
        {
            // The count moves on before the throw, so announcements that follow, such as those
            // made while the import is undone, pass without a second exception.
            if (heard++ == throwAt) {
                throw std::runtime_error("observer");
            }
        }
        int throwAt = -1;
        int heard = 0;
    };
    // One way for storing to fail. The indices count from 0, so 699 is the 700th, and -1 switches
    // that kind of failure off.
    struct Row
    {
        const char* name;
        int refuseAt;
        int throwAt;
        int cancelAt;  // progress calls before the one that cancels; -1: never
        bool throws;
    };
    const Row rows[] = {
        {"the model refuses the first shape", 0, -1, -1, false},
        {"the model refuses the 700th shape", 699, -1, -1, false},
        {"an observer throws at the first store", -1, 0, -1, true},
        {"an observer throws at the 700th store", -1, 699, -1, true},
        {"the callback cancels while storing", -1, -1, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Picky model;
        auto* mine = new ExSegment(1, 2, 3, 4);
        ASSERT_TRUE(model.Add(mine));
        Throwing observer;
        observer.throwAt = row.throwAt;
        // Registered only after the first segment was added, so the observer's count starts with
        // the import's own announcements.
        model.AddListener(&observer);
        model.refuseAt = row.refuseAt < 0 ? -1 : row.refuseAt + 1;  // after `mine`
        // The segment above used index 0, so the import's first Add has index 1. This is why
        // refuseAt is shifted by one: 699 becomes 700.
        model.adds = 1;
        int progressCalls = 0;
        // Returns true to go on. With cancelAt at -1 the middle condition fails and it never
        // stops; with 0 the first call above 0.9 finds 0 >= 0 and cancels.
        const ImportProgress progress = [&](double fraction) {
            // Reading reports fractions up to 0.9; storing above it, every 1024 shapes.
            return !(fraction > 0.9 && row.cancelAt >= 0 && progressCalls++ >= row.cancelAt);
        };
        ImportReport report;
        bool ok = true;
        bool threw = false;
        try {
            ok = ImportSource(path, {}, model, report, progress);
        } catch (const std::runtime_error&) {
            threw = true;
        }
        EXPECT_EQ(threw, row.throws);
        // The segment alone accounts for 1. A failure at the first shape must still have tried one
        // more; the others must have got beyond 700, which shows that there was real work to undo.
        EXPECT_GT(model.adds, row.refuseAt == 0 || row.throwAt == 0 ? 1 : 700) << "stored some";
        EXPECT_EQ(report.cancelled, row.cancelAt >= 0);
        // After an exception ok still has its starting value, because the assignment never took
        // place, so the result is checked only when the call returned.
        if (!threw) {
            EXPECT_FALSE(ok);
            EXPECT_FALSE(report.ok);
        }
        // The observer is declared after the model and destroyed before it, so it has to be taken
        // off first or the model would keep a pointer to a dead object.
        model.RemoveListener(&observer);
        const std::list<G2BsEntity*> all = model.GetAllElements();
        EXPECT_EQ(all.size(), 1U) << "the model is as it was";
        // Compares the pointer: the entity left must be the same segment that was there before,
        // not an equal one put in its place.
        EXPECT_EQ(all.front(), mine);
    }
}
