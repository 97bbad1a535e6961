/*
 * Turns a GeoJSON FeatureCollection and its options into a scene on a pixel grid. Features become
 * parts in the source's coordinates, which are moved into the grid's CRS in place, measured for
 * the extent and only then scaled to pixels by ObjectOf. That order matters: degrees can be
 * checked only before the reprojection, and ObjectOf needs the final extent and pixel size.
 * Mistakes in the file are raised with their place in the JSON, mistakes in the options with the
 * option's field. The remaining functions read the finished TMap to describe it or write it out.
 */
#include "MapScene.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include <ogr_geometry.h>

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

// The words PolygonsNamed accepts; a new word has to be added in both, and in its message.
const char* const PolygonsWords = "outline|area";

TPolygons PolygonsNamed(const std::string& name)
{
    if (name == "outline") return TPolygons::Outline;
    if (name == "area") return TPolygons::Area;
    throw TMapError(TMapField::Polygons, Raster::Quoted(name) + " is not outline or area");
}

// This text describes what AutomaticExtent computes and has to change with it. At 4 sigma a Gauss
// kernel is at exp(-4 * 4 / 2) = exp(-8), about 1/2981 of its peak.
const char* const AutomaticExtentRule =
    "the features' bounding box grown by 4 times the largest sigma on every side (where the Gauss kernels fall "
    "below 1/2980 of their peak), then out to whole multiples of the pixel size";

