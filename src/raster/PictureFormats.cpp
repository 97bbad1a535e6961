/*
 * One table of extensions serves both the format lookup and the message naming what is accepted,
 * so a row added there reaches both.
 */
#include "PictureFormats.h"

#include <algorithm>
#include <cctype>

#include "ShownText.h"

namespace Raster {

namespace {
struct TExtension {
    const char* Text;
    TPictureFormat Format;
};
// The order sets only the message's listing, since no name can match two rows: "a.tiff" ends in
// "iff", not "tif".
constexpr TExtension Extensions[] = {{".bmp", TPictureFormat::Bmp},  {".png", TPictureFormat::Png},
                                     {".pgm", TPictureFormat::Pgm},  {".tif", TPictureFormat::Tiff},
                                     {".tiff", TPictureFormat::Tiff}, {".npy", TPictureFormat::Npy}};

}  // namespace

bool EndsWithNoCase(std::string_view name, std::string_view tail)
{
    if (name.size() <= tail.size()) return false;  // ".png" alone names no file
    // Compares backwards from both ends; the size check above keeps this from running past the
    // start of name. The casts matter because tolower is undefined for negative char values.
    return std::equal(tail.rbegin(), tail.rend(), name.rbegin(),
                      [](char a, char b) { return std::tolower((unsigned char)a) == std::tolower((unsigned char)b); });
}

std::optional<TPictureFormat> FormatOfFileName(std::string_view name)
{
    for (const TExtension& e : Extensions)
        if (EndsWithNoCase(name, e.Text)) return e.Format;
    // Reached for "plot.jpg", and for a bare ".png" too.
    return std::nullopt;
}

std::string UnknownFormatMessage(std::string_view name)
{
    std::string known;
    for (const TExtension& e : Extensions) {
        if (!known.empty()) known += ", ";
        known += e.Text;
    }
    return "the extension of " + Quoted(name) + " is not one of " + known;
}

bool HoldsDensities(TPictureFormat format) { return format == TPictureFormat::Tiff || format == TPictureFormat::Npy; }

}  // namespace Raster
