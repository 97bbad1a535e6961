// Worked values of the kernels and of the normal-distribution functions.
//
// Reference values are quoted to a fixed number of digits; each tolerance is
// half a unit of the last digit quoted (HalfUnit), so a value that agrees in
// every digit shown passes and one that is off in the last digit fails.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "raster/SliderScales.h"
#include "wiskunde/FloatFaults.h"
#include "wiskunde/RowEvaluators.h"
#include "wiskunde/Wiskunde.h"

using namespace Wiskunde;

namespace {

// Half a unit in the `decimals`-th place after the point.
double HalfUnit(int decimals) { return 0.5 * std::pow(10.0, -decimals); }

class KernelValues : public ::testing::Test {
protected:
    KernelState k{};
};

struct CdfCase {
    double x;
    double expected;
    double tolerance;
};

TEST_F(KernelValues, NormalCdfMatchesTabulatedValues)
{
    const CdfCase cases[] = {
        {1.96, 0.9750021783, HalfUnit(10)},
        {-1.96, 0.0249978217, HalfUnit(10)},
        // The tails underflow to exactly 1 and 0, silently.
        {10.0, 1.0, 0.0},
        {-40.0, 0.0, 0.0},
        // The polynomial is off by 1.5e-7 at 0 and the sign rule makes it jump
        // there: -0 counts as non-negative, anything below 0 is mirrored.
        {0.0, 0.5000001499, HalfUnit(10)},
        {-0.0, 0.5000001499, HalfUnit(10)},
        {-std::numeric_limits<double>::denorm_min(), 0.4999998501, HalfUnit(10)},
    };
    for (const CdfCase& c : cases) {
        SCOPED_TRACE(c.x);
        const double value = NormalCdf(c.x);
        EXPECT_NEAR(value, c.expected, c.tolerance);
    }
}

TEST_F(KernelValues, NormalCdfIsMirroredAboutZero)
{
    for (double x : {1e-6, 0.3, 1.0, 1.96, 3.7, 8.0}) {
        SCOPED_TRACE(x);
        // 1 - c is exact for c in [0.5, 1], so only the final subtraction of
        // the mirror rounds.
        EXPECT_DOUBLE_EQ(NormalCdf(-x), 1.0 - NormalCdf(x));
    }
}

TEST_F(KernelValues, NormalDistAtZeroWritesTheDensityConstantItself)
{
    double cumulative = -1, density = -1;
    NormalDist(0.0, cumulative, density);
    // 0.3989423 as written, not 1/sqrt(2 pi) = 0.39894228040...
    EXPECT_EQ(density, 0.3989423);
    EXPECT_NEAR(cumulative, 0.5000001499, HalfUnit(10));
}

TEST_F(KernelValues, SetSigmaStoresWidthAndNormFactor)
{
    struct Case {
        double sigma;
        double normFactor;  // 1/(sqrt(2 pi) sigma) to ten digits
        int decimals;
    };
    const Case cases[] = {{1.0, 0.3989422804, 10}, {0.1, 3.989422804, 9}, {5.0, 0.07978845608, 11}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sigma);
        SetSigma(k, c.sigma);
        EXPECT_EQ(k.Sigma, c.sigma);
        EXPECT_NEAR(k.NormFactor, c.normFactor, HalfUnit(c.decimals));
        // The product uses the double nearest sqrt(2 pi), 2.5066282746310005;
        // sqrt(2 * M_PI) in double is one unit lower and would shift the
        // factor by one unit.
        EXPECT_EQ(k.NormFactor, 1.0 / (2.5066282746310005 * c.sigma));
    }
}

TEST_F(KernelValues, Gauss1DIsTheNormalDensityOfWidthSigma)
{
    SetSigma(k, 1.0);
    EXPECT_EQ(Pure::Gauss1D(k, 0.0), k.NormFactor);
    EXPECT_NEAR(Pure::Gauss1D(k, 1.0), 0.2419707245, HalfUnit(10));
    EXPECT_EQ(Pure::Gauss1D(k, -1.0), Pure::Gauss1D(k, 1.0));

    // Width 2: the density at 2 sigma is the standard one at 2, halved.
    SetSigma(k, 2.0);
    EXPECT_NEAR(Pure::Gauss1D(k, 4.0), 0.05399096651 / 2, HalfUnit(11));
}

