// A QGIS style beside a map's GeoTIFF: QGIS loads NAME.qml with NAME.tif and
// shows the float band through it, a singleband pseudocolor renderer of the
// display map (GDAL cannot put a palette on a float band).
#pragma once

#include <string>

#include "raster/DisplayMap.h"

namespace Files {

// "roads.qml" for "roads.tif" or "roads.TIFF"; the path with ".qml" added
// when it has no such extension.
std::string QgisStylePath(const std::string& tiffPath);

// The style's text: a colour ramp of the map's entries from Lo to Hi,
// interpolated as QGIS does between them, the end colours beyond.
std::string QgisStyle(const Raster::TDisplayMap& display);

// Writes QgisStyle beside the GeoTIFF at `tiffPath`, whole or not at all.
// Throws TCannotCreateFile.
void WriteQgisStyle(const std::string& tiffPath, const Raster::TDisplayMap& display);

}  // namespace Files
