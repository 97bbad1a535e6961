// GeoJSON as a scene on a map's grid: where features land, in pixels worked
// out by hand, what the grid is, and what is refused and where.
#include <gtest/gtest.h>

#include <string>

#include "maps/Crs.h"
#include "maps/MapScene.h"
#include "scene/SceneJson.h"

namespace {

const char* const Crs = R"("crs": {"type": "name", "properties": {"name": "urn:ogc:def:crs:EPSG::32631"}})";

std::string Collection(const std::string& features, const std::string& crs = Crs)
{
    return "{\"type\": \"FeatureCollection\", " + crs + (crs.empty() ? "" : ", ") + "\"features\": [" + features +
           "]}";
}

Maps::TMap Map(const std::string& text, Maps::TMapOptions options)
{
    return Maps::ReadMap(Scene::ParseJson(text), options);
}

TEST(MapScene, FeaturesLandOnTheGridNorthUp)
{
    // Pixel (i, j) has its centre at (MinX + (i + 0.5) P, MaxY - (j + 0.5) P):
    // with MinX 1000, MaxY 2000 and P 2, the map point (1005, 1993) is the
    // centre of pixel (2, 3), the scene point (2, 3).
    Maps::TMapOptions options;
    options.Extent = Maps::TExtent{1000, 1900, 1200, 2000};
    options.PixelSize = 2;
    const Maps::TMap map = Map(Collection(R"(
        {"type": "Feature", "properties": {"sigma": 3, "kernel": "gauss", "weight": -2, "road": "A1"},
         "geometry": {"type": "Point", "coordinates": [1005, 1993, 12.5]}},
        {"type": "Feature", "properties": null,
         "geometry": {"type": "MultiPolygon", "coordinates": [[[[1000, 2000], [1010, 2000], [1010, 1990], [1000, 2000]],
                                                                [[1002, 1998], [1004, 1998], [1004, 1996], [1002, 1998]]]]}})"),
                               [&] {
                                   Maps::TMapOptions o = options;
                                   o.Sigma = 1;
                                   return o;
                               }());
    EXPECT_EQ(map.Scene.Width, 100);
    EXPECT_EQ(map.Scene.Height, 50);
    const auto geo = map.GeoTransform();
    EXPECT_EQ(geo, (std::array<double, 6>{1000, 2, 0, 2000, 0, -2}));
    ASSERT_EQ(map.Scene.Objects.size(), 3u);  // the point, then each ring, outer first
    const Scene::TSceneObject& point = map.Scene.Objects[0];
    EXPECT_EQ(point.Shape.Points[0].X, 2);
    EXPECT_EQ(point.Shape.Points[0].Y, 3);
    EXPECT_EQ(point.Shape.KernelWidth(), 1.5);  // 3 map units over a pixel of 2
    EXPECT_EQ(point.Shape.Kind(), Wiskunde::TKernelKind::GaussPoint);
    EXPECT_EQ(point.Weight, -0.5);  // -2 a point over a pixel of 2 by 2: per map unit
    const Scene::TSceneObject& outer = map.Scene.Objects[1];
    EXPECT_EQ(outer.Chain, Scene::TChain::Polygon);
    ASSERT_EQ(outer.Shape.Points.size(), 3u);  // the closing position dropped
    EXPECT_EQ(outer.Shape.Points[1].X, 4.5);
    EXPECT_EQ(outer.Shape.Points[1].Y, -0.5);
    EXPECT_EQ(outer.Shape.KernelWidth(), 0.5);  // --sigma 1, in map units
    EXPECT_EQ(map.Places[2], "features[1].geometry.coordinates[0][1]");
}

TEST(MapScene, WithoutAnExtentTheFeaturesAndAMarginInWholePixels)
{
    Maps::TMapOptions options;
    options.PixelSize = 10;
    options.Sigma = 6;  // a margin of 24 map units
    const Maps::TMap map = Map(Collection(R"({"type": "Feature", "properties": {},
        "geometry": {"type": "LineString", "coordinates": [[103, 207], [151, 260]]}})"),
                               options);
    // x: 103 - 24 = 79 down to 70, 151 + 24 = 175 up to 180; y: 207 - 24 =
    // 183 down to 180, 260 + 24 = 284 up to 290.
    EXPECT_EQ(map.GeoTransform(), (std::array<double, 6>{70, 10, 0, 290, 0, -10}));
    EXPECT_EQ(map.Scene.Width, 11);
    EXPECT_EQ(map.Scene.Height, 11);
}

