// A picture's density at any point, not only at the pixels: what the level
// lines bracket their vertices with.
#pragma once

#include <vector>

#include "ObjectRender.h"

namespace Raster {

// The fold of TObjectPicture at P, in the same order: each object's parts
// summed from +0, then total := total + Weight * density. At a whole-number
// point it is the picture's pixel bit for bit. Faults raise as Evaluate does.
double DensityAt(const std::vector<TFuzzyObject>& objects, const Wiskunde::TRealPoint& P);

}  // namespace Raster
