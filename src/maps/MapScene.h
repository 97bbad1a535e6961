// Maps: a GeoJSON FeatureCollection, reprojected into the grid's projected
// CRS where it is in another, as a scene on a grid of square pixels, north
// up. Pixel (i, j) has its centre at
//     (MinX + (i + 0.5) P, MaxY - (j + 0.5) P),
// so a map point (X, Y) is the scene point
//     x = (X - MinX) / P - 0.5,   y = (MaxY - Y) / P - 0.5
// (each step one rounded double operation, in that order) and a width of
// sigma map units is sigma / P pixels. The values are per map unit: a line's
// weight is divided by P and a point's by P twice, an area's is kept (its
// value is a probability), so that the densities are those of the scene in
// pixel coordinates with these weights, bit for bit (docs/MAPS.md).
#pragma once

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "scene/Objects.h"

namespace Maps {

// What a Polygon or MultiPolygon feature becomes: its rings' outlines, or
// its area (a region for each polygon), unless its "fill" property says.
enum class TPolygons { Outline, Area };

// "outline" or "area"; another name raises TMapError of the Polygons field.
TPolygons PolygonsNamed(const std::string& name);
extern const char* const PolygonsWords;  // "outline|area"

struct TExtent {
    double MinX, MinY, MaxX, MaxY;
};

// What the command line and Python add to a map's file.
struct TMapOptions {
    std::optional<TExtent> Extent;
    std::optional<double> PixelSize;
    // The grid's CRS and the one the features are in, as PROJ reads them
    // ("EPSG:32631", "ESRI:54009", WKT, PROJJSON); without them, the source's
    // own (its crs member, else longitude and latitude) and, for degrees,
    // the UTM zone of the features' centre.
    std::optional<std::string> Crs, SourceCrs;
    std::optional<double> Sigma;  // in map units, for features without one
    std::optional<Scene::TKernel> Kernel;
    TPolygons Polygons = TPolygons::Outline;
    // The properties that hold a feature's width, weight and kernel.
    std::string SigmaField = "sigma", WeightField = "weight", KernelField = "kernel";
};

// Which input a refusal is about; each front end spells it its own way.
enum class TMapField { File, Extent, PixelSize, Crs, SourceCrs, Sigma, Layer, Polygons };

class TMapError : public std::invalid_argument {
public:
    TMapError(TMapField field, const std::string& what) : std::invalid_argument(what), Field(field) {}
    TMapField Field;
};

// A CRS as PROJ knows it.
struct TCrsDefinition {
    std::string Wkt;          // WKT2, as GDAL takes it
    std::string Name;         // "WGS 84 / UTM zone 31N"
    std::optional<int> Epsg;  // when PROJ gives it EPSG's identifier
    std::string Id;           // "EPSG:32631", "ESRI:54009"; empty without an identifier
    bool Geographic = false;  // in degrees of longitude and latitude
    std::string Unit;         // of a projected CRS's axes: "m", "ft" or "ftUS"; empty otherwise
    // Its identifier, or its name quoted when it has none.
    std::string Shown() const;
    // As a GeoJSON crs member names it: "urn:ogc:def:crs:EPSG::32631", else
    // its WKT.
    std::string Urn() const;
};

struct TMap {
    Scene::TManyScene Scene;  // in pixel coordinates
    TExtent Extent;           // whole pixels
    double PixelSize;
    TCrsDefinition Crs;  // the grid's: projected, in metres or feet
    // Where each object came from: "features[3].geometry.coordinates[1]".
    std::vector<std::string> Places;
    // What the front end tells the user once, not refusing the map: "weight:
    // null at features[2].properties.weight and 4 more, taken as 1".
    std::vector<std::string> Notes;

    // GDAL's order: MinX, P, 0, MaxY, 0, -P.
    std::array<double, 6> GeoTransform() const;
    // What a value is, in map units: "m/m2" (a line's length per area),
    // "1/m2" (a point's count per area), "1" (an area's probability), or
    // each with its kind, "m/m2 (lines), 1 (areas)", for a map of several.
    std::string ValueUnit() const;
};

// The map of a FeatureCollection; refusals raise TMapError naming the file's
// place ("features[2].geometry.coordinates[0]: ...") or the option.
TMap ReadMap(const nlohmann::json& root, const TMapOptions& options);

// The map's scene as a scene file in pixel coordinates (docs/SCENES.md),
// its numbers written to read back as the same doubles: the scene that
// renders the map's values bit for bit, block by block.
nlohmann::json PixelScene(const TMap& map);

// "map of 3 objects, size 416x171, pixel 2 m, EPSG:32631, values in m/m2".
std::string Description(const TMap& map);

// How a fault names a map's objects: by the place in the file each came
// from, and a ring's or line's positions by their indices.
Scene::TObjectNames NamesOf(const TMap& map);

// "rule" for the help: how the extent is found when none is given.
extern const char* const AutomaticExtentRule;

}  // namespace Maps
