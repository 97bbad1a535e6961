// Wiskunde: the fuzzy kernels and the state they read.
//
// A kernel is a density function of one point. Everything else it needs (the
// kernel width, the current segment, triangle or arc) is a KernelState,
// filled by the setters below before a picture is rendered. The kernels in
// Wiskunde::Pure are functions of an explicit, read-only state and the point,
// so any number of renders can run at once. The unit-level state with its
// setters and TKernelFunc kernels is the windows' thin wrapper over them; its
// triangle kernels keep the shared segment slot's side effect. The unit knows
// nothing of windows or pixels.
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

using TKernelFunc = double (*)(const TRealPoint& P);

// 2 pi as an extended constant; every use of 2 pi in the kernels is this value.
// Only compile-time checks read these two: at run time the extended steps are
// computed in software (Extended.h), the same on every machine.
inline constexpr long double TwoPi = 6.283185307179586477L;
inline constexpr long double Pi = 3.1415926535897932385L;
// The double nearest 2 pi, which is also the extended 2 pi rounded to double.
inline constexpr double TwoPiNearest = 6.283185307179586;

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
// The unit state for the windows' own code (the renderer's per-row snapshot).
KernelState& UnitState();

// Setters of an explicit state; those without a state write the unit's.
void SetSigma(KernelState& s, double width);
void SetSegment(KernelState& s, TRealPoint first, TRealPoint second);
void SetTriangle(KernelState& s, TRealPoint p1, TRealPoint p2, TRealPoint p3);
void SetCircle(KernelState& s, double angle);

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

// --- kernels of an explicit state ---------------------------------------------
// The same arithmetic as the unit kernels below, step for step; the triangle
// kernels take their edges from TriP1 .. TriP3 without touching SegA/SegB.
// Each point is evaluated with checked arithmetic; the row evaluators
// (RowEvaluators.h) are the fast way to many points.
namespace Pure {
double Gauss1D(const KernelState& s, double x);
double CauchySegment(const KernelState& s, const TRealPoint& P);
double GaussSegment(const KernelState& s, const TRealPoint& P);
double CauchyTriangle(const KernelState& s, const TRealPoint& P);
double GaussTriangle(const KernelState& s, const TRealPoint& P);
double SkewedGauss(const KernelState& s, const TRealPoint& P);
double FuzzyArc(const KernelState& s, const TRealPoint& P);
}  // namespace Pure

// --- kernels of the unit state (the windows' TKernelFunc) ---------------------
double CauchySegment(const TRealPoint& P);
double GaussSegment(const TRealPoint& P);
double CauchyTriangle(const TRealPoint& P);
double GaussTriangle(const TRealPoint& P);
double SkewedGauss(const TRealPoint& P);
double PolarAngle(const TRealPoint& V);
double FuzzyArc(const TRealPoint& P);

}  // namespace Wiskunde
