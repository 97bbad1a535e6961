#pragma once

#include "Color.h"

namespace Raster {

// Density 0 is white, 1 or more black. The level (1 - d) * 255 is formed in
// 80-bit extended precision and rounded half to even: plain double gives 178
// instead of 179 for the double nearest 0.3.
TColor DensityToGray(double d);

}  // namespace Raster
