/*
 * Builds the XML text of a QGIS raster style from a display map and writes it beside a TIFF file.
 * QgisStyle puts the map's range into the renderer's and the shader's attributes and fills the
 * ramp with the stops from Items, each a value with its colour. WriteQgisStyle derives the style's
 * path from the picture's and writes the text atomically.
 */
#include "QgisStyle.h"

#include <cstdio>

#include "AtomicFile.h"
#include "raster/FieldRender.h"
#include "raster/PictureFormats.h"

namespace Files {

namespace {

std::string HexColour(const Raster::TRgb& c)
{
    // Room for the hash sign, six hex digits and the terminating zero.
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c.R, c.G, c.B);
    return text;
}

std::string Item(double value, const Raster::TRgb& colour)
{
    // The same text serves as value and label, so the legend shows the number the stop really has.
    const std::string v = Raster::ShortestDouble(value);
    return "          <item alpha=\"255\" value=\"" + v + "\" label=\"" + v + "\" color=\"" + HexColour(colour) + "\"/>\n";
}

// The ramp's stops: gray is linear from white to black, so its two ends are
// the whole of it; a colour map has a stop at each of its entries.
std::string Items(const Raster::TDisplayMap& display)
{
    const Raster::TColorMapInfo& info = Raster::InfoOf(display.Map);
    const double lo = display.Lo, hi = display.Hi;
    // A map without a table is the gray one, with white at Lo and black at Hi.
    if (!info.Table) return Item(lo, {255, 255, 255}) + Item(hi, {0, 0, 0});
    std::string items;
    for (int i = 0; i < 256; ++i) {
        // The last stop is hi itself, since the formula could miss it by a rounding error. From 0
        // to 2, entry 51 lies at 2 * (51 / 255) = 0.4.
        const double value = i == 255 ? hi : lo + (hi - lo) * (i / 255.0);
        items += Item(value, {info.Table[i][0], info.Table[i][1], info.Table[i][2]});
    }
    return items;
}

}  // namespace

std::string QgisStylePath(const std::string& tiffPath)
{
    // The ending is compared without regard to case and cut off by its length, so the rest of the
    // name stays as written: "Map.TIF" gives "Map.qml".
    for (const std::string ending : {".tiff", ".tif"})
        if (Raster::EndsWithNoCase(tiffPath, ending)) return tiffPath.substr(0, tiffPath.size() - ending.size()) + ".qml";
    return tiffPath + ".qml";
}

std::string QgisStyle(const Raster::TDisplayMap& display)
{
    // Formatted the same way as the stops' values, so the range's ends read exactly like the first
    // and last stop.
    const std::string lo = Raster::ShortestDouble(display.Lo), hi = Raster::ShortestDouble(display.Hi);
    // The name goes only into an XML comment, for people reading the file; the colours come from
    // the stops.
    const std::string name = Raster::InfoOf(display.Map).Name;
    return "<!DOCTYPE qgis PUBLIC 'http://mrcc.com/qgis.dtd' 'SYSTEM'>\n"
           "<qgis version=\"3.22.0\" styleCategories=\"Symbology\">\n"
           "  <pipe>\n"
           "    <rasterrenderer type=\"singlebandpseudocolor\" band=\"1\" opacity=\"1\" alphaBand=\"-1\" "
           "classificationMin=\"" + lo + "\" classificationMax=\"" + hi + "\" nodataColor=\"\">\n"
           "      <rasterTransparency/>\n"
           "      <minMaxOrigin>\n"
           "        <limits>None</limits>\n"
           "        <extent>WholeRaster</extent>\n"
           "        <statAccuracy>Estimated</statAccuracy>\n"
           "        <cumulativeCutLower>0.02</cumulativeCutLower>\n"
           "        <cumulativeCutUpper>0.98</cumulativeCutUpper>\n"
           "        <stdDevFactor>2</stdDevFactor>\n"
           "      </minMaxOrigin>\n"
           "      <rastershader>\n"
           "        <colorrampshader colorRampType=\"INTERPOLATED\" classificationMode=\"1\" clip=\"0\" "
           "minimumValue=\"" + lo + "\" maximumValue=\"" + hi + "\" labelPrecision=\"6\">\n"
           "          <!-- vormwaas colour map " + name + " from " + lo + " to " + hi + " -->\n" +
           Items(display) +
           "        </colorrampshader>\n"
           "      </rastershader>\n"
           "    </rasterrenderer>\n"
           "    <brightnesscontrast brightness=\"0\" contrast=\"0\" gamma=\"1\"/>\n"
           "    <huesaturation saturation=\"0\" colorizeOn=\"0\" grayscaleMode=\"0\" invertColors=\"0\"/>\n"
           "    <rasterresampler maxOversampling=\"2\"/>\n"
           "  </pipe>\n"
           "  <blendMode>0</blendMode>\n"
           "</qgis>\n";
}

void WriteQgisStyle(const std::string& tiffPath, const Raster::TDisplayMap& display)
{
    const std::string text = QgisStyle(display);
    WriteFileAtomically(QgisStylePath(tiffPath), std::vector<std::uint8_t>(text.begin(), text.end()));
}

}  // namespace Files
