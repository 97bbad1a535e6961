#include "Wiskunde.h"

#include <cmath>

namespace Wiskunde {
namespace {

KernelState g{};  // zero at start: the unit has no initialisation of its own

// sqrt(2 pi) written out: std::sqrt(2 * M_PI) is one unit lower and would
// make NormFactor one unit off.
constexpr double SqrtTwoPi = 2.5066282746310005;

// "|b| < 2 pi" against the extended 2 pi, as a double comparison: the largest
// double below 2 pi (the double nearest 2 pi) is still inside.
constexpr double LastInsideTwoPi = 6.283185307179586;
static_assert(static_cast<long double>(LastInsideTwoPi) < TwoPi);
static_assert(static_cast<long double>(6.283185307179587) > TwoPi);

// "d2 <= (2 pi)^2" with (2 pi)^2 squared in extended precision; the double
// nearest it lies below it and the next double above, so a double test
// against it is the same test.
constexpr double SkewCutoff = 39.47841760435743;
static_assert(static_cast<long double>(SkewCutoff) <= TwoPi * TwoPi);
static_assert(static_cast<long double>(39.47841760435744) > TwoPi * TwoPi);

}  // namespace

const KernelState& State() { return g; }

void ResetState() { g = KernelState{}; }

void SetSigma(double width)
{
    g.Sigma = width;
    const double n = SqrtTwoPi * g.Sigma;
    g.NormFactor = 1.0 / n;
}

void SetSegment(TRealPoint first, TRealPoint second)
{
    g.SegA = first;
    g.SegB = second;
}

void SetTriangle(TRealPoint p1, TRealPoint p2, TRealPoint p3)
{
    g.TriP1 = p1;
    g.TriP2 = p2;
    g.TriP3 = p3;
}

void SetCircle(double angle)
{
    g.ArcCenter.X = (g.SegA.X + g.SegB.X) / 2;
    g.ArcCenter.Y = (g.SegA.Y + g.SegB.Y) / 2;
    const double dx = g.SegB.X - g.SegA.X;
    const double dy = g.SegB.Y - g.SegA.Y;
    const double d = std::sqrt(dx * dx + dy * dy);
    g.ArcRadius = 0.5 * d;
    g.ArcAngle = angle;
}

// Abramowitz and Stegun 26.2.17, with their seven-digit constants; the
// absolute error of the cumulative probability is below 7.5e-8 for the exact
// constants and below 2.1e-7 for these. The density constant is 0.3989423
// itself, not 1/sqrt(2 pi).
void NormalDist(double x, double& cumulative, double& density)
{
    const double t = 1.0 / (1.0 + 0.2316419 * std::fabs(x));
    density = 0.3989423 * std::exp(-x * x / 2);
    const double phi = density;
    double c = 1.0 - (phi * t) *
                         ((((1.330274 * t - 1.821256) * t + 1.781478) * t - 0.3565638) * t + 0.3193815);
    if (x < 0) c = 1.0 - c;  // -0 counts as non-negative
    cumulative = c;
}

double NormalCdf(double x)
{
    double cumulative, density;
    NormalDist(x, cumulative, density);
    return cumulative;
}

double Gauss1D(double x)
{
    const double r = x / g.Sigma;
    return std::exp(r * r * (-0.5)) * g.NormFactor;
}

// The segment's uniform line density convolved with the bivariate Cauchy
// kernel sigma / (2 pi (r^2 + sigma^2)^(3/2)): the integral from -u2 to u1 of
// sigma / (2 pi (q + s^2)^(3/2)) ds, with q = h^2 + sigma^2.
double CauchySegment(const TRealPoint& P)
{
    const TRealPoint A = g.SegA, B = g.SegB;
    const double sigma = g.Sigma;
    TRealPoint D{A.X - B.X, A.Y - B.Y};
    const double L = std::sqrt(D.X * D.X + D.Y * D.Y);
    TRealPoint V{P.X - B.X, P.Y - B.Y};
    const double u1 = (D.X * V.X + D.Y * V.Y) / L;
    D = {-D.X, -D.Y};
    V = {P.X - A.X, P.Y - A.Y};
    const double u2 = (D.X * V.X + D.Y * V.Y) / L;
    const double h = (D.Y * V.X - D.X * V.Y) / L;
    const double q = h * h + sigma * sigma;
    const double c2 = u2 / std::sqrt(u2 * u2 + q);
    const double c1 = u1 / std::sqrt(u1 * u1 + q);
    return ((sigma / static_cast<double>(TwoPi)) / q) * (c2 + c1);
}

// The segment convolved with the isotropic bivariate Gaussian:
// NormFactor * exp(-b^2/2) * (Phi(L/sigma - a) - Phi(-a)), cut to 0 from
// 2 pi sigma off the segment's line.
double GaussSegment(const TRealPoint& P)
{
    const TRealPoint A = g.SegA, B = g.SegB;
    const double sigma = g.Sigma;
    const TRealPoint D{B.X - A.X, B.Y - A.Y};
    const double L = std::sqrt(D.X * D.X + D.Y * D.Y);
    const TRealPoint e{D.X / L, D.Y / L};
    const TRealPoint V{P.X - A.X, P.Y - A.Y};
    const double a = (e.X * V.X + e.Y * V.Y) / sigma;
    const double b = (-e.Y * V.X + e.X * V.Y) / sigma;
    if (!(std::fabs(b) <= LastInsideTwoPi)) return 0.0;
    const double upper = NormalCdf(L / sigma - a);
    const double lower = NormalCdf(-a);
    return ((upper - lower) * std::exp(-b * b / 2)) * g.NormFactor;
}

namespace {
// The edges go P1->P2, P2->P3, P3->P1 through the shared segment slot, which
// therefore holds P3->P1 after every evaluation.
template <TKernelFunc Edge>
double TriangleOutline(const TRealPoint& P)
{
    const TRealPoint p = P;
    double sum = 0.0;
    SetSegment(g.TriP1, g.TriP2);
    sum = sum + Edge(p);
    SetSegment(g.TriP2, g.TriP3);
    sum = sum + Edge(p);
    SetSegment(g.TriP3, g.TriP1);
    sum = sum + Edge(p);
    return sum;
}
}  // namespace

double CauchyTriangle(const TRealPoint& P) { return TriangleOutline<CauchySegment>(P); }
double GaussTriangle(const TRealPoint& P) { return TriangleOutline<GaussSegment>(P); }

// An unnormalised Gaussian bump on the segment's midpoint with variance
// (L/2)^2/3 along the segment and sigma^2/3 across it (the variances of
// uniform spreads over the half-length and over +-sigma): exp(-d^2/2) with d
// the Mahalanobis distance, cut to 0 beyond d = 2 pi.
double SkewedGauss(const TRealPoint& P)
{
    const TRealPoint A = g.SegA, B = g.SegB;
    const double dx = B.X - A.X;
    const double dy = B.Y - A.Y;
    const double L = std::sqrt(dx * dx + dy * dy);
    const double ux = dx / L;
    const double uy = dy / L;
    const double M[2][2] = {{ux, uy}, {-uy, ux}};
    const double D[2] = {(L / 2) * (L / 2) / 3, g.Sigma * g.Sigma / 3};
    double C[2][2];
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) {
            double sum = 0.0;
            for (int k = 0; k < 2; ++k) sum = sum + M[k][i] * D[k] * M[k][j];
            C[i][j] = sum;
        }
    }
    const double det = C[0][0] * C[1][1] - C[0][1] * C[0][1];
    const double ex = P.X - (B.X + A.X) / 2;
    const double ey = P.Y - (B.Y + A.Y) / 2;
    const double q = (ex * ex * C[1][1] - 2 * C[0][1] * ex * ey) + ey * ey * C[0][0];
    const double d2 = q / det;
    if (d2 <= SkewCutoff) return std::exp(-d2 / 2);
    return 0.0;
}

