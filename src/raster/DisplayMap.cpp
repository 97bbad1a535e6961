/*
 * Maps densities to pixel bytes through a gray scale or a 256-entry colour table. Each density
 * first becomes a fraction of the map's range, which then gives a gray level or selects a table
 * entry. ColourOf does this for one value and Paint for a run of them.
 */
#include "DisplayMap.h"

#include <cmath>

#include "ColorMapTables.h"
#include "FieldRender.h"

namespace Raster {

// The rows must stand in the order of TColorMap, since InfoOf uses the enum value as the index.
const TColorMapInfo ColorMaps[5] = {
    {TColorMap::Gray, "gray", nullptr},
    {TColorMap::Viridis, "viridis", ColorMapTables::Viridis},
    {TColorMap::Magma, "magma", ColorMapTables::Magma},
    {TColorMap::Inferno, "inferno", ColorMapTables::Inferno},
    {TColorMap::Cividis, "cividis", ColorMapTables::Cividis},
};

const TColorMapInfo& InfoOf(TColorMap map) { return ColorMaps[int(map)]; }

std::optional<TColorMap> ColorMapNamed(std::string_view name)
{
    for (const TColorMapInfo& info : ColorMaps)
        if (name == info.Name) return info.Map;
    return std::nullopt;
}

std::string ColorMapNames(const char* last)
{
    std::string names;
    for (std::size_t i = 0; i < std::size(ColorMaps); ++i)
        names += (i == 0 ? "" : i + 1 == std::size(ColorMaps) ? last : ", ") + std::string(ColorMaps[i].Name);
    return names;
}

namespace {

int EntryOf(double t)
{
    // Written as a negation so that NaN, which fails every comparison, lands here and never
    // reaches the cast to int.
    if (!(t >= 0)) return 0;
    if (t >= 1) return 255;
    return int(t * 256);  // below 256: t < 1 and 256 is a power of two
}

}  // namespace

TRgb TDisplayMap::ColourOf(double d) const
{
    const double t = Fraction(d);
    // Gray has no table, so it must be handled before the lookup below.
    if (Map == TColorMap::Gray) {
        const std::uint8_t level = std::uint8_t(RedOf(DensityToGray(t)));
        return {level, level, level};
    }
    const std::uint8_t* entry = InfoOf(Map).Table[EntryOf(t)];
    return {entry[0], entry[1], entry[2]};
}

// The caller provides count * Channels() bytes: one per density for gray, three for a colour map.
void TDisplayMap::Paint(const double* densities, std::size_t count, std::uint8_t* pixels) const
{
    if (IsWindowsGray()) return GrayLevels(densities, count, pixels);  // t is d itself
    if (Map == TColorMap::Gray) {
        for (std::size_t i = 0; i < count; ++i) pixels[i] = std::uint8_t(RedOf(DensityToGray(Fraction(densities[i]))));
        return;
    }
    const std::uint8_t(*table)[3] = InfoOf(Map).Table;
    for (std::size_t i = 0; i < count; ++i, pixels += 3) {
        const std::uint8_t* entry = table[EntryOf(Fraction(densities[i]))];
        pixels[0] = entry[0], pixels[1] = entry[1], pixels[2] = entry[2];
    }
}

std::string RangeProblem(double lo, double hi)
{
    // Comes first so that NaN and infinities never reach the comparison.
    if (!std::isfinite(lo) || !std::isfinite(hi)) return "the range's ends must be finite numbers";
    if (!(lo < hi)) return ShortestDouble(lo) + " is not below " + ShortestDouble(hi);
    // Two finite ends can still overflow: -1e308 to 1e308 has an infinite width, by which Fraction
    // would divide.
    if (!std::isfinite(hi - lo)) return "the range is wider than a double can hold";
    return {};
}

}  // namespace Raster
