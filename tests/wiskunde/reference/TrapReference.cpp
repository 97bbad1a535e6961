// The kernels as they were written before checked arithmetic, step for step,
// and the trap machinery that found their faults.
#include "TrapReference.h"

#if defined(__x86_64__)

#include <cfenv>
#include <cmath>
#include <csetjmp>
#include <csignal>
#include <mutex>

namespace TrapReference {
namespace {

using Wiskunde::KernelState;
using Wiskunde::TFault;
using Wiskunde::TKernelKind;
using Wiskunde::TRealPoint;

constexpr long double TwoPi = 6.283185307179586477L;
constexpr long double Pi = 3.1415926535897932385L;
constexpr double SqrtTwoPi = 2.5066282746310005;
// The nearest double to 2 pi lies just below it, so for a double "<= LastInsideTwoPi" means the
// same as "< 2 pi" in exact arithmetic.
constexpr double LastInsideTwoPi = 6.283185307179586;
constexpr double SkewCutoff = 39.47841760435743;

// --- the traps --------------------------------------------------------------

constexpr int TrappedFaults = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;
// One buffer per thread, because an arithmetic trap is delivered to the thread that caused it. A
// function run under FirstFault must not call FirstFault again, since that would overwrite this
// buffer.
thread_local sigjmp_buf trapReturn;
thread_local volatile sig_atomic_t trapCode = 0;
struct sigaction previousAction {};

// Leaves by a jump: a plain return would resume at the faulting instruction and trap again.
void OnTrap(int, siginfo_t* info, void*)
{
    trapCode = info->si_code;
    siglongjmp(trapReturn, 1);
}

void InstallTrapHandler()
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        struct sigaction trap {};
        trap.sa_sigaction = OnTrap;
        trap.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&trap.sa_mask);
        sigaction(SIGFPE, &trap, &previousAction);
    });
}

TFault FaultOfTrapCode(int code)
{
    switch (code) {
    case FPE_FLTINV: return TFault::InvalidOperation;
    case FPE_FLTDIV: return TFault::DivisionByZero;
    case FPE_FLTOVF: return TFault::Overflow;
    default: return TFault::None;
    }
}

// --- the kernels ----------------------------------------------------------------

void NormalDist(double x, double& cumulative, double& density)
{
    // The polynomial in t approximates the upper tail at |x|, and negative x is mirrored at the
    // end. At x = 0, t is 1, the polynomial sums to 1.2533 and c = 1 - 0.3989 * 1.2533 = 0.5.
    const double t = 1.0 / (1.0 + 0.2316419 * std::fabs(x));
    density = 0.3989423 * std::exp(-x * x / 2);
    const double phi = density;
    double c = 1.0 - (phi * t) * ((((1.330274 * t - 1.821256) * t + 1.781478) * t - 0.3565638) * t + 0.3193815);
    if (x < 0) c = 1.0 - c;
    cumulative = c;
}

double NormalCdf(double x)
{
    double cumulative, density;
    NormalDist(x, cumulative, density);
    return cumulative;
}

