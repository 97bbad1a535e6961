// The one blur every front end runs: its width limit, its faults, and its
// spread against the plain splat loop.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "raster/PixelFuzzMath.h"
#include "wiskunde/FloatFaults.h"

using namespace Raster;

namespace {

TEST(Blur, TakesWidthsUpTo100PixelsUnlessToldOtherwise)
{
    EXPECT_EQ(TBlur(100).Radius, 333);  // round(3.3302 * 100)
    try {
        TBlur(std::nextafter(100.0, 200.0));
        FAIL() << "a width past 100 was taken";
    } catch (const TBlurTooWide& e) {
        EXPECT_EQ(std::string(e.what()), "the brute-force blur takes widths up to 100 pixels");
    }
    // The comparison's blur: any width.
    EXPECT_EQ(TBlur(150, TBlur::AnyWidth).Weights.size(), 2u * 500 + 1);
}

TEST(Blur, AWidthWhoseKernelOverflowsFaults)
{
    // 1 / (sqrt(2 pi) * 1e-320) is past the largest double.
    EXPECT_THROW(TBlur(1e-320), Wiskunde::FloatingPointError);
}

TEST(Blur, SpreadIsThePlainLoopOnAZeroedGridRowByRow)
{
    constexpr int width = 61, height = 47;
    TBitmap sources(width, height);
    sources.BrushColor = clWhite;
    sources.FillRect(0, 0, width, height);
    std::mt19937 random(7);
    std::bernoulli_distribution source(0.1);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (source(random)) sources.SetPixel(x, y, clBlack);

    const TBlur blur(2.5);
    TAccumGrid plain(width, height);
    for (int y = 0; y < height; ++y) SplatRowPlain(plain, sources, y, blur.Radius, blur.Weights);

    // A grid left over from an earlier blur: Spread starts from zero.
    TAccumGrid grid(width, height);
    for (int y = 0; y < height; ++y) grid.Row(y)[y % width] = 1e300;
    int rows = 0;
    blur.Spread(grid, sources, [&] { ++rows; });
    EXPECT_EQ(rows, height);
    for (int y = 0; y < height; ++y)
        ASSERT_EQ(std::memcmp(grid.Row(y), plain.Row(y), sizeof(double) * width), 0) << "row " << y;

    // S, the weights added in order, is below 1: the table stops at R.
    double sum = 0;
    for (double w : blur.Weights) sum += w;
    EXPECT_EQ(blur.WeightSum(), sum);
    EXPECT_LT(sum, 1.0);
    EXPECT_GT(sum, 0.99);
}

}  // namespace
