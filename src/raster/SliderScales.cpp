#include "SliderScales.h"

namespace Raster {

double FuzzAmountOf(int position, double scale) { return position * scale; }

namespace {
constexpr long double RadiansPerDegree = 0.017453292519943295769L;
}

double AngleRadiansOf(int degrees) { return RadiansOfDegrees(degrees); }

double RadiansOfDegrees(double degrees)
{
    return static_cast<double>(static_cast<long double>(degrees) * RadiansPerDegree);
}

}  // namespace Raster
