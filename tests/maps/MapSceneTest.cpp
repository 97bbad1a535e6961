// GeoJSON as a scene on a map's grid: where features land, in pixels worked
// out by hand, what the grid is, and what is refused and where.
#include <gtest/gtest.h>

#include <string>

#include "maps/Crs.h"
#include "maps/MapScene.h"
#include "scene/SceneJson.h"

namespace {

// EPSG:32631 is projected and in metres, so the small coordinates in these tests are metres
// already and can be worked into pixel numbers by hand, with no reprojection between the file and
// the grid.
const char* const Crs = R"("crs": {"type": "name", "properties": {"name": "urn:ogc:def:crs:EPSG::32631"}})";

// `features` is the comma-separated text of the features without their array's brackets, and `crs`
// is a whole member, key included. An empty `crs` leaves the member out, and the positions are
// then read as longitude and latitude (OGC:CRS84).
std::string Collection(const std::string& features, const std::string& crs = Crs)
{
    // The comma belongs to the crs member: written without one, it would leave two commas in a row
    // and the text would no longer parse as JSON.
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
    // The order is MinX, MinY, MaxX, MaxY: 200 map units wide and 100 high, which at 2 a pixel
    // gives the 100 by 50 grid expected below.
    options.Extent = Maps::TExtent{1000, 1900, 1200, 2000};
    options.PixelSize = 2;
    // The point brings a height and a property of no use to the map ("road"), and neither stops
    // the reading. The second feature has null properties, so its kernel width can only come from
    // the options.
    const Maps::TMap map = Map(Collection(R"(
        {"type": "Feature", "properties": {"sigma": 3, "kernel": "gauss", "weight": -2, "road": "A1"},
         "geometry": {"type": "Point", "coordinates": [1005, 1993, 12.5]}},
        {"type": "Feature", "properties": null,
         "geometry": {"type": "MultiPolygon", "coordinates": [[[[1000, 2000], [1010, 2000], [1010, 1990], [1000, 2000]],
                                                                [[1002, 1998], [1004, 1998], [1004, 1996], [1002, 1998]]]]}})"),
                               [&] {
                                   // With Sigma set to 1 for the whole map, the point's own
                                   // "sigma" of 3 must still win: its width below is 3 / 2 = 1.5,
                                   // where the option would give 0.5.
                                   Maps::TMapOptions o = options;
                                   o.Sigma = 1;
                                   return o;
                               }());
    EXPECT_EQ(map.Scene.Width, 100);
    EXPECT_EQ(map.Scene.Height, 50);
    // The transform starts at the outer corner of pixel (0, 0), not at its centre: x = 1000 + 2 *
    // column and y = 2000 - 2 * row. The last term is negative because rows run south.
    const auto geo = map.GeoTransform();
    EXPECT_EQ(geo, (std::array<double, 6>{1000, 2, 0, 2000, 0, -2}));
    ASSERT_EQ(map.Scene.Objects.size(), 3u);  // the point, then each ring, outer first
    const Scene::TSceneObject& point = map.Scene.Objects[0];
    // (1005 - 1000) / 2 - 0.5 = 2 and (2000 - 1993) / 2 - 0.5 = 3. Halves and whole numbers are
    // exact in a double, so plain equality will do.
    EXPECT_EQ(point.Shape.Points[0].X, 2);
    EXPECT_EQ(point.Shape.Points[0].Y, 3);
    EXPECT_EQ(point.Shape.KernelWidth(), 1.5);  // 3 map units over a pixel of 2
    EXPECT_EQ(point.Shape.Kind(), Wiskunde::TKernelKind::GaussPoint);
    EXPECT_EQ(point.Weight, -0.5);  // -2 a point over a pixel of 2 by 2: per map unit
    const Scene::TSceneObject& outer = map.Scene.Objects[1];
    EXPECT_EQ(outer.Chain, Scene::TChain::Polygon);
    ASSERT_EQ(outer.Shape.Points.size(), 3u);  // the closing position dropped
    // The map point (1010, 2000) lies on the extent's top edge: 10 / 2 - 0.5 = 4.5, and 0 / 2 -
    // 0.5 = -0.5, half a pixel above the centres of the first row.
    EXPECT_EQ(outer.Shape.Points[1].X, 4.5);
    EXPECT_EQ(outer.Shape.Points[1].Y, -0.5);
    EXPECT_EQ(outer.Shape.KernelWidth(), 0.5);  // --sigma 1, in map units
    // Places runs parallel to Scene.Objects. Entry 2 is the inner ring: feature 1, polygon 0 of
    // the MultiPolygon, ring 1 of that polygon.
    EXPECT_EQ(map.Places[2], "features[1].geometry.coordinates[0][1]");
}

// Without an Extent the grid is the features' bounding box, widened on each side by four times the
// kernel width (4 * 6 = 24) and then outward to multiples of the pixel size.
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
    // (180 - 70) / 10 = 11 columns, and (290 - 180) / 10 = 11 rows.
    EXPECT_EQ(map.Scene.Width, 11);
    EXPECT_EQ(map.Scene.Height, 11);
}

