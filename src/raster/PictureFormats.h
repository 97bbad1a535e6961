// The picture files the program writes, told apart by the file name's
// extension, case-insensitively.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Raster {

// Bmp: the window's 24-bit BMP. Png and Pgm: 8-bit gray levels. Tiff: 32-bit
// float densities. Npy: float64 densities in NumPy's own format.
enum class TPictureFormat { Bmp, Png, Pgm, Tiff, Npy };

std::optional<TPictureFormat> FormatOfFileName(std::string_view name);
// "the extension of NAME is not one of .bmp, .png, .pgm, .tif, .tiff, .npy"
std::string UnknownFormatMessage(std::string_view name);
bool HoldsDensities(TPictureFormat format);
// Whether `name` ends in `tail` whatever the case, with a name before it.
bool EndsWithNoCase(std::string_view name, std::string_view tail);
// A file of level lines, NAME.geojson.
constexpr const char* LineFileExtension = ".geojson";
inline bool IsLineFileName(std::string_view name) { return EndsWithNoCase(name, LineFileExtension); }

}  // namespace Raster
