/*
 * Forwards to Wiskunde's routine, so GrayScale.h need not include Extended.h.
 */
#include "GrayScale.h"

#include "../wiskunde/Extended.h"

namespace Raster {

int ExtendedGrayLevel(double d) { return Wiskunde::ExtendedGrayLevel(d); }

}  // namespace Raster
