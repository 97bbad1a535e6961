#include "UniformRandom.h"

namespace Raster {
namespace {
std::uint32_t state = 0;
}

double RandomDraw()
{
    state = state * 134775813u + 1u;
    return static_cast<double>(state) * 0x1p-32;
}

Wiskunde::TRealPoint RandomPoint(int width, int height)
{
    Wiskunde::TRealPoint p;
    p.X = RandomDraw() * width;
    p.Y = RandomDraw() * height;
    return p;
}

std::uint32_t RandomState() { return state; }
void SetRandomState(std::uint32_t s) { state = s; }

}  // namespace Raster
