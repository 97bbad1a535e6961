#include "VectorRows.h"

#if VORMWAAS_X86_VECTORS
#include <immintrin.h>
#endif

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

#include "EdgeKernels.h"
#include "Elementary.h"
#include "ElementaryTableBits.h"
#include "ExpSteps.h"
#include "ExpTable.h"
#include "Extended.h"
#include "KernelSteps.h"
#include "RegionTables.h"
#include "VectorExp.h"

namespace Wiskunde {
namespace {

#if VORMWAAS_X86_VECTORS
namespace Avx512 {
#pragma GCC push_options
#pragma GCC target("avx512f")
// Plain vector types, not the intrinsics' __m512d: that one's may_alias
// attribute would be dropped wherever it is a template argument.
using Vd = double __attribute__((vector_size(64)));
using Vu = __v8du;
using Mask = decltype(Vd{} < Vd{});
constexpr int W = 8;
[[gnu::always_inline]] inline Vd Splat(double v) { return _mm512_set1_pd(v); }
[[gnu::always_inline]] inline Vu Splat(std::uint64_t v) { return (Vu)_mm512_set1_epi64(std::int64_t(v)); }
[[gnu::always_inline]] inline Vd Iota() { return _mm512_set_pd(7, 6, 5, 4, 3, 2, 1, 0); }
[[gnu::always_inline]] inline Vu Gather(const std::uint64_t* table, Vu index)
{
    // The masked form with a defined source: the plain one starts from an
    // undefined register, which g++ 12 warns about.
    return (Vu)_mm512_mask_i64gather_epi64(_mm512_setzero_si512(), 0xff, (__m512i)index, table, 8);
}
[[gnu::always_inline]] inline unsigned LaneBits(Mask m)
{
    return _mm512_test_epi64_mask((__m512i)m, (__m512i)m);
}
// The masked form with a defined source, as for the gather.
[[gnu::always_inline]] inline Vd Sqrt(Vd v) { return _mm512_mask_sqrt_pd(v, 0xff, v); }
#include "VectorLanes.inl"
#include "VectorArc.inl"
#include "VectorRegion.inl"
#pragma GCC pop_options
}  // namespace Avx512

namespace Avx2 {
#pragma GCC push_options
#pragma GCC target("avx2")
using Vd = double __attribute__((vector_size(32)));  // as Avx512's
using Vu = __v4du;
using Mask = decltype(Vd{} < Vd{});
constexpr int W = 4;
[[gnu::always_inline]] inline Vd Splat(double v) { return _mm256_set1_pd(v); }
[[gnu::always_inline]] inline Vu Splat(std::uint64_t v) { return (Vu)_mm256_set1_epi64x(std::int64_t(v)); }
[[gnu::always_inline]] inline Vd Iota() { return _mm256_set_pd(3, 2, 1, 0); }
[[gnu::always_inline]] inline Vu Gather(const std::uint64_t* table, Vu index)
{
    return (Vu)_mm256_i64gather_epi64(reinterpret_cast<const long long*>(table), (__m256i)index, 8);
}
[[gnu::always_inline]] inline unsigned LaneBits(Mask m) { return unsigned(_mm256_movemask_pd((__m256d)m)); }
[[gnu::always_inline]] inline Vd Sqrt(Vd v) { return _mm256_sqrt_pd(v); }
#include "VectorLanes.inl"
#include "VectorArc.inl"
#include "VectorRegion.inl"
#pragma GCC pop_options
}  // namespace Avx2
#endif

#if VORMWAAS_SIMD128_VECTORS
namespace Simd128 {
constexpr int W = 2;
#include "PortableVectors.inl"
#include "VectorLanes.inl"
#include "VectorArc.inl"
#include "VectorRegion.inl"
}  // namespace Simd128
#endif

// A kernel's vector row, or nullptr to leave it to the kernel table's other
// rows.
struct TKindRow {
    TKernelKind Kind;
    TRow Row;
    TFoldRow Fold;
};

// One unit's exp and its rows, one for every kernel in the order of
// TKernelKind (InKindOrder checks it), so that a row is found by its kind.
struct TUnitRows {
    void (*exp)(const double* x, int n, double* out);
    void (*triangleNodes)(double hh, double k, double kh, double* terms);
    bool (*cauchyRegionEdge)(const double* edge, double sigma, int y, int x0, int n, double* sums);
    bool (*gaussRegionEdge)(const double* edge, double far, int y, int x0, int n, double* angle, double* cross,
                            double* dot, double* near);
    TKindRow rows[KernelKindCount];
};

// The unit's rows of the Gauss kernels and the arc.
#define VORMWAAS_UNIT_ROWS(Unit)                                                                         \
    TUnitRows                                                                                            \
    {                                                                                                    \
        Unit::ExpLanes, Unit::TriangleNodeTermsLanes, Unit::CauchyRegionEdgeLanes, Unit::GaussRegionEdgeLanes, \
        {                                                                                                \
            {TKernelKind::CauchySegment, nullptr, nullptr}, {TKernelKind::GaussSegment, Unit::GaussSegmentRow, Unit::GaussSegmentFold},   \
                {TKernelKind::CauchyTriangle, nullptr, nullptr}, {TKernelKind::GaussTriangle, Unit::GaussTriangleRow, Unit::GaussTriangleFold}, \
                {TKernelKind::SkewedGauss, Unit::SkewedGaussRow, Unit::SkewedGaussFold}, {TKernelKind::FuzzyArc, Unit::FuzzyArcRow, nullptr}, \
                {TKernelKind::CauchyPoint, nullptr, nullptr}, {TKernelKind::GaussPoint, Unit::GaussPointRow, Unit::GaussPointFold},       \
        }                                                                                                \
    }

// A kind left out would leave a zero entry behind, whose kind is not its
// place's.
constexpr bool InKindOrder(const TUnitRows& unit)
{
    for (int i = 0; i < KernelKindCount; ++i)
        if (unit.rows[i].Kind != AllKernelKinds[i] || int(unit.rows[i].Kind) != i) return false;
    return true;
}

// The rows of `unit`, or nullptr for the Generic unit and the units this
// build leaves out.
const TUnitRows* RowsOf(TVectorUnit unit)
{
#if VORMWAAS_X86_VECTORS
    static constexpr TUnitRows avx512 = VORMWAAS_UNIT_ROWS(Avx512);
    static constexpr TUnitRows avx2 = VORMWAAS_UNIT_ROWS(Avx2);
    static_assert(InKindOrder(avx512) && InKindOrder(avx2), "vector rows are indexed by TKernelKind");
    if (unit == TVectorUnit::Avx512) return &avx512;
    if (unit == TVectorUnit::Avx2) return &avx2;
#endif
#if VORMWAAS_SIMD128_VECTORS
    static constexpr TUnitRows simd128 = VORMWAAS_UNIT_ROWS(Simd128);
    static_assert(InKindOrder(simd128), "vector rows are indexed by TKernelKind");
    if (unit == TVectorUnit::Simd128) return &simd128;
#endif
    (void)unit;
    return nullptr;
}

std::atomic<bool> vectorRowsAllowed{true};

}  // namespace

void ExpRow(TVectorUnit unit, const double* x, int n, double* out)
{
    if (const TUnitRows* rows = RowsOf(unit)) return rows->exp(x, n, out);
    for (int i = 0; i < n; ++i) out[i] = Exp(x[i]);
}

bool TriangleNodeTerms(TVectorUnit unit, double hh, double k, double kh, double* terms)
{
    const TUnitRows* rows = RowsOf(unit);
    if (!rows) return false;
    rows->triangleNodes(hh, k, kh, terms);
    return true;
}

bool CauchyRegionEdgeRow(TVectorUnit unit, const double* edge, double sigma, int y, int x0, int n, double* sums)
{
    const TUnitRows* rows = RowsOf(unit);
    return rows && !rows->cauchyRegionEdge(edge, sigma, y, x0, n, sums);
}

bool GaussRegionEdgeRow(TVectorUnit unit, const double* edge, double far, int y, int x0, int n, double* angle,
                        double* cross, double* dot, double* near)
{
    const TUnitRows* rows = RowsOf(unit);
    return rows && !rows->gaussRegionEdge(edge, far, y, x0, n, angle, cross, dot, near);
}

void AllowVectorRows(bool allowed) { vectorRowsAllowed = allowed; }
bool VectorRowsAllowed() { return vectorRowsAllowed; }

TRow VectorRow(TVectorUnit unit, TKernelKind kind)
{
    const TUnitRows* rows = RowsOf(unit);
    if (!VectorRowsAllowed() || !rows || !VectorUnitAvailable(unit)) return nullptr;
    return rows->rows[int(kind)].Row;
}

TFoldRow VectorFoldRow(TVectorUnit unit, TKernelKind kind)
{
    const TUnitRows* rows = RowsOf(unit);
    if (!VectorRowsAllowed() || !rows || !VectorUnitAvailable(unit)) return nullptr;
    return rows->rows[int(kind)].Fold;
}

}  // namespace Wiskunde
