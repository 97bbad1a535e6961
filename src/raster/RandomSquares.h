// The brute-force experiment's random black squares.
#pragma once

#include <cstdint>

#include "Bitmap.h"

namespace Raster {

// Count squares of (pixelSize + 1) x (pixelSize + 1) black pixels into
// `picture`, each with its bottom-right corner at (round(draw * (width - 1)),
// round(draw * (height - 1))), two draws of `generator` per square even when
// nothing is drawn; pixels outside the picture are skipped.
void ThrowSquares(TBitmap& picture, std::uint32_t& generator, int pixelSize, int count);

}  // namespace Raster
