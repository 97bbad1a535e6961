// The density-to-gray mapping: clamping, the 80-bit level with rounding half
// to even, and the layout of the gray colour.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "raster/FieldRender.h"
#include "raster/GrayScale.h"

using Raster::DensityToGray;
using Raster::TColor;

namespace {

__extension__ typedef unsigned __int128 u128;  // a GCC extension, hence the marker

int BitLength(u128 v)
{
    int n = 0;
    while (v != 0) {
        v >>= 1;
        ++n;
    }
    return n;
}

// v / 2^shift rounded to the nearest integer, halves to even.
u128 ShiftRoundHalfEven(u128 v, int shift)
{
    if (shift <= 0) return v << -shift;
    const u128 q = v >> shift, rem = v & ((u128(1) << shift) - 1), half = u128(1) << (shift - 1);
    return (rem > half || (rem == half && (q & 1))) ? q + 1 : q;
}

// v rounded to `bits` significant bits, halves to even.
u128 RoundToBits(u128 v, int bits)
{
    const int excess = BitLength(v) - bits;
    if (excess <= 0) return v;
    return ShiftRoundHalfEven(v, excess) << excess;
}

// The level in integer arithmetic, exactly as the mapping defines it: 1 - d
// and the product with 255 each rounded to a 64-bit significand (when
// `extendedSteps`), then half-to-even to a whole number. Without the steps it
// is the exact rational round((1 - d) * 255).
int LevelOf(double d, bool extendedSteps)
{
    if (!(d >= 0)) d = 0;
    if (d > 1) d = 1;
    // Below 2^-12, 255 d < 0.07: no rounding can carry it to a half.
    if (d < 0x1p-12) return 255;
    int exponent = 0;
    const double fraction = std::frexp(d, &exponent);
    const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    const int scale = 53 - exponent;  // d = mantissa / 2^scale, scale <= 64
    u128 numerator = (u128(1) << scale) - mantissa;  // 1 - d, over 2^scale
    u128 product = 255 * numerator;
    if (extendedSteps) {
        numerator = RoundToBits(numerator, 64);
        product = RoundToBits(255 * numerator, 64);
    }
    return static_cast<int>(ShiftRoundHalfEven(product, scale));
}

TColor Gray(int level) { return TColor(level) * 0x010101u; }

void ExpectGray(TColor c, int level)
{
    EXPECT_EQ(c >> 24, 0u) << "top byte";
    EXPECT_EQ(c & 0xFF, TColor(level)) << "red";
    EXPECT_EQ((c >> 8) & 0xFF, TColor(level)) << "green";
    EXPECT_EQ((c >> 16) & 0xFF, TColor(level)) << "blue";
}

TEST(GrayScale, WorkedLevels)
{
    const struct {
        const char* what;
        double d;
        int level;
    } cases[] = {
        {"0", 0.0, 255},
        {"1", 1.0, 0},
        {"0.5: 127.5 rounds to the even 128", 0.5, 128},
        {"0.25", 0.25, 191},
        {"1/3", 1.0 / 3, 170},
        {"2/3", 2.0 / 3, 85},
        {"-1", -1.0, 255},
        {"7", 7.0, 0},
        {"NaN", std::numeric_limits<double>::quiet_NaN(), 255},
        {"+inf", std::numeric_limits<double>::infinity(), 0},
        {"-inf", -std::numeric_limits<double>::infinity(), 255},
        {"-0", -0.0, 255},
        {"smallest subnormal", std::numeric_limits<double>::denorm_min(), 255},
        // Plain double arithmetic gives 178 and 230 for these two.
        {"0.3", 0.3, 179},
        {"0.1", 0.1, 229},
        // (1 - d) * 255 is 254.5 + 2^-57 exactly; the product's 64-bit
        // rounding lands on the tie 254.5, which goes to the even 254 (exact
        // arithmetic would give 255).
        {"0.5/255", 0.5 / 255, 254},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectGray(DensityToGray(c.d), c.level);
    }
}

TEST(GrayScale, AgreesWithAnIntegerModelOfTheExtendedSteps)
{
    std::vector<double> densities;
    for (int k = 0; k <= 4096; ++k) densities.push_back(k / 4096.0);
    // Around every boundary between two levels, where the roundings decide.
    for (int j = 0; j <= 255; ++j) {
        double d = (j + 0.5) / 255;
        for (int i = 0; i < 4; ++i) d = std::nextafter(d, 0.0);
        for (int i = 0; i < 9; ++i, d = std::nextafter(d, 1.0)) densities.push_back(d);
        // Either side of where the double fast path hands over to the
        // extended steps: a level 1e-9 from one half.
        for (const double away : {-1.1e-9, -0.9e-9, 0.9e-9, 1.1e-9}) densities.push_back((j + 0.5 + away) / 255);
    }
    std::mt19937_64 random(20240611);
    std::uniform_real_distribution<double> anywhere(0.0, 1.0), small(0x1p-12, 0x1p-5);
    for (int i = 0; i < 100000; ++i) {
        densities.push_back(anywhere(random));
        densities.push_back(small(random));
    }

    densities.insert(densities.end(), {-1.0, 7.0, -0.0, std::numeric_limits<double>::quiet_NaN(),
                                       std::numeric_limits<double>::infinity(), std::numeric_limits<double>::denorm_min()});
    // The row mapping, which takes a double shortcut away from the halves.
    std::vector<std::uint8_t> rowLevels(densities.size());
    Raster::GrayLevels(densities.data(), densities.size(), rowLevels.data());

    int differFromExact = 0;
    for (std::size_t i = 0; i < densities.size(); ++i) {
        const double d = densities[i];
        const int level = LevelOf(d, true);
        ASSERT_EQ(DensityToGray(d), Gray(level)) << "density " << d;
        ASSERT_EQ(rowLevels[i], level) << "GrayLevels of density " << d;
        if (level != LevelOf(d, false)) ++differFromExact;
    }
    // The sweep reaches densities where the extended steps and exact
    // arithmetic part ways, so a mapping done exactly would not pass it (the
    // worked levels above catch one done in plain double).
    EXPECT_GT(differFromExact, 0);
}

}  // namespace
