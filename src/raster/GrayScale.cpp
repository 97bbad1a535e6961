#include "GrayScale.h"

#include "../wiskunde/Extended.h"

namespace Raster {

int ExtendedGrayLevel(double d)
{
    // fld1; fsubl d; fmul 255; fistp: d is a number in [0, 1], so no step
    // can fault.
    Wiskunde::TFault none = Wiskunde::TFault::None;
    const Wiskunde::TExtended inverse = Wiskunde::Subtract(Wiskunde::ExtendedOf(std::int64_t(1)), d, none);
    const Wiskunde::TExtended level = Wiskunde::Multiply(inverse, Wiskunde::ExtendedOf(std::int64_t(255)), none);
    return static_cast<int>(Wiskunde::RoundedToInteger(level, none));
}

}  // namespace Raster