// The direction of V in [0, 2 pi) by the half-angle formula
// a = 2 atan(s / (1 + |c|)), mirrored for c < 0.
double PolarAngle(const TRealPoint& V)
{
    const double r = std::sqrt(V.X * V.X + V.Y * V.Y);
    const double c = V.X / r;
    const double s = V.Y / r;
    double a = 2 * std::atan(s / (1 + std::fabs(c)));
    if (c < 0) a = static_cast<double>(Pi - a);
    while (a < 0) a = static_cast<double>(a + TwoPi);
    while (static_cast<long double>(a) >= TwoPi) a = static_cast<double>(a - TwoPi);
    return a;
}

// A circular arc blurred with width sigma: a Gaussian in ln(rho) of width
// h = sigma / radius (peak NormFactor), times the share of a normal
// distribution of width rho*h around the point's angle that falls on the arc
// [0, ArcAngle], wrapped once each way around the circle.
double FuzzyArc(const TRealPoint& P)
{
    const double vx = P.X - g.ArcCenter.X;
    const double vy = P.Y - g.ArcCenter.Y;
    double rho = std::sqrt(vx * vx + vy * vy);
    rho = rho / g.ArcRadius;
    const double h = g.Sigma / g.ArcRadius;
    const double l = std::exp(static_cast<double>(-TwoPi * h));
    // 1/l is compared unstored, in extended precision; the && keeps it from
    // being formed at all when the first test already fails (the centre).
    if (!(l < rho && static_cast<long double>(rho) < 1.0L / l)) return 0.0;
    const double z = std::log(rho) / h;
    const double radial = std::exp(-(z * z) / 2) * g.NormFactor;
    const double o = PolarAngle(TRealPoint{vx, vy});
    const double w = rho * h;
    double sum = 0.0;
    for (int i = -1; i <= 1; ++i) {
        const long double turns = 2 * i * Pi;
        const double A = NormalCdf(static_cast<double>((turns + o) / w));
        const double B = NormalCdf(static_cast<double>(((o - g.ArcAngle) + turns) / w));
        sum = (sum + A) - B;
    }
    return radial * sum;
}

}  // namespace Wiskunde
