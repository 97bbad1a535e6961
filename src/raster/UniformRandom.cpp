#include "UniformRandom.h"

namespace Raster {
namespace {
std::uint32_t unitState = 0;
}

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

double RandomDraw() { return RandomDraw(unitState); }
Wiskunde::TRealPoint RandomPoint(int width, int height) { return RandomPoint(unitState, width, height); }
std::uint32_t& UnitRandomState() { return unitState; }

std::uint32_t RandomState() { return unitState; }
void SetRandomState(std::uint32_t s) { unitState = s; }

}  // namespace Raster
