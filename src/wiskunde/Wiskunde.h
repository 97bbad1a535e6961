// Wiskunde: the fuzzy kernels and the state they read.
//
// A kernel is a density function of one point. Everything else it needs (the
// kernel width, the current segment, triangle or arc) is a KernelState,
// filled by the setters below before a picture is rendered. The kernels in
// Wiskunde::Pure are functions of an explicit, read-only state and the point,
// so any number of renders can run at once; whoever renders owns its state
// (the windows, the replay, the renderer). The unit knows nothing of windows
// or pixels.
//
// Floating-point faults: every function here raises the FloatingPointError of
// the first invalid operation, division by zero or overflow it performs, as
// the run time would, on every machine (FloatFaults.h); the setters too.
#pragma once

namespace Wiskunde {

struct TRealPoint {
    double X;
    double Y;
};

// 2 pi as an extended constant; every use of 2 pi in the kernels is this value.
// Only compile-time checks read these two: at run time the extended steps are
// computed in software (Extended.h), the same on every machine.
inline constexpr long double TwoPi = 6.283185307179586477L;
inline constexpr long double Pi = 3.1415926535897932385L;
// The double nearest 2 pi, which is also the extended 2 pi rounded to double.
inline constexpr double TwoPiNearest = 6.283185307179586;

// --- kernel state -------------------------------------------------------
// Value-initialised ({}) it is all zero, as the windows' state is at start.
struct KernelState {
    TRealPoint SegA, SegB;
    TRealPoint TriP1, TriP2, TriP3;
    TRealPoint ArcCenter;
    TRealPoint Point;
    double Sigma;
    double NormFactor;
    double ArcRadius;
    double ArcAngle;
};
void SetSigma(KernelState& s, double width);
void SetSegment(KernelState& s, TRealPoint first, TRealPoint second);
void SetTriangle(KernelState& s, TRealPoint p1, TRealPoint p2, TRealPoint p3);
void SetCircle(KernelState& s, double angle);
void SetPoint(KernelState& s, TRealPoint p);

// --- normal distribution --------------------------------------------------
void NormalDist(double x, double& cumulative, double& density);
double NormalCdf(double x);

// --- kernels of an explicit state ---------------------------------------------
// The triangle kernels take their edges from TriP1 .. TriP3 without touching
// SegA/SegB (EvaluateWritingSlot in RowEvaluators.h passes them through the
// segment slot as the windows do). Each point is evaluated with checked arithmetic; the row evaluators
// (RowEvaluators.h) are the fast way to many points.
namespace Pure {
double Gauss1D(const KernelState& s, double x);
double CauchySegment(const KernelState& s, const TRealPoint& P);
double GaussSegment(const KernelState& s, const TRealPoint& P);
double CauchyTriangle(const KernelState& s, const TRealPoint& P);
double GaussTriangle(const KernelState& s, const TRealPoint& P);
double SkewedGauss(const KernelState& s, const TRealPoint& P);
double FuzzyArc(const KernelState& s, const TRealPoint& P);
double CauchyPoint(const KernelState& s, const TRealPoint& P);
double GaussPoint(const KernelState& s, const TRealPoint& P);
}  // namespace Pure

// The direction of V in [0, 2 pi), checked.
double PolarAngle(const TRealPoint& V);

}  // namespace Wiskunde