// Each refusal is checked twice over: the whole message, which opens with the JSON path when the
// file is to blame, and the field, which tells a fault in the file from one in an option.
TEST(MapScene, RefusesWithThePlaceOrTheOption)
{
    // A feature with nothing wrong in it, for the cases where the CRS, the extent or a second
    // feature has to be what is refused.
    const std::string point = R"({"type": "Feature", "properties": {"sigma": 1},
                                  "geometry": {"type": "Point", "coordinates": [0, 0]}})";
    // Wraps a geometry in a feature whose properties are valid, so that the geometry is the only
    // thing left to refuse.
    const auto with = [](const std::string& geometry) {
        return R"({"type": "Feature", "properties": {"sigma": 1}, "geometry": )" + geometry + "}";
    };
    // The cases are filled by position, with extent before crs, so a case that gives only a grid
    // CRS passes an empty extent first. An empty string leaves that option unset.
    struct Case {
        std::string text;
        Maps::TMapField field;
        std::string message;
        std::string extent = "";
        std::string crs = "";  // the grid's, as --crs gives it
    };
    // The same kind of fault is put down to different fields by where it came from: an unknown CRS
    // in the file's crs member is File, one given as the grid's is Crs. The position (628000,
    // 5804000) is refused only because that collection has no crs member and so counts as degrees.
    // The last extent has its MinX and MaxX the wrong way round, hence a width of 0 - 10 = -10.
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
        // New options for each case, so that an extent or CRS set by one doesn't carry over to the
        // next.
        Maps::TMapOptions options;
        options.PixelSize = 1;
        if (!c.crs.empty()) options.Crs = c.crs;
        if (!c.extent.empty()) {
            double v[4];
            // An extent in the table must hold all four numbers, since sscanf fills only the
            // elements of `v` that it matches.
            std::sscanf(c.extent.c_str(), "%lf,%lf,%lf,%lf", &v[0], &v[1], &v[2], &v[3]);
            options.Extent = Maps::TExtent{v[0], v[1], v[2], v[3]};
        }
        try {
            Map(c.text, options);
            // Reached only if the map was made. The failure is not fatal, so the remaining cases
            // still run.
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
    // These collections are built as JSON values and go straight to ReadMap, which spares writing
    // out and parsing a text of a million positions.
    const auto collection = [](nlohmann::json features) {
        return nlohmann::json{{"type", "FeatureCollection"},
                              {"crs", {{"type", "name"}, {"properties", {{"name", "urn:ogc:def:crs:EPSG::32631"}}}}},
                              {"features", std::move(features)}};
    };
    const auto feature = [](nlohmann::json geometry) {
        // nlohmann::json turns a braced list into an object when each element is a pair that
        // starts with a string, so {{"sigma", 1}} is an object with one key, while a pair of
        // numbers stays an array.
        return nlohmann::json{{"type", "Feature"}, {"properties", {{"sigma", 1}}}, {"geometry", std::move(geometry)}};
    };
    const std::size_t over = Scene::MaxObjects + 1;
    nlohmann::json positions = nlohmann::json::array();
    // Remainder and whole quotient spread the positions over 1000 columns and 1001 rows, from (0,
    // 0) to (0, 1000), all distinct and close enough together for a small grid.
    for (std::size_t i = 0; i < over; ++i) positions.push_back({double(i % 1000), double(i / 1000)});
    nlohmann::json points = nlohmann::json::array();
    for (std::size_t i = 0; i < over; ++i)
        points.push_back(feature({{"type", "Point"}, {"coordinates", {double(i % 1000), double(i / 1000)}}}));
    struct Case {
        nlohmann::json features;
        std::string message;
    };
    // Both hold one object too many, but the place differs: the MultiPoint goes over the limit
    // within feature 0, the separate points only at the last one, index 1000000.
    const Case cases[] = {
        {nlohmann::json::array({feature({{"type", "MultiPoint"}, {"coordinates", positions}})}),
         "features[0]: more than 1000000 objects in the map (each position of a MultiPoint, line of a "
         "MultiLineString, ring of a polygon's outline and polygon drawn as an area is one)"},
        {points,
         "features[1000000]: more than 1000000 objects in the map (each position of a MultiPoint, line of a "
         "MultiLineString, ring of a polygon's outline and polygon drawn as an area is one)"},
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
    // A polygon drawn as an area is one object however many holes it has;
    // its outline is one a ring.
    nlohmann::json rings = nlohmann::json::array();
    // The outer ring has to enclose every hole; these reach at most 999.5 across and 1000.5 up.
    rings.push_back({{-10, -10}, {1010, -10}, {1010, 1010}, {-10, 1010}, {-10, -10}});
    // Starting at 1 counts the outer ring in: with a million holes there are `over` rings in all,
    // one more than the limit on objects.
    for (std::size_t i = 1; i < over; ++i) {
        const double x = double(i % 1000), y = double(i / 1000);
        // A triangle with sides of 0.5 in a cell of 1 by 1, so no two holes touch. The first
        // position is repeated to close the ring.
        rings.push_back({{x, y}, {x + 0.5, y}, {x, y + 0.5}, {x, y}});
    }
    const nlohmann::json holes = collection({feature({{"type", "Polygon"}, {"coordinates", rings}})});
    // As outlines each ring is an object, 1000001 of them, so the same polygon that passes as an
    // area below is refused here.
    EXPECT_THROW(Maps::ReadMap(holes, options), Maps::TMapError);
    Maps::TMapOptions areas = options;
    areas.Polygons = Maps::TPolygons::Area;
    const Maps::TMap map = Maps::ReadMap(holes, areas);
    ASSERT_EQ(map.Scene.Objects.size(), 1u);
    EXPECT_EQ(map.Scene.Objects[0].Rings.size(), over);
    // At the limit itself the map is made, one object a position.
    positions.erase(positions.end() - 1);
    EXPECT_EQ(Maps::ReadMap(collection({feature({{"type", "MultiPoint"}, {"coordinates", positions}})}), options)
                  .Scene.Objects.size(),
              Scene::MaxObjects);
}

// Polygons drawn as areas: a region a polygon in pixel coordinates, holes
// and all, whose weight stays a probability's; "fill" decides per feature.
TEST(MapScene, PolygonsAsAreas)
{
    Maps::TMapOptions options;
    options.Extent = Maps::TExtent{1000, 1900, 1200, 2000};
    options.PixelSize = 2;
    options.Sigma = 4;
    options.Polygons = Maps::TPolygons::Area;
    const std::string square = "[[1000, 2000], [1010, 2000], [1010, 1990], [1000, 1990], [1000, 2000]]";
    const std::string hole = "[[1002, 1998], [1004, 1998], [1004, 1996], [1002, 1998]]";
    // Well away from the square, because two polygons of one MultiPolygon may not overlap when
    // drawn as areas.
    const std::string apart = "[[1100, 1950], [1110, 1950], [1110, 1940], [1100, 1950]]";
    const Maps::TMap map = Map(Collection(R"(
        {"type": "Feature", "properties": {"weight": 0.5},
         "geometry": {"type": "MultiPolygon", "coordinates": [[)" + square + ", " + hole + "], [" + apart + R"(]]}},
        {"type": "Feature", "properties": {"fill": false},
         "geometry": {"type": "Polygon", "coordinates": [)" + apart + R"(]}},
        {"type": "Feature", "properties": {"weight": 0.5},
         "geometry": {"type": "LineString", "coordinates": [[1000, 1900], [1010, 1950]]}})"),
                               options);
    // Two regions from the MultiPolygon, one outline from the polygon with "fill": false, and the
    // line.
    ASSERT_EQ(map.Scene.Objects.size(), 4u);
    const Scene::TSceneObject& region = map.Scene.Objects[0];
    EXPECT_EQ(region.Chain, Scene::TChain::Region);
    // The square and its hole stay together in one object. A region keeps its geometry in Rings,
    // which is why Shape.Points is empty.
    ASSERT_EQ(region.Rings.size(), 2u);
    EXPECT_TRUE(region.Shape.Points.empty());
    EXPECT_EQ(region.Weight, 0.5);  // a probability: not over the pixel's side
    EXPECT_EQ(region.Shape.KernelWidth(), 2);
    // A region's place ends at the polygon, as it covers all the rings; an outline's place goes
    // one index further, to its ring.
    EXPECT_EQ(map.Places[0], "features[0].geometry.coordinates[0]");
    EXPECT_EQ(map.Places[1], "features[0].geometry.coordinates[1]");
    EXPECT_EQ(map.Scene.Objects[1].Rings.size(), 1u);
    EXPECT_EQ(map.Scene.Objects[2].Chain, Scene::TChain::Polygon);  // "fill": false
    // A line's weight is divided by the pixel's side once, 0.5 / 2 = 0.25, where a point's is
    // divided by its area.
    EXPECT_EQ(map.Scene.Objects[3].Weight, 0.25);                   // a line's length per area
    // The unit names both kinds because the map mixes them, and the unfilled polygon counts among
    // the lines. With areas alone it is just "1", as for `filled` below.
    EXPECT_EQ(map.ValueUnit(), "m/m2 (lines), 1 (areas)");
    EXPECT_EQ(Maps::PixelScene(map)["objects"][0]["rings"].size(), 2u);

    // The other way round: the option now asks for outlines, and the feature's own "fill": true
    // must override it.
    options.Polygons = Maps::TPolygons::Outline;
    const Maps::TMap filled = Map(Collection(R"({"type": "Feature", "properties": {"fill": true},
         "geometry": {"type": "Polygon", "coordinates": [)" + square + "]}}"), options);
    ASSERT_EQ(filled.Scene.Objects.size(), 1u);
    EXPECT_EQ(filled.Scene.Objects[0].Chain, Scene::TChain::Region);
    EXPECT_EQ(filled.ValueUnit(), "1");
    EXPECT_NE(Maps::Description(filled).find("values in 1 (a probability)"), std::string::npos);
}

TEST(MapScene, AreasRefuseWithThePlace)
{
    Maps::TMapOptions options;
    options.PixelSize = 1;
    options.Sigma = 1;
    options.Polygons = Maps::TPolygons::Area;
    // `polygons` is the complete coordinates array, outer brackets included. With the default
    // empty properties the kernel width comes from options.Sigma.
    const auto multi = [](const std::string& polygons, const std::string& properties = "{}") {
        return Collection(R"({"type": "Feature", "properties": )" + properties +
                          R"(, "geometry": {"type": "MultiPolygon", "coordinates": )" + polygons + "}}");
    };
    // One polygon of one ring, 10 by 10 from the origin; a list of these in brackets makes a
    // MultiPolygon. The neighbour accepted further on starts at x = 10, so it shares an edge with
    // this one but no area.
    const std::string unit = "[[[0, 0], [10, 0], [10, 10], [0, 10], [0, 0]]]";
    // An identical copy counts as an overlap just as a partial one does. The ring of four
    // positions is closed, but repeats (1, 0) and (0, 0), which leaves 2 distinct points. For
    // "fill" only a JSON boolean will do, not 1.
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {multi("[" + unit + R"(, [[[5, 5], [15, 5], [15, 15], [5, 5]]]])"),
         "features[0].geometry.coordinates[1]: overlaps features[0].geometry.coordinates[0] of the same "
         "MultiPolygon: drawn as areas, the overlap would count twice; dissolve them into one polygon first"},
        {multi("[" + unit + ", " + unit + "]"),
         "features[0].geometry.coordinates[1]: overlaps features[0].geometry.coordinates[0] of the same "
         "MultiPolygon: drawn as areas, the overlap would count twice; dissolve them into one polygon first"},
        {multi("[[[[0, 0], [1, 0], [1, 0], [0, 0]]]]"),
         "features[0].geometry.coordinates[0][0]: a ring needs at least 3 distinct points, not 2"},
        {multi("[" + unit + "]", R"({"fill": "yes"})"),
         "features[0].properties.fill: \"yes\" is not true or false (true: a polygon's area, false: its outline)"},
        {multi("[" + unit + "]", R"({"fill": 1})"),
         "features[0].properties.fill: 1 is not true or false (true: a polygon's area, false: its outline)"},
    };
    for (const auto& c : cases) {
        try {
            Map(c.text, options);
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const Maps::TMapError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
            EXPECT_EQ(int(e.Field), int(Maps::TMapField::File));
        }
    }
    // Polygons that only touch, along an edge or at a corner, are taken.
    EXPECT_EQ(Map(multi("[" + unit + R"(, [[[10, 0], [20, 0], [20, 10], [10, 10], [10, 0]]],
                                          [[[20, 10], [30, 10], [30, 20], [20, 10]]]])"), options)
                  .Scene.Objects.size(),
              3u);
    try {
        // "fill" is the name of the feature property, not a value of the option, so it is refused,
        // and under Polygons because no file is involved.
        Maps::PolygonsNamed("fill");
        ADD_FAILURE() << "accepted: fill";
    } catch (const Maps::TMapError& e) {
        EXPECT_EQ(std::string(e.what()), "'fill' is not outline or area");
        EXPECT_EQ(int(e.Field), int(Maps::TMapField::Polygons));
    }
}

