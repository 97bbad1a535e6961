/*
 * Steps a state the caller owns by wrapping unsigned arithmetic; RandomPoint's separate statements
 * fix which draw becomes X.
 */
#include "UniformRandom.h"

namespace Raster {

double RandomDraw(std::uint32_t& state)
{
    state = state * 134775813u + 1u;
    return static_cast<double>(state) * 0x1p-32;
}

Wiskunde::TRealPoint RandomPoint(std::uint32_t& state, int width, int height)
{
    Wiskunde::TRealPoint p;
    p.X = RandomDraw(state) * width;
    p.Y = RandomDraw(state) * height;
    return p;
}

}  // namespace Raster
