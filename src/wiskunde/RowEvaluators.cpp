#include "RowEvaluators.h"

#include <cstdint>
#include <cstring>

#include "KernelSteps.h"
#include "VectorRows.h"

namespace Wiskunde {
namespace {

// An exponent field of all ones (infinity or NaN) carries into the sign bit
// when one more is added to it: plain integer steps a compiler vectorises.
// A row ORs the carries of its values and tests the sign bit once.
[[gnu::always_inline]] inline std::uint64_t NotFiniteCarry(double v)
{
    constexpr std::uint64_t Exponent = 0x7ff0000000000000, ExponentOne = 0x0010000000000000;
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return (bits & Exponent) + ExponentOne;
}
[[gnu::always_inline]] inline bool AnyNotFinite(std::uint64_t carries) { return carries >> 63 != 0; }

// The Cauchy rows, written so that the compiler can run them a vector of
// pixels at a time: the same scalar steps in every lane, each pixel watched.
[[gnu::always_inline]] inline bool CauchySegmentBody(const KernelState& s, int y, int x0, int n, double* out)
{
    const TRealPoint A = s.SegA, B = s.SegB;
    const double sigma = s.Sigma, Y = y;
    std::uint64_t carries = 0;
    for (int i = 0; i < n; ++i) {
        TWatch watch;
        const double v = watch.Mark(Pure::CauchyEdge<double>(A, B, sigma, TRealPoint{double(x0 + i), Y}, watch));
        out[i] = v;
        carries |= NotFiniteCarry(v);
    }
    return AnyNotFinite(carries);
}

[[gnu::always_inline]] inline bool CauchyTriangleBody(const KernelState& s, int y, int x0, int n, double* out)
{
    const TRealPoint P1 = s.TriP1, P2 = s.TriP2, P3 = s.TriP3;
    const double sigma = s.Sigma, Y = y;
    std::uint64_t carries = 0;
    for (int i = 0; i < n; ++i) {
        const TRealPoint P{double(x0 + i), Y};
        TWatch watch;
        double sum = 0.0;
        sum = sum + Pure::CauchyEdge<double>(P1, P2, sigma, P, watch);
        sum = sum + Pure::CauchyEdge<double>(P2, P3, sigma, P, watch);
        sum = sum + Pure::CauchyEdge<double>(P3, P1, sigma, P, watch);
        const double v = watch.Mark(sum);
        out[i] = v;
        carries |= NotFiniteCarry(v);
    }
    return AnyNotFinite(carries);
}

VORMWAAS_TARGET("avx512f") bool CauchySegmentAvx512(const KernelState& s, int y, int x0, int n, double* out)
{
    return CauchySegmentBody(s, y, x0, n, out);
}
VORMWAAS_TARGET("avx2") bool CauchySegmentAvx2(const KernelState& s, int y, int x0, int n, double* out)
{
    return CauchySegmentBody(s, y, x0, n, out);
}
bool CauchySegmentGeneric(const KernelState& s, int y, int x0, int n, double* out)
{
    return CauchySegmentBody(s, y, x0, n, out);
}
VORMWAAS_TARGET("avx512f") bool CauchyTriangleAvx512(const KernelState& s, int y, int x0, int n, double* out)
{
    return CauchyTriangleBody(s, y, x0, n, out);
}
VORMWAAS_TARGET("avx2") bool CauchyTriangleAvx2(const KernelState& s, int y, int x0, int n, double* out)
{
    return CauchyTriangleBody(s, y, x0, n, out);
}
bool CauchyTriangleGeneric(const KernelState& s, int y, int x0, int n, double* out)
{
    return CauchyTriangleBody(s, y, x0, n, out);
}

template <double (*Kernel)(const KernelState&, const TRealPoint&, TWatch&)>
bool ScalarRow(const KernelState& s, int y, int x0, int n, double* out)
{
    const double Y = y;
    std::uint64_t carries = 0;
    for (int i = 0; i < n; ++i) {
        TWatch watch;
        const double v = watch.Mark(Kernel(s, TRealPoint{double(x0 + i), Y}, watch));
        out[i] = v;
        carries |= NotFiniteCarry(v);
    }
    return AnyNotFinite(carries);
}

// The arc's scale is the same for the whole row: worked out once, and what
// it saw carried into every pixel's watch.
bool FuzzyArcRow(const KernelState& s, int y, int x0, int n, double* out)
{
    TWatch rowWatch;
    const Pure::TArcScale<double> scale = Pure::ArcScaleOf<double>(s, rowWatch);
    const double Y = y;
    std::uint64_t carries = 0;
    for (int i = 0; i < n; ++i) {
        const double v = Pure::ArcPixelOfRow(s, scale, rowWatch, TRealPoint{double(x0 + i), Y});
        out[i] = v;
        carries |= NotFiniteCarry(v);
    }
    return AnyNotFinite(carries);
}

TRow VectorOrScalar(TVectorUnit unit, TKernelKind kind, TRow scalar)
{
    const TRow vector = VectorRow(unit, kind);
    return vector ? vector : scalar;
}

// Where the 128-bit unit exists it is part of the machine the program is
// built for, so the Generic Cauchy loops are already vectorised for it.
TRow RowFor(TVectorUnit unit, TKernelKind kind)
{
    switch (kind) {
    case TKernelKind::CauchySegment:
        return unit == TVectorUnit::Avx512 ? CauchySegmentAvx512
               : unit == TVectorUnit::Avx2 ? CauchySegmentAvx2
                                           : CauchySegmentGeneric;
    case TKernelKind::CauchyTriangle:
        return unit == TVectorUnit::Avx512 ? CauchyTriangleAvx512
               : unit == TVectorUnit::Avx2 ? CauchyTriangleAvx2
                                           : CauchyTriangleGeneric;
    case TKernelKind::GaussSegment: return VectorOrScalar(unit, kind, ScalarRow<Pure::GaussSegmentOf<double>>);
    case TKernelKind::GaussTriangle: return VectorOrScalar(unit, kind, ScalarRow<Pure::GaussTriangleOf<double>>);
    case TKernelKind::SkewedGauss: return VectorOrScalar(unit, kind, ScalarRow<Pure::SkewedGaussOf<double>>);
    case TKernelKind::FuzzyArc: break;
    }
    return VectorOrScalar(unit, kind, FuzzyArcRow);
}

}  // namespace

bool VectorUnitAvailable(TVectorUnit unit)
{
    switch (unit) {
#if VORMWAAS_X86_VECTORS
    case TVectorUnit::Avx512: return __builtin_cpu_supports("avx512f");
    case TVectorUnit::Avx2: return __builtin_cpu_supports("avx2");
#else
    case TVectorUnit::Avx512:
    case TVectorUnit::Avx2: return false;
#endif
    case TVectorUnit::Simd128: return VORMWAAS_SIMD128_VECTORS;
    case TVectorUnit::Generic: return true;
    }
    return false;
}

TVectorUnit WidestVectorUnit()
{
    static const TVectorUnit widest = VectorUnitAvailable(TVectorUnit::Avx512)    ? TVectorUnit::Avx512
                                      : VectorUnitAvailable(TVectorUnit::Avx2)    ? TVectorUnit::Avx2
                                      : VectorUnitAvailable(TVectorUnit::Simd128) ? TVectorUnit::Simd128
                                                                                  : TVectorUnit::Generic;
    return widest;
}

const char* VectorUnitName(TVectorUnit unit)
{
    switch (unit) {
    case TVectorUnit::Avx512: return "avx512";
    case TVectorUnit::Avx2: return "avx2";
    case TVectorUnit::Simd128: return "simd128";
    case TVectorUnit::Generic: break;
    }
    return "generic";
}

const char* KernelName(TKernelKind kind)
{
    switch (kind) {
    case TKernelKind::CauchySegment: return "CauchySegment";
    case TKernelKind::GaussSegment: return "GaussSegment";
    case TKernelKind::CauchyTriangle: return "CauchyTriangle";
    case TKernelKind::GaussTriangle: return "GaussTriangle";
    case TKernelKind::SkewedGauss: return "SkewedGauss";
    case TKernelKind::FuzzyArc: break;
    }
    return "FuzzyArc";
}

double Evaluate(TKernelKind kind, const KernelState& s, const TRealPoint& P)
{
    switch (kind) {
    case TKernelKind::CauchySegment: return Pure::CauchySegment(s, P);
    case TKernelKind::GaussSegment: return Pure::GaussSegment(s, P);
    case TKernelKind::CauchyTriangle: return Pure::CauchyTriangle(s, P);
    case TKernelKind::GaussTriangle: return Pure::GaussTriangle(s, P);
    case TKernelKind::SkewedGauss: return Pure::SkewedGauss(s, P);
    case TKernelKind::FuzzyArc: break;
    }
    return Pure::FuzzyArc(s, P);
}

double EvaluateWritingSlot(TKernelKind kind, KernelState& s, const TRealPoint& P)
{
    if (!WritesSegmentSlot(kind)) return Evaluate(kind, s, P);
    const auto segment = kind == TKernelKind::CauchyTriangle ? Pure::CauchySegment : Pure::GaussSegment;
    const TRealPoint p = P;
    double sum = 0.0;
    SetSegment(s, s.TriP1, s.TriP2);
    sum = sum + segment(s, p);
    SetSegment(s, s.TriP2, s.TriP3);
    sum = sum + segment(s, p);
    SetSegment(s, s.TriP3, s.TriP1);
    sum = sum + segment(s, p);
    return sum;
}

// A row with a value that is not finite may have faulted (CheckedArithmetic.h):
// it is evaluated again, point by point and checked, which raises the first
// fault with the points before it written, or gives the same values.
void EvaluateRowUsing(TVectorUnit unit, TKernelKind kind, const KernelState& s, int y, int x0, int n, double* out)
{
    if (!EvaluateRowUnchecked(unit, kind, s, y, x0, n, out)) return;
    for (int i = 0; i < n; ++i) out[i] = Evaluate(kind, s, TRealPoint{double(x0 + i), double(y)});
}

bool EvaluateRowUnchecked(TVectorUnit unit, TKernelKind kind, const KernelState& s, int y, int x0, int n,
                          double* out)
{
    if (n <= 0) return false;  // a vector row works out its row constants first
    return RowFor(unit, kind)(s, y, x0, n, out);
}

void EvaluateRow(TKernelKind kind, const KernelState& s, int y, int x0, int n, double* out)
{
    EvaluateRowUsing(WidestVectorUnit(), kind, s, y, x0, n, out);
}

bool WritesSegmentSlot(TKernelKind kind)
{
    return kind == TKernelKind::CauchyTriangle || kind == TKernelKind::GaussTriangle;
}

}  // namespace Wiskunde
