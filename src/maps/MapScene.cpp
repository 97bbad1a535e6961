#include "MapScene.h"

#include <algorithm>
#include <cmath>

#include "Crs.h"
#include "raster/ShownText.h"
#include "scene/SceneJson.h"

namespace Maps {

using nlohmann::json;
// The file's own refusals are the scene file's reader's steps
// (SceneJson.h); ReadMap gives them as TMapError of the file.
using Scene::CheckedAt;
using Scene::ExpectAt;
using Scene::FailAt;
using Scene::NumberAt;
using Scene::RequiredAt;
using Wiskunde::TRealPoint;

const char* const AutomaticExtentRule =
    "the features' bounding box grown by 4 times the largest sigma on every side (where the Gauss kernels fall "
    "below 1/2980 of their peak), then out to whole multiples of the pixel size";

namespace {

[[noreturn]] void Fail(TMapField field, const std::string& place, const std::string& what)
{
    throw TMapError(field, place.empty() ? what : place + ": " + what);
}

std::string Shown(double v) { return Raster::ShortestDouble(v); }

// N of 1 to 9 digits.
std::optional<int> EpsgDigits(std::string_view digits)
{
    if (digits.empty() || digits.size() > 9 || !std::all_of(digits.begin(), digits.end(), ::isdigit))
        return std::nullopt;
    return std::stoi(std::string(digits));
}

// The EPSG code of "urn:ogc:def:crs:EPSG::32631", as GDAL writes the legacy
// crs member; CRS84 is longitude and latitude, as no crs member at all.
std::optional<int> EpsgOfName(const std::string& name, const std::string& place)
{
    for (const std::string_view prefix : {"urn:ogc:def:crs:EPSG::", "urn:ogc:def:crs:EPSG:6.6:"})
        if (name.rfind(prefix, 0) == 0)
            if (const std::optional<int> code = EpsgDigits(std::string_view(name).substr(prefix.size()))) return code;
    if (const std::optional<int> code = EpsgCode(name)) return code;
    if (name == "urn:ogc:def:crs:OGC:1.3:CRS84" || name == "urn:ogc:def:crs:OGC::CRS84") return std::nullopt;
    FailAt(place, Raster::Quoted(name) + " is not an EPSG code (urn:ogc:def:crs:EPSG::N)");
}

std::optional<int> FileEpsg(const json& root)
{
    const json* crs = Scene::FieldOf(root, "crs");
    if (!crs || crs->is_null()) return std::nullopt;
    ExpectAt(*crs, crs->is_object(), "crs", "an object {\"type\": \"name\", \"properties\": {\"name\": ...}}");
    const json& properties = RequiredAt(*crs, "crs", "properties");
    ExpectAt(properties, properties.is_object(), "crs.properties", "an object");
    const json& name = RequiredAt(properties, "crs.properties", "name");
    ExpectAt(name, name.is_string(), "crs.properties.name", "a string");
    return EpsgOfName(name.get<std::string>(), "crs.properties.name");
}

// The file's CRS, or the one --crs names (the two must agree); without
// either, RFC 7946's longitude and latitude, where a width in map units
// would be in degrees.
int MapEpsg(const json& root, const TMapOptions& options)
{
    const std::optional<int> file = FileEpsg(root);
    if (options.Epsg && file && *options.Epsg != *file)
        Fail(TMapField::Crs, "", "EPSG:" + std::to_string(*options.Epsg) + " is not the file's own crs, EPSG:" +
                                     std::to_string(*file));
    const std::optional<int> epsg = options.Epsg ? options.Epsg : file;
    if (!epsg)
        Fail(TMapField::Crs, "",
             "the file names no crs, so its coordinates are longitude and latitude (RFC 7946), and a width in "
             "degrees is no width on the ground: give the features in a projected CRS in metres (a UTM zone, "
             "for instance) and name it in the file's crs member or as EPSG:N (--crs, crs=)");
    CheckProjected(*epsg);
    return *epsg;
}

// --- geometries -------------------------------------------------------------

struct TPart {
    const Scene::TShapeInfo* Shape;  // a point's, a polyline's or a polygon's entry of the shape table
    std::vector<TRealPoint> Points;  // map coordinates
    std::string Place;
};

const Scene::TShapeInfo& PointShape() { return Scene::InfoOf(Scene::TShape::Point); }
const Scene::TShapeInfo& ChainShape(Scene::TChain chain) { return Scene::InfoOf(chain, Scene::TShape::Segment); }

// A position's dimension is fixed by the geometry's first.
TRealPoint Position(const json& value, const std::string& place, std::size_t& dimension)
{
    ExpectAt(value, value.is_array(), place, "a position [x, y] or [x, y, z]");
    if (value.size() != 2 && value.size() != 3)
        FailAt(place, "a position has 2 or 3 numbers ([x, y] or [x, y, z]), not " + std::to_string(value.size()));
    if (dimension == 0) dimension = value.size();
    if (value.size() != dimension)
        FailAt(place, "a position of " + std::to_string(value.size()) + " numbers among positions of " +
                          std::to_string(dimension));
    if (value.size() == 3) NumberAt(value[2], place + "[2]");  // the height is read, and left out
    return {NumberAt(value[0], place + "[0]"), NumberAt(value[1], place + "[1]")};
}

std::vector<TRealPoint> Positions(const json& value, const std::string& place, std::size_t fewest,
                                  const char* what, std::size_t& dimension)
{
    ExpectAt(value, value.is_array(), place, "an array of positions");
    if (value.size() < fewest)
        FailAt(place, std::string(what) + " has " + std::to_string(fewest) + " or more positions, not " +
                          std::to_string(value.size()));
    std::vector<TRealPoint> points;
    for (std::size_t i = 0; i < value.size(); ++i)
        points.push_back(Position(value[i], place + "[" + std::to_string(i) + "]", dimension));
    return points;
}

// A ring is closed, its last position its first, which is dropped: the
// polygon's closing edge is implied.
std::vector<TRealPoint> Ring(const json& value, const std::string& place, std::size_t& dimension)
{
    std::vector<TRealPoint> ring = Positions(value, place, 4, "a ring (its first position repeated last)", dimension);
    const TRealPoint first = ring.front(), last = ring.back();
    if (first.X != last.X || first.Y != last.Y)
        FailAt(place, "the ring is not closed: its last position (" + Shown(last.X) + ", " + Shown(last.Y) +
                          ") is not its first (" + Shown(first.X) + ", " + Shown(first.Y) + ")");
    ring.pop_back();
    return ring;
}

const json& Elements(const json& value, const std::string& place, const char* type)
{
    ExpectAt(value, value.is_array(), place, "an array");
    if (value.empty()) FailAt(place, std::string("empty: a ") + type + " needs at least one part");
    return value;
}

void AddGeometry(const json& geometry, const std::string& place, std::vector<TPart>& parts)
{
    ExpectAt(geometry, geometry.is_object(), place, "a geometry object");
    const json& typeValue = RequiredAt(geometry, place, "type");
    ExpectAt(typeValue, typeValue.is_string(), place + ".type", "a string");
    const std::string type = typeValue.get<std::string>();
    const std::string at = place + ".coordinates";
    std::size_t dimension = 0;
    const auto item = [&](std::size_t i) { return at + "[" + std::to_string(i) + "]"; };
    if (type == "Point") {
        parts.push_back({&PointShape(), {Position(RequiredAt(geometry, place, "coordinates"), at, dimension)}, at});
    } else if (type == "MultiPoint") {
        const json& c = Elements(RequiredAt(geometry, place, "coordinates"), at, "MultiPoint");
        for (std::size_t i = 0; i < c.size(); ++i) parts.push_back({&PointShape(), {Position(c[i], item(i), dimension)}, item(i)});
    } else if (type == "LineString") {
        parts.push_back({&ChainShape(Scene::TChain::Polyline), Positions(RequiredAt(geometry, place, "coordinates"), at, 2, "a LineString", dimension), at});
    } else if (type == "MultiLineString") {
        const json& c = Elements(RequiredAt(geometry, place, "coordinates"), at, "MultiLineString");
        for (std::size_t i = 0; i < c.size(); ++i)
            parts.push_back({&ChainShape(Scene::TChain::Polyline), Positions(c[i], item(i), 2, "a LineString", dimension), item(i)});
    } else if (type == "Polygon" || type == "MultiPolygon") {
        const json& c = Elements(RequiredAt(geometry, place, "coordinates"), at, type.c_str());
        const auto polygon = [&](const json& rings, const std::string& where) {
            const json& r = Elements(rings, where, "Polygon");
            for (std::size_t k = 0; k < r.size(); ++k) {
                const std::string ring = where + "[" + std::to_string(k) + "]";
                parts.push_back({&ChainShape(Scene::TChain::Polygon), Ring(r[k], ring, dimension), ring});
            }
        };
        if (type == "Polygon") polygon(c, at);
        else
            for (std::size_t i = 0; i < c.size(); ++i) polygon(c[i], item(i));
    } else {
        FailAt(place + ".type", Raster::Quoted(type) +
                                    " is not Point, MultiPoint, LineString, MultiLineString, Polygon or MultiPolygon");
    }
}

// --- properties -------------------------------------------------------------

struct TStyle {
    std::optional<double> Sigma;  // map units
    std::optional<std::string> Kernel;
    std::optional<double> Weight;
};

TStyle StyleOf(const json* properties, const std::string& place)
{
    TStyle style;
    if (!properties || properties->is_null()) return style;
    ExpectAt(*properties, properties->is_object(), place, "an object or null");
    // Other properties are the map's own data (names, road classes) and
    // stay unread.
    if (const json* sigma = Scene::FieldOf(*properties, "sigma")) style.Sigma = NumberAt(*sigma, place + ".sigma");
    if (const json* kernel = Scene::FieldOf(*properties, "kernel")) {
        ExpectAt(*kernel, kernel->is_string(), place + ".kernel", "a string");
        style.Kernel = kernel->get<std::string>();
    }
    if (const json* weight = Scene::FieldOf(*properties, "weight")) style.Weight = NumberAt(*weight, place + ".weight");
    return style;
}

struct TFeature {
    std::vector<TPart> Parts;
    TStyle Style;
    std::string Place;
};

std::vector<TFeature> Features(const json& root)
{
    const json& features = RequiredAt(root, "", "features");
    ExpectAt(features, features.is_array(), "features", "an array");
    std::vector<TFeature> all;
    std::size_t points = 0;
    for (std::size_t i = 0; i < features.size(); ++i) {
        const std::string place = "features[" + std::to_string(i) + "]";
        const json& feature = features[i];
        ExpectAt(feature, feature.is_object(), place, "a Feature object");
        const json& type = RequiredAt(feature, place, "type");
        if (type != "Feature") FailAt(place + ".type", Scene::EchoOf(type) + " is not \"Feature\"");
        const json& geometry = RequiredAt(feature, place, "geometry");
        if (geometry.is_null()) FailAt(place + ".geometry", "null: a feature without a geometry has no place on a map");
        TFeature f{{}, StyleOf(Scene::FieldOf(feature, "properties"), place + ".properties"), place};
        AddGeometry(geometry, place + ".geometry", f.Parts);
        for (const TPart& part : f.Parts)
            if ((points += part.Points.size()) > Scene::MaxScenePoints || all.size() > Scene::MaxObjects)
                FailAt(place, "more than " + std::to_string(Scene::MaxScenePoints) + " positions in the map");
        all.push_back(std::move(f));
    }
    return all;
}

// --- the grid -----------------------------------------------------------------

double PixelSizeOf(const TMapOptions& options)
{
    if (!options.PixelSize)
        Fail(TMapField::PixelSize, "", "a map needs the side of its pixels, in map units");
    const double p = *options.PixelSize;
    if (!std::isfinite(p) || !(p > 0)) Fail(TMapField::PixelSize, "", Shown(p) + " is not a finite number above 0");
    return p;
}

// The pixels a length of the extent holds: a whole number, 1 to MaxSide.
int PixelsAcross(double from, double to, double p, const char* what)
{
    const double pixels = (to - from) / p;
    if (!(pixels >= 0.5))
        Fail(TMapField::Extent, "", std::string("the extent holds no pixel: it is ") + Shown(to - from) + " " +
                                        what + ", less than half a pixel of " + Shown(p));
    if (std::fabs(pixels - std::rint(pixels)) > 1e-9 * pixels)
        Fail(TMapField::Extent, "", "the extent is " + Shown(to - from) + " map units " + what + ", " + Shown(pixels) +
                                        " pixels of " + Shown(p) + ": not a whole number of pixels");
    if (pixels > Scene::MaxSide)
        Fail(TMapField::Extent, "", "the extent is " + Shown(pixels) + " pixels " + what + ", more than " +
                                        std::to_string(Scene::MaxSide));
    return int(std::rint(pixels));
}

TExtent AutomaticExtent(const std::vector<TFeature>& features, double widest, double p, int& width, int& height)
{
    double minX = HUGE_VAL, minY = HUGE_VAL, maxX = -HUGE_VAL, maxY = -HUGE_VAL;
    for (const TFeature& f : features)
        for (const TPart& part : f.Parts)
            for (const TRealPoint& q : part.Points)
                minX = std::min(minX, q.X), maxX = std::max(maxX, q.X), minY = std::min(minY, q.Y),
                maxY = std::max(maxY, q.Y);
    if (!(minX <= maxX)) Fail(TMapField::Extent, "", "the file has no features to take the extent from: give --extent");
    const double margin = 4 * widest;
    const double left = std::floor((minX - margin) / p), right = std::ceil((maxX + margin) / p);
    const double bottom = std::floor((minY - margin) / p), top = std::ceil((maxY + margin) / p);
    const double columns = std::max(1.0, right - left), rows = std::max(1.0, top - bottom);
    if (columns > Scene::MaxSide || rows > Scene::MaxSide)
        Fail(TMapField::PixelSize, "", "the features and their margins span " + Shown(columns) + "x" + Shown(rows) +
                                           " pixels of " + Shown(p) + ", more than " + std::to_string(Scene::MaxSide) +
                                           " a side: give a larger pixel size or an --extent");
    width = int(columns), height = int(rows);
    return {left * p, bottom * p, (left + columns) * p, (bottom + rows) * p};
}

// The widths in map units of every feature, for the margin.
double WidestSigma(const std::vector<TFeature>& features, const TMapOptions& options)
{
    double widest = 0;
    for (const TFeature& f : features) {
        const std::optional<double> sigma = f.Style.Sigma ? f.Style.Sigma : options.Sigma;
        if (sigma && std::isfinite(*sigma)) widest = std::max(widest, *sigma);
    }
    return widest;
}

Scene::TSceneObject ObjectOf(const TPart& part, const TFeature& feature, const TMapOptions& options,
                             const TMap& map)
{
    Scene::TSceneObject object;
    object.Chain = part.Shape->Chain;
    Scene::TScene& s = object.Shape;
    s.Shape = part.Shape->Shape;
    for (const TRealPoint& q : part.Points)
        s.Points.push_back({(q.X - map.Extent.MinX) / map.PixelSize - 0.5, (map.Extent.MaxY - q.Y) / map.PixelSize - 0.5});
    const std::string properties = feature.Place + ".properties";
    if (feature.Style.Kernel)
        s.Kernel = CheckedAt(properties + ".kernel", [&] { return Scene::KernelNamed(*feature.Style.Kernel); });
    else if (options.Kernel)
        s.Kernel = *options.Kernel;
    if (!feature.Style.Sigma && !options.Sigma)
        Fail(TMapField::Sigma, feature.Place,
             "no width: give the feature's properties a sigma, or a sigma for every feature without one (--sigma, "
             "sigma=), in map units");
    const double sigma = (feature.Style.Sigma ? *feature.Style.Sigma : *options.Sigma) / map.PixelSize;
    const std::string sigmaPlace = feature.Style.Sigma ? properties + ".sigma" : "";
    try {
        s.Sigma = Scene::Sigma(sigma, Shown(sigma) + " pixels");
    } catch (const Scene::TSceneError& e) {
        Fail(feature.Style.Sigma ? TMapField::File : TMapField::Sigma, sigmaPlace, e.what());
    }
    if (feature.Style.Weight) object.Weight = *feature.Style.Weight;
    return object;
}

}  // namespace

std::optional<int> EpsgCode(std::string_view text)
{
    constexpr std::string_view prefix = "EPSG:";
    if (text.substr(0, prefix.size()) != prefix) return std::nullopt;
    return EpsgDigits(text.substr(prefix.size()));
}

std::array<double, 6> TMap::GeoTransform() const
{
    return {Extent.MinX, PixelSize, 0.0, Extent.MaxY, 0.0, -PixelSize};
}

namespace {

TMap MapOf(const json& root, const TMapOptions& options)
{
    ExpectAt(root, root.is_object(), "", "a GeoJSON FeatureCollection");
    const json& type = RequiredAt(root, "", "type");
    if (type != "FeatureCollection")
        FailAt("type", Scene::EchoOf(type) + " is not \"FeatureCollection\": give the features in a FeatureCollection");
    TMap map;
    map.Epsg = MapEpsg(root, options);
    map.PixelSize = PixelSizeOf(options);
    const std::vector<TFeature> features = Features(root);
    const double p = map.PixelSize;
    if (options.Extent) {
        const TExtent& e = *options.Extent;
        map.Extent = e;
        map.Scene.Width = PixelsAcross(e.MinX, e.MaxX, p, "wide");
        map.Scene.Height = PixelsAcross(e.MinY, e.MaxY, p, "high");
    } else {
        map.Extent = AutomaticExtent(features, WidestSigma(features, options), p, map.Scene.Width, map.Scene.Height);
    }
    for (const TFeature& f : features)
        for (const TPart& part : f.Parts) {
            map.Scene.Objects.push_back(ObjectOf(part, f, options, map));
            map.Places.push_back(part.Place);
        }
    return map;
}

}  // namespace

TMap ReadMap(const json& root, const TMapOptions& options)
{
    try {
        return MapOf(root, options);
    } catch (const Scene::TSceneFileError& e) {
        throw TMapError(TMapField::File, e.what());
    }
}

std::string Description(const TMap& map)
{
    const std::size_t n = map.Scene.Objects.size();
    return "map of " + std::to_string(n) + (n == 1 ? " object" : " objects") + ", size " +
           std::to_string(map.Scene.Width) + "x" + std::to_string(map.Scene.Height) + ", pixel " +
           Shown(map.PixelSize) + ", EPSG:" + std::to_string(map.Epsg);
}

Scene::TObjectNames NamesOf(const TMap& map) { return {&map.Places, ""}; }

}  // namespace Maps