TEST(MapScene, RefusesWithThePlaceOrTheOption)
{
    const std::string point = R"({"type": "Feature", "properties": {"sigma": 1},
                                  "geometry": {"type": "Point", "coordinates": [0, 0]}})";
    const auto with = [](const std::string& geometry) {
        return R"({"type": "Feature", "properties": {"sigma": 1}, "geometry": )" + geometry + "}";
    };
    struct Case {
        std::string text;
        Maps::TMapField field;
        std::string message;
        std::string extent = "";
        std::string crs = "";  // the grid's, as --crs gives it
    };
    const Case cases[] = {
        {R"({"type": "Feature", "geometry": null})", Maps::TMapField::File,
         "type: \"Feature\" is not \"FeatureCollection\": give the features in a FeatureCollection"},
        {Collection(with(R"({"type": "GeometryCollection", "geometries": []})")), Maps::TMapField::File,
         "features[0].geometry.type: 'GeometryCollection' is not Point, MultiPoint, LineString, MultiLineString, "
         "Polygon or MultiPolygon"},
        {Collection(with(R"({"type": "LineString", "coordinates": []})")), Maps::TMapField::File,
         "features[0].geometry.coordinates: a LineString has 2 or more positions, not 0"},
        {Collection(with(R"({"type": "MultiPoint", "coordinates": []})")), Maps::TMapField::File,
         "features[0].geometry.coordinates: empty: a MultiPoint needs at least one part"},
        {Collection(with(R"({"type": "Polygon", "coordinates": [[[0, 0], [5, 0], [5, 5], [0, 1]]]})")),
         Maps::TMapField::File,
         "features[0].geometry.coordinates[0]: the ring is not closed: its last position (0, 1) is not its first "
         "(0, 0)"},
        {Collection(with(R"({"type": "LineString", "coordinates": [[0, 0], [5, 0, 1]]})")), Maps::TMapField::File,
         "features[0].geometry.coordinates[1]: a position of 3 numbers among positions of 2"},
        {Collection(with(R"({"type": "Point", "coordinates": [0]})")), Maps::TMapField::File,
         "features[0].geometry.coordinates: a position has 2 or 3 numbers ([x, y] or [x, y, z]), not 1"},
        {Collection(point + R"(, {"type": "Feature", "properties": {}, "geometry": null})"), Maps::TMapField::File,
         "features[1].geometry: null: a feature without a geometry has no place on a map"},
        {Collection(R"({"type": "Feature", "properties": {"sigma": "2"}, "geometry": {"type": "Point", "coordinates": [0, 0]}})"),
         Maps::TMapField::File, "features[0].properties.sigma: a number, not a string"},
        {Collection(R"({"type": "Feature", "properties": {"kernel": "box", "sigma": 1}, "geometry": {"type": "Point", "coordinates": [0, 0]}})"),
         Maps::TMapField::File, "features[0].properties.kernel: 'box' is not cauchy or gauss"},
        {Collection(R"({"type": "Feature", "properties": {"sigma": 1}, "geometry": {"type": "Point", "coordinates": [628000, 5804000]}})", ""),
         Maps::TMapField::File,
         "features[0].geometry.coordinates: (628000, 5804000) is no longitude and latitude of OGC:CRS84 (-180 to "
         "180, -90 to 90): if these are projected coordinates, name their CRS in the file's crs member or as "
         "--source-crs (source_crs=)"},
        {Collection(point, R"("crs": {"type": "name", "properties": {"name": "urn:ogc:def:crs:EPSG::4326"}})"),
         Maps::TMapField::Crs,
         "EPSG:4326 (WGS 84) is geographic, in degrees, and a width in degrees is no width on the ground: give the "
         "grid a projected CRS in metres or feet (a UTM zone, for instance)", "", "EPSG:4326"},
        {Collection(point, R"("crs": {"type": "name", "properties": {"name": "urn:ogc:def:crs:EPSG::1234"}})"),
         Maps::TMapField::File,
         "crs.properties.name: 'urn:ogc:def:crs:EPSG::1234' is not a CRS PROJ knows (EPSG:N, ESRI:N, "
         "urn:ogc:def:crs:EPSG::N, WKT or PROJJSON)"},
        {Collection(point), Maps::TMapField::Crs,
         "'no such CRS' is not a CRS PROJ knows (EPSG:N, ESRI:N, urn:ogc:def:crs:EPSG::N, WKT or PROJJSON)", "",
         "no such CRS"},
        {Collection(point), Maps::TMapField::Extent,
         "the extent is 10.5 map units wide, 10.5 pixels of 1: not a whole number of pixels", "0,0,10.5,10"},
        {Collection(point), Maps::TMapField::Extent,
         "the extent holds no pixel: it is -10 wide, less than half a pixel of 1", "10,0,0,10"},
    };
    for (const Case& c : cases) {
        Maps::TMapOptions options;
        options.PixelSize = 1;
        if (!c.crs.empty()) options.Crs = c.crs;
        if (!c.extent.empty()) {
            double v[4];
            std::sscanf(c.extent.c_str(), "%lf,%lf,%lf,%lf", &v[0], &v[1], &v[2], &v[3]);
            options.Extent = Maps::TExtent{v[0], v[1], v[2], v[3]};
        }
        try {
            Map(c.text, options);
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const Maps::TMapError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
            EXPECT_EQ(int(e.Field), int(c.field)) << c.message;
        }
    }
}

