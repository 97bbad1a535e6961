// The closed-form kernels against numerical integrals of what they claim to
// be: a segment of line density 1 per pixel convolved with a normalised 2D
// kernel, and a circular arc's angular share of a wrapped normal. The
// quadrature knows nothing of the closed forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "raster/SliderScales.h"
#include "wiskunde/Wiskunde.h"

using namespace Wiskunde;

namespace {

using Real = long double;
constexpr Real kPi = std::numbers::pi_v<long double>;

// Adaptive Simpson with Richardson correction, in extended precision.
template <class F>
Real SimpsonStep(const F& f, Real a, Real b, Real fa, Real fm, Real fb, Real whole, Real eps, int depth)
{
    const Real m = (a + b) / 2, lm = (a + m) / 2, rm = (m + b) / 2;
    const Real flm = f(lm), frm = f(rm);
    const Real left = (m - a) / 6 * (fa + 4 * flm + fm);
    const Real right = (b - m) / 6 * (fm + 4 * frm + fb);
    const Real delta = left + right - whole;
    if (depth <= 0 || std::fabs(delta) <= 15 * eps) return left + right + delta / 15;
    return SimpsonStep(f, a, m, fa, flm, fm, left, eps / 2, depth - 1) +
           SimpsonStep(f, m, b, fm, frm, fb, right, eps / 2, depth - 1);
}

template <class F>
Real Simpson(const F& f, Real a, Real b, Real eps)
{
    const Real fa = f(a), fb = f(b), fm = f((a + b) / 2);
    return SimpsonStep(f, a, b, fa, fm, fb, (b - a) / 6 * (fa + 4 * fm + fb), eps, 60);
}

// Integrates f over [a, b], first cut at the given points (those inside), so
// that a peak narrower than the interval always sits on a node and cannot be
// stepped over by the first coarse samples.
template <class F>
Real Integrate(const F& f, Real a, Real b, std::vector<Real> cuts, Real eps)
{
    cuts.push_back(a);
    cuts.push_back(b);
    std::sort(cuts.begin(), cuts.end());
    Real sum = 0;
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
        const Real lo = std::max(cuts[i], a), hi = std::min(cuts[i + 1], b);
        if (hi > lo) sum += Simpson(f, lo, hi, eps);
    }
    return sum;
}

// The two kernels as functions of the distance r to a point of the segment.
Real Cauchy2D(Real r2, Real sigma) { return sigma / (2 * kPi * std::pow(r2 + sigma * sigma, 1.5L)); }
Real Gauss2D(Real r2, Real sigma) { return std::exp(-r2 / (2 * sigma * sigma)) / (2 * kPi * sigma * sigma); }

struct Segment {
    TRealPoint a, b;
    double sigma;
};

// Test points in the segment's frame: t along the segment in units of its
// length from A, and an offset across it in units of sigma.
struct FramePoint {
    const char* where;
    double t;
    double across;
};

const Segment kSegments[] = {
    {{0, 0}, {10, 0}, 1.0},
    {{30.5, 200.25}, {250.75, 20.125}, 2.5},  // long diagonal
    {{100, 50}, {100, 53}, 5.0},               // shorter than sigma, vertical
    {{12.3, 45.6}, {78.9, 10.1}, 0.1},         // the panel's narrowest kernel
    {{321, 0}, {0, 247}, 1.7},                 // corner to corner, right to left
};

const FramePoint kPoints[] = {
    {"on, middle", 0.5, 0},     {"on, near A", 0.1, 0},        {"end point A", 0, 0},
    {"end point B", 1, 0},      {"near, half sigma", 0.37, 0.5}, {"near the end", 1, 1},
    {"beside, 3 sigma", 0.5, 3}, {"beside, -5 sigma", 0.2, -5},  {"beyond B", 1.3, 0},
    {"beyond A, off", -0.2, 2}, {"just beyond B", 1.02, -0.25},
};

struct Probe {
    TRealPoint p;
    Real along;   // position of the foot from A, pixels
    Real across;  // distance from the line, pixels
};

Probe MakeProbe(const Segment& s, const FramePoint& f)
{
    const Real dx = Real(s.b.X) - s.a.X, dy = Real(s.b.Y) - s.a.Y, L = std::sqrt(dx * dx + dy * dy);
    const Real ux = dx / L, uy = dy / L;
    const double px = double(s.a.X + f.t * dx - f.across * s.sigma * uy);
    const double py = double(s.a.Y + f.t * dy + f.across * s.sigma * ux);
    // Use the rounded point itself for the oracle.
    const Real vx = Real(px) - s.a.X, vy = Real(py) - s.a.Y;
    return {{px, py}, vx * ux + vy * uy, -vx * uy + vy * ux};
}

template <class Kernel>
Real LineIntegral(const Segment& s, const Probe& p, Kernel kernel)
{
    const Real dx = Real(s.b.X) - s.a.X, dy = Real(s.b.Y) - s.a.Y, L = std::sqrt(dx * dx + dy * dy);
    const Real sigma = s.sigma;
    auto f = [&](Real u) {
        const Real d = u - p.along;
        return kernel(d * d + p.across * p.across, sigma);
    };
    std::vector<Real> cuts;
    for (Real k : {0.0L, 1.0L, 4.0L, 16.0L, 64.0L}) {
        cuts.push_back(p.along - k * sigma);
        cuts.push_back(p.along + k * sigma);
    }
    return Integrate(f, 0, L, cuts, 1e-17L);
}

class KernelIntegral : public ::testing::Test {
protected:
    KernelState k{};
};

