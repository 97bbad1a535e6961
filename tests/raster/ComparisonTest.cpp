// The comparison's figures on cases worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "raster/Comparison.h"
#include "scene/Scene.h"
#include "wiskunde/Wiskunde.h"

using namespace Raster;
using Wiskunde::KernelState;
using Wiskunde::TKernelKind;

namespace {

KernelState Segment(Wiskunde::TRealPoint a, Wiskunde::TRealPoint b, double sigma)
{
    KernelState s{};
    Wiskunde::SetSigma(s, sigma);
    Wiskunde::SetSegment(s, a, b);
    return s;
}

// S = sum of exp(-i^2 / 2) / sqrt(2 pi) over i = -3 .. 3: the weight table
// at sigma 1, summed here in extended precision.
double WeightSumAtSigmaOne()
{
    long double sum = 0;
    for (int i = -3; i <= 3; ++i) sum += std::exp(-0.5L * i * i) / std::sqrt(2 * std::numbers::pi_v<long double>);
    return double(sum);
}

}  // namespace

// A horizontal raster line carries exactly one pixel per unit of length, plus
// its second end point: 201 sources for a length of 200, each keeping S^2 of
// its unit. The closed form holds the whole length, 200, to the polynomial's
// accuracy; the largest difference is at an end, where the closed form has
// about half its value and the splat the full one.
TEST(Comparison, HorizontalSegmentAsWorkedOutByHand)
{
    const KernelState s = Segment({60, 124}, {260, 124}, 1.0);
    const TComparison c = Compare(TKernelKind::GaussSegment, SegmentOutline, s, 322, 248, 2);
    const double S = WeightSumAtSigmaOne();
    EXPECT_EQ(c.Radius, 3);
    EXPECT_NEAR(c.WeightSum, S, 1e-15);
    EXPECT_EQ(c.OutlinePixels, 201);
    EXPECT_NEAR(c.All.MassBruteForce, 201 * S * S, 1e-11);
    EXPECT_NEAR(c.All.MassClosedForm, 200, 1e-4);
    EXPECT_NEAR(c.All.MassRatio, 201 * S * S / 200, 1e-6);
    EXPECT_EQ(c.All.MaxY, 124);
    EXPECT_TRUE(c.All.MaxX == 60 || c.All.MaxX == 260) << c.All.MaxX;
    // At an end the splat has sources on one side only: NormFactor times the
    // weights at offsets 0 .. 3. The closed form there is NormFactor times
    // Phi(200) - Phi(0) = 1 - 0.5000001499 (the polynomial's value at 0).
    const double normFactor = 1 / std::sqrt(2 * std::numbers::pi);
    double oneSide = 0;
    for (int i = 0; i <= 3; ++i) oneSide += std::exp(-0.5 * i * i) * normFactor;
    EXPECT_NEAR(c.All.MaxAbsDifference, normFactor * oneSide - normFactor * (1 - 0.5000001499), 1e-10);
    // Within 2 sigma: the 5 rows around the line, over the segment and 2
    // pixels beyond each end.
    EXPECT_EQ(c.NearOutline.Pixels, 5 * 201 + 2 * (1 + 3));
    EXPECT_LE(c.NearOutline.MassBruteForce, c.All.MassBruteForce);
}

// At 45 degrees the raster line has cos(45) pixels per unit of length. Its
// pixel count adds the end pixel and up to one pixel of rounding at the far
// end, each 1 / (L cos 45) = 0.7 % of the mass; so the ratio lies within
// 1.5 % of cos(45) S^2, and exactly at (pixels / L) S^2 up to the closed
// form's own error.
TEST(Comparison, DiagonalLineCarriesCosineOfTheMass)
{
    const double L = 200, c45 = std::cos(std::numbers::pi / 4);
    const KernelState s = Segment({80, 180}, {80 + L * c45, 180 - L * c45}, 1.0);
    const TComparison c = Compare(TKernelKind::GaussSegment, SegmentOutline, s, 322, 248, 1);
    const double S2 = c.WeightSum * c.WeightSum;
    EXPECT_NEAR(c.All.MassRatio, c45 * S2, 0.015 * c45);
    EXPECT_NEAR(c.All.MassRatio, c.OutlinePixels / L * S2, 1e-5);
}

TEST(Comparison, OnlyGaussOutlinesHaveACounterpart)
{
    const KernelState s = Segment({10, 10}, {50, 40}, 1.0);
    for (TKernelKind kind : {TKernelKind::CauchySegment, TKernelKind::CauchyTriangle, TKernelKind::CauchyPoint})
        EXPECT_THROW(Compare(kind, SegmentOutline, s, 60, 60, 1), TNoBruteForceCounterpart)
            << Wiskunde::KernelName(kind);
    Scene::TScene skewed;
    skewed.Shape = Scene::TShape::Skewed;
    EXPECT_THROW(Scene::OutlineOf(skewed), TNoBruteForceCounterpart);
    for (Scene::TShape shape : {Scene::TShape::Segment, Scene::TShape::Triangle, Scene::TShape::Arc,
                                Scene::TShape::Point}) {
        Scene::TScene scene;
        scene.Shape = shape;
        EXPECT_NO_THROW(Scene::OutlineOf(scene)) << Scene::InfoOf(shape).Name;
    }
}

// The outline is drawn as the windows draw it, with both end points.
TEST(Comparison, OutlinesIncludeTheirEndPoints)
{
    KernelState s = Segment({2.4, 3}, {7.6, 3}, 1.0);
    const TBitmap line = DrawOutline(SegmentOutline, s, 12, 6);
    for (int x = 0; x < 12; ++x) EXPECT_EQ(line.Pixel(x, 3) == clBlack, x >= 2 && x <= 8) << x;
    Wiskunde::SetTriangle(s, {1, 1}, {9, 1}, {1, 5});
    const TBitmap triangle = DrawOutline(TriangleOutline, s, 12, 7);
    for (auto [x, y] : {std::pair{1, 1}, {9, 1}, {1, 5}, {5, 1}, {1, 3}}) EXPECT_EQ(triangle.Pixel(x, y), clBlack);
}
