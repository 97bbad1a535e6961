#include "Wiskunde.h"

#include <cmath>

#include "EdgeKernels.h"
#include "RowEvaluators.h"

namespace Wiskunde {
namespace {

KernelState g{};  // zero at start: the unit has no initialisation of its own

// sqrt(2 pi) written out: std::sqrt(2 * M_PI) is one unit lower and would
// make NormFactor one unit off.
constexpr double SqrtTwoPi = 2.5066282746310005;

}  // namespace

const KernelState& State() { return g; }
KernelState& UnitState() { return g; }

void ResetState() { g = KernelState{}; }

void SetSigma(KernelState& s, double width)
{
    s.Sigma = width;
    const double n = SqrtTwoPi * s.Sigma;
    s.NormFactor = 1.0 / n;
}

void SetSegment(KernelState& s, TRealPoint first, TRealPoint second)
{
    s.SegA = first;
    s.SegB = second;
}

void SetTriangle(KernelState& s, TRealPoint p1, TRealPoint p2, TRealPoint p3)
{
    s.TriP1 = p1;
    s.TriP2 = p2;
    s.TriP3 = p3;
}

void SetCircle(KernelState& s, double angle)
{
    s.ArcCenter.X = (s.SegA.X + s.SegB.X) / 2;
    s.ArcCenter.Y = (s.SegA.Y + s.SegB.Y) / 2;
    const double dx = s.SegB.X - s.SegA.X;
    const double dy = s.SegB.Y - s.SegA.Y;
    const double d = std::sqrt(dx * dx + dy * dy);
    s.ArcRadius = 0.5 * d;
    s.ArcAngle = angle;
}

void SetSigma(double width) { SetSigma(g, width); }
void SetSegment(TRealPoint first, TRealPoint second) { SetSegment(g, first, second); }
void SetTriangle(TRealPoint p1, TRealPoint p2, TRealPoint p3) { SetTriangle(g, p1, p2, p3); }
void SetCircle(double angle) { SetCircle(g, angle); }

// Abramowitz and Stegun 26.2.17, with their seven-digit constants; the
// absolute error of the cumulative probability is below 7.5e-8 for the exact
// constants and below 2.1e-7 for these. The density constant is 0.3989423
// itself, not 1/sqrt(2 pi).
void NormalDist(double x, double& cumulative, double& density)
{
    using namespace Pure::NormalPoly;
    const double t = 1.0 / (1.0 + P * std::fabs(x));
    density = Density * Exp(-x * x / 2);
    const double phi = density;
    double c = 1.0 - (phi * t) * ((((B5 * t - MinusB4) * t + B3) * t - MinusB2) * t + B1);
    if (x < 0) c = 1.0 - c;  // -0 counts as non-negative
    cumulative = c;
}

double NormalCdf(double x)
{
    double cumulative, density;
    NormalDist(x, cumulative, density);
    return cumulative;
}

namespace Pure {

double Gauss1D(const KernelState& s, double x)
{
    const double r = x / s.Sigma;
    return Exp(r * r * (-0.5)) * s.NormFactor;
}

double CauchySegment(const KernelState& s, const TRealPoint& P) { return CauchyEdge(s.SegA, s.SegB, s.Sigma, P); }

double GaussSegment(const KernelState& s, const TRealPoint& P)
{
    return GaussEdge(s.SegA, s.SegB, s.Sigma, s.NormFactor, P);
}

double CauchyTriangle(const KernelState& s, const TRealPoint& P)
{
    return TriangleSum(s, P, [&s](TRealPoint A, TRealPoint B, const TRealPoint& p) {
        return CauchyEdge(A, B, s.Sigma, p);
    });
}

double GaussTriangle(const KernelState& s, const TRealPoint& P)
{
    return TriangleSum(s, P, [&s](TRealPoint A, TRealPoint B, const TRealPoint& p) {
        return GaussEdge(A, B, s.Sigma, s.NormFactor, p);
    });
}

// An unnormalised Gaussian bump on the segment's midpoint with variance
// (L/2)^2/3 along the segment and sigma^2/3 across it (the variances of
// uniform spreads over the half-length and over +-sigma): exp(-d^2/2) with d
// the Mahalanobis distance, cut to 0 beyond d = 2 pi.
double SkewedGauss(const KernelState& s, const TRealPoint& P)
{
    const TSkewedFrame f = SkewedFrameOf(s);
    const double ex = P.X - f.Mid.X;
    const double ey = P.Y - f.Mid.Y;
    const double q = (ex * ex * f.C11 - 2 * f.C01 * ex * ey) + ey * ey * f.C00;
    const double d2 = q / f.Det;
    if (d2 <= SkewCutoff) return Exp(-d2 / 2);
    return 0.0;
}

// A circular arc blurred with width sigma: a Gaussian in ln(rho) of width
// h = sigma / radius (peak NormFactor), times the share of a normal
// distribution of width rho*h around the point's angle that falls on the arc
// [0, ArcAngle], wrapped once each way around the circle.
double FuzzyArc(const KernelState& s, const TRealPoint& P)
{
    const double vx = P.X - s.ArcCenter.X;
    const double vy = P.Y - s.ArcCenter.Y;
    double rho = std::sqrt(vx * vx + vy * vy);
    rho = rho / s.ArcRadius;
    const double h = s.Sigma / s.ArcRadius;
    const double l = Exp(static_cast<double>(-TwoPi * h));
    // 1/l is compared unstored, in extended precision; the && keeps it from
    // being formed at all when the first test already fails (the centre).
    if (!(l < rho && static_cast<long double>(rho) < 1.0L / l)) return 0.0;
    const double z = Log(rho) / h;
    const double radial = Exp(-(z * z) / 2) * s.NormFactor;
    const double o = PolarAngle(TRealPoint{vx, vy});
    const double w = rho * h;
    double sum = 0.0;
    for (int i = -1; i <= 1; ++i) {
        const long double turns = 2 * i * Pi;
        const double A = NormalCdf(static_cast<double>((turns + o) / w));
        const double B = NormalCdf(static_cast<double>(((o - s.ArcAngle) + turns) / w));
        sum = (sum + A) - B;
    }
    return radial * sum;
}

}  // namespace Pure

double Gauss1D(double x) { return Pure::Gauss1D(g, x); }

double CauchySegment(const TRealPoint& P) { return Pure::CauchySegment(g, P); }
double GaussSegment(const TRealPoint& P) { return Pure::GaussSegment(g, P); }

// The windows' triangle kernels pass every edge through the shared segment
// slot (EvaluateWritingSlot).
double CauchyTriangle(const TRealPoint& P) { return EvaluateWritingSlot(TKernelKind::CauchyTriangle, g, P); }
double GaussTriangle(const TRealPoint& P) { return EvaluateWritingSlot(TKernelKind::GaussTriangle, g, P); }
double SkewedGauss(const TRealPoint& P) { return Pure::SkewedGauss(g, P); }
double FuzzyArc(const TRealPoint& P) { return Pure::FuzzyArc(g, P); }

// The direction of V in [0, 2 pi) by the half-angle formula
// a = 2 atan(s / (1 + |c|)), mirrored for c < 0.
double PolarAngle(const TRealPoint& V)
{
    const double r = std::sqrt(V.X * V.X + V.Y * V.Y);
    const double c = V.X / r;
    const double s = V.Y / r;
    double a = 2 * Atan(s / (1 + std::fabs(c)));
    if (c < 0) a = static_cast<double>(Pi - a);
    while (a < 0) a = static_cast<double>(a + TwoPi);
    while (static_cast<long double>(a) >= TwoPi) a = static_cast<double>(a - TwoPi);
    return a;
}

}  // namespace Wiskunde
