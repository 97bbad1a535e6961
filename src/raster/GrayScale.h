#pragma once

#include <cmath>

#include "Color.h"

namespace Raster {

// The level (1 - d) * 255 formed in 80-bit extended precision and rounded
// half to even: plain double gives 178 instead of 179 for the double nearest
// 0.3. lrintl rounds half to even under the default rounding mode, without
// the environment save and restore that nearbyintl pays on every call.
inline int ExtendedGrayLevel(double d)
{
    const long double inverse = 1.0L - static_cast<long double>(d);
    const long double level = inverse * 255.0L;
    return static_cast<int>(std::lrintl(level));
}

// Density 0 is white, 1 or more black, at the 80-bit level. Inline: it runs
// once per pixel.
inline TColor DensityToGray(double d)
{
    if (!(d >= 0)) d = 0;
    if (d > 1) d = 1;
    // In double, (1 - d) * 255 lies within 1e-13 of the 80-bit value, so both
    // round to the same level unless its fraction is within 1e-9 of one half;
    // only those rare densities pay for the extended steps, which cost 25
    // times as much where long double is done in software (WebAssembly).
    const double level = (1.0 - d) * 255.0;
    const int whole = static_cast<int>(level);
    const double fraction = level - whole;  // exact
    if (std::fabs(fraction - 0.5) > 1e-9) return GrayColor(whole + (fraction > 0.5));
    return GrayColor(ExtendedGrayLevel(d));
}

}  // namespace Raster
