#include "SliderScales.h"

namespace Raster {

double FuzzAmountOf(int position, double scale) { return position * scale; }

double AngleRadiansOf(int degrees)
{
    constexpr long double RadiansPerDegree = 0.017453292519943295769L;
    return static_cast<double>(static_cast<long double>(degrees) * RadiansPerDegree);
}

}  // namespace Raster
