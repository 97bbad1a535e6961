// Writes a picture as a Windows BMP file: a 14-byte file header, a 40-byte
// BITMAPINFOHEADER and uncompressed 24-bit pixels, bottom row first, each row
// padded to a multiple of four bytes. No palette, no compression, no other
// depths.
#pragma once

#include <cstdint>
#include <vector>

#include "Bitmap.h"

namespace Raster {

std::vector<std::uint8_t> EncodeBmp24(const TBitmap& picture);

}  // namespace Raster
