/*
 * Paints the colour bar into a byte buffer that is complete once the constructor returns. The
 * constructor lays out the bar's rows, chooses the values to mark, has Labels turn them into text
 * and takes the width from the longest one. Bar, frame, ticks and glyphs are then all painted
 * through Set, which needs width_ and the sized buffer, so the layout must come before any
 * painting.
 */
#include "Legend.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace Raster {

namespace {

// 5 x 7 glyphs, a row a byte, the leftmost pixel the highest of five bits.
struct TGlyph {
    char Character;
    std::uint8_t Rows[7];
};

// Labels prints with %g, so these must cover what that format writes for finite numbers; Text
// leaves a blank cell for a character not found here.
constexpr TGlyph Glyphs[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}}, {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {'+', {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00}}, {'e', {0x00, 0x00, 0x0E, 0x11, 0x1F, 0x10, 0x0E}},
};

const TGlyph* GlyphOf(char c)
{
    for (const TGlyph& g : Glyphs)
        if (g.Character == c) return &g;
    return nullptr;
}

constexpr int Gap = 6, BarWidth = 14, Tick = 4;
constexpr TRgb Black{0, 0, 0};

}  // namespace

std::vector<std::string> TLegend::Labels(const std::vector<double>& values)
{
    std::vector<std::string> labels;
    // The first digit count that tells neighbours apart wins: five values from 0.1 to 0.1000001
    // lie 2.5e-8 apart and get 8 digits.
    for (int digits = 4; digits <= 17; ++digits) {
        labels.clear();
        for (const double value : values) {
            char text[32];
            // Minus zero equals 0 and so loses its sign. The longest text, such as
            // -1.2345678901234567e-308, has 24 characters and fits.
            std::snprintf(text, sizeof text, "%.*g", digits, value == 0 ? 0.0 : value);
            labels.push_back(text);
        }
        bool apart = true;
        // Comparing neighbours is enough for values in order. Equal values may share a label, or a
        // flat range would run on to 17 digits.
        for (std::size_t i = 1; i < values.size(); ++i)
            apart = apart && (values[i] == values[i - 1] || labels[i] != labels[i - 1]);
        if (apart) break;
    }
    return labels;
}

std::string TLegend::HeightProblem(int height)
{
    // At 17 rows the two labels fill rows 1 to 7 and 9 to 15, with one row between them.
    if (height >= LeastHeight) return {};
    return "the picture is " + std::to_string(height) + " pixels high, and the colour bar's labels need " +
           std::to_string(LeastHeight) + " or more";
}

TLegend::TLegend(const TDisplayMap& display, int height)
    : height_(height), channels_(display.Channels()), scale_(height >= 200 ? 2 : 1)
{
    const int glyphHeight = 7 * scale_, advance = 6 * scale_;
    // Half a glyph is kept free above and below for the end labels; the second bound leaves a
    // one-row picture its bar row.
    const int margin = std::min(glyphHeight / 2 + 1, (height - 1) / 2);
    const int top = margin, bottom = height - 1 - margin;  // the bar's rows, high end at the top
    const int ticks = bottom - top + 1 >= 5 * (glyphHeight + 2) ? 5 : bottom - top + 1 >= 3 * (glyphHeight + 2) ? 3 : 2;
    std::vector<double> values;
    // The last value is Hi itself, not a sum that rounding could move off it.
    for (int k = 0; k < ticks; ++k)
        values.push_back(k + 1 == ticks ? display.Hi : display.Lo + (display.Hi - display.Lo) * k / (ticks - 1));
    const std::vector<std::string> labels = Labels(values);
    std::size_t longest = 0;
    for (const std::string& l : labels) longest = std::max(longest, l.size());
    const int textX = Gap + BarWidth + Tick + 2;
    // At scale 1 the label "0.025" gives 26 + 5 * 6 + 6 = 62 pixels.
    width_ = textX + int(longest) * advance + Gap;
    pixels_.assign(std::size_t(width_) * std::size_t(height_) * std::size_t(channels_), 255);
    // At least 1, so that a one-row bar does not divide by zero.
    const int span = std::max(1, bottom - top);
    for (int y = top; y <= bottom; ++y) {
        const double f = double(bottom - y) / span;
        const TRgb colour = display.ColourOf(display.Lo + (display.Hi - display.Lo) * f);
        for (int x = Gap; x < Gap + BarWidth; ++x) Set(x, y, colour);
    }
    // A frame, so that white ends of the bar show on white.
    for (int x = Gap - 1; x <= Gap + BarWidth; ++x) Set(x, std::max(0, top - 1), Black), Set(x, std::min(height - 1, bottom + 1), Black);
    for (int y = std::max(0, top - 1); y <= std::min(height - 1, bottom + 1); ++y) Set(Gap - 1, y, Black), Set(Gap + BarWidth, y, Black);
    for (int k = 0; k < ticks; ++k) {
        const int y = bottom - int((long long)(bottom - top) * k / (ticks - 1));
        for (int x = Gap + BarWidth; x < Gap + BarWidth + Tick; ++x) Set(x, y, Black);
        // The inner max keeps the upper bound from falling below 0, which std::clamp does not
        // allow.
        Text(textX, std::clamp(y - glyphHeight / 2, 0, std::max(0, height - glyphHeight)), labels[std::size_t(k)]);
    }
}

void TLegend::Set(int x, int y, const TRgb& c)
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    std::uint8_t* p = pixels_.data() + (std::size_t(y) * std::size_t(width_) + std::size_t(x)) * std::size_t(channels_);
    if (channels_ == 1) {
        p[0] = c.R;  // the bar of a gray map is gray, the text black
    } else {
        p[0] = c.R, p[1] = c.G, p[2] = c.B;
    }
}

void TLegend::Text(int x, int y, const std::string& text)
{
    for (const char c : text) {
        if (const TGlyph* g = GlyphOf(c))
            for (int row = 0; row < 7; ++row)
                for (int column = 0; column < 5; ++column)
                    if (g->Rows[row] & (0x10 >> column))
                        for (int dy = 0; dy < scale_; ++dy)
                            for (int dx = 0; dx < scale_; ++dx)
                                Set(x + column * scale_ + dx, y + row * scale_ + dy, Black);
        // The same step as the constructor's advance, from which width_ was reckoned; change both
        // together.
        x += 6 * scale_;
    }
}

}  // namespace Raster