namespace {

// Refuses an option, or a lack of one, under the field it belongs to, where FailAt is for the
// file's content. Since it does not return, callers may dereference an optional right after
// testing it.
[[noreturn]] void Fail(TMapField field, const std::string& place, const std::string& what)
{
    throw TMapError(field, place.empty() ? what : place + ": " + what);
}

std::string Shown(double v) { return Raster::ShortestDouble(v); }

// The name in the file's legacy crs member, as GDAL writes it
// ({"type": "name", "properties": {"name": "urn:ogc:def:crs:EPSG::32631"}}).
std::optional<TCrsDefinition> FileCrs(const json& root)
{
    const json* crs = Scene::FieldOf(root, "crs");
    // A null crs member counts as a missing one, so SourceCrs goes on to its default.
    if (!crs || crs->is_null()) return std::nullopt;
    ExpectAt(*crs, crs->is_object(), "crs", "an object {\"type\": \"name\", \"properties\": {\"name\": ...}}");
    const json& properties = RequiredAt(*crs, "crs", "properties");
    ExpectAt(properties, properties.is_object(), "crs.properties", "an object");
    const json& name = RequiredAt(properties, "crs.properties", "name");
    ExpectAt(name, name.is_string(), "crs.properties.name", "a string");
    return CrsNamed(name.get<std::string>(), TMapField::File, "crs.properties.name");
}

// The features' CRS: --source-crs, else the file's, else RFC 7946's
// longitude and latitude.
TCrsDefinition SourceCrs(const json& root, const TMapOptions& options)
{
    // Read even when the option overrides it, so a malformed crs member is refused either way.
    std::optional<TCrsDefinition> file = FileCrs(root);
    if (options.SourceCrs) return CrsNamed(*options.SourceCrs, TMapField::SourceCrs, "");
    return file ? *file : CrsNamed("OGC:CRS84", TMapField::Crs, "");
}

// --- geometries -------------------------------------------------------------

struct TPart {
    const Scene::TShapeInfo* Shape;  // a point's, a polyline's, a polygon's or a region's entry of the shape table
    std::vector<TRealPoint> Points;  // map coordinates; a region's rings one after another
    std::string Place;
    // A region's rings: where each starts in Points.
    std::vector<std::size_t> RingStarts = {};
};

const Scene::TShapeInfo& PointShape() { return Scene::InfoOf(Scene::TShape::Point); }
const Scene::TShapeInfo& ChainShape(Scene::TChain chain) { return Scene::InfoOf(chain, Scene::TShape::Segment); }
bool IsArea(const TPart& part) { return part.Shape->Chain == Scene::TChain::Region; }

// A position's dimension is fixed by the geometry's first.
TRealPoint Position(const json& value, const std::string& place, std::size_t& dimension)
{
    ExpectAt(value, value.is_array(), place, "a position [x, y] or [x, y, z]");
    if (value.size() != 2 && value.size() != 3)
        FailAt(place, "a position has 2 or 3 numbers ([x, y] or [x, y, z]), not " + std::to_string(value.size()));
    // Zero means that no position has been read yet. AddGeometry starts each geometry at zero and
    // passes the same variable to all its positions, so [1, 2] followed by [3, 4, 5] is refused
    // within one geometry, while two features may differ.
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
    // Tested before any position is read, so a line that is too short is refused as a whole and
    // not for one of its positions.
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
    // Four positions are the fewest because the last repeats the first: a triangle is written with
    // four and kept with three.
    std::vector<TRealPoint> ring = Positions(value, place, 4, "a ring (its first position repeated last)", dimension);
    // Copies, compared exactly and without a tolerance. Position has already left the heights out,
    // so a ring whose ends differ only in height counts as closed.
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
    // Refusing an empty array here means that each geometry that is read gives at least one part,
    // and each part at least one position.
    if (value.empty()) FailAt(place, std::string("empty: a ") + type + " needs at least one part");
    return value;
}

// A polygon as one region of its rings, or each ring as an outline.
void AddPolygon(const json& rings, const std::string& place, bool area, std::size_t& dimension,
                std::vector<TPart>& parts)
{
    const json& r = Elements(rings, place, "Polygon");
    // The region is added before its rings are read, and nothing else is added while they are, so
    // parts.back() in the loop is this region.
    if (area) parts.push_back({&ChainShape(Scene::TChain::Region), {}, place});
    for (std::size_t k = 0; k < r.size(); ++k) {
        const std::string ring = place + "[" + std::to_string(k) + "]";
        std::vector<TRealPoint> points = Ring(r[k], ring, dimension);
        if (!area) {
            parts.push_back({&ChainShape(Scene::TChain::Polygon), std::move(points), ring});
            continue;
        }
        TPart& region = parts.back();
        // The start is noted before the ring's points are appended. An outer ring of 4 kept points
        // and a hole of 3 give RingStarts {0, 4} and 7 points; a ring ends where the next starts,
        // the last one at the end of Points.
        region.RingStarts.push_back(region.Points.size());
        region.Points.insert(region.Points.end(), points.begin(), points.end());
    }
}

void AddGeometry(const json& geometry, const std::string& place, bool area, std::vector<TPart>& parts)
{
    ExpectAt(geometry, geometry.is_object(), place, "a geometry object");
    const json& typeValue = RequiredAt(geometry, place, "type");
    ExpectAt(typeValue, typeValue.is_string(), place + ".type", "a string");
    const std::string type = typeValue.get<std::string>();
    const std::string at = place + ".coordinates";
    // One count for the whole geometry, shared by all the lines and rings of a Multi type.
    std::size_t dimension = 0;
    const auto item = [&](std::size_t i) { return at + "[" + std::to_string(i) + "]"; };
    // Each branch asks for the coordinates itself, so an unsupported type such as
    // GeometryCollection, which has none, is refused for its type and not for a missing member.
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
        // For a Polygon these are its rings, for a MultiPolygon its polygons, whose rings
        // AddPolygon checks in the same way.
        const json& c = Elements(RequiredAt(geometry, place, "coordinates"), at, type.c_str());
        if (type == "Polygon") AddPolygon(c, at, area, dimension, parts);
        else
            for (std::size_t i = 0; i < c.size(); ++i) AddPolygon(c[i], item(i), area, dimension, parts);
    } else {
        FailAt(place + ".type", Raster::Quoted(type) +
                                    " is not Point, MultiPoint, LineString, MultiLineString, Polygon or MultiPolygon");
    }
}

// --- properties -------------------------------------------------------------

struct TStyle {
    // An empty value means the feature gave none. The defaults come in later: Features settles
    // Fill from the Polygons option, and ObjectOf settles the width, the kernel and the weight.
    std::optional<double> Sigma;  // map units
    std::optional<std::string> Kernel;
    std::optional<double> Weight;
    std::optional<bool> Fill;  // a polygon's area (true) or outline (false)
};

// The features whose style field is null (or, for a field named other than
// its default, missing): they take the default, said once per field.
struct TDefaulted {
    // Only the first place is kept, so a file with thousands of nulls still gives one note for the
    // field.
    std::size_t Count = 0;
    std::string First;
};

