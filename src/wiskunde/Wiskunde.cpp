#include "Wiskunde.h"

#include "KernelSteps.h"
#include "RowEvaluators.h"

namespace Wiskunde {
namespace {

// sqrt(2 pi) written out: std::sqrt(2 * M_PI) is one unit lower and would
// make NormFactor one unit off.
constexpr double SqrtTwoPi = 2.5066282746310005;

}  // namespace

// The setters are checked and store as they go: a width of 0 divides by zero
// here, before any pixel, with Sigma already 0; a diameter whose square
// overflows fails with the centre already moved.
void SetSigma(KernelState& s, double width)
{
    s.Sigma = width;
    const TChecked n = TChecked(SqrtTwoPi) * TChecked(s.Sigma);
    s.NormFactor = (TChecked(1.0) / n).Value();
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
    using R = TChecked;
    s.ArcCenter.X = ((R(s.SegA.X) + R(s.SegB.X)) / R(2)).Value();
    s.ArcCenter.Y = ((R(s.SegA.Y) + R(s.SegB.Y)) / R(2)).Value();
    const R dx = R(s.SegB.X) - R(s.SegA.X);
    const R dy = R(s.SegB.Y) - R(s.SegA.Y);
    const R d = Sqrt(dx * dx + dy * dy);
    s.ArcRadius = (R(0.5) * d).Value();
    s.ArcAngle = angle;
}

void SetPoint(KernelState& s, TRealPoint p) { s.Point = p; }

// Abramowitz and Stegun 26.2.17, with their seven-digit constants; the
// absolute error of the cumulative probability is below 7.5e-8 for the exact
// constants and below 2.1e-7 for these. The density constant is 0.3989423
// itself, not 1/sqrt(2 pi).
void NormalDist(double x, double& cumulative, double& density)
{
    TCheckedWatch watch;
    cumulative = Pure::NormalCdfSteps<TScalarKit<TChecked>>(TChecked(x), watch, [&density](TChecked phi) {
                     density = phi.Value();
                 }).Value();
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
    using R = TChecked;
    const R r = R(x) / R(s.Sigma);
    return (Exp(r * r * R(-0.5)) * R(s.NormFactor)).Value();
}

double CauchySegment(const KernelState& s, const TRealPoint& P) { return CheckedPixel<CauchySegmentOf<TChecked>>(s, P); }
double GaussSegment(const KernelState& s, const TRealPoint& P) { return CheckedPixel<GaussSegmentOf<TChecked>>(s, P); }
double CauchyTriangle(const KernelState& s, const TRealPoint& P) { return CheckedPixel<CauchyTriangleOf<TChecked>>(s, P); }
double GaussTriangle(const KernelState& s, const TRealPoint& P) { return CheckedPixel<GaussTriangleOf<TChecked>>(s, P); }
double SkewedGauss(const KernelState& s, const TRealPoint& P) { return CheckedPixel<SkewedGaussOf<TChecked>>(s, P); }
double FuzzyArc(const KernelState& s, const TRealPoint& P) { return CheckedPixel<FuzzyArcOf<TChecked>>(s, P); }
double CauchyPoint(const KernelState& s, const TRealPoint& P) { return CheckedPixel<CauchyPointOf<TChecked>>(s, P); }
double GaussPoint(const KernelState& s, const TRealPoint& P) { return CheckedPixel<GaussPointOf<TChecked>>(s, P); }

}  // namespace Pure

double PolarAngle(const TRealPoint& V)
{
    TCheckedWatch watch;
    return Pure::PolarAngleOf<TChecked>({V.X, V.Y}, watch).Value();
}

}  // namespace Wiskunde