// --- segment and triangle kernels ---------------------------------------

using TKernel = double (*)(const KernelState& s, const TRealPoint& P);

struct SegmentCase {
    const char* what;
    TKernel kernel;
    TRealPoint p;
    double expected;
    double tolerance;  // 0: exact
};

TEST_F(KernelValues, SegmentKernelsOnTheTenPixelSegment)
{
    const SegmentCase cases[] = {
        {"Cauchy, midpoint", Pure::CauchySegment, {5, 0}, 0.3121285, HalfUnit(7)},
        {"Cauchy, end point", Pure::CauchySegment, {0, 0}, 0.1583651, HalfUnit(7)},
        {"Cauchy, beside", Pure::CauchySegment, {5, 3}, 0.0269021, HalfUnit(7)},
        {"Gauss, midpoint", Pure::GaussSegment, {5, 0}, 0.3989421, HalfUnit(7)},
        {"Gauss, end point", Pure::GaussSegment, {0, 0}, 0.1994711, HalfUnit(7)},
        {"Gauss, 6 sigma off", Pure::GaussSegment, {5, 6}, 6.0759e-9, HalfUnit(13)},
        {"Gauss, 6.28 sigma off", Pure::GaussSegment, {5, 6.28}, 1.0889e-9, HalfUnit(13)},
        {"Gauss, beyond the cut-off", Pure::GaussSegment, {5, 7}, 0.0, 0.0},
        // The cut-off is |b| < 2 pi against the extended constant: the largest
        // double below 2 pi is still inside, the next double is not.
        {"Gauss, last double inside the cut-off", Pure::GaussSegment, {5, 6.283185307179586}, 1.0673e-9, HalfUnit(13)},
        {"Gauss, same on the other side", Pure::GaussSegment, {5, -6.283185307179586}, 1.0673e-9, HalfUnit(13)},
        {"Gauss, first double outside the cut-off", Pure::GaussSegment, {5, 6.283185307179587}, 0.0, 0.0},
    };
    SetSigma(k, 1.0);
    for (const SegmentCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetSegment(k, {0, 0}, {10, 0});
        const double forward = c.kernel(k, c.p);
        SetSegment(k, {10, 0}, {0, 0});
        const double backward = c.kernel(k, c.p);
        // The line density is symmetric in its end points, and the Cauchy
        // closed form is too. The Gauss one reads Phi from NormalCdf, which
        // is off by up to 2.1e-7 and jumps by 3e-7 at 0, so the reversed
        // segment may differ by two such errors times the factor in front
        // (at an end point: 0.1994712 instead of 0.1994711).
        const double reversal = c.kernel == Pure::GaussSegment
                                    ? 2 * 2.1e-7 * k.NormFactor * std::exp(-c.p.Y * c.p.Y / 2)
                                    : 0.0;
        if (c.tolerance == 0) {
            EXPECT_EQ(forward, c.expected);
            EXPECT_EQ(backward, c.expected);
        } else {
            EXPECT_NEAR(forward, c.expected, c.tolerance);
            EXPECT_NEAR(backward, c.expected, c.tolerance + reversal);
        }
    }
}

TEST_F(KernelValues, TriangleKernelsSumTheEdgesAndLeaveTheLastEdgeInTheSlot)
{
    struct Case {
        TKernelKind kind;
        double expected;
    };
    const Case cases[] = {{TKernelKind::CauchyTriangle, 0.1180146}, {TKernelKind::GaussTriangle, 0.1055746}};
    SetSigma(k, 1.0);
    SetTriangle(k, {0, 0}, {10, 0}, {0, 10});
    for (const Case& c : cases) {
        SetSegment(k, {37, 41}, {43, 47});  // whatever the slot held before is gone
        EXPECT_NEAR(EvaluateWritingSlot(c.kind, k, {2, 2}), c.expected, HalfUnit(7));
        EXPECT_EQ(k.SegA.X, 0);
        EXPECT_EQ(k.SegA.Y, 10);
        EXPECT_EQ(k.SegB.X, 0);
        EXPECT_EQ(k.SegB.Y, 0);
    }
}

// --- skewed Gaussian -----------------------------------------------------

