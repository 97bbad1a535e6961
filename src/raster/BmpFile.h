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
// The gray levels of a width x height picture, rows first, as such a file.
std::vector<std::uint8_t> EncodeGrayBmp24(int width, int height, const std::uint8_t* levels);

// The two headers alone, for a file written row by row.
inline constexpr std::uint32_t BmpHeaderBytes = 14 + 40;
constexpr std::uint32_t BmpStride(std::uint32_t width) { return (width * 3 + 3) & ~3u; }
std::vector<std::uint8_t> BmpHeaders(std::uint32_t width, std::uint32_t height);

}  // namespace Raster
