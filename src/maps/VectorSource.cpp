/*
 * Opens a file through GDAL's OGR, picks one layer and rebuilds it as a GeoJSON tree in memory.
 * ReadVectorSource drives the work: LayerOf settles the layer, SetCrs writes the crs member, and
 * then each feature passes through ValueOf for its style fields and GeometryOf for its shape. The
 * dataset owns the layer and must outlive the loop, while the returned tree holds its own copies.
 * Refusals leave as TMapError; an empty result means that OGR did not open the file and gave no
 * reason worth reporting.
 */
#include "VectorSource.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <cctype>
#include <fstream>

#include "raster/ShownText.h"

namespace Maps {

using nlohmann::json;

namespace {

// Being noreturn, it lets LayerOf end in a refusal without a return value.
[[noreturn]] void Fail(TMapField field, const std::string& what) { throw TMapError(field, what); }

// The flag decides the length, not z itself: a 3D point at height 0 still gives three numbers. A
// measure (M) value is dropped.
json Position(double x, double y, double z, bool threeD)
{
    return threeD ? json::array({x, y, z}) : json::array({x, y});
}

json Positions(const OGRSimpleCurve& curve)
{
    json positions = json::array();
    for (int i = 0; i < curve.getNumPoints(); ++i)
        positions.push_back(Position(curve.getX(i), curve.getY(i), curve.getZ(i), curve.Is3D()));
    return positions;
}

// OGR iterates the exterior ring first and then the holes, which is the order GeoJSON requires.
json Rings(const OGRPolygon& polygon)
{
    json rings = json::array();
    for (const OGRLinearRing* ring : polygon) rings.push_back(Positions(*ring));
    return rings;
}

// The six geometry types of a map; any other keeps its name, for the
// map's own refusal.
json GeometryOf(const OGRGeometry& g)
{
    // Flattening strips the Z and M variants, so a 3D polygon reaches the same case as a flat one;
    // Is3D still keeps its heights.
    const OGRwkbGeometryType type = wkbFlatten(g.getGeometryType());
    json coordinates = json::array();
    const char* name = nullptr;
    switch (type) {
    case wkbPoint: {
        const OGRPoint& p = *g.toPoint();
        // An empty point keeps the empty array, since OGR would otherwise supply coordinates that
        // the file never held.
        if (!p.IsEmpty()) coordinates = Position(p.getX(), p.getY(), p.getZ(), p.Is3D());
        name = "Point";
        break;
    }
    case wkbLineString: coordinates = Positions(*g.toLineString()), name = "LineString"; break;
    case wkbPolygon: coordinates = Rings(*g.toPolygon()), name = "Polygon"; break;
    case wkbMultiPoint:
        for (const OGRPoint* p : *g.toMultiPoint()) coordinates.push_back(Position(p->getX(), p->getY(), p->getZ(), p->Is3D()));
        name = "MultiPoint";
        break;
    case wkbMultiLineString:
        for (const OGRLineString* l : *g.toMultiLineString()) coordinates.push_back(Positions(*l));
        name = "MultiLineString";
        break;
    case wkbMultiPolygon:
        for (const OGRPolygon* p : *g.toMultiPolygon()) coordinates.push_back(Rings(*p));
        name = "MultiPolygon";
        break;
    default: {
        // "Geometry Collection" as GeoJSON spells it: "GeometryCollection".
        std::string spelled = OGRGeometryTypeToName(type);
        spelled.erase(std::remove(spelled.begin(), spelled.end(), ' '), spelled.end());
        // No coordinates member here: the type name is all that is passed on.
        return json{{"type", spelled}};
    }
    }
    return json{{"type", name}, {"coordinates", std::move(coordinates)}};
}

json ValueOf(const OGRFeature& feature, int field)
{
    // Unset and null fields both become JSON null, so the property stays present.
    if (!feature.IsFieldSetAndNotNull(field)) return nullptr;
    const OGRFieldDefn& definition = *feature.GetFieldDefnRef(field);
    // OGR stores a boolean as an integer with a subtype, so this test must precede the switch,
    // which would return 1.0 instead of true.
    if (definition.GetType() == OFTInteger && definition.GetSubType() == OFSTBoolean)
        return feature.GetFieldAsInteger(field) != 0;
    switch (definition.GetType()) {
    case OFTInteger:
    case OFTInteger64:
    case OFTReal: return feature.GetFieldAsDouble(field);
    default: return feature.GetFieldAsString(field);
    }
}

OGRLayer* LayerOf(GDALDataset& source, const std::optional<std::string>& name)
{
    // Collected before the lookup because both refusals list the names.
    std::string names;
    for (OGRLayer* l : source.GetLayers()) names += (names.empty() ? "" : ", ") + Raster::Quoted(l->GetName());
    if (name) {
        if (OGRLayer* layer = source.GetLayerByName(name->c_str())) return layer;
        Fail(TMapField::Layer, Raster::Quoted(*name) + " is not a layer of the source; its layers: " + names);
    }
    // A source with no layers also falls through to the refusal, as "0 layers".
    if (source.GetLayerCount() == 1) return source.GetLayer(0);
    Fail(TMapField::Layer, "the source has " + std::to_string(source.GetLayerCount()) +
                               " layers: name one with --layer (layer=): " + names);
}

// The legacy crs member of the layer's CRS: its EPSG code, else its WKT.
void SetCrs(json& root, OGRLayer& layer)
{
    const OGRSpatialReference* srs = layer.GetSpatialRef();
    if (!srs) return;
    // A copy, because AutoIdentifyEPSG below modifies the object and the layer's own is const.
    OGRSpatialReference crs(*srs);
    const char* authority = crs.GetAuthorityName(nullptr);
    const char* code = crs.GetAuthorityCode(nullptr);
    if (!authority || !code) {
        crs.AutoIdentifyEPSG();
        // Both pointers are fetched again, as identification may have added the identifier they
        // look for.
        authority = crs.GetAuthorityName(nullptr), code = crs.GetAuthorityCode(nullptr);
    }
    std::string name;
    // Another authority's code, such as ESRI's, takes the WKT branch, as this URN form is for EPSG
    // alone.
    if (authority && code && std::string(authority) == "EPSG") {
        name = "urn:ogc:def:crs:EPSG::" + std::string(code);
    } else {
        char* wkt = nullptr;
        const char* const wkt2[] = {"FORMAT=WKT2_2019", nullptr};
        if (crs.exportToWkt(&wkt, wkt2) == OGRERR_NONE && wkt) name = wkt;
        // exportToWkt allocates the text for the caller to free; CPLFree accepts null, so a failed
        // export needs no separate path.
        CPLFree(wkt);
    }
    if (name.empty()) Fail(TMapField::Crs, "the layer's CRS cannot be written as WKT: give it as --source-crs");
    root["crs"] = {{"type", "name"}, {"properties", {{"name", name}}}};
}

}  // namespace

bool StartsAsJson(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    char c = 0;
    while (in.get(c) && std::isspace(static_cast<unsigned char>(c))) {
    }
    // An unreadable, empty or all-blank file ends with the stream failed and counts as JSON. The
    // byte 0xEF begins a UTF-8 byte-order mark.
    return !in || c == '{' || c == '[' || c == '\xef';
}

std::optional<json> ReadVectorSource(const std::string& path, const std::optional<std::string>& layerName,
                                     const TMapOptions& options)
{
    GDALAllRegister();
    // Clears any older error, so that the message examined after a failed open belongs to this
    // one. The quiet handler stops printing but still lets GDAL record the last error.
    CPLErrorReset();
    CPLPushErrorHandler(CPLQuietErrorHandler);
    GDALDatasetUniquePtr source(
        GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
    CPLPopErrorHandler();
    if (!source) {
        // A driver that knew the file but could not open it (a Shapefile
        // without its .shx, a cut GeoPackage) says why, where the JSON
        // reader's syntax error would only puzzle; a file no driver knows
        // raises nothing, and a JSON text keeps the JSON reader's place.
        if (CPLGetLastErrorType() >= CE_Failure && *CPLGetLastErrorMsg() != '\0' && !StartsAsJson(path))
            Fail(TMapField::File, std::string("GDAL's OGR knows the format but cannot read it: ") + CPLGetLastErrorMsg());
        return std::nullopt;
    }
    OGRLayer* layer = LayerOf(*source, layerName);
    json root{{"type", "FeatureCollection"}};
    SetCrs(root, *layer);
    const OGRFeatureDefn& definition = *layer->GetLayerDefn();
    const std::string wanted[] = {options.SigmaField, options.WeightField, options.KernelField, "fill"};
    json features = json::array();
    layer->ResetReading();
    for (const auto& feature : *layer) {
        json properties = json::object();
        for (const std::string& name : wanted) {
            // The lookup ignores case, so a column "SIGMA" serves "sigma" and is stored under the
            // wanted spelling. A missing column leaves the property out, unlike a null value.
            const int field = definition.GetFieldIndex(name.c_str());
            if (field < 0) continue;
            // For an integer "fill" column, a stored 1 arrives as 1.0, equals 1 and becomes true;
            // 2 stays a number, and null or a real boolean passes unchanged.
            json value = ValueOf(*feature, field);
            // A Shapefile has no boolean field GDAL keeps: it writes one as
            // an integer of width 1.
            if (name == "fill" && definition.GetFieldDefn(field)->GetType() == OFTInteger && (value == 0 || value == 1))
                value = value == 1;
            properties[name] = std::move(value);
        }
        const OGRGeometry* g = feature->GetGeometryRef();
        // A feature without geometry is kept with a null one, so the indices in the tree follow
        // the layer's reading order.
        features.push_back(json{{"type", "Feature"},
                                {"properties", std::move(properties)},
                                {"geometry", g ? GeometryOf(*g) : json(nullptr)}});
    }
    root["features"] = std::move(features);
    return root;
}

}  // namespace Maps