TEST_F(KernelValues, SkewedGaussOnTheHundredPixelSegment)
{
    SetSigma(k, 10.0);
    SetSegment(k, {100, 100}, {200, 100});
    const double atThree = std::exp(-1.5);
    const struct {
        TRealPoint p;
        double expected;
        double tolerance;
    } cases[] = {
        // Both end points and sigma off the midpoint across: d^2 = 3, up to
        // the few roundings of the covariance and its inverse.
        {{200, 100}, atThree, 1e-14},
        {{100, 100}, atThree, 1e-14},
        {{150, 110}, atThree, 1e-14},
        {{150, 90}, atThree, 1e-14},
        {{150, 100}, 1.0, 0.0},
        // Across the midpoint the cut d = 2 pi falls at 3.6276 sigma.
        {{150, 136.27}, 2.69e-9, HalfUnit(11)},
        {{150, 136.28}, 0.0, 0.0},
        // Along the line it falls at pi L / sqrt 3 = 181.38 from the midpoint.
        {{331.37, 100}, 2.681e-9, HalfUnit(12)},
        {{331.39, 100}, 0.0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.X << ", " << c.p.Y);
        const double value = Pure::SkewedGauss(k, c.p);
        if (c.tolerance == 0)
            EXPECT_EQ(value, c.expected);
        else
            EXPECT_NEAR(value, c.expected, c.tolerance);
    }
}

TEST_F(KernelValues, SkewedGaussOfADiagonalSegmentIsTheMahalanobisBump)
{
    // Oracle by another road: in the segment's own frame the covariance is
    // diagonal, so d^2 = (e.u)^2 / (L^2/12) + (e.n)^2 / (sigma^2/3).
    const TRealPoint A{31.5, 207.25}, B{262.75, 18.5};
    const double sigma = 7.0;
    SetSigma(k, sigma);
    SetSegment(k, A, B);
    const double dx = B.X - A.X, dy = B.Y - A.Y, L = std::hypot(dx, dy);
    const double ux = dx / L, uy = dy / L;
    const TRealPoint mid{(A.X + B.X) / 2, (A.Y + B.Y) / 2};
    for (const TRealPoint p : {TRealPoint{150, 110}, TRealPoint{120, 160}, TRealPoint{200, 60},
                               TRealPoint{147.125, 112.875}, TRealPoint{70, 190}, TRealPoint{160, 100}}) {
        SCOPED_TRACE(testing::Message() << p.X << ", " << p.Y);
        const double ex = p.X - mid.X, ey = p.Y - mid.Y;
        const double along = ex * ux + ey * uy, across = -ex * uy + ey * ux;
        const double d2 = along * along / (L * L / 12) + across * across / (sigma * sigma / 3);
        ASSERT_LT(d2, 39.0) << "test point outside the bump";
        const double value = Pure::SkewedGauss(k, p);
        EXPECT_NEAR(value, std::exp(-d2 / 2), 1e-12);

        // Swapping the end points, or mirroring the offset through the
        // midpoint, changes nothing but the order of a few roundings.
        SetSegment(k, B, A);
        EXPECT_DOUBLE_EQ(Pure::SkewedGauss(k, p), value);
        SetSegment(k, A, B);
        EXPECT_DOUBLE_EQ(Pure::SkewedGauss(k, {mid.X - ex, mid.Y - ey}), value);
    }
}

// --- fuzzy arc -------------------------------------------------------------

class FuzzyArcValues : public KernelValues {
protected:
    // The circle with diameter (50, 100)-(150, 100): centre (100, 100),
    // radius 50.
    void Arc(double sigma, int degrees)
    {
        SetSigma(k, sigma);
        SetSegment(k, {50, 100}, {150, 100});
        SetCircle(k, Raster::AngleRadiansOf(degrees));
    }
    double At(TRealPoint p) const
    {
        return Pure::FuzzyArc(k, p);
    }
};