// Passed through the reading of all the features so that the counts add up over the file;
// NoteDefaults reads them afterwards. It refers to the caller's options, which must outlive it.
struct TStyleFields {
    const TMapOptions& Options;
    TDefaulted Sigma, Weight, Kernel;
};

// The field's value, or nothing for a null or missing one.
const json* StyleField(const json& properties, const std::string& name, const char* usual, TDefaulted& defaulted,
                       const std::string& place)
{
    const json* value = Scene::FieldOf(properties, name.c_str());
    if (value && !value->is_null()) return value;
    // A value that gets here is a JSON null, which is counted under any name. A missing field is
    // counted only if the options renamed it: with WeightField set to "lanes", a feature without
    // lanes is counted, but one without "weight" under the usual name is not, as leaving it out is
    // ordinary.
    if (value || name != usual) {
        if (defaulted.Count++ == 0) defaulted.First = place + "." + name;
    }
    return nullptr;
}

TStyle StyleOf(const json* properties, const std::string& place, TStyleFields& fields)
{
    TStyle style;
    if (!properties || properties->is_null()) return style;
    ExpectAt(*properties, properties->is_object(), place, "an object or null");
    // Other properties are the map's own data (names, road classes) and
    // stay unread.
    const TMapOptions& o = fields.Options;
    if (const json* sigma = StyleField(*properties, o.SigmaField, "sigma", fields.Sigma, place))
        style.Sigma = NumberAt(*sigma, place + "." + o.SigmaField);
    if (const json* kernel = StyleField(*properties, o.KernelField, "kernel", fields.Kernel, place)) {
        ExpectAt(*kernel, kernel->is_string(), place + "." + o.KernelField, "a string");
        style.Kernel = kernel->get<std::string>();
    }
    if (const json* weight = StyleField(*properties, o.WeightField, "weight", fields.Weight, place))
        style.Weight = NumberAt(*weight, place + "." + o.WeightField);
    // This name is fixed, and a missing or null fill is not counted for a note: the feature then
    // follows the Polygons option.
    if (const json* fill = Scene::FieldOf(*properties, "fill"); fill && !fill->is_null()) {
        if (!fill->is_boolean())
            FailAt(place + ".fill", Scene::EchoOf(*fill) +
                                        " is not true or false (true: a polygon's area, false: its outline)");
        style.Fill = fill->get<bool>();
    }
    return style;
}

// "weight: null or missing at features[2].properties.weight and 4 more
// features, taken as 1".
void NoteDefaults(const TStyleFields& fields, std::vector<std::string>& notes)
{
    const TMapOptions& o = fields.Options;
    // The text for a missing width says "refused" because ObjectOf throws for a feature that has
    // neither a width of its own nor the option's.
    const std::string sigma = o.Sigma ? Shown(*o.Sigma) + " (--sigma, sigma=)" : "no width, and refused";
    // With no kernel option ObjectOf leaves the kernel a new scene starts with, so the word here
    // has to name that one.
    const std::string kernel = o.Kernel ? std::string(Scene::KernelName(*o.Kernel)) : "cauchy";
    // The three tuples must have one type to form a list, hence std::string("1") where a bare
    // literal would deduce another type.
    for (const auto& [name, d, value] : {std::tuple{&o.SigmaField, &fields.Sigma, sigma},
                                         {&o.WeightField, &fields.Weight, std::string("1")},
                                         {&o.KernelField, &fields.Kernel, kernel}})
        if (d->Count > 0)
            notes.push_back(*name + ": null or missing at " + d->First +
                            (d->Count > 1 ? " and " + std::to_string(d->Count - 1) + " more features" : "") +
                            ", taken as " + value);
}

struct TFeature {
    std::vector<TPart> Parts;
    TStyle Style;
    std::string Place;
};

