// A map's picture as a Cloud Optimized GeoTIFF, written through GDAL: float32
// densities in 512 x 512 tiles, DEFLATE with the floating-point predictor,
// overviews averaged down to one tile, MinIsBlack, BigTIFF where the classic
// offsets would not do, the CRS, the geotransform and the values' unit.
//
// Rows are streamed into an unnamed temporary tiled GeoTIFF beside the
// output, so memory stays that of GDAL's block cache; the overviews are built
// in it and the whole is copied by GDAL's COG driver into the output's own
// unnamed file, which appears only when complete (TAtomicFile).
#pragma once

#include <memory>
#include <string>

#include "PictureStream.h"

namespace Files {

std::unique_ptr<TPictureWriter> OpenGeoTiffWriter(const std::string& path, const TPictureHeader& header);

}  // namespace Files
