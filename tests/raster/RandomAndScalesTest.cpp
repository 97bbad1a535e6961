// The program's one generator and the arithmetic of the panel's sliders.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <numbers>

#include "raster/PixelFuzzMath.h"
#include "raster/SliderScales.h"
#include "raster/UniformRandom.h"

using namespace Raster;

namespace {

class UniformRandom : public ::testing::Test {
protected:
    std::uint32_t state = 0;  // the program's start state
};

TEST_F(UniformRandom, FirstDrawsOfARun)
{
    // s := s * 134775813 + 1 mod 2^32 from 0, each draw s / 2^32 exactly.
    const double expected[] = {2.3283064365386963e-10, 0.031379939522594213, 0.8610484672244638,
                               0.20258096512407064,    0.2729212671983987,   0.6716544185765088};
    // From the third draw on the product wraps modulo 2^32.
    for (double e : expected) EXPECT_EQ(RandomDraw(state), e);
    EXPECT_EQ(state, 2884733762u);  // 0.6716544185765088 * 2^32
}

TEST_F(UniformRandom, FirstSegmentOfARun)
{
    const Wiskunde::TRealPoint A = RandomPoint(state, 322, 248);
    const Wiskunde::TRealPoint B = RandomPoint(state, 322, 248);
    EXPECT_EQ(A.X, 7.497146725654602e-08);
    EXPECT_EQ(A.Y, 7.782225001603365);
    EXPECT_EQ(B.X, 277.25760644627735);
    EXPECT_EQ(B.Y, 50.24007935076952);
}

TEST_F(UniformRandom, SettingTheStateReplaysTheSequence)
{
    RandomDraw(state);
    const std::uint32_t mark = state;
    const double first = RandomDraw(state), second = RandomDraw(state);
    state = mark;
    EXPECT_EQ(RandomDraw(state), first);
    EXPECT_EQ(RandomDraw(state), second);
}

TEST(SliderScales, FuzzAmountIsOneDoubleProduct)
{
    EXPECT_EQ(FuzzAmountOf(3, 0.1), 0.30000000000000004);
    EXPECT_EQ(FuzzAmountOf(10, 0.1), 1.0);
    EXPECT_EQ(FuzzAmountOf(50, 0.1), 5.0);
    for (int p = 1; p <= 50; ++p) EXPECT_EQ(FuzzAmountOf(p, 1.0), double(p));
}

TEST(SliderScales, FuzzRadiusOfEverySliderPosition)
{
    // Worked out from R = round(3.33021844 * 0.1 p): positions 3k-1 .. 3k+1
    // give k, position 1 gives 0 and 50 gives 17.
    const struct {
        int position, radius;
    } anchors[] = {{1, 0}, {2, 1}, {4, 1}, {8, 3}, {10, 3}, {47, 16}, {49, 16}, {50, 17}};
    for (const auto& a : anchors) EXPECT_EQ(FuzzRadius(FuzzAmountOf(a.position, 0.1)), a.radius) << a.position;
    for (int p = 1; p <= 50; ++p) EXPECT_EQ(FuzzRadius(FuzzAmountOf(p, 0.1)), (p + 1) / 3) << "position " << p;
}

TEST(SliderScales, AngleRadiansEnds)
{
    EXPECT_EQ(AngleRadiansOf(0), 0.0);
    EXPECT_EQ(AngleRadiansOf(180), std::numbers::pi);
    EXPECT_EQ(AngleRadiansOf(360), 2 * std::numbers::pi);  // the double nearest 2 pi
}

// IEEE quad precision: GCC's __float128 on x86, long double on ARM64.
#if defined(__x86_64__) || defined(__i386__)
using Quad = __float128;
#else
using Quad = long double;
static_assert(std::numeric_limits<Quad>::digits == 113, "the reference needs quad precision");
#endif

TEST(SliderScales, AngleRadiansIsCorrectlyRoundedAtEveryPosition)
{
    // pi to 37 digits in quad precision, built from integers so no extended
    // literal is needed: 3.141592653589793238 + 462643383279502884e-36.
    const Quad e18 = 1000000000000000000.0;
    const Quad pi = (Quad(3141592653589793238LL) + Quad(462643383279502884LL) / e18) / e18;
    for (int degrees = 0; degrees <= 360; ++degrees) {
        // 113 bits of product leave no doubt about the nearest double.
        const double expected = static_cast<double>(Quad(degrees) * pi / 180);
        EXPECT_EQ(AngleRadiansOf(degrees), expected) << degrees << " degrees";
    }
}

}  // namespace
