/*
 * Scales a slider position by one double product and sends whole degrees through the same
 * conversion as real ones.
 */
#include "SliderScales.h"

#include "../wiskunde/Extended.h"

namespace Raster {

double FuzzAmountOf(int position, double scale) { return position * scale; }

double AngleRadiansOf(int degrees) { return RadiansOfDegrees(degrees); }

double RadiansOfDegrees(double degrees) { return Wiskunde::ExtendedRadiansOfDegrees(degrees); }

}  // namespace Raster
