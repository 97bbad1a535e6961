// Level lines as a GeoJSON FeatureCollection: one feature a level, its lines
// a MultiLineString, rings closed by their first point repeated.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "PictureFiles.h"
#include "raster/LevelLines.h"

namespace Files {

// Picture coordinates (x right, y down, pixel centres at whole numbers), or
// with `geo` the map's coordinates and its CRS. Every number is written in
// its shortest form that reads back to the same double.
// A picture point in map coordinates: pixel centres, north up.
Wiskunde::TRealPoint MapPosition(const Wiskunde::TRealPoint& p, const TGeoReference& geo);

std::string LevelLinesGeoJson(const std::vector<Raster::TLevelSet>& levels, const std::string& description,
                              const TGeoReference* geo = nullptr);

}  // namespace Files
