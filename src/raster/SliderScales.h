// The arithmetic behind the panel's two slider readers.
#pragma once

namespace Raster {

// One double product: position 3 times 0.1 is 0.30000000000000004.
double FuzzAmountOf(int position, double scale);

// Degrees to radians with pi/180 and the product in extended precision,
// rounded once to double (Wiskunde::ExtendedRadiansOfDegrees): 180 gives the
// double nearest pi, 360 the one nearest 2 pi.
double AngleRadiansOf(int degrees);

// The same for any number of degrees; whole numbers give AngleRadiansOf.
double RadiansOfDegrees(double degrees);

}  // namespace Raster
