// The sizes every front end and every picture file keep to.
#pragma once

namespace Scene {

// A picture written band by band may be this wide and high; one held whole
// in memory (a comparison, a Python array, a picture read) this many pixels.
inline constexpr int MaxSide = 65536;
inline constexpr long long MaxPixels = 1LL << 28;
inline constexpr const char* MaxPixelsText = "2^28";
// Threads for the rows; 0 asks for one per core.
inline constexpr int LargestThreadCount = 1024;

}  // namespace Scene
