// Wiskunde: the fuzzy kernels and the state they read.
//
// A kernel is a density function of one point. Everything else it needs (the
// kernel width, the current segment, triangle or arc) is unit state, filled by
// the setters below before a picture is rendered and read afresh at every
// evaluation. The unit knows nothing of windows or pixels.
//
// Floating-point faults: the kernels are plain arithmetic and never test for
// faults themselves; an invalid operation, a division by zero or an overflow
// leaves its sticky flag behind. Whoever evaluates a kernel brackets the call
// (EvaluateChecked in FloatFaults.h, or the field renderer per picture row)
// and turns the first fault into a FloatingPointError.
#pragma once

namespace Wiskunde {

struct TRealPoint {
    double X;
    double Y;
};

using TKernelFunc = double (*)(const TRealPoint& P);

// 2 pi as an extended constant; every use of 2 pi in the kernels is this value.
inline constexpr long double TwoPi = 6.283185307179586477L;
inline constexpr long double Pi = 3.1415926535897932385L;

// --- kernel state -------------------------------------------------------
// Read-only views for tests and callers; only the setters (and the triangle
// kernels, through SetSegment) write the state.
struct KernelState {
    TRealPoint SegA, SegB;
    TRealPoint TriP1, TriP2, TriP3;
    TRealPoint ArcCenter;
    double Sigma;
    double NormFactor;
    double ArcRadius;
    double ArcAngle;
};
const KernelState& State();

void SetSigma(double width);
void SetSegment(TRealPoint first, TRealPoint second);
void SetTriangle(TRealPoint p1, TRealPoint p2, TRealPoint p3);
void SetCircle(double angle);

// Back to the all-zero state the program starts with (tests only).
void ResetState();

// --- normal distribution --------------------------------------------------
void NormalDist(double x, double& cumulative, double& density);
double NormalCdf(double x);
double Gauss1D(double x);

// --- kernels ----------------------------------------------------------------
double CauchySegment(const TRealPoint& P);
double GaussSegment(const TRealPoint& P);
double CauchyTriangle(const TRealPoint& P);
double GaussTriangle(const TRealPoint& P);
double SkewedGauss(const TRealPoint& P);
double PolarAngle(const TRealPoint& V);
double FuzzyArc(const TRealPoint& P);

}  // namespace Wiskunde
