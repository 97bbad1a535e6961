// How densities become pixels: a colour map over a range of densities.
//
// The windows' gray scale is the entry "gray" over the range 0 to 1: white at
// 0, black at 1 or more, as DensityToGray. Every other picture an 8-bit file
// shows goes through the same map, so a colour map or a range is one entry
// here and nothing else changes.
//
// The rule, to the bit: the fraction t = (d - Lo) / (Hi - Lo) in double.
// Gray is DensityToGray(t), one channel. A colour map takes entry 0 for
// t < 0 (and for NaN), entry 255 for t >= 1, otherwise entry floor(t * 256)
// of its 256-entry table, three channels: matplotlib's rule for its colour
// maps, so a picture has the bytes of matplotlib's map of the same fractions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "GrayScale.h"

namespace Raster {

enum class TColorMap { Gray, Viridis, Magma, Inferno, Cividis };

struct TColorMapInfo {
    TColorMap Map;
    const char* Name;
    const std::uint8_t (*Table)[3];  // 256 entries; none for gray
};

extern const TColorMapInfo ColorMaps[5];

const TColorMapInfo& InfoOf(TColorMap map);
std::optional<TColorMap> ColorMapNamed(std::string_view name);
// "gray, viridis, magma, inferno or cividis"
std::string ColorMapNames(const char* last = " or ");

struct TRgb {
    std::uint8_t R, G, B;
};

struct TDisplayMap {
    TColorMap Map = TColorMap::Gray;
    double Lo = 0, Hi = 1;

    // 1 for gray, 3 (red, green, blue) for a colour map.
    int Channels() const { return Map == TColorMap::Gray ? 1 : 3; }
    // The windows' own mapping, which the renderers fuse into their rows.
    bool IsWindowsGray() const { return Map == TColorMap::Gray && Lo == 0 && Hi == 1; }
    double Fraction(double d) const { return (d - Lo) / (Hi - Lo); }
    TRgb ColourOf(double d) const;
    // Channels() bytes for each of the `count` densities.
    void Paint(const double* densities, std::size_t count, std::uint8_t* pixels) const;
};

// Why LO,HI cannot be a range ("3 is not below 2"), or empty when it can.
std::string RangeProblem(double lo, double hi);

}  // namespace Raster
