// The coordinate reference systems of a map, as PROJ knows them: any CRS
// PROJ reads (EPSG:N, ESRI:N, a URN, WKT, PROJJSON), the grid's checked to be
// projected in metres or feet, and the reprojection of positions from a
// source's CRS into the grid's.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "MapScene.h"

namespace Maps {

// The CRS that `text` names; refuses (TMapError of `field`, at `place`) text
// PROJ does not read as a CRS.
TCrsDefinition CrsNamed(const std::string& text, TMapField field, const std::string& place);

// Refuses (TMapError, the Crs field) a grid CRS that is not projected in
// metres or feet: a width in degrees is no width on the ground.
void CheckGridCrs(const TCrsDefinition& crs);

// Whether two CRSs are the same to PROJ, so that no position moves.
bool SameCrs(const TCrsDefinition& a, const TCrsDefinition& b);

// WGS 84 / UTM zone of a longitude and latitude: EPSG:326NN north of the
// equator, 327NN south, NN = floor((lon + 180) / 6) + 1 in 1 to 60.
TCrsDefinition UtmZoneOf(double lon, double lat);

// From one CRS into another, easting or longitude first whatever the CRS's
// own axis order, as PROJ computes it (with the C library's math, unlike
// the densities).
class TReprojection {
public:
    TReprojection(const TCrsDefinition& from, const TCrsDefinition& to);
    ~TReprojection();
    TReprojection(const TReprojection&) = delete;
    TReprojection& operator=(const TReprojection&) = delete;
    // False where PROJ cannot place the position in the target CRS.
    bool Apply(double& x, double& y) const;

private:
    struct TState;
    std::unique_ptr<TState> state_;
};

}  // namespace Maps
