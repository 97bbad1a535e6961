// The pieces of each picture format that the whole-picture encoders and the
// streaming writers share, so that both write the same bytes.
#pragma once

#include <png.h>
#include <tiffio.h>

#include <cstdint>
#include <string>
#include <vector>

#include "PictureFiles.h"

#include "AtomicFile.h"

namespace Files {

// Netpbm's binary gray map up to the first level, the maker in a comment.
std::string PgmHeader(int width, int height, const std::string& description);
// The encoder's output appended to `out`.
void CollectPng(png_struct* png, std::vector<std::uint8_t>* out);
// zlib's level and no row filter, or libpng's own choice: see
// DefaultPngLevel.
void SetPngLevel(png_struct* png, int level);
// The header and text tags of an 8-bit gray or RGB PNG, written.
void StartPng(png_struct* png, png_info* info, int width, int height, bool rgb, const std::string& description);
// A float TIFF in strips on the file's descriptor, its tags set; BigTIFF when
// the samples pass 4 GB.
TIFF* StartTiff(TAtomicFile& file, const std::string& path, int width, int height, const std::string& description);
// Row y as floats; `row` holds width floats of scratch.
bool WriteTiffRow(TIFF* tif, int y, int width, const double* densities, float* row);
// Flushes, syncs and closes; false when any of it failed.
bool FinishTiff(TIFF* tif);

}  // namespace Files