// Data in degrees without a grid CRS go to the UTM zone of their centre:
// floor((lon + 180) / 6) + 1, north (326NN) from the equator on.
TEST(MapScene, DegreesGetTheUtmZoneOfTheirCentre)
{
    struct Case {
        double lon, lat;
        int epsg;
    };
    // Worked through, 4.88 gives floor(184.88 / 6) + 1 = 31. Longitude 180 would give 61 and is
    // held to zone 60, and a latitude of -0.0 still counts as north.
    for (const Case& c : {Case{4.88, 52.37, 32631}, {-73.9, 40.7, 32618}, {151.2, -33.9, 32756}, {180, 0, 32660},
                          {-180, -0.0, 32601}, {-0.5, -10, 32730}}) {
        const Maps::TCrsDefinition utm = Maps::UtmZoneOf(c.lon, c.lat);
        EXPECT_EQ(utm.Epsg, c.epsg) << c.lon << ", " << c.lat;
        EXPECT_EQ(utm.Unit, "m");
    }
    Maps::TMapOptions options;
    // Pixel size and sigma are in the units of the grid, so metres here, although the features are
    // in degrees.
    options.PixelSize = 10;
    options.Sigma = 20;
    const Maps::TMap map = Map(Collection(R"({"type": "Feature", "properties": {},
        "geometry": {"type": "MultiPoint", "coordinates": [[4.8, 52.3], [5.0, 52.4]]}})", ""), options);
    // The centre is (4.9, 52.35): floor(184.9 / 6) + 1 = 31, north of the equator.
    EXPECT_EQ(map.Crs.Epsg, 32631);
    ASSERT_EQ(map.Notes.size(), 1u);
    EXPECT_EQ(map.Notes[0], "the features are in degrees (OGC:CRS84), so the grid is in EPSG:32631 (WGS 84 / UTM "
                            "zone 31N), the UTM zone of their centre; give --crs (crs=) for another");
}

}  // namespace
