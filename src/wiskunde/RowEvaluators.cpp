#include "RowEvaluators.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "KernelSteps.h"
#include "KernelSupport.h"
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

// Where a row's values go: stored, or folded into sums. Either way the
// carries of what is written tell whether a value is not finite; a folded
// sum is not finite wherever its value is not.
struct TStore {
    double* out;
    [[gnu::always_inline]] std::uint64_t operator()(int i, double v) const
    {
        out[i] = v;
        return NotFiniteCarry(v);
    }
};
struct TFold {
    double* sums;
    double weight;
    [[gnu::always_inline]] std::uint64_t operator()(int i, double v) const
    {
        const double sum = sums[i] + weight * v;
        sums[i] = sum;
        return NotFiniteCarry(sum);
    }
};

// The Cauchy rows, written so that the compiler can run them a vector of
// pixels at a time: the same scalar steps in every lane, each pixel watched.
struct CauchySegmentBody {
    template <class Sink>
    [[gnu::always_inline]] static bool Run(const KernelState& s, int y, int x0, int n, Sink sink)
    {
        const TRealPoint A = s.SegA, B = s.SegB;
        const double sigma = s.Sigma, Y = y;
        std::uint64_t carries = 0;
        for (int i = 0; i < n; ++i) {
            TWatch watch;
            carries |= sink(i, watch.Mark(Pure::CauchyEdge<double>(A, B, sigma, TRealPoint{double(x0 + i), Y}, watch)));
        }
        return AnyNotFinite(carries);
    }
};

struct CauchyTriangleBody {
    template <class Sink>
    [[gnu::always_inline]] static bool Run(const KernelState& s, int y, int x0, int n, Sink sink)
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
            carries |= sink(i, watch.Mark(sum));
        }
        return AnyNotFinite(carries);
    }
};

struct CauchyPointBody {
    template <class Sink>
    [[gnu::always_inline]] static bool Run(const KernelState& s, int y, int x0, int n, Sink sink)
    {
        KernelState local{};  // a copy the stores to `out` cannot alias
        local.Point = s.Point;
        local.Sigma = s.Sigma;
        const double Y = y;
        std::uint64_t carries = 0;
        for (int i = 0; i < n; ++i) {
            TWatch watch;
            carries |= sink(i, watch.Mark(Pure::CauchyPointOf<double>(local, TRealPoint{double(x0 + i), Y}, watch)));
        }
        return AnyNotFinite(carries);
    }
};

