// Vector data in any format GDAL's OGR reads (Shapefile, GeoPackage,
// FlatGeobuf, GeoJSONSeq, KML, GML, ...) as the GeoJSON FeatureCollection
// tree that ReadMap takes: its geometries coordinate by coordinate (no
// decimal round trip), the style fields' values and the layer's CRS as the
// legacy crs member. GeoJSON files themselves are read by the strict reader,
// which names the place of every refusal.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "MapScene.h"

namespace Maps {

// Whether the file at `path` starts as JSON text does (after white space,
// with or without a byte-order mark): such a file is read as GeoJSON first,
// any other goes to OGR without being read whole.
bool StartsAsJson(const std::string& path);

// Nothing when OGR does not open `path` as vector data. Refuses
// (TMapError, the Layer field) a layer that is not there, or a source of
// several layers without a name.
std::optional<nlohmann::json> ReadVectorSource(const std::string& path, const std::optional<std::string>& layer,
                                               const TMapOptions& options);

}  // namespace Maps