TEST_F(FuzzyArcValues, FullCircle)
{
    Arc(1.0, 360);
    const double peak = k.NormFactor;
    EXPECT_EQ(At({100, 100}), 0.0) << "centre";
    for (const TRealPoint p : {TRealPoint{150, 100}, TRealPoint{100, 150}, TRealPoint{50, 100}, TRealPoint{100, 50}}) {
        SCOPED_TRACE(testing::Message() << p.X << ", " << p.Y);
        EXPECT_NEAR(At(p), peak, HalfUnit(7));
    }
    // Gaussian in ln(rho), not in the distance: one pixel out is darker
    // than one pixel in.
    EXPECT_NEAR(At({151, 100}), 0.24436, HalfUnit(5));
    EXPECT_NEAR(At({149, 100}), 0.23952, HalfUnit(5));
}

TEST_F(FuzzyArcValues, HalfCircleIsTheLowerHalfOnScreen)
{
    Arc(1.0, 180);
    EXPECT_NEAR(At({100, 150}), k.NormFactor, HalfUnit(7));
    EXPECT_EQ(At({100, 50}), 0.0);
    // The ends of the arc get half the angular share.
    EXPECT_NEAR(At({150, 100}), 0.19947, HalfUnit(5));
    EXPECT_NEAR(At({50, 100}), 0.19947, HalfUnit(5));
}

TEST_F(FuzzyArcValues, EmptyArcIsZeroEverywhere)
{
    Arc(1.0, 0);
    for (const TRealPoint p : {TRealPoint{150, 100}, TRealPoint{151, 100}, TRealPoint{100, 150}, TRealPoint{64, 65},
                               TRealPoint{149.5, 99}, TRealPoint{100, 100}}) {
        SCOPED_TRACE(testing::Message() << p.X << ", " << p.Y);
        EXPECT_EQ(At(p), 0.0);
    }
}

TEST_F(FuzzyArcValues, NarrowKernelPeaksAboveOne)
{
    Arc(0.1, 360);
    EXPECT_NEAR(At({150, 100}), 3.9894228, HalfUnit(7));
}

TEST_F(KernelValues, SetCircleTakesTheSegmentAsDiameter)
{
    SetSegment(k, {0, 0}, {10, 0});
    SetCircle(k, 0.0);
    EXPECT_EQ(k.ArcCenter.X, 5.0);
    EXPECT_EQ(k.ArcCenter.Y, 0.0);
    EXPECT_EQ(k.ArcRadius, 5.0);

    SetSegment(k, {3, 4}, {3 + 6, 4 + 8});
    SetCircle(k, 1.0);
    EXPECT_EQ(k.ArcCenter.X, 6.0);
    EXPECT_EQ(k.ArcCenter.Y, 8.0);
    EXPECT_EQ(k.ArcRadius, 5.0);

    // The angle is stored as given: no reduction, no check.
    for (double angle : {0.0, Raster::AngleRadiansOf(360), 7.5, -1.25}) {
        SetCircle(k, angle);
        EXPECT_EQ(k.ArcAngle, angle);
    }

    // A degenerate diameter gives radius 0 without an error; only the arc
    // kernel fails on it later.
    SetSegment(k, {7, 7}, {7, 7});
    SetCircle(k, 1.0);
    EXPECT_EQ(k.ArcRadius, 0.0);
    EXPECT_EQ(k.ArcCenter.X, 7.0);
}

TEST_F(KernelValues, PolarAngleOfTheEightDirections)
{
    constexpr double pi = std::numbers::pi;
    const struct {
        TRealPoint v;
        double expected;
    } cases[] = {
        {{1, 0}, 0.0},           {{1, 1}, pi / 4},         {{0, 1}, pi / 2},         {{-1, 1}, 3 * pi / 4},
        {{-1, 0}, pi},           {{-1, -1}, 5 * pi / 4},   {{0, -1}, 3 * pi / 2},    {{1, -1}, 7 * pi / 4},
        {{3.5, 0}, 0.0},         {{0, 0.25}, pi / 2},      {{-20, -20}, 5 * pi / 4}, {{1e-3, -1e-3}, 7 * pi / 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.v.X << ", " << c.v.Y);
        // An arctangent and a few roundings: within a few units of 2 pi.
        EXPECT_NEAR(PolarAngle(c.v), c.expected, 4 * std::numeric_limits<double>::epsilon() * 2 * pi);
    }
    // Just below the X axis the angle is the largest double below 2 pi (the
    // double nearest it), never 2 pi rounded up and never wrapped to 0.
    const double justBelow = PolarAngle({1, -1e-300});
    EXPECT_EQ(justBelow, 2 * pi);
    EXPECT_LT(static_cast<long double>(justBelow), TwoPi);
}

}  // namespace