// A body compiled for each x86 unit and for the machine the program is
// built for; where the 128-bit unit exists it is part of that machine, so the
// Generic loops are already vectorised for it.
template <class Body>
VORMWAAS_TARGET("avx512f") bool OnAvx512(const KernelState& s, int y, int x0, int n, double* out)
{
    return Body::Run(s, y, x0, n, TStore{out});
}
template <class Body>
VORMWAAS_TARGET("avx2") bool OnAvx2(const KernelState& s, int y, int x0, int n, double* out)
{
    return Body::Run(s, y, x0, n, TStore{out});
}
template <class Body>
bool OnMachine(const KernelState& s, int y, int x0, int n, double* out)
{
    return Body::Run(s, y, x0, n, TStore{out});
}
template <class Body>
VORMWAAS_TARGET("avx512f") bool FoldOnAvx512(const KernelState& s, int y, int x0, int n, double weight, double* sums)
{
    return Body::Run(s, y, x0, n, TFold{sums, weight});
}
template <class Body>
VORMWAAS_TARGET("avx2") bool FoldOnAvx2(const KernelState& s, int y, int x0, int n, double weight, double* sums)
{
    return Body::Run(s, y, x0, n, TFold{sums, weight});
}
template <class Body>
bool FoldOnMachine(const KernelState& s, int y, int x0, int n, double weight, double* sums)
{
    return Body::Run(s, y, x0, n, TFold{sums, weight});
}
template <class Body>
TRow OnUnit(TVectorUnit unit)
{
    return unit == TVectorUnit::Avx512 ? OnAvx512<Body> : unit == TVectorUnit::Avx2 ? OnAvx2<Body> : OnMachine<Body>;
}
template <class Body>
TFoldRow FoldOnUnit(TVectorUnit unit)
{
    return unit == TVectorUnit::Avx512 ? FoldOnAvx512<Body>
           : unit == TVectorUnit::Avx2 ? FoldOnAvx2<Body>
                                       : FoldOnMachine<Body>;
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

// The kernel table: one entry a kernel, in the order of TKernelKind. Its
// rows: the compiled loop of each unit (Cauchy kernels, made of correctly
// rounded steps only), or the scalar loop where VectorRows.cpp has no row.
struct TKernelEntry {
    TKernelKind Kind;
    const char* Name;
    bool Cauchy;
    double (*Pixel)(const KernelState&, const TRealPoint&);  // checked
    TRow (*CompiledRow)(TVectorUnit unit);
    TFoldRow (*CompiledFold)(TVectorUnit unit);  // the compiled row's fold
    TRow PlainRow;
    TSupportOf Support;  // where it is exactly +0 (KernelSupport.h)
};

template <double (*Kernel)(const KernelState&, const TRealPoint&, TWatch&)>
constexpr TRow Scalar = ScalarRow<Kernel>;
template <TChecked (*Kernel)(const KernelState&, const TRealPoint&, TCheckedWatch&)>
constexpr double (*Checked)(const KernelState&, const TRealPoint&) = Pure::CheckedPixel<Kernel>;

constexpr TKernelEntry Kernels[] = {
    {TKernelKind::CauchySegment, "CauchySegment", true, Checked<Pure::CauchySegmentOf<TChecked>>,
     OnUnit<CauchySegmentBody>, FoldOnUnit<CauchySegmentBody>, nullptr, NoSupport},
    {TKernelKind::GaussSegment, "GaussSegment", false, Checked<Pure::GaussSegmentOf<TChecked>>,
     nullptr, nullptr, Scalar<Pure::GaussSegmentOf<double>>, GaussSegmentSupport},
    {TKernelKind::CauchyTriangle, "CauchyTriangle", true, Checked<Pure::CauchyTriangleOf<TChecked>>,
     OnUnit<CauchyTriangleBody>, FoldOnUnit<CauchyTriangleBody>, nullptr, NoSupport},
    {TKernelKind::GaussTriangle, "GaussTriangle", false, Checked<Pure::GaussTriangleOf<TChecked>>,
     nullptr, nullptr, Scalar<Pure::GaussTriangleOf<double>>, GaussTriangleSupport},
    {TKernelKind::SkewedGauss, "SkewedGauss", false, Checked<Pure::SkewedGaussOf<TChecked>>,
     nullptr, nullptr, Scalar<Pure::SkewedGaussOf<double>>, NoSupport},
    {TKernelKind::FuzzyArc, "FuzzyArc", false, Checked<Pure::FuzzyArcOf<TChecked>>,
     nullptr, nullptr, FuzzyArcRow, NoSupport},
    {TKernelKind::CauchyPoint, "CauchyPoint", true, Checked<Pure::CauchyPointOf<TChecked>>,
     OnUnit<CauchyPointBody>, FoldOnUnit<CauchyPointBody>, nullptr, NoSupport},
    {TKernelKind::GaussPoint, "GaussPoint", false, Checked<Pure::GaussPointOf<TChecked>>,
     nullptr, nullptr, Scalar<Pure::GaussPointOf<double>>, GaussPointSupport},
};
static_assert(std::size(Kernels) == std::size(AllKernelKinds));

constexpr bool InKindOrder()
{
    for (std::size_t i = 0; i < std::size(Kernels); ++i)
        if (Kernels[i].Kind != AllKernelKinds[i] || int(Kernels[i].Kind) != int(i)) return false;
    return true;
}
static_assert(InKindOrder(), "the kernel table is indexed by TKernelKind");

const TKernelEntry& EntryOf(TKernelKind kind) { return Kernels[int(kind)]; }

TRow RowFor(TVectorUnit unit, TKernelKind kind)
{
    const TKernelEntry& entry = EntryOf(kind);
    if (entry.CompiledRow) return entry.CompiledRow(unit);
    const TRow vector = VectorRow(unit, kind);
    return vector ? vector : entry.PlainRow;
}

// A row that has no fold of its own is evaluated into a buffer of the
// thread's and folded from there.
bool FoldThroughBuffer(TRow row, const KernelState& s, int y, int x0, int n, double weight, double* sums)
{
    thread_local std::vector<double> values;
    if (values.size() < std::size_t(n)) values.resize(std::size_t(n));
    const bool notFinite = row(s, y, x0, n, values.data());
    const TFold fold{sums, weight};
    std::uint64_t carries = 0;
    for (int i = 0; i < n; ++i) carries |= fold(i, values[std::size_t(i)]);
    return notFinite || AnyNotFinite(carries);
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

const char* KernelName(TKernelKind kind) { return EntryOf(kind).Name; }

bool IsCauchy(TKernelKind kind) { return EntryOf(kind).Cauchy; }

bool SupportOf(TKernelKind kind, const KernelState& s, TSupport& support) { return EntryOf(kind).Support(s, support); }

bool NoSupport(const KernelState&, TSupport& support)
{
    support = {};
    return false;
}

double Evaluate(TKernelKind kind, const KernelState& s, const TRealPoint& P) { return EntryOf(kind).Pixel(s, P); }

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

bool FoldRowUncheckedUsing(TVectorUnit unit, TKernelKind kind, const KernelState& s, int y, int x0, int n,
                           double weight, double* sums)
{
    if (n <= 0) return false;
    const TKernelEntry& entry = EntryOf(kind);
    if (entry.CompiledFold) return entry.CompiledFold(unit)(s, y, x0, n, weight, sums);
    if (const TFoldRow vector = VectorFoldRow(unit, kind)) return vector(s, y, x0, n, weight, sums);
    return FoldThroughBuffer(RowFor(unit, kind), s, y, x0, n, weight, sums);
}

bool FoldRowUnchecked(TKernelKind kind, const KernelState& s, int y, int x0, int n, double weight, double* sums)
{
    return FoldRowUncheckedUsing(WidestVectorUnit(), kind, s, y, x0, n, weight, sums);
}

bool WritesSegmentSlot(TKernelKind kind)
{
    return kind == TKernelKind::CauchyTriangle || kind == TKernelKind::GaussTriangle;
}

}  // namespace Wiskunde
