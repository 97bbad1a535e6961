// The brute-force blur: weight table, clamped window, the splat into the
// grid and the mapping back to gray levels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "raster/PixelFuzzMath.h"
#include "wiskunde/Wiskunde.h"

using namespace Raster;

namespace {

constexpr int kWidth = 322, kHeight = 248;

// Half a unit in the `decimals`-th place after the point.
double HalfUnit(int decimals) { return 0.5 * std::pow(10.0, -decimals); }

TBitmap WhitePicture()
{
    TBitmap b(kWidth, kHeight);
    b.BrushColor = clWhite;
    b.FillRect(0, 0, kWidth, kHeight);
    return b;
}

// The whole fuzzing of a picture at width sigma, in place.
void Fuzz(TBitmap& work, double sigma)
{
    Wiskunde::KernelState k{};
    Wiskunde::SetSigma(k, sigma);
    const int R = FuzzRadius(sigma);
    const std::vector<double> w = WeightTable(k, R);
    TAccumGrid grid(kWidth, kHeight);
    grid.Zero();
    for (int y = 0; y < kHeight; ++y) SplatRow(grid, work, y, R, w);
    MapGrid(grid, work);
}

int LevelAt(const TBitmap& b, int x, int y) { return int(b.Pixel(x, y) & 0xFF); }

class PixelFuzzMath : public ::testing::Test {
protected:
    Wiskunde::KernelState k{};
};

TEST_F(PixelFuzzMath, WeightTableOfWidthOne)
{
    Wiskunde::SetSigma(k, 1.0);
    const int R = FuzzRadius(1.0);
    ASSERT_EQ(R, 3);
    const std::vector<double> w = WeightTable(k, R);
    ASSERT_EQ(w.size(), 7u);
    const struct {
        double value;
        int decimals;
    } expected[] = {{0.0044318484, 10}, {0.053990967, 9}, {0.24197072, 8}, {0.39894228, 8}};
    for (int i = 0; i <= 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(w[i], expected[i].value, HalfUnit(expected[i].decimals));
        EXPECT_EQ(w[6 - i], w[i]) << "symmetric";
    }
    EXPECT_EQ(w[3], k.NormFactor);
    // Cut at 1/256 of the peak, the table keeps almost all of the mass.
    double sum = 0;
    for (double v : w) sum += v;
    EXPECT_NEAR(sum, 0.99973, HalfUnit(5));
}

TEST_F(PixelFuzzMath, NarrowestWidthHasOneWeight)
{
    Wiskunde::SetSigma(k, 0.1);
    const int R = FuzzRadius(0.1);
    ASSERT_EQ(R, 0);
    const std::vector<double> w = WeightTable(k, R);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_NEAR(w[0], 3.9894228, HalfUnit(7));
    EXPECT_EQ(w[0], k.NormFactor);
}

TEST_F(PixelFuzzMath, ClampWindowKeepsOffsetsInsideThePicture)
{
    const struct {
        int x, y, R;
        TWindow expected;
    } cases[] = {
        {100, 100, 3, {-3, 3, -3, 3}},  {0, 0, 3, {0, 3, 0, 3}},       {321, 247, 3, {-3, 0, -3, 0}},
        {321, 0, 3, {-3, 0, 0, 3}},     {0, 247, 3, {0, 3, -3, 0}},    {1, 246, 3, {-1, 3, -3, 1}},
        {2, 3, 3, {-2, 3, -3, 3}},      {5, 5, 0, {0, 0, 0, 0}},       {0, 0, 0, {0, 0, 0, 0}},
        {10, 240, 17, {-10, 17, -17, 7}}, {160, 120, 17, {-17, 17, -17, 17}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << " R " << c.R);
        const TWindow w = ClampWindow(c.x, c.y, c.R, kWidth, kHeight);
        EXPECT_EQ(w.DxLow, c.expected.DxLow);
        EXPECT_EQ(w.DxHigh, c.expected.DxHigh);
        EXPECT_EQ(w.DyLow, c.expected.DyLow);
        EXPECT_EQ(w.DyHigh, c.expected.DyHigh);
    }
}

// The gray level of a lone source at offset (|dx|, |dy|), width 1: the
// product of two weights mapped to gray, worked out by hand; 255 wherever
// an offset is 3 or more.
int LoneSourceLevel(int adx, int ady)
{
    static const int levels[3][3] = {{214, 230, 250}, {230, 240, 252}, {250, 252, 254}};
    return (adx > 2 || ady > 2) ? 255 : levels[adx][ady];
}

TEST_F(PixelFuzzMath, LoneBlackPixelBecomesAGraySpot)
{
    const struct {
        int x, y;
    } sources[] = {{100, 100}, {0, 0}, {321, 247}, {0, 123}};
    for (const auto& s : sources) {
        SCOPED_TRACE(testing::Message() << "source at " << s.x << ", " << s.y);
        TBitmap work = WhitePicture();
        work.SetPixel(s.x, s.y, clBlack);
        Fuzz(work, 1.0);
        // Near the edges the weights beyond them are dropped, not moved: the
        // pixels that remain get the same levels as in the interior.
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                ASSERT_EQ(work.Pixel(x, y), 0x010101u * LoneSourceLevel(std::abs(x - s.x), std::abs(y - s.y)))
                    << "pixel " << x << ", " << y;
    }
}

TEST_F(PixelFuzzMath, NarrowestWidthTurnsEverySourceBlack)
{
    // Each source receives NormFactor^2 = 15.9 and nothing spreads, so any
    // colour that is not exactly white becomes black and white stays white.
    TBitmap work = WhitePicture();
    const TColor sourceColours[] = {clBlack, 0x00FEFEFE, 0x00FFFFFE, 0x007F7F7F, 0x00FF0000};
    std::mt19937 random(7);
    std::vector<bool> isSource(kWidth * kHeight, false);
    for (int i = 0; i < 800; ++i) {
        const int x = int(random() % kWidth), y = int(random() % kHeight);
        work.SetPixel(x, y, sourceColours[i % 5]);
        isSource[y * kWidth + x] = true;
    }
    Fuzz(work, 0.1);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            ASSERT_EQ(work.Pixel(x, y), isSource[y * kWidth + x] ? clBlack : clWhite) << x << ", " << y;
}

TEST_F(PixelFuzzMath, WhitePictureStaysWhite)
{
    TBitmap work = WhitePicture();
    Fuzz(work, 5.0);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) ASSERT_EQ(work.Pixel(x, y), clWhite) << x << ", " << y;
}

