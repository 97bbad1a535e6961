#pragma once

#include <cmath>

#include "Color.h"

namespace Raster {

// Density 0 is white, 1 or more black. The level (1 - d) * 255 is formed in
// 80-bit extended precision and rounded half to even: plain double gives 178
// instead of 179 for the double nearest 0.3. Inline: it runs once per pixel.
inline TColor DensityToGray(double d)
{
    if (!(d >= 0)) d = 0;
    if (d > 1) d = 1;
    const long double inverse = 1.0L - static_cast<long double>(d);
    const long double level = inverse * 255.0L;
    // lrintl rounds half to even under the default rounding mode, without the
    // environment save and restore that nearbyintl pays on every call.
    return GrayColor(static_cast<int>(std::lrintl(level)));
}

}  // namespace Raster