// The fuzzy point is the kernel itself: its values against the formulas
// worked by hand, its cut-off, and its mass over a pixel grid against the
// closed form of the mass inside a square.
struct PointCase {
    double sigma;
    TRealPoint centre;
    TRealPoint at;
    double cauchy, gauss;  // sigma / (2 pi (r^2 + sigma^2)^1.5), exp(-r^2 / (2 sigma^2)) / (2 pi sigma^2)
};

TEST_F(KernelValues, PointKernelsAreTheKernelsThemselves)
{
    const double twoPi = 2 * std::numbers::pi;
    const PointCase cases[] = {
        {1.0, {10, 20}, {10, 20}, 1 / twoPi, 1 / twoPi},
        {1.0, {10, 20}, {13, 24}, 1 / (twoPi * std::pow(26.0, 1.5)), std::exp(-12.5) / twoPi},
        {2.5, {0.5, 0.25}, {2, 1}, 2.5 / (twoPi * std::pow(0.5625 + 2.25 + 6.25, 1.5)),
         std::exp(-(0.5625 + 2.25) / 12.5) / (twoPi * 6.25)},
    };
    for (const PointCase& c : cases) {
        SetSigma(k, c.sigma);
        SetPoint(k, c.centre);
        EXPECT_NEAR(Pure::CauchyPoint(k, c.at), c.cauchy, 4e-16 * c.cauchy);
        EXPECT_NEAR(Pure::GaussPoint(k, c.at), c.gauss, 4e-16 * c.gauss);
    }
}

TEST_F(KernelValues, GaussPointIsZeroFromTwoPiSigmaOn)
{
    SetSigma(k, 1.0);
    SetPoint(k, {0, 0});
    EXPECT_GT(Pure::GaussPoint(k, {6, 0}), 0.0);
    EXPECT_GT(Pure::GaussPoint(k, {4, 4.4}), 0.0);  // r = 5.946
    EXPECT_EQ(Pure::GaussPoint(k, {4, 4.9}), 0.0);  // r = 6.325
    EXPECT_EQ(Pure::GaussPoint(k, {7, 0}), 0.0);
    EXPECT_EQ(Pure::GaussPoint(k, {0, -1e300}), 0.0);  // far off: 0, not an overflow
    SetSigma(k, 1.5);
    EXPECT_GT(Pure::GaussPoint(k, {1.5 * 6.2831853, 0}), 0.0);
    EXPECT_EQ(Pure::GaussPoint(k, {1.5 * 6.2831854, 0}), 0.0);
}

// The mass of the kernel inside the square |x|, |y| <= h around the point:
// (1 - 2 Q(h / sigma))^2 for the Gauss kernel, (2/pi) atan(h^2 / (sigma
// sqrt(2 h^2 + sigma^2))) for the Cauchy kernel. A pixel grid sums it to
// within the midpoint rule's error for a kernel several pixels wide: about
// exp(-2 pi sigma) inside, and for the Cauchy kernel's heavy tail also a
// twenty-fourth of its outward slope summed over the rim, about 4e-6 here.
TEST_F(KernelValues, PointMassOverThePixelGridIsTheSquaresMass)
{
    const double sigma = 3.0, h = 40.5;
    SetSigma(k, sigma);
    SetPoint(k, {0.25, -0.5});
    double cauchy = 0, gauss = 0;
    for (int y = -40; y <= 40; ++y)
        for (int x = -40; x <= 40; ++x) {
            cauchy += Pure::CauchyPoint(k, {x + 0.25, y - 0.5});
            gauss += Pure::GaussPoint(k, {x + 0.25, y - 0.5});
        }
    const double cauchyMass = 2 / std::numbers::pi * std::atan(h * h / (sigma * std::sqrt(2 * h * h + sigma * sigma)));
    EXPECT_NEAR(cauchy, cauchyMass, 1e-5);
    EXPECT_NEAR(gauss, 1.0, 1e-8);  // the cut-off at 2 pi sigma leaves out exp(-2 pi^2), 2.7e-9
}
