// Fuzzy regions: a filled polygon with holes, blurred by the Gauss or the
// Cauchy kernel of the segments (normalised to 1 over the plane). The
// density at P is the integral over the plane of the rings' winding number
// times the kernel centred at P; rules to the bit in docs/SCENES.md.
//
// A ring is kept in one canonical form (repeats and the closing point
// dropped, -0 made +0, started and directed as the least of its rotations
// and reversals), so a ring given reversed or from another vertex gives the
// same bits. Its sign makes its winding +1 inside for the first ring and -1
// inside for the holes.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <vector>

#include "Wiskunde.h"

namespace Wiskunde {

struct TRegionRing {
    std::vector<TRealPoint> Points;  // canonical, no closing point
    double Sign;                     // +1 or -1
};

// A refused ring: Ring is its place among the rings.
class TRegionError : public std::invalid_argument {
public:
    TRegionError(std::size_t ring, const std::string& what) : std::invalid_argument(what), Ring(ring) {}
    std::size_t Ring;
};

// A region's points lie within this of the origin on each axis: the
// squares and products of their differences, which every edge's term and the
// rings' area take, then stay below the largest double (4e300 at most).
// Beyond it the Gauss fill's crossings and the area's orientation would be
// wrong without any fault, so such rings are refused.
inline constexpr double MaxRegionCoordinate = 1e150;

// Where a Gauss region is its winding number: farther than FarWidths times
// sigma from every edge (docs/SCENES.md proves the bound).
inline constexpr double FarWidths = 10;

struct TRegion {
    std::vector<TRegionRing> Rings;
    bool Gauss = true;
    double Sigma = 1;
    double Left = 0, Top = 0, Right = 0, Bottom = 0;  // the points' bounding box
};

// The region of `rings` (the first the outer boundary, the rest holes);
// a ring of fewer than 3 distinct points, or with a point beyond
// MaxRegionCoordinate, raises TRegionError.
TRegion MakeRegion(const std::vector<std::vector<TRealPoint>>& rings, bool gauss, double sigma);

// The density at P by the kernels' formula over every edge, no filling.
double GaussRegionFormula(const TRegion& region, TRealPoint P);
double CauchyRegionDensity(const TRegion& region, TRealPoint P);
// The rings' winding number at P (meaningful away from the edges).
double RegionWinding(const TRegion& region, TRealPoint P);
// Whether P is farther than FarWidths sigma from every edge.
bool FarFromEdges(const TRegion& region, TRealPoint P);
// The density: for Gauss the winding number where far from every edge,
// else the formula; for Cauchy the formula everywhere.
double RegionDensity(const TRegion& region, TRealPoint P);

// The n densities of row y from column x0, as RegionDensity gives them; a
// Gauss row fills its far pixels from one sorted list of crossings and
// evaluates only the pixels near an edge.
void RegionRow(const TRegion& region, int y, int x0, int n, double* out);

// The rows and columns outside which a Gauss region is +0; false for
// Cauchy (no such bound).
bool RegionSupport(const TRegion& region, double& left, double& top, double& right, double& bottom);

}  // namespace Wiskunde
