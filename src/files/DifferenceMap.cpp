/*
 * Draws signed values as a coloured PNG with a scale beside it. EncodeDifferencePng takes the
 * largest magnitude as the scale, paints each value through DivergingColour onto an RGB canvas,
 * then adds the bar and its labels from a small built-in bitmap font. The finished pixels go to
 * EncodePngSamples in one piece; nothing here touches a file.
 */
#include "DifferenceMap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "PictureFiles.h"

namespace Files {
namespace {

constexpr TRgb White{255, 255, 255}, Black{0, 0, 0};

// The labels' characters, 5 x 7 pixels, a string a row, '#' set.
struct TGlyph {
    char C;
    const char* Rows[7];
};
// The characters "%+.3g" can print for a finite number; another label format may need more.
constexpr TGlyph Glyphs[] = {
    {'0', {" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "}},
    {'1', {"  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'2', {" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"}},
    {'3', {"#####", "   # ", "  #  ", "   # ", "    #", "#   #", " ### "}},
    {'4', {"   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "}},
    {'5', {"#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "}},
    {'6', {"  ## ", " #   ", "#    ", "#### ", "#   #", "#   #", " ### "}},
    {'7', {"#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "}},
    {'8', {" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "}},
    {'9', {" ### ", "#   #", "#   #", " ####", "    #", "   # ", " ##  "}},
    {'.', {"     ", "     ", "     ", "     ", "     ", " ##  ", " ##  "}},
    {'-', {"     ", "     ", "     ", "#####", "     ", "     ", "     "}},
    {'+', {"     ", "  #  ", "  #  ", "#####", "  #  ", "  #  ", "     "}},
    {'e', {"     ", "     ", " ### ", "#   #", "#####", "#    ", " ### "}},
};

class TCanvas {
public:
    TCanvas(int width, int height) : width_(width), height_(height), rgb_(std::size_t(width) * height, White) {}
    void Set(int x, int y, TRgb c)
    {
        if (x >= 0 && y >= 0 && x < width_ && y < height_) rgb_[std::size_t(y) * std::size_t(width_) + x] = c;
    }
    // `x` and `y` are the top left of the first glyph. Each character takes 6 pixels, and one
    // without a glyph leaves a blank of that width. Set clips what runs past the edge.
    void Text(int x, int y, const std::string& text)
    {
        for (char ch : text) {
            for (const TGlyph& g : Glyphs)
                if (g.C == ch)
                    for (int row = 0; row < 7; ++row)
                        for (int col = 0; col < 5; ++col)
                            if (g.Rows[row][col] == '#') Set(x + col, y + row, Black);
            x += 6;
        }
    }
    const std::vector<TRgb>& Pixels() const { return rgb_; }

private:
    int width_, height_;
    std::vector<TRgb> rgb_;
};

std::string Label(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%+.3g", v);
    return text;
}

}  // namespace

// One channel stays full while the other two fade: 0.5 gives {255, 128, 128} and -0.5 gives {128,
// 128, 255}.
TRgb DivergingColour(double t)
{
    t = std::clamp(t, -1.0, 1.0);
    const auto fade = [](double a) { return std::uint8_t(std::lrint(255 * (1 - a))); };
    if (t >= 0) return {255, fade(t), fade(t)};
    return {fade(-t), fade(-t), 255};
}

std::vector<std::uint8_t> EncodeDifferencePng(int width, int height, const double* difference,
                                              const std::string& description)
{
    double scale = 0;
    for (std::size_t i = 0; i < std::size_t(width) * std::size_t(height); ++i)
        scale = std::max(scale, std::fabs(difference[i]));
    constexpr int Margin = 80, BarLeft = 10, BarWidth = 14, LabelLeft = BarLeft + BarWidth + 5, MinBar = 60;
    // A map lower than 74 rows gets white below it: 100 x 50 becomes a canvas of 180 x 74 with a
    // bar of 60 rows. barHeight is thus at least 60, so the division by barHeight - 1 below is
    // defined.
    const int canvasHeight = std::max(height, MinBar + 14), barTop = 7, barHeight = canvasHeight - 14;
    TCanvas canvas(width + Margin, canvasHeight);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double d = difference[std::size_t(y) * std::size_t(width) + std::size_t(x)];
            // A map of zeros has scale 0 and is painted white, without the division.
            canvas.Set(x, y, DivergingColour(scale > 0 ? d / scale : 0));
        }
    for (int y = 0; y < barHeight; ++y) {
        const TRgb c = DivergingColour(1 - 2.0 * y / (barHeight - 1));
        for (int x = 0; x < BarWidth; ++x) canvas.Set(width + BarLeft + x, barTop + y, c);
    }
    // Glyphs are 7 rows high, so starting 3 rows above centres each label on its row of the bar.
    canvas.Text(width + LabelLeft, barTop - 3, Label(scale));
    canvas.Text(width + LabelLeft, barTop + barHeight / 2 - 3, "0");
    canvas.Text(width + LabelLeft, barTop + barHeight - 4, Label(-scale));
    static_assert(sizeof(TRgb) == 3);
    return EncodePngSamples(width + Margin, canvasHeight, true,
                            reinterpret_cast<const std::uint8_t*>(canvas.Pixels().data()), description);
}

}  // namespace Files
