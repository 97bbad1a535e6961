#include "DifferenceMap.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "PictureFiles.h"

namespace Files {
namespace {

constexpr TRgb White{255, 255, 255}, Black{0, 0, 0};

// The labels' characters, 5 x 7 pixels, a string a row, '#' set.
struct TGlyph {
    char C;
    const char* Rows[7];
};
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

std::vector<std::uint8_t> EncodeRgbPng(int width, int height, const std::vector<TRgb>& pixels,
                                       const std::string& description)
{
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("the PNG encoder failed");
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t length) {
            auto* buffer = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
            buffer->insert(buffer->end(), data, data + length);
        },
        nullptr);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::string software = ProgramSignature(), text = description;
    png_text tags[2] = {};
    tags[0].compression = tags[1].compression = PNG_TEXT_COMPRESSION_NONE;
    tags[0].key = const_cast<char*>("Software");
    tags[0].text = software.data();
    tags[1].key = const_cast<char*>("Description");
    tags[1].text = text.data();
    png_set_text(png, info, tags, 2);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, reinterpret_cast<png_const_bytep>(pixels.data() + std::size_t(y) * std::size_t(width)));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

}  // namespace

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
    const int canvasHeight = std::max(height, MinBar + 14), barTop = 7, barHeight = canvasHeight - 14;
    TCanvas canvas(width + Margin, canvasHeight);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double d = difference[std::size_t(y) * std::size_t(width) + std::size_t(x)];
            canvas.Set(x, y, DivergingColour(scale > 0 ? d / scale : 0));
        }
    for (int y = 0; y < barHeight; ++y) {
        const TRgb c = DivergingColour(1 - 2.0 * y / (barHeight - 1));
        for (int x = 0; x < BarWidth; ++x) canvas.Set(width + BarLeft + x, barTop + y, c);
    }
    canvas.Text(width + LabelLeft, barTop - 3, Label(scale));
    canvas.Text(width + LabelLeft, barTop + barHeight / 2 - 3, "0");
    canvas.Text(width + LabelLeft, barTop + barHeight - 4, Label(-scale));
    return EncodeRgbPng(width + Margin, canvasHeight, canvas.Pixels(), description);
}

}  // namespace Files
