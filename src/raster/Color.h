// Colours as the picture routines see them: 32 bits, red in the low byte,
// then green, then blue, top byte 0.
#pragma once

#include <cstdint>

namespace Raster {

using TColor = std::uint32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;

constexpr TColor GrayColor(int level) { return TColor(level) + TColor(level) * 256 + TColor(level) * 65536; }
constexpr int RedOf(TColor c) { return int(c & 0xFF); }
constexpr int GreenOf(TColor c) { return int((c >> 8) & 0xFF); }
constexpr int BlueOf(TColor c) { return int((c >> 16) & 0xFF); }

}  // namespace Raster
