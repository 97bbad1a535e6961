// The coordinate reference systems a map may be in, as PROJ's database
// knows them.
#pragma once

namespace Maps {

// Refuses (TMapError, the Crs field) an EPSG code that is not a projected
// CRS: unknown, geographic (its units are degrees, no width on the ground),
// or one a GeoTIFF key cannot hold.
void CheckProjected(int epsg);

}  // namespace Maps