TEST_F(PixelFuzzMath, DenseBlackAreaStaysBlack)
{
    // The table sums to just below 1, so inside a large source area the
    // density stays below 1 but maps to black; only the rim turns gray.
    TBitmap work = WhitePicture();
    work.BrushColor = clBlack;
    work.FillRect(100, 80, 160, 140);
    Fuzz(work, 1.0);
    EXPECT_EQ(LevelAt(work, 130, 110), 0);
    EXPECT_EQ(LevelAt(work, 96, 110), 255);
    EXPECT_GT(LevelAt(work, 99, 110), 0);
    EXPECT_LT(LevelAt(work, 99, 110), 255);
}

TEST_F(PixelFuzzMath, SplatRowAddsExactlyWhatThePlainLoopAdds)
{
    // Rows from empty through scattered to solid, so that a row-wise fast
    // path meets every density (a row of 322 pixels holds 0 to 322
    // sources), with runs of sources, dense first and last rows and columns,
    // and all four corners.
    TBitmap work = WhitePicture();
    std::mt19937 random(12345);
    const double rowDensity[] = {0.0, 0.01, 0.05, 0.2, 0.24, 0.25, 0.26, 0.5, 0.9, 1.0};
    for (int y = 0; y < kHeight; ++y) {
        std::bernoulli_distribution source(rowDensity[(y * 7) % 10]);
        for (int x = 0; x < kWidth; ++x)
            if (source(random)) work.SetPixel(x, y, (x + y) % 3 ? clBlack : 0x00FFFFFE);
    }
    work.BrushColor = 0x00404040;
    work.FillRect(40, 30, 75, 33);
    work.FillRect(300, 200, 322, 248);
    for (int x = 0; x < kWidth; x += 2) {
        work.SetPixel(x, 0, clBlack);
        work.SetPixel(x + 1, kHeight - 1, clBlack);
    }
    for (int y = 0; y < kHeight; y += 3) {
        work.SetPixel(0, y, clBlack);
        work.SetPixel(kWidth - 1, y, clBlack);
    }
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{kWidth - 1, 0}, std::pair{0, kHeight - 1},
                               std::pair{kWidth - 1, kHeight - 1}})
        work.SetPixel(x, y, clBlack);

    // Every vector unit this processor has, whichever SplatRow picks.
    int unitsTried = 0;
    for (TVectorUnit unit : Wiskunde::AllVectorUnits) {
        if (!VectorUnitAvailable(unit)) continue;
        ++unitsTried;
        for (double sigma : {0.1, 1.0, 5.0}) {
            Wiskunde::SetSigma(k, sigma);
            const int R = FuzzRadius(sigma);
            SCOPED_TRACE(testing::Message() << "unit " << int(unit) << ", R " << R);
            const std::vector<double> w = WeightTable(k, R);
            TAccumGrid fast(kWidth, kHeight), plain(kWidth, kHeight);
            for (int y = 0; y < kHeight; ++y) {
                SplatRowUsing(unit, fast, work, y, R, w);
                SplatRowPlain(plain, work, y, R, w);
            }
            // Bit for bit: the same terms added in the same order.
            for (int y = 0; y < kHeight; ++y)
                ASSERT_EQ(std::memcmp(fast.Row(y), plain.Row(y), sizeof(double) * kWidth), 0) << "row " << y;
        }
    }
    EXPECT_GE(unitsTried, 1);
}

TEST_F(PixelFuzzMath, OverlappingSpotsAddUp)
{
    // Two sources two pixels apart: the pixel between them gets twice the
    // (1, 0) weight, 2 * 0.39894228 * 0.24197072 = 0.19306, level 206.
    TBitmap work = WhitePicture();
    work.SetPixel(50, 60, clBlack);
    work.SetPixel(52, 60, clBlack);
    Fuzz(work, 1.0);
    EXPECT_EQ(LevelAt(work, 51, 60), 206);
    // The sources themselves: 0.15915 + 0.02154 (the (2, 0) weight) = 0.18069.
    EXPECT_EQ(LevelAt(work, 50, 60), 209);
}

}  // namespace
