// A colour bar with labelled values, drawn beside a picture: the display
// map's colours from its range's high end at the top to its low end at the
// bottom, five values (three or two on short pictures) in a small bitmap
// font, so that the core needs no font library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DisplayMap.h"

namespace Raster {

class TLegend {
public:
    TLegend(const TDisplayMap& display, int height);

    int Width() const { return width_; }
    // Row y's Width() pixels, display.Channels() bytes each.
    const std::uint8_t* Row(int y) const { return pixels_.data() + std::size_t(y) * std::size_t(width_) * channels_; }

    // "0.025": a value as its label shows it, four significant digits.
    static std::string Label(double value);

private:
    void Set(int x, int y, const TRgb& c);
    void Text(int x, int y, const std::string& text);

    int width_ = 0, height_, channels_, scale_;
    std::vector<std::uint8_t> pixels_;
};

}  // namespace Raster
