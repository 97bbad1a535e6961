#include "VectorGauss.h"

#if VORMWAAS_X86_VECTORS
#include <immintrin.h>
#endif

#include <atomic>
#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "EdgeKernels.h"
#include "ExpTable.h"
#include "VectorExp.h"

namespace Wiskunde {
namespace {

// The constants of the run time's exp (ExpTable.h holds its table).
namespace ExpSteps {
constexpr double InvLn2N = 0x1.71547652b82fep7;  // 128 / ln 2
constexpr double Shift = 0x1.8p52;               // rounds to an integer in the low bits
constexpr double NegLn2HiN = -0x1.62e42fefa0000p-8;
constexpr double NegLn2LoN = -0x1.cf79abc9e3b3ap-47;
constexpr double C2 = 0x1.ffffffffffdbdp-2;
constexpr double C3 = 0x1.555555555543cp-3;
constexpr double C4 = 0x1.55555cf172b91p-5;
constexpr double C5 = 0x1.1111167a4d017p-7;
constexpr std::uint64_t TableMask = 127;  // k mod 128
constexpr int ExponentShift = 45;         // k / 128 into the exponent field: k << (52 - 7)
// The table path's range; below it exp is 1 + x, from 512 on (and for
// infinities and NaN) the run time takes its own special paths.
constexpr double Tiny = 0x1p-54;
constexpr double Large = 512.0;
// From here down (and at -infinity) exp is +0; the run time raises underflow
// for finite x by squaring UnderflowFactor.
constexpr double Vanishing = -1024.0;
constexpr double UnderflowFactor = 0x1p-767;
constexpr std::uint64_t ExponentField = 0x7ff;
constexpr std::uint64_t TinyExponent = std::bit_cast<std::uint64_t>(Tiny) >> 52;
constexpr std::uint64_t LargeExponent = std::bit_cast<std::uint64_t>(Large) >> 52;
}  // namespace ExpSteps

#if VORMWAAS_X86_VECTORS
namespace Avx512 {
#pragma GCC push_options
#pragma GCC target("avx512f")
using Vd = __m512d;
using Vu = __v8du;
using Mask = decltype(Vd{} < Vd{});
constexpr int W = 8;
[[gnu::always_inline]] inline Vd Splat(double v) { return _mm512_set1_pd(v); }
[[gnu::always_inline]] inline Vu Splat(std::uint64_t v) { return (Vu)_mm512_set1_epi64(std::int64_t(v)); }
[[gnu::always_inline]] inline Vd Iota() { return _mm512_set_pd(7, 6, 5, 4, 3, 2, 1, 0); }
[[gnu::always_inline]] inline Vd Fma(Vd a, Vd b, Vd c) { return _mm512_fmadd_pd(a, b, c); }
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
#include "VectorLanes.inl"
#pragma GCC pop_options
}  // namespace Avx512

namespace Avx2 {
#pragma GCC push_options
#pragma GCC target("avx2,fma")
using Vd = __m256d;
using Vu = __v4du;
using Mask = decltype(Vd{} < Vd{});
constexpr int W = 4;
[[gnu::always_inline]] inline Vd Splat(double v) { return _mm256_set1_pd(v); }
[[gnu::always_inline]] inline Vu Splat(std::uint64_t v) { return (Vu)_mm256_set1_epi64x(std::int64_t(v)); }
[[gnu::always_inline]] inline Vd Iota() { return _mm256_set_pd(3, 2, 1, 0); }
[[gnu::always_inline]] inline Vd Fma(Vd a, Vd b, Vd c) { return _mm256_fmadd_pd(a, b, c); }
[[gnu::always_inline]] inline Vu Gather(const std::uint64_t* table, Vu index)
{
    return (Vu)_mm256_i64gather_epi64(reinterpret_cast<const long long*>(table), (__m256i)index, 8);
}
[[gnu::always_inline]] inline unsigned LaneBits(Mask m) { return unsigned(_mm256_movemask_pd((__m256d)m)); }
#include "VectorLanes.inl"
#pragma GCC pop_options
}  // namespace Avx2
#endif

bool UnitHasFma(TVectorUnit unit)
{
    switch (unit) {
#if VORMWAAS_X86_VECTORS
    case TVectorUnit::Avx512: return VectorUnitAvailable(unit);  // FMA is part of AVX-512F
    case TVectorUnit::Avx2: return VectorUnitAvailable(unit) && __builtin_cpu_supports("fma");
#else
    case TVectorUnit::Avx512:
    case TVectorUnit::Avx2:
#endif
    case TVectorUnit::Generic: break;
    }
    return false;
}

// The self-check's sample: every table entry on both signs, the range the
// kernels use most (exp of -b^2/2 and -d^2/2 from 0 down to the cut-offs),
// the two cut-offs themselves, the edges of the table path and a spread over
// all of it, and the start of the vanishing range. Nothing in it overflows,
// so the check cannot trap; the flags it raises are put back as they were.
std::vector<double> ExpSample()
{
    std::vector<double> x;
    const double step = 0x1.62e42fefa39efp-8;  // ln 2 / 128
    for (int k = -256; k < 256; ++k) x.push_back((k + 0.3125) * step);
    for (int i = 0; i < 512; ++i) x.push_back(-20.0 * (i + 0.61803398874989485) / 512);
    for (double cut : {Pure::LastInsideTwoPi * Pure::LastInsideTwoPi / 2, Pure::SkewCutoff / 2}) {
        double v = std::nextafter(std::nextafter(cut, 0.0), 0.0);
        for (int k = 0; k < 5; ++k, v = std::nextafter(v, 100.0)) x.push_back(-v);
    }
    for (double edge : {ExpSteps::Tiny, ExpSteps::Large})
        for (double v : {std::nextafter(edge, 0.0), edge, std::nextafter(edge, 1e9)}) {
            x.push_back(v);
            x.push_back(-v);
        }
    for (double v : {std::nextafter(ExpSteps::Vanishing, 0.0), ExpSteps::Vanishing,
                     std::nextafter(ExpSteps::Vanishing, -2e3), -1e300, -std::numeric_limits<double>::infinity()})
        x.push_back(v);
    for (int i = 0; i < 256; ++i) x.push_back(-700.0 + 1400.0 * (i + 0.41421356237309505) / 256);
    x.push_back(0.0);
    x.push_back(-0.0);
    return x;
}

std::atomic<bool> vectorGaussRowsAllowed{true};

}  // namespace

bool ExpMatchesScalar(TVectorUnit unit)
{
    if (!UnitHasFma(unit)) return false;
    std::fexcept_t flags;
    std::fegetexceptflag(&flags, FE_ALL_EXCEPT);
    const std::vector<double> x = ExpSample();
    std::vector<double> vector(x.size());
    ExpRow(unit, x.data(), int(x.size()), vector.data());
    bool same = true;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double scalar = std::exp(x[i]);
        same = same && std::memcmp(&scalar, &vector[i], sizeof scalar) == 0;
    }
    std::fesetexceptflag(&flags, FE_ALL_EXCEPT);
    return same;
}