// u1 and u2 are P's distances along the edge from B and from A, both positive between the ends; h
// is the distance across. With A (0,0), B (10,0), P (5,0) and sigma 1, u1 = u2 = 5, h = 0, and the
// result is about 0.312. A zero-length edge faults at u1 with 0 / 0.
double CauchyEdge(TRealPoint A, TRealPoint B, double sigma, const TRealPoint& P)
{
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

// Turns P into the edge's frame in units of sigma, a along and b across. For L = 10, sigma = 2 and
// P level with the middle, a = 2.5 and the difference of the cumulatives is 0.9938 - 0.0062.
double GaussEdge(TRealPoint A, TRealPoint B, double sigma, double normFactor, const TRealPoint& P)
{
    const TRealPoint D{B.X - A.X, B.Y - A.Y};
    const double L = std::sqrt(D.X * D.X + D.Y * D.Y);
    const TRealPoint e{D.X / L, D.Y / L};
    const TRealPoint V{P.X - A.X, P.Y - A.Y};
    const double a = (e.X * V.X + e.Y * V.Y) / sigma;
    const double b = (-e.Y * V.X + e.X * V.Y) / sigma;
    // Written as a negated "<=" so that a NaN also gives 0.
    if (!(std::fabs(b) <= LastInsideTwoPi)) return 0.0;
    const double upper = NormalCdf(L / sigma - a);
    const double lower = NormalCdf(-a);
    return ((upper - lower) * std::exp(-b * b / 2)) * normFactor;
}

double CauchyPoint(const KernelState& s, const TRealPoint& P)
{
    const double dx = P.X - s.Point.X, dy = P.Y - s.Point.Y;
    const double q = (dx * dx + dy * dy) + s.Sigma * s.Sigma;
    return ((s.Sigma / static_cast<double>(TwoPi)) / q) / std::sqrt(q);
}

double GaussPoint(const KernelState& s, const TRealPoint& P)
{
    // With Sigma 0, a decides the fault: a pixel in the point's own column divides 0 by 0
    // (InvalidOperation), one in another column divides a nonzero value by 0 (DivisionByZero).
    const double a = (P.X - s.Point.X) / s.Sigma, b = (P.Y - s.Point.Y) / s.Sigma;
    // Each coordinate is tested before squaring, so a very distant pixel returns 0 instead of
    // overflowing in d2.
    if (!(std::fabs(a) <= LastInsideTwoPi) || !(std::fabs(b) <= LastInsideTwoPi)) return 0.0;
    const double d2 = a * a + b * b;
    if (!(d2 <= 39.47841760435743)) return 0.0;  // (2 pi)^2 rounded down
    return (std::exp(-d2 / 2) * s.NormFactor) * s.NormFactor;
}

// The edges run head to tail round the triangle. Separate statements fix their order, and with it
// which edge's fault comes first.
template <class Edge>
double TriangleSum(const KernelState& s, const TRealPoint& P, Edge edge)
{
    double sum = 0.0;
    sum = sum + edge(s.TriP1, s.TriP2, P);
    sum = sum + edge(s.TriP2, s.TriP3, P);
    sum = sum + edge(s.TriP3, s.TriP1, P);
    return sum;
}

double SkewedGauss(const KernelState& s, const TRealPoint& P)
{
    const TRealPoint A = s.SegA, B = s.SegB;
    const double dx = B.X - A.X;
    const double dy = B.Y - A.Y;
    const double L = std::sqrt(dx * dx + dy * dy);
    const double ux = dx / L;
    const double uy = dy / L;
    const double M[2][2] = {{ux, uy}, {-uy, ux}};
    // Variances along and across the segment. L = 12 and Sigma = 3 give 12 and 3; the loops below
    // rotate them into the picture's axes as the symmetric matrix C.
    const double D[2] = {(L / 2) * (L / 2) / 3, s.Sigma * s.Sigma / 3};
    double C[2][2];
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) {
            double sum = 0.0;
            for (int k = 0; k < 2; ++k) sum = sum + M[k][i] * D[k] * M[k][j];
            C[i][j] = sum;
        }
    }
    const double det = C[0][0] * C[1][1] - C[0][1] * C[0][1];
    const TRealPoint mid{(B.X + A.X) / 2, (B.Y + A.Y) / 2};
    const double ex = P.X - mid.X;
    const double ey = P.Y - mid.Y;
    // The squared distance under the inverse of C, with the division by det left to the next step.
    // For a horizontal segment with variances 12 and 3, a pixel 6 to the right of mid has q = 36 *
    // 3 = 108, det = 36 and d2 = 3.
    const double q = (ex * ex * C[1][1] - 2 * C[0][1] * ex * ey) + ey * ey * C[0][0];
    const double d2 = q / det;
    if (d2 <= SkewCutoff) return std::exp(-d2 / 2);
    return 0.0;
}

double PolarAngleAsWas(const TRealPoint& V)
{
    const double r = std::sqrt(V.X * V.X + V.Y * V.Y);
    const double c = V.X / r;
    const double s = V.Y / r;
    // Half-angle form: using |c| keeps the divisor at 1 or more, and the left half-plane is
    // mirrored afterwards. V = (-1, -1) gives -0.785 here, then pi + 0.785 = 3.927, which is 225
    // degrees.
    double a = 2 * std::atan(s / (1 + std::fabs(c)));
    if (c < 0) a = static_cast<double>(Pi - a);
    while (a < 0) a = static_cast<double>(a + TwoPi);
    while (static_cast<long double>(a) >= TwoPi) a = static_cast<double>(a - TwoPi);
    return a;
}

