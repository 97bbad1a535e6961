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

    // "0.025": values as their labels show them, four significant digits,
    // or more where four would show two different values alike (a range
    // as narrow as 0.1 to 0.1000001), up to the 17 that tell any two
    // doubles apart.
    static std::vector<std::string> Labels(const std::vector<double>& values);

    // The fewest rows that keep the bar's two end labels apart: below them
    // the labels overlap and, at a row or two, are cut to a stripe.
    static constexpr int LeastHeight = 17;
    // Why a picture `height` rows high takes no legend, or "" when it does.
    static std::string HeightProblem(int height);

private:
    void Set(int x, int y, const TRgb& c);
    void Text(int x, int y, const std::string& text);

    int width_ = 0, height_, channels_, scale_;
    std::vector<std::uint8_t> pixels_;
};

}  // namespace Raster
