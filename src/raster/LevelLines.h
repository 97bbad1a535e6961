// Level lines of a density known exactly everywhere, not only at the pixels.
//
// The pixels' densities (at whole-number points) decide which cell edges a
// line crosses, as marching squares does; a saddle cell is decided by the
// exact density at its centre. Each vertex is then a root of density - level
// on its edge, bracketed on the exact density (false position, safeguarded
// by bisection) until the bracket is at most LevelLineTolerance pixels long: the density is at or above the
// level at one end of it and below at the other, and the vertex is its
// middle. No value is interpolated between pixels.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

#include "../wiskunde/Wiskunde.h"
#include "FieldRender.h"

namespace Raster {

inline constexpr double LevelLineTolerance = 0x1p-30;  // pixels, about 9.3e-10

using TDensityAt = std::function<double(const Wiskunde::TRealPoint& p)>;

struct TLevelLine {
    std::vector<Wiskunde::TRealPoint> Points;  // a ring repeats its first point last
    bool Closed = false;                       // a ring: it does not reach the picture's border
};

// The lines at `level` of the width x height densities `grid` (rows first),
// `densityAt` the exact density anywhere. Points above or at the level are
// inside. Lines come in the order of the cells where they are met first.
std::vector<TLevelLine> LevelLines(const double* grid, int width, int height, double level,
                                   const TDensityAt& densityAt, const TShouldStop& shouldStop = nullptr);

// The level whose pixels at or above it hold `share` (above 0, below 1) of
// the grid's total mass: the densities summed from the largest down, in
// double, and the level the density at which that sum first reaches
// share * total. 0 when the grid holds no mass; TMassOverflow when its sum
// overflows, as each share would then give one and the same level.
double MassLevel(const double* grid, std::size_t count, double share);
// MassLevel of each share, the grid sorted once.
std::vector<double> MassLevels(const double* grid, std::size_t count, const std::vector<double>& shares);

class TMassOverflow : public std::overflow_error {
public:
    TMassOverflow();
};

struct TLevelSet {
    double Level;
    std::optional<double> MassShare;  // a level chosen for its share of the mass
    std::vector<TLevelLine> Lines;
};

// The lines at each of `levels`, then at the MassLevel of each of `shares`.
// `shouldStop`, when given, is asked after each row of cells, as a render
// asks it after each row of pixels: the roots on the exact density take
// seconds on a large scene. Told to stop, it raises TRenderStopped.
std::vector<TLevelSet> LevelSets(const double* grid, int width, int height, const std::vector<double>& levels,
                                 const std::vector<double>& shares, const TDensityAt& densityAt,
                                 const TShouldStop& shouldStop = nullptr);

}  // namespace Raster
