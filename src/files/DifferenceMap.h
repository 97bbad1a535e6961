// A difference map as a picture: a diverging colour map, white at 0, red
// where the brute force has too much, blue where it has too little, scaled to
// the largest difference either way, with a colour bar and its scale.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Files {

// Colours of the map for t in [-1, 1]: blue at -1, white at 0, red at 1.
struct TRgb {
    std::uint8_t R, G, B;
    friend bool operator==(const TRgb&, const TRgb&) = default;
};
TRgb DivergingColour(double t);

// The PNG: the map at its own size, then a margin with the colour bar from
// +scale at the top through 0 to -scale at the bottom, labelled with those
// three numbers.
std::vector<std::uint8_t> EncodeDifferencePng(int width, int height, const double* difference,
                                              const std::string& description);

}  // namespace Files
