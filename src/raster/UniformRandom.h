// The program's one uniform generator: a 32-bit linear congruential state,
// 0 at start and never seeded, so every run draws the same sequence. Whoever
// draws owns the state (the windows, the replay).
#pragma once

#include <cstdint>

#include "../wiskunde/Wiskunde.h"

namespace Raster {

// s := s * 134775813 + 1 (mod 2^32); returns s * 2^-32, exact, in [0, 1).
double RandomDraw(std::uint32_t& state);
// X from the first draw times width, Y from the second times height.
Wiskunde::TRealPoint RandomPoint(std::uint32_t& state, int width, int height);

}  // namespace Raster
