// The coordinate reference systems a map may be in, as PROJ's database
// knows them.
#pragma once

#include <string>

namespace Maps {

// Refuses (TMapError, the Crs field) an EPSG code that is not a projected
// CRS in metres or feet: unknown, geographic (its units are degrees, no
// width on the ground), or one a GeoTIFF key cannot hold. Gives the unit of
// its axes as a symbol: "m", "ft" or "ftUS".
std::string CheckProjected(int epsg);

}  // namespace Maps