double FuzzyArc(const KernelState& s, const TRealPoint& P)
{
    const double vx = P.X - s.ArcCenter.X;
    const double vy = P.Y - s.ArcCenter.Y;
    double rho = std::sqrt(vx * vx + vy * vy);
    rho = rho / s.ArcRadius;
    const double h = s.Sigma / s.ArcRadius;
    const double l = std::exp(static_cast<double>(-TwoPi * h));
    // Keeps |z| below 2 pi, z being the logarithmic distance from the circle in units of h. It
    // also turns away rho = 0 before the logarithm and the polar angle, which would both fault
    // there.
    if (!(l < rho && static_cast<long double>(rho) < 1.0L / l)) return 0.0;
    const double z = std::log(rho) / h;
    const double radial = std::exp(-(z * z) / 2) * s.NormFactor;
    const double o = PolarAngleAsWas(TRealPoint{vx, vy});
    const double w = rho * h;
    double sum = 0.0;
    // Adds the neighbouring turns so that blur crosses angle 0. A pixel at 350 degrees is also
    // seen at -10 degrees, just before the arc's start.
    for (int i = -1; i <= 1; ++i) {
        const long double turns = 2 * i * Pi;
        const double A = NormalCdf(static_cast<double>((turns + o) / w));
        const double B = NormalCdf(static_cast<double>(((o - s.ArcAngle) + turns) / w));
        sum = (sum + A) - B;
    }
    return radial * sum;
}

// Makes `value` complete before the traps are masked again.
template <class T>
void Materialise(T& value)
{
    // The empty asm claims to read and write value, so the compiler must store a result that
    // nothing else uses.
    __asm__ volatile("" : "+m"(value) : : "memory");
}

}  // namespace

// Runs f until it ends or traps. A trap abandons f midway without unwinding, so f must not hold
// objects whose destructors matter.
TFault FirstFault(void (*f)(void*), void* context)
{
    InstallTrapHandler();
    TFault fault = TFault::None;
    if (sigsetjmp(trapReturn, 1) == 0) {
        // Old flags are cleared before unmasking, since a pending x87 exception would otherwise
        // trap at once and be blamed on f.
        std::feclearexcept(FE_ALL_EXCEPT);
        feenableexcept(TrappedFaults);
        f(context);
        // The x87 unit reports an exception at its next waiting instruction; fwait forces out one
        // left by f's last step while the traps are still on.
        __asm__ volatile("fwait" ::: "memory");
        fedisableexcept(TrappedFaults);
    } else {
        fault = FaultOfTrapCode(trapCode);
    }
    // The jump skips the masking inside the branch above, so it is repeated here for both paths.
    fedisableexcept(TrappedFaults);
    std::feclearexcept(FE_ALL_EXCEPT);
    return fault;
}

double Evaluate(TKernelKind kind, const KernelState& s, const TRealPoint& P)
{
    switch (kind) {
    case TKernelKind::CauchySegment: return CauchyEdge(s.SegA, s.SegB, s.Sigma, P);
    case TKernelKind::GaussSegment: return GaussEdge(s.SegA, s.SegB, s.Sigma, s.NormFactor, P);
    case TKernelKind::CauchyTriangle:
        return TriangleSum(s, P, [&s](TRealPoint A, TRealPoint B, const TRealPoint& p) {
            return CauchyEdge(A, B, s.Sigma, p);
        });
    case TKernelKind::GaussTriangle:
        return TriangleSum(s, P, [&s](TRealPoint A, TRealPoint B, const TRealPoint& p) {
            return GaussEdge(A, B, s.Sigma, s.NormFactor, p);
        });
    case TKernelKind::SkewedGauss: return SkewedGauss(s, P);
    case TKernelKind::CauchyPoint: return CauchyPoint(s, P);
    case TKernelKind::GaussPoint: return GaussPoint(s, P);
    case TKernelKind::FuzzyArc: break;
    }
    return FuzzyArc(s, P);
}

TFirstFault FirstFaultOfRow(TKernelKind kind, const KernelState& s, int y, int x0, int n)
{
    volatile int x = x0;  // survives the jump back
    auto row = [&] {
        for (x = x0; x < x0 + n; x = x + 1) {
            double v = TrapReference::Evaluate(kind, s, TRealPoint{double(x), double(y)});
            Materialise(v);
        }
    };
    const TFault fault = FirstFaultOf(row);
    // After a trap x still holds the pixel being evaluated. With x0 = 10 and n = 5, a clean row
    // returns 15.
    return {fault, fault == TFault::None ? x0 + n : int(x)};
}

// Sigma and NormFactor must change together, because the Gauss kernels and the arc read both. A
// width of 2 gives a NormFactor of about 0.1995.
void SetSigma(KernelState& s, double width)
{
    s.Sigma = width;
    const double n = SqrtTwoPi * s.Sigma;
    s.NormFactor = 1.0 / n;
}

// Takes the segment as the circle's diameter, so SegA and SegB must be set first. Ends (70,124)
// and (250,124) give centre (160,124) and radius 90. The angle is in radians, as FuzzyArc
// subtracts it from a polar angle.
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

}  // namespace TrapReference

#endif
