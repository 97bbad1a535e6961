// Picture files in and out.
//
// Written: BMP (the window's 24-bit file), PNG and PGM (8-bit gray levels),
// TIFF (32-bit float densities in strips, no compression, white for 0 and a
// display range of 0 to 1 that ImageJ/Fiji reads from the description) and
// NPY (float64 densities, NumPy's format 1.0, rows first). PNG and TIFF carry
// the program's version and what made the picture in their text tags, PGM in
// a comment. Every file is written whole or not at all.
//
// Read: BMP (uncompressed, 24 or 32 bits, or 8 bits with a palette), PNG (any
// kind, transparency over white) and PGM (P2 or P5, up to 16 bits), as a
// picture in which only what was white is white.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "raster/Bitmap.h"
#include "raster/PictureFormats.h"
#include "scene/Limits.h"

namespace Files {

// A picture on a map: its top-left corner (MinX, MaxY) in map units, its
// square pixels' side, the projected CRS (WKT) and the unit of the values
// ("m/m2"). Its pixels are areas (GeoTIFF's PixelIsArea), north up.
struct TGeoReference {
    double MinX, MaxY, PixelSize;
    std::string CrsWkt;
    std::string CrsName;  // as a GeoJSON crs member names it: urn:ogc:def:crs:EPSG::N, else the WKT
    std::string Unit;
};

// Whether this build writes GeoTIFFs (GDAL was found).
bool WritesGeoTiff();

// PNG compression: LibpngDefaultLevel leaves zlib's level and the row
// filters to libpng (level 6, each row's best filter: small files, slow);
// 0 to 9 set zlib's level with no row filter, which on these pictures
// compresses about as well and takes a fraction of the time. The default
// of vormwaas-render's files, measured in docs/BENCHMARKS.md.
inline constexpr int LibpngDefaultLevel = -1;
inline constexpr int DefaultPngLevel = 1;

struct TPictureData {
    int Width = 0;
    int Height = 0;
    const std::uint8_t* Levels = nullptr;  // gray levels, rows first; for BMP, PNG and PGM
    const double* Densities = nullptr;     // rows first; for TIFF and NPY
    std::string Description;               // what made the picture
    int PngLevel = LibpngDefaultLevel;     // see SetPngLevel
};

// Throws TCannotCreateFile ("Cannot create file NAME").
void WritePicture(const std::string& path, Raster::TPictureFormat format, const TPictureData& picture);

std::vector<std::uint8_t> EncodeNpy(int width, int height, const double* values);
// NumPy's format 1.0 up to the first value: magic, version, header length and
// the dict padded so that the values start at a multiple of 64 bytes.
std::string NpyHeader(int width, int height);
std::vector<std::uint8_t> EncodePng(const TPictureData& picture);
// 8 bits a sample, gray or red-green-blue, rows first.
std::vector<std::uint8_t> EncodePngSamples(int width, int height, bool rgb, const std::uint8_t* samples,
                                           const std::string& description, int level = LibpngDefaultLevel);
std::vector<std::uint8_t> EncodePgm(const TPictureData& picture);
std::vector<std::uint8_t> EncodeBmp(const TPictureData& picture);

// "cannot read picture 'x.png': not a PNG, BMP or PGM file"
class TUnreadablePicture : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Larger pictures are refused when read: 2^28 pixels.
inline constexpr long long MaxPixels = Scene::MaxPixels;

// A picture read a row at a time, top row first. BMP and PGM rows are read
// from the file as they are asked for; a PNG is decoded whole first.
class TPictureReader {
public:
    virtual ~TPictureReader() = default;
    int Width() const { return width_; }
    int Height() const { return height_; }
    // The next row's colours, Width() of them; throws TUnreadablePicture for
    // a row that cannot be read.
    virtual void ReadRow(Raster::TColor* out) = 0;

protected:
    int width_ = 0, height_ = 0;
};

// Reads the headers; throws TUnreadablePicture.
std::unique_ptr<TPictureReader> OpenPicture(const std::string& path);

Raster::TBitmap ReadPicture(const std::string& path);
// The same from the file's bytes; `path` names it in messages. Pictures of
// more than `maxPixels` are refused.
Raster::TBitmap DecodePicture(const std::vector<std::uint8_t>& bytes, const std::string& path,
                              long long maxPixels = MaxPixels);

}  // namespace Files
