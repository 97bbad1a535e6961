#include "GrayScale.h"

#include <cmath>

namespace Raster {

TColor DensityToGray(double d)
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
