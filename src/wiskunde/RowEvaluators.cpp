#include "RowEvaluators.h"

#include "EdgeKernels.h"
#include "VectorGauss.h"

namespace Wiskunde {
namespace {

// The Cauchy rows, written so that the compiler can run them a vector of
// pixels at a time: the same scalar steps in every lane.
[[gnu::always_inline]] inline void CauchySegmentBody(const KernelState& s, int y, int x0, int n, double* out)
{
    const TRealPoint A = s.SegA, B = s.SegB;
    const double sigma = s.Sigma, Y = y;
    for (int i = 0; i < n; ++i) out[i] = Pure::CauchyEdge(A, B, sigma, TRealPoint{double(x0 + i), Y});
}

[[gnu::always_inline]] inline void CauchyTriangleBody(const KernelState& s, int y, int x0, int n, double* out)
{
    const TRealPoint P1 = s.TriP1, P2 = s.TriP2, P3 = s.TriP3;
    const double sigma = s.Sigma, Y = y;
    for (int i = 0; i < n; ++i) {
        const TRealPoint P{double(x0 + i), Y};
        double sum = 0.0;
        sum = sum + Pure::CauchyEdge(P1, P2, sigma, P);
        sum = sum + Pure::CauchyEdge(P2, P3, sigma, P);
        sum = sum + Pure::CauchyEdge(P3, P1, sigma, P);
        out[i] = sum;
    }
}

[[gnu::target("avx512f")]] void CauchySegmentAvx512(const KernelState& s, int y, int x0, int n, double* out)
{
    CauchySegmentBody(s, y, x0, n, out);
}
[[gnu::target("avx2")]] void CauchySegmentAvx2(const KernelState& s, int y, int x0, int n, double* out)
{
    CauchySegmentBody(s, y, x0, n, out);
}
void CauchySegmentGeneric(const KernelState& s, int y, int x0, int n, double* out)
{
    CauchySegmentBody(s, y, x0, n, out);
}
[[gnu::target("avx512f")]] void CauchyTriangleAvx512(const KernelState& s, int y, int x0, int n, double* out)
{
    CauchyTriangleBody(s, y, x0, n, out);
}
[[gnu::target("avx2")]] void CauchyTriangleAvx2(const KernelState& s, int y, int x0, int n, double* out)
{
    CauchyTriangleBody(s, y, x0, n, out);
}
void CauchyTriangleGeneric(const KernelState& s, int y, int x0, int n, double* out)
{
    CauchyTriangleBody(s, y, x0, n, out);
}

template <double (*Kernel)(const KernelState&, const TRealPoint&)>
void ScalarRow(const KernelState& s, int y, int x0, int n, double* out)
{
    const double Y = y;
    for (int i = 0; i < n; ++i) out[i] = Kernel(s, TRealPoint{double(x0 + i), Y});
}

TRow VectorOrScalar(TVectorUnit unit, TKernelKind kind, TRow scalar)
{
    const TRow vector = VectorGaussRow(unit, kind);
    return vector ? vector : scalar;
}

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
    case TKernelKind::GaussSegment: return VectorOrScalar(unit, kind, ScalarRow<Pure::GaussSegment>);
    case TKernelKind::GaussTriangle: return VectorOrScalar(unit, kind, ScalarRow<Pure::GaussTriangle>);
    case TKernelKind::SkewedGauss: return VectorOrScalar(unit, kind, ScalarRow<Pure::SkewedGauss>);
    case TKernelKind::FuzzyArc: break;
    }
    return ScalarRow<Pure::FuzzyArc>;
}

}  // namespace

bool VectorUnitAvailable(TVectorUnit unit)
{
    switch (unit) {
#if defined(__x86_64__) || defined(__i386__)
    case TVectorUnit::Avx512: return __builtin_cpu_supports("avx512f");
    case TVectorUnit::Avx2: return __builtin_cpu_supports("avx2");
#else
    case TVectorUnit::Avx512:
    case TVectorUnit::Avx2: return false;
#endif
    case TVectorUnit::Generic: return true;
    }
    return false;
}

TVectorUnit WidestVectorUnit()
{
    static const TVectorUnit widest = VectorUnitAvailable(TVectorUnit::Avx512) ? TVectorUnit::Avx512
                                      : VectorUnitAvailable(TVectorUnit::Avx2) ? TVectorUnit::Avx2
                                                                               : TVectorUnit::Generic;
    return widest;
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

void EvaluateRowUsing(TVectorUnit unit, TKernelKind kind, const KernelState& s, int y, int x0, int n, double* out)
{
    if (n <= 0) return;  // a vector row works out its row constants first
    RowFor(unit, kind)(s, y, x0, n, out);
}

void EvaluateRow(TKernelKind kind, const KernelState& s, int y, int x0, int n, double* out)
{
    EvaluateRowUsing(WidestVectorUnit(), kind, s, y, x0, n, out);
}

TKernelFunc UnitKernel(TKernelKind kind)
{
    switch (kind) {
    case TKernelKind::CauchySegment: return CauchySegment;
    case TKernelKind::GaussSegment: return GaussSegment;
    case TKernelKind::CauchyTriangle: return CauchyTriangle;
    case TKernelKind::GaussTriangle: return GaussTriangle;
    case TKernelKind::SkewedGauss: return SkewedGauss;
    case TKernelKind::FuzzyArc: break;
    }
    return FuzzyArc;
}

std::optional<TKernelKind> KindOfUnitKernel(TKernelFunc kernel)
{
    for (TKernelKind kind : AllKernelKinds)
        if (UnitKernel(kind) == kernel) return kind;
    return std::nullopt;
}

bool WritesSegmentSlot(TKernelKind kind)
{
    return kind == TKernelKind::CauchyTriangle || kind == TKernelKind::GaussTriangle;
}

}  // namespace Wiskunde