std::vector<TFeature> Features(const json& root, TStyleFields& fields)
{
    const json& features = RequiredAt(root, "", "features");
    ExpectAt(features, features.is_array(), "features", "an array");
    std::vector<TFeature> all;
    std::size_t points = 0, objects = 0;
    for (std::size_t i = 0; i < features.size(); ++i) {
        const std::string place = "features[" + std::to_string(i) + "]";
        const json& feature = features[i];
        ExpectAt(feature, feature.is_object(), place, "a Feature object");
        const json& type = RequiredAt(feature, place, "type");
        // Comparing the JSON value itself means that a type that is no string is simply unequal,
        // and is refused with the same message.
        if (type != "Feature") FailAt(place + ".type", Scene::EchoOf(type) + " is not \"Feature\"");
        const json& geometry = RequiredAt(feature, place, "geometry");
        // GeoJSON allows a null geometry; here it is refused instead of dropped, so no feature
        // disappears from the map unsaid.
        if (geometry.is_null()) FailAt(place + ".geometry", "null: a feature without a geometry has no place on a map");
        // The style is read before the geometry because its fill decides whether polygons become
        // regions or outlines.
        TFeature f{{}, StyleOf(Scene::FieldOf(feature, "properties"), place + ".properties", fields), place};
        const bool area = f.Style.Fill ? *f.Style.Fill : fields.Options.Polygons == TPolygons::Area;
        AddGeometry(geometry, place + ".geometry", area, f.Parts);
        // The limits are the scene's, on the objects the features become.
        if ((objects += f.Parts.size()) > Scene::MaxObjects)
            FailAt(place, "more than " + std::to_string(Scene::MaxObjects) +
                              " objects in the map (each position of a MultiPoint, line of a MultiLineString, "
                              "ring of a polygon's outline and polygon drawn as an area is one)");
        // A running total over the whole file. It counts the positions that are kept, so a ring's
        // repeated last position is not among them.
        for (const TPart& part : f.Parts)
            if ((points += part.Points.size()) > Scene::MaxScenePoints)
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
    // The pixel size divides the coordinates, widths and weights later on, so this test has to
    // come before any of them.
    if (!std::isfinite(p) || !(p > 0)) Fail(TMapField::PixelSize, "", Shown(p) + " is not a finite number above 0");
    return p;
}

// The pixels a length of the extent holds: a whole number, 1 to MaxSide.
int PixelsAcross(double from, double to, double p, const char* what)
{
    const double pixels = (to - from) / p;
    // Written with a negation so that NaN fails as well. A reversed extent gives a negative count
    // and also ends here, while 0.7 pixels passes and is refused below as not whole.
    if (!(pixels >= 0.5))
        Fail(TMapField::Extent, "", std::string("the extent holds no pixel: it is ") + Shown(to - from) + " " +
                                        what + ", less than half a pixel of " + Shown(p));
    // The tolerance is relative and takes up rounding: 0.3 / 0.1 is 2.9999999999999996 in doubles
    // and is accepted as 3, while 40.5 is refused.
    if (std::fabs(pixels - std::rint(pixels)) > 1e-9 * pixels)
        Fail(TMapField::Extent, "", "the extent is " + Shown(to - from) + " map units " + what + ", " + Shown(pixels) +
                                        " pixels of " + Shown(p) + ": not a whole number of pixels");
    // Compared as a double before the conversion, since a value too large for an int has no
    // defined result.
    if (pixels > Scene::MaxSide)
        Fail(TMapField::Extent, "", "the extent is " + Shown(pixels) + " pixels " + what + ", more than " +
                                        std::to_string(Scene::MaxSide));
    return int(std::rint(pixels));
}

// The features' positions' box; MinX > MaxX for no position at all.
TExtent BoundingBox(const std::vector<TFeature>& features)
{
    // The box starts inside out, so the first position sets all four sides. Callers recognise a
    // map without positions by !(MinX <= MaxX).
    TExtent box{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (const TFeature& f : features)
        for (const TPart& part : f.Parts)
            for (const TRealPoint& q : part.Points)
                box = {std::min(box.MinX, q.X), std::min(box.MinY, q.Y), std::max(box.MaxX, q.X),
                       std::max(box.MaxY, q.Y)};
    return box;
}

TExtent AutomaticExtent(const std::vector<TFeature>& features, double widest, double p, int& width, int& height)
{
    const auto [minX, minY, maxX, maxY] = BoundingBox(features);
    if (!(minX <= maxX)) Fail(TMapField::Extent, "", "the file has no features to take the extent from: give --extent");
    // With x from 12 to 47, a widest sigma of 2.5 and pixels of 10, the margin is 10, left is
    // floor(2 / 10) = 0 and right is ceil(57 / 10) = 6: six columns, from 0 to 60.
    const double margin = 4 * widest;
    const double left = std::floor((minX - margin) / p), right = std::ceil((maxX + margin) / p);
    const double bottom = std::floor((minY - margin) / p), top = std::ceil((maxY + margin) / p);
    // Without a margin, a single point on a pixel boundary would span no pixel. It gets one, added
    // to the right and at the top, because the extent is rebuilt from left and bottom.
    const double columns = std::max(1.0, right - left), rows = std::max(1.0, top - bottom);
    if (columns > Scene::MaxSide || rows > Scene::MaxSide)
        Fail(TMapField::PixelSize, "", "the features and their margins span " + Shown(columns) + "x" + Shown(rows) +
                                           " pixels of " + Shown(p) + ", more than " + std::to_string(Scene::MaxSide) +
                                           " a side: give a larger pixel size or an --extent");
    // Converted only after the limit above, which keeps both counts within an int.
    width = int(columns), height = int(rows);
    return {left * p, bottom * p, (left + columns) * p, (bottom + rows) * p};
}

// The widths in map units of every feature, for the margin.
double WidestSigma(const std::vector<TFeature>& features, const TMapOptions& options)
{
    double widest = 0;
    for (const TFeature& f : features) {
        const std::optional<double> sigma = f.Style.Sigma ? f.Style.Sigma : options.Sigma;
        // Starting from 0 means a negative width cannot shrink the extent, and an infinite one
        // cannot blow it up. Such values are not settled here: ObjectOf hands them to
        // Scene::Sigma.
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
    // Pixel centres lie on whole numbers and y runs down from the top edge. With MinX 100, MaxY
    // 500 and pixels of 10, the map position (105, 495) becomes (0, 0) and (130, 480) becomes
    // (2.5, 1.5).
    for (const TRealPoint& q : part.Points)
        s.Points.push_back({(q.X - map.Extent.MinX) / map.PixelSize - 0.5, (map.Extent.MaxY - q.Y) / map.PixelSize - 0.5});
    if (IsArea(part)) {
        std::vector<std::vector<TRealPoint>> rings;
        for (std::size_t k = 0; k < part.RingStarts.size(); ++k) {
            // The points were converted one for one and in order, so the part's ring starts are
            // valid for s.Points too.
            const std::size_t end = k + 1 < part.RingStarts.size() ? part.RingStarts[k + 1] : s.Points.size();
            rings.emplace_back(s.Points.begin() + std::ptrdiff_t(part.RingStarts[k]), s.Points.begin() + std::ptrdiff_t(end));
        }
        // The assignment below replaces the whole object, so the shape is saved and put back. The
        // reference s stays valid, as it names the same member, but kernel, width and weight must
        // be set after this block or they would be lost.
        const Scene::TShape shape = s.Shape;
        object = Scene::RegionObject(std::move(rings), part.Place);
        object.Shape.Shape = shape;
    }
    const std::string properties = feature.Place + ".properties";
    // The feature's own kernel comes first, then the option's, then the one the scene starts with.
    // CheckedAt ties an unknown name to the property that holds it.
    if (feature.Style.Kernel)
        s.Kernel = CheckedAt(properties + "." + options.KernelField,
                             [&] { return Scene::KernelNamed(*feature.Style.Kernel); });
    else if (options.Kernel)
        s.Kernel = *options.Kernel;
    // This must come before the division below, which dereferences the option when the feature has
    // no width.
    if (!feature.Style.Sigma && !options.Sigma)
        Fail(TMapField::Sigma, feature.Place,
             "no width: give the feature's properties a sigma, or a sigma for every feature without one (--sigma, "
             "sigma=), in map units");
    // Widths are given in map units and the scene works in pixels: 25 m on pixels of 10 m is 2.5.
    const double sigma = (feature.Style.Sigma ? *feature.Style.Sigma : *options.Sigma) / map.PixelSize;
    const std::string sigmaPlace = feature.Style.Sigma ? properties + "." + options.SigmaField : "";
    try {
        s.Sigma = Scene::Sigma(sigma, Shown(sigma) + " pixels");
    } catch (const Scene::TSceneError& e) {
        // The same bad width is blamed on the file when the feature gave it, with its place, and
        // on the option otherwise, where there is no place to name.
        Fail(feature.Style.Sigma ? TMapField::File : TMapField::Sigma, sigmaPlace, e.what());
    }
    // Per map unit: a line's length per area, a point's count per area; an
    // area's probability has no unit.
    const double weight = feature.Style.Weight ? *feature.Style.Weight : 1.0;
    object.Weight = IsArea(part)                     ? weight
                    : s.Shape == Scene::TShape::Point ? weight / map.PixelSize / map.PixelSize
                                                      : weight / map.PixelSize;
    return object;
}

}  // namespace

std::array<double, 6> TMap::GeoTransform() const
{
    // In GDAL's order: left edge, pixel width, rotation, top edge, rotation, pixel height, the
    // last negative because rows run down. It refers to the top left corner of a pixel, half a
    // pixel from the centre that ObjectOf counts from.
    return {Extent.MinX, PixelSize, 0.0, Extent.MaxY, 0.0, -PixelSize};
}

namespace {

// Where a part's k-th position is in the file: a point's part is its
// position.
std::string PositionPlace(const TPart& part, std::size_t k)
{
    if (part.Shape->Shape == Scene::TShape::Point) return part.Place;
    if (!IsArea(part)) return part.Place + "[" + std::to_string(k) + "]";
    // Finds the last ring that starts at or before k. With RingStarts {0, 4} and k = 5,
    // upper_bound gives the end, so the ring is 2 - 1 = 1 and the position 5 - 4 = 1: "[1][1]".
    // The first start is 0, so the subtraction cannot go below zero.
    const auto after = std::upper_bound(part.RingStarts.begin(), part.RingStarts.end(), k);
    const std::size_t ring = std::size_t(after - part.RingStarts.begin()) - 1;
    return part.Place + "[" + std::to_string(ring) + "][" + std::to_string(k - part.RingStarts[ring]) + "]";
}

// The polygons of one MultiPolygon feature drawn as areas must not overlap
// (as simple features' validity asks): the probability of lying in their
// union is then the sum of theirs, where overlapping ones would count the
// overlap twice. Interiors meet where the polygons intersect but do not
// merely touch (GEOS's predicates, through OGR).
void CheckDisjointAreas(const TFeature& feature)
{
    std::vector<std::pair<const TPart*, OGRPolygon>> areas;
    for (const TPart& part : feature.Parts) {
        // Outlines and lines are left out; a feature holds one geometry, so two or more areas can
        // only come from a MultiPolygon.
        if (!IsArea(part)) continue;
        OGRPolygon polygon;
        for (std::size_t k = 0; k < part.RingStarts.size(); ++k) {
            const std::size_t end = k + 1 < part.RingStarts.size() ? part.RingStarts[k + 1] : part.Points.size();
            OGRLinearRing ring;
            for (std::size_t i = part.RingStarts[k]; i < end; ++i) ring.addPoint(part.Points[i].X, part.Points[i].Y);
            // Puts back the closing position that Ring dropped, as OGR expects closed rings.
            ring.closeRings();
            // OGR copies the ring, so the local one may go. The first ring added is the outer
            // boundary and the later ones are holes, the same order as in GeoJSON.
            polygon.addRing(&ring);
        }
        areas.emplace_back(&part, std::move(polygon));
    }
    for (std::size_t i = 1; i < areas.size(); ++i)
        for (std::size_t j = 0; j < i; ++j) {
            // Each pair is tested once. The boxes are compared first because they are cheap, and
            // polygons whose boxes are apart cannot overlap.
            OGREnvelope a, b;
            areas[i].second.getEnvelope(&a), areas[j].second.getEnvelope(&b);
            if (!a.Intersects(b)) continue;
            // Two squares that share an edge intersect and touch, and are accepted; two that share
            // some of their interior intersect without touching, and are refused.
            if (areas[i].second.Intersects(&areas[j].second) && !areas[i].second.Touches(&areas[j].second))
                FailAt(areas[i].first->Place, "overlaps " + areas[j].first->Place +
                                                  " of the same MultiPolygon: drawn as areas, the overlap would "
                                                  "count twice; dissolve them into one polygon first");
        }
}

// Degrees read as such must be longitudes and latitudes: projected numbers
// given without their CRS are refused, not mapped near Null Island.
void CheckDegrees(const std::vector<TFeature>& features, const TCrsDefinition& source)
{
    for (const TFeature& f : features)
        for (const TPart& part : f.Parts)
            for (std::size_t k = 0; k < part.Points.size(); ++k) {
                const TRealPoint q = part.Points[k];
                // Only the range can give projected numbers away: (500000, 4649776) is refused
                // here, at the first such position.
                if (!(std::fabs(q.X) <= 180 && std::fabs(q.Y) <= 90))
                    FailAt(PositionPlace(part, k),
                           "(" + Shown(q.X) + ", " + Shown(q.Y) + ") is no longitude and latitude of " +
                               source.Shown() + " (-180 to 180, -90 to 90): if these are projected coordinates, "
                               "name their CRS in the file's crs member or as --source-crs (source_crs=)");
            }
}

// Without a grid CRS, a projected source's own; for degrees, the UTM zone of
// the features' centre, which the map says.
TCrsDefinition GridCrs(const std::vector<TFeature>& features, const TCrsDefinition& source, std::vector<std::string>& notes)
{
    // Returned whatever its unit: MapOf runs CheckGridCrs on the result.
    if (!source.Geographic) return source;
    const auto [minX, minY, maxX, maxY] = BoundingBox(features);
    if (!(minX <= maxX))
        Fail(TMapField::Crs, "", "the features are in degrees and there are none to choose a UTM zone by: give a "
                                 "projected CRS (--crs, crs=)");
    // The centre is that of the bounding box, not an average of the positions: longitudes 2 to 6
    // give 4, which is zone 31. All the features go into this one zone, even those that lie in a
    // neighbouring one.
    const TCrsDefinition utm = UtmZoneOf((minX + maxX) / 2, (minY + maxY) / 2);
    notes.push_back("the features are in degrees (" + source.Shown() + "), so the grid is in " + utm.Shown() + " (" +
                    utm.Name + "), the UTM zone of their centre; give --crs (crs=) for another");
    return utm;
}

void Reproject(std::vector<TFeature>& features, const TCrsDefinition& from, const TCrsDefinition& to)
{
    // One transformation serves all the positions. They are replaced in place, one for one, so
    // ring starts and file places stay right, but a bounding box taken before this no longer
    // holds.
    const TReprojection reprojection(from, to);
    for (TFeature& f : features)
        for (TPart& part : f.Parts)
            for (std::size_t k = 0; k < part.Points.size(); ++k) {
                TRealPoint& q = part.Points[k];
                const TRealPoint given = q;
                if (!reprojection.Apply(q.X, q.Y))
                    FailAt(PositionPlace(part, k), "(" + Shown(given.X) + ", " + Shown(given.Y) + ") in " +
                                                       from.Shown() + " has no place in " + to.Shown());
            }
}

TMap MapOf(const json& root, const TMapOptions& options)
{
    ExpectAt(root, root.is_object(), "", "a GeoJSON FeatureCollection");
    const json& type = RequiredAt(root, "", "type");
    if (type != "FeatureCollection")
        FailAt("type", Scene::EchoOf(type) + " is not \"FeatureCollection\": give the features in a FeatureCollection");
    TMap map;
    const TCrsDefinition source = SourceCrs(root, options);
    std::optional<TCrsDefinition> grid;
    // A grid CRS from the options is checked before the features are read, so a wrong option is
    // reported without going through the file.
    if (options.Crs) CheckGridCrs(*(grid = CrsNamed(*options.Crs, TMapField::Crs, "")));
    map.PixelSize = PixelSizeOf(options);
    TStyleFields fields{options, {}, {}, {}};
    std::vector<TFeature> features = Features(root, fields);
    // Must follow Features, which fills the counts.
    NoteDefaults(fields, map.Notes);
    if (source.Geographic) CheckDegrees(features, source);
    map.Crs = grid ? *grid : GridCrs(features, source, map.Notes);
    // Needed for a grid CRS taken from the source, which nothing has checked yet; one from the
    // options passes a second time.
    CheckGridCrs(map.Crs);
    // When both are the same the positions keep the exact numbers of the file.
    if (!SameCrs(source, map.Crs)) Reproject(features, source, map.Crs);
    const double p = map.PixelSize;
    // A given extent is used as it stands and is never rounded out. Features outside it are not
    // removed and still become objects.
    if (options.Extent) {
        const TExtent& e = *options.Extent;
        map.Extent = e;
        map.Scene.Width = PixelsAcross(e.MinX, e.MaxX, p, "wide");
        map.Scene.Height = PixelsAcross(e.MinY, e.MaxY, p, "high");
    } else {
        map.Extent = AutomaticExtent(features, WidestSigma(features, options), p, map.Scene.Width, map.Scene.Height);
    }
    for (const TFeature& f : features) {
        // Run after the reprojection, so the polygons are compared in the grid's coordinates. A
        // MultiPoint or MultiLineString comes here too, but has no areas to compare.
        if (f.Parts.size() > 1) CheckDisjointAreas(f);
        for (const TPart& part : f.Parts) {
            // Objects and Places grow together, so the object at an index has its place at the
            // same index, which is what NamesOf relies on.
            map.Scene.Objects.push_back(ObjectOf(part, f, options, map));
            map.Places.push_back(part.Place);
        }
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

std::string TMap::ValueUnit() const
{
    bool points = false, lines = false, areas = false;
    // The conditional picks one of the three flags itself, which is then set.
    for (const Scene::TSceneObject& o : Scene.Objects)
        (o.Chain == Scene::TChain::Region ? areas : o.Shape.Shape == Scene::TShape::Point ? points : lines) = true;
    const std::string& unit = Crs.Unit;
    // In metres a line's value is in m/m2, left uncancelled to show length per area, and a point's
    // is in 1/m2.
    const std::pair<bool, std::string> kinds[] = {{lines, unit + "/" + unit + "2"}, {points, "1/" + unit + "2"}, {areas, "1"}};
    const char* const names[] = {" (lines)", " (points)", " (areas)"};
    std::string shown, alone;
    int present = 0;
    for (std::size_t k = 0; k < 3; ++k)
        if (kinds[k].first) {
            shown += (present++ ? ", " : "") + kinds[k].second + names[k];
            alone = kinds[k].second;
        }
    // One kind of object gives the bare unit, such as "1/m2"; several give a list such as "m/m2
    // (lines), 1/m2 (points)". A map without objects gives an empty string.
    return present == 1 ? alone : shown;
}

json PixelScene(const TMap& map)
{
    // The objects are written as ObjectOf left them: positions and widths in pixels and weights
    // already scaled to map units. The CRS and the extent are not part of the result.
    json objects = json::array();
    const auto positions = [](const std::vector<TRealPoint>& line) {
        json points = json::array();
        for (const TRealPoint& q : line) points.push_back({q.X, q.Y});
        return points;
    };
    for (const Scene::TSceneObject& o : map.Scene.Objects) {
        json rings = json::array();
        for (const std::vector<TRealPoint>& ring : o.Rings) rings.push_back(positions(ring));
        const bool region = o.Chain == Scene::TChain::Region;
        // A region is written with its rings and the others with their points, so the key changes
        // with the kind.
        objects.push_back({{"shape", o.ShapeName()},
                           {region ? "rings" : "points", region ? std::move(rings) : positions(o.Shape.Points)},
                           {"kernel", Scene::KernelName(o.Shape.Kernel)},
                           {"sigma", o.Shape.KernelWidth()},
                           {"weight", o.Weight}});
    }
    return {{"size", {map.Scene.Width, map.Scene.Height}}, {"objects", std::move(objects)}};
}

std::string Description(const TMap& map)
{
    const std::size_t n = map.Scene.Objects.size();
    // Reads, for instance, "map of 1 object, size 60x40, pixel 10 m, EPSG:32631, values in 1 (a
    // probability)". The unit is exactly "1" only when all the objects are areas, so a mixed map
    // does not get the last remark.
    return "map of " + std::to_string(n) + (n == 1 ? " object" : " objects") + ", size " +
           std::to_string(map.Scene.Width) + "x" + std::to_string(map.Scene.Height) + ", pixel " +
           Shown(map.PixelSize) + " " + map.Crs.Unit + ", " + map.Crs.Shown() + ", values in " + map.ValueUnit() +
           (map.ValueUnit() == "1" ? " (a probability)" : "");
}

// The result points into the map's Places, so the map must outlive it and a temporary must not be
// passed.
Scene::TObjectNames NamesOf(const TMap& map) { return {&map.Places, ""}; }

}  // namespace Maps
