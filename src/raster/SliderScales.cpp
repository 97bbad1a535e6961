#include "SliderScales.h"

#include "../wiskunde/Extended.h"

namespace Raster {

double FuzzAmountOf(int position, double scale) { return position * scale; }

namespace {
// pi/180 = 0.017453292519943295769 rounded to 64 bits: 0x8.efa351294e9c8aep-9.
constexpr Wiskunde::TExtended RadiansPerDegree{Wiskunde::TExtended::TKind::Finite, false, -6, 0x8EFA351294E9C8AEu};
}  // namespace

double AngleRadiansOf(int degrees) { return RadiansOfDegrees(degrees); }

double RadiansOfDegrees(double degrees)
{
    // The product in extended precision, stored once to double: plain double
    // differs at 38 of the 361 whole degrees. Nothing here can fault but a
    // signalling NaN, which no arithmetic makes.
    Wiskunde::TFault ignored = Wiskunde::TFault::None;
    const Wiskunde::TExtended x = Wiskunde::ExtendedOf(degrees, ignored);
    return Wiskunde::DoubleOf(Wiskunde::Multiply(x, RadiansPerDegree, ignored), ignored);
}

}  // namespace Raster