void ExpRow(TVectorUnit unit, const double* x, int n, double* out)
{
#if VORMWAAS_X86_VECTORS
    switch (unit) {
    case TVectorUnit::Avx512: return Avx512::ExpLanes(x, n, out);
    case TVectorUnit::Avx2: return Avx2::ExpLanes(x, n, out);
    case TVectorUnit::Generic: break;
    }
#else
    (void)unit;
#endif
    for (int i = 0; i < n; ++i) out[i] = std::exp(x[i]);
}

// Each unit is checked the first time it is asked about, so a process pays
// only for the unit it uses.
bool VectorExpTrusted(TVectorUnit unit)
{
    switch (unit) {
    case TVectorUnit::Avx512: {
        static const bool trusted = ExpMatchesScalar(TVectorUnit::Avx512);
        return trusted;
    }
    case TVectorUnit::Avx2: {
        static const bool trusted = ExpMatchesScalar(TVectorUnit::Avx2);
        return trusted;
    }
    case TVectorUnit::Generic: break;
    }
    return false;
}

void AllowVectorGaussRows(bool allowed) { vectorGaussRowsAllowed = allowed; }
bool VectorGaussRowsAllowed() { return vectorGaussRowsAllowed; }

TRow VectorGaussRow(TVectorUnit unit, TKernelKind kind)
{
    if (!VectorGaussRowsAllowed() || !VectorExpTrusted(unit)) return nullptr;
#if VORMWAAS_X86_VECTORS
    const bool wide = unit == TVectorUnit::Avx512;
    switch (kind) {
    case TKernelKind::GaussSegment: return wide ? Avx512::GaussSegmentRow : Avx2::GaussSegmentRow;
    case TKernelKind::GaussTriangle: return wide ? Avx512::GaussTriangleRow : Avx2::GaussTriangleRow;
    case TKernelKind::SkewedGauss: return wide ? Avx512::SkewedGaussRow : Avx2::SkewedGaussRow;
    default: return nullptr;
    }
#else
    (void)kind;
    return nullptr;
#endif
}

}  // namespace Wiskunde
