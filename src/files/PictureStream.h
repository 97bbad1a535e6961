// Pictures written as they are computed: a band of rows at a time, every
// format in file order, so memory grows with the width and not the height.
//
// The files are the ones WritePicture makes from a whole picture, byte for
// byte. Each is written under a temporary name and renamed into place when
// it is complete; a failure (a full disk, a fault in the computation) leaves
// no file behind.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <optional>

#include "PictureFiles.h"
#include "raster/DisplayMap.h"
#include "raster/PictureFormats.h"
#include "scene/Limits.h"

namespace Files {

struct TPictureHeader {
    int Width = 0;
    int Height = 0;
    std::string Description;  // what made the picture
    int PngLevel = DefaultPngLevel;  // see SetPngLevel
    // Where a map's picture lies: a TIFF file carries it as GeoTIFF tags.
    std::optional<TGeoReference> Geo;
    // How the 8-bit formats show the densities: one gray level or three
    // colour bytes a pixel.
    Raster::TDisplayMap Display;
    // A PNG with a colour bar of the display map beside the picture.
    bool Legend = false;
};

// The largest side any picture may have, and the messages for pictures a
// format cannot hold ("--size: 70000x10 is more than ..."); empty when it fits.
inline constexpr int MaxSide = Scene::MaxSide;
std::string SizeProblem(Raster::TPictureFormat format, long long width, long long height);
// About how many bytes the file of a width x height picture takes.
long long RoughFileBytes(Raster::TPictureFormat format, long long width, long long height);

// One file being written in row order.
class TPictureWriter {
public:
    virtual ~TPictureWriter() = default;
    // The next `rows` rows: the display map's pixels (a gray level or red,
    // green, blue) for BMP, PNG and PGM, densities for TIFF and NPY, rows
    // first. Throws TCannotCreateFile.
    virtual void WriteRows(int rows, const std::uint8_t* pixels, const double* densities) = 0;
    // Completes the file and renames it into place.
    virtual void Finish() = 0;
};

std::unique_ptr<TPictureWriter> OpenPictureWriter(const std::string& path, Raster::TPictureFormat format,
                                                  const TPictureHeader& header);

struct TOutputFile {
    std::string Path;
    Raster::TPictureFormat Format{};
};

// Fills a band: `rows` picture rows from `firstRow` on, densities always,
// the windows' gray levels only when `levels` is not null (the renderers map
// each row as it is done; StreamPicture asks for them only when the display
// map is the windows' gray, and paints any other map itself).
using TFillBand = std::function<void(int firstRow, int rows, double* densities, std::uint8_t* levels)>;

// The rows of a band for pictures of this width: about 4 MB of densities.
int BandRows(int width);

// Computes the picture band by band with `fill` and writes every output from
// the same bands; the next band is computed while a writer thread writes the
// last. A failure of `fill` or of a file is raised after every file was
// abandoned. Each file is committed only when every band is written.
void StreamPicture(const std::vector<TOutputFile>& outputs, const TPictureHeader& header, int bandRows,
                   const TFillBand& fill);

}  // namespace Files
