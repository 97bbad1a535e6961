#pragma once

#include <cmath>

#include "Color.h"

namespace Raster {

// The level (1 - d) * 255 with both steps in the x87's 80-bit extended
// precision, rounded half to even; for d in [0, 1] (Wiskunde's
// ExtendedGrayLevel). Out of line: only the near-halves of DensityToGray
// come here.
int ExtendedGrayLevel(double d);

// Density 0 is white, 1 or more black. The level (1 - d) * 255 is formed in
// 80-bit extended precision and rounded half to even: plain double gives 178
// instead of 179 for the double nearest 0.3. In double the two steps land
// within 2^-44 of the extended ones (1 - d within 2^-54, times 255, plus half
// a unit of a value below 256), so wherever the double level lies further
// than 2^-40 from a half both round to the same integer; only the rare
// near-halves take the exact extended steps. Inline: it runs once per pixel.
inline TColor DensityToGray(double d)
{
    if (!(d >= 0)) d = 0;
    if (d > 1) d = 1;
    const double level = (1 - d) * 255;
    // lrint rounds half to even under the default rounding mode, in one
    // instruction; level - nearest is exact (they lie within a half).
    const long nearest = std::lrint(level);
    if (!(std::fabs(level - double(nearest)) < 0.5 - 0x1p-40)) return GrayColor(ExtendedGrayLevel(d));
    return GrayColor(static_cast<int>(nearest));
}

}  // namespace Raster