// The scene's limits hold for the objects the features become: a MultiPoint
// of a million and one positions is a million and one points.
TEST(MapScene, TheLimitsCountTheObjectsFeaturesBecome)
{
    const auto collection = [](nlohmann::json features) {
        return nlohmann::json{{"type", "FeatureCollection"},
                              {"crs", {{"type", "name"}, {"properties", {{"name", "urn:ogc:def:crs:EPSG::32631"}}}}},
                              {"features", std::move(features)}};
    };
    const auto feature = [](nlohmann::json geometry) {
        return nlohmann::json{{"type", "Feature"}, {"properties", {{"sigma", 1}}}, {"geometry", std::move(geometry)}};
    };
    const std::size_t over = Scene::MaxObjects + 1;
    nlohmann::json positions = nlohmann::json::array();
    for (std::size_t i = 0; i < over; ++i) positions.push_back({double(i % 1000), double(i / 1000)});
    nlohmann::json points = nlohmann::json::array();
    for (std::size_t i = 0; i < over; ++i)
        points.push_back(feature({{"type", "Point"}, {"coordinates", {double(i % 1000), double(i / 1000)}}}));
    struct Case {
        nlohmann::json features;
        std::string message;
    };
    const Case cases[] = {
        {nlohmann::json::array({feature({{"type", "MultiPoint"}, {"coordinates", positions}})}),
         "features[0]: more than 1000000 objects in the map (each position of a MultiPoint, line of a "
         "MultiLineString and ring of a polygon is one)"},
        {points,
         "features[1000000]: more than 1000000 objects in the map (each position of a MultiPoint, line of a "
         "MultiLineString and ring of a polygon is one)"},
    };
    Maps::TMapOptions options;
    options.PixelSize = 1;
    for (const Case& c : cases) {
        try {
            Maps::ReadMap(collection(c.features), options);
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const Maps::TMapError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
            EXPECT_EQ(int(e.Field), int(Maps::TMapField::File));
        }
    }
    // At the limit itself the map is made, one object a position.
    positions.erase(positions.end() - 1);
    EXPECT_EQ(Maps::ReadMap(collection({feature({{"type", "MultiPoint"}, {"coordinates", positions}})}), options)
                  .Scene.Objects.size(),
              Scene::MaxObjects);
}

// Data in degrees without a grid CRS go to the UTM zone of their centre:
// floor((lon + 180) / 6) + 1, north (326NN) from the equator on.
TEST(MapScene, DegreesGetTheUtmZoneOfTheirCentre)
{
    struct Case {
        double lon, lat;
        int epsg;
    };
    for (const Case& c : {Case{4.88, 52.37, 32631}, {-73.9, 40.7, 32618}, {151.2, -33.9, 32756}, {180, 0, 32660},
                          {-180, -0.0, 32601}, {-0.5, -10, 32730}}) {
        const Maps::TCrsDefinition utm = Maps::UtmZoneOf(c.lon, c.lat);
        EXPECT_EQ(utm.Epsg, c.epsg) << c.lon << ", " << c.lat;
        EXPECT_EQ(utm.Unit, "m");
    }
    Maps::TMapOptions options;
    options.PixelSize = 10;
    options.Sigma = 20;
    const Maps::TMap map = Map(Collection(R"({"type": "Feature", "properties": {},
        "geometry": {"type": "MultiPoint", "coordinates": [[4.8, 52.3], [5.0, 52.4]]}})", ""), options);
    EXPECT_EQ(map.Crs.Epsg, 32631);
    ASSERT_EQ(map.Notes.size(), 1u);
    EXPECT_EQ(map.Notes[0], "the features are in degrees (OGC:CRS84), so the grid is in EPSG:32631 (WGS 84 / UTM "
                            "zone 31N), the UTM zone of their centre; give --crs (crs=) for another");
}

}  // namespace