// Runs `check` at every probe point of every segment, with the kernel state `k`
// set to that segment and width.
template <class Check>
void ForEachProbe(KernelState& k, Check check)
{
    for (const Segment& s : kSegments) {
        SetSigma(k, s.sigma);
        SetSegment(k, s.a, s.b);
        for (const FramePoint& f : kPoints) {
            SCOPED_TRACE(testing::Message() << "segment (" << s.a.X << ", " << s.a.Y << ")-(" << s.b.X << ", "
                                            << s.b.Y << ") sigma " << s.sigma << ", " << f.where);
            check(s, MakeProbe(s, f));
        }
    }
}

TEST_F(KernelIntegral, CauchySegmentIsTheLineIntegralOfTheCauchyKernel)
{
    ForEachProbe(k, [this](const Segment& s, const Probe& p) {
        const Real exact = LineIntegral(s, p, Cauchy2D);
        // The closed form is exact but for rounding; its worst loss is the
        // cancellation of c1 + c2 beyond an end point, a factor below 1e4
        // at these points. 1e-8 relative leaves room for that and still
        // catches a constant off in its eighth digit.
        EXPECT_NEAR(Pure::CauchySegment(k, p.p), double(exact), 1e-8 * double(exact));
    });
}

TEST_F(KernelIntegral, GaussSegmentIsTheLineIntegralOfTheGaussKernelWithinNormalCdfError)
{
    // NormalCdf is within 2.1e-7 of Phi (checked below), and the kernel is
    // NormFactor * exp(-b^2/2) * (Phi(upper) - Phi(lower)): two such errors,
    // scaled by the factor in front, bound its deviation from the integral.
    constexpr double kCdfError = 2.1e-7;
    ForEachProbe(k, [this](const Segment& s, const Probe& p) {
        const Real exact = LineIntegral(s, p, Gauss2D);
        const Real b = p.across / s.sigma;
        const double front = double(std::exp(-b * b / 2) / (std::sqrt(2 * kPi) * s.sigma));
        const double tolerance = 2 * kCdfError * front + 1e-12 * double(exact);
        EXPECT_NEAR(Pure::GaussSegment(k, p.p), double(exact), tolerance);
    });
}

TEST_F(KernelIntegral, NormalCdfStaysWithinItsErrorBound)
{
    // The bound of the seven-digit polynomial, everywhere on the line.
    constexpr long double kBound = 2.1e-7L;
    long double worst = 0;
    for (int i = -100000; i <= 100000; ++i) {
        const double x = i * 1e-4;
        const long double phi = 0.5L * std::erfc(-static_cast<long double>(x) / std::sqrt(2.0L));
        worst = std::max(worst, std::fabs(static_cast<long double>(NormalCdf(x)) - phi));
    }
    EXPECT_LE(worst, kBound);
    // And it is a real bound, not a loose one: the polynomial's constants
    // are only seven digits, and it shows.
    EXPECT_GT(worst, 1e-7L);
}

TEST_F(KernelIntegral, FuzzyArcAngularShareIsTheWrappedNormalOnTheArc)
{
    // Wide enough a blur (h = 0.1) that the wrap matters near angle 0.
    const double sigma = 2.0;
    SetSigma(k, sigma);
    SetSegment(k, {80, 120}, {120, 120});  // centre (100, 120), radius 20
    const Real radius = 20, h = sigma / radius;
    for (int degrees : {100, 300, 360}) {
        const double arc = Raster::AngleRadiansOf(degrees);
        SetCircle(k, arc);
        for (double angleDeg : {0.0, 3.0, 50.0, 99.0, 100.0, 200.0, 350.0, 359.0}) {
            for (double rho : {0.95, 1.0, 1.04}) {
                SCOPED_TRACE(testing::Message() << "arc " << degrees << ", point at " << angleDeg << " deg, rho " << rho);
                const Real o = angleDeg * kPi / 180;
                const TRealPoint p{double(100 + rho * radius * std::cos(o)), double(120 + rho * radius * std::sin(o))};
                const Real vx = Real(p.X) - 100, vy = Real(p.Y) - 120;
                const Real r = std::sqrt(vx * vx + vy * vy) / radius;
                const Real theta0 = std::fmod(std::atan2(vy, vx) + 2 * kPi, 2 * kPi);
                const Real w = r * h;
                // The normal around the point's angle, wrapped once each way,
                // integrated over the arc [0, arc].
                auto density = [&](Real t) {
                    Real sum = 0;
                    for (int i = -1; i <= 1; ++i) {
                        const Real z = (t - theta0 - 2 * i * kPi) / w;
                        sum += std::exp(-z * z / 2) / (w * std::sqrt(2 * kPi));
                    }
                    return sum;
                };
                std::vector<Real> cuts;
                for (int i = -1; i <= 1; ++i)
                    for (Real k : {0.0L, 1.0L, 4.0L}) {
                        cuts.push_back(theta0 + 2 * i * kPi - k * w);
                        cuts.push_back(theta0 + 2 * i * kPi + k * w);
                    }
                const Real share = Integrate(density, 0, arc, cuts, 1e-16L);
                const Real z = std::log(r) / h;
                const Real radial = std::exp(-z * z / 2) / (std::sqrt(2 * kPi) * sigma);
                // Six NormalCdf terms, each within 2.1e-7 of Phi.
                EXPECT_NEAR(Pure::FuzzyArc(k, p), double(radial * share), double(6 * 2.1e-7L * radial) + 1e-13);
            }
        }
    }
}

}  // namespace
