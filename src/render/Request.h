// What one run of vormwaas-render is asked to do, read from its command line.
#pragma once

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "raster/DisplayMap.h"
#include "raster/PictureFormats.h"
#include "scene/Scene.h"

namespace Render {

// A bad command line: exit status 2.
class TUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A failure while running, with the flag or script line that caused it:
// exit status 1.
class TRunError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TOutput {
    std::string Path;
    Raster::TPictureFormat Format{};
};

struct TRequest {
    std::optional<std::string> Script;  // "-" is standard input
    bool KeepGoing = false;
    // The shape, its kernel, width and size; a blur takes the width and the
    // slider's scale of a shape other than the skewed Gaussian.
    Scene::TScene Scene;
    bool HasShape = false;
    std::optional<std::string> FuzzInput;
    // A scene of many objects, its JSON file ("-" is standard input); its
    // size unless --size is given.
    std::optional<std::string> SceneFile;
    bool SizeGiven = false;
    // A GeoJSON scene's grid and defaults: MINX,MINY,MAXX,MAXY and the
    // pixel's side in map units, the EPSG code; --sigma (map units) and
    // --kernel for features without their own.
    std::optional<std::array<double, 4>> Extent;
    std::optional<double> PixelSize;
    // The grid's CRS and the features', as PROJ reads them.
    std::optional<std::string> Crs, SourceCrs;
    bool SigmaGiven = false, KernelGiven = false;
    // A vector source's layer, and the properties that hold each feature's
    // width, weight and kernel (empty: the map's defaults).
    std::optional<std::string> Layer;
    std::string SigmaField, WeightField, KernelField;
    std::optional<std::string> Polygons;  // "outline" or "area", which the map checks
    bool Compare = false;
    std::optional<std::string> Report;
    std::vector<TOutput> Outputs;
    int Threads = 0;  // 0: one per core
    int PngLevel = 1;  // zlib's level for PNG files, 0-9 (Files::DefaultPngLevel)
    // How the PNG and BMP outputs show the densities; a PNG with a colour bar.
    Raster::TDisplayMap Display;
    bool Legend = false;
    // Level lines of the density into each .geojson output: at these levels,
    // and at the levels that enclose these shares of the picture's mass.
    std::vector<std::string> LineOutputs;
    std::vector<double> Levels, MassShares;
};

// The command line's name of a scene's field: "--sigma", or the shape's own
// flag for its points.
std::string FlagOf(Scene::TField field, Scene::TShape shape);

// Parses the command line. Returns nothing when --help or --version was
// answered; throws TUsageError for anything it cannot accept.
std::optional<TRequest> ParseCommandLine(int argc, char** argv);

}  // namespace Render
