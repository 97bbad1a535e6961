/*
 * Builds the GeoJSON text by joining strings. LevelLinesGeoJson writes the collection's head and
 * calls Feature for each level set, which turns its points into coordinate pairs through Position.
 * The same `geo` pointer is tested for the points and for the CRS entry, so the two agree; null
 * means picture coordinates and no CRS.
 */
#include "LevelLinesFile.h"

#include "raster/FieldRender.h"
#include "raster/LevelLines.h"

namespace Files {

namespace {

using Raster::ShortestDouble;

std::string JsonText(const std::string& text)
{
    std::string out = "\"";
    // Where char is signed, UTF-8 bytes are negative; without the cast below they would be taken
    // for control bytes.
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            static const char hex[] = "0123456789abcdef";
            out += "\\u00";
            out += hex[(c >> 4) & 0xF];
            out += hex[c & 0xF];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string Position(const Wiskunde::TRealPoint& p, const TGeoReference* geo)
{
    const Wiskunde::TRealPoint q = geo ? MapPosition(p, *geo) : p;
    return "[" + ShortestDouble(q.X) + ", " + ShortestDouble(q.Y) + "]";
}

std::string Feature(const Raster::TLevelSet& set, const TGeoReference* geo)
{
    std::string lines;
    int rings = 0;
    for (const Raster::TLevelLine& line : set.Lines) {
        std::string points;
        for (const Wiskunde::TRealPoint& p : line.Points) points += (points.empty() ? "" : ", ") + Position(p, geo);
        lines += (lines.empty() ? "[" : ",\n      [") + points + "]";
        rings += line.Closed;
    }
    std::string properties = "\"level\": " + ShortestDouble(set.Level);
    if (set.MassShare) properties += ", \"mass_share\": " + ShortestDouble(*set.MassShare);
    properties += ", \"lines\": " + std::to_string(set.Lines.size()) + ", \"rings\": " + std::to_string(rings);
    return "    {\"type\": \"Feature\", \"properties\": {" + properties +
           "},\n     \"geometry\": {\"type\": \"MultiLineString\", \"coordinates\": [" + lines + "]}}";
}

}  // namespace

Wiskunde::TRealPoint MapPosition(const Wiskunde::TRealPoint& p, const TGeoReference& geo)
{
    // The half is there because whole numbers are pixel centres while MinX and MaxY are outer
    // edges: with MinX 1000 and PixelSize 2, X = 3 gives 1000 + 3.5 * 2 = 1007.
    return {geo.MinX + (p.X + 0.5) * geo.PixelSize, geo.MaxY - (p.Y + 0.5) * geo.PixelSize};
}

std::string LevelLinesGeoJson(const std::vector<Raster::TLevelSet>& levels, const std::string& description,
                              const TGeoReference* geo)
{
    std::string text = "{\"type\": \"FeatureCollection\",\n \"description\": " + JsonText(description) + ",\n";
    text += " \"vertex_tolerance_pixels\": " + ShortestDouble(Raster::LevelLineTolerance) + ",\n";
    if (geo)
        text += " \"crs\": {\"type\": \"name\", \"properties\": {\"name\": " + JsonText(geo->CrsName) + "}},\n";
    text += " \"features\": [\n";
    for (std::size_t i = 0; i < levels.size(); ++i) text += Feature(levels[i], geo) + (i + 1 < levels.size() ? ",\n" : "\n");
    return text + "]}\n";
}

}  // namespace Files
