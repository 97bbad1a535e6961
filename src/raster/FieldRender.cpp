#include "FieldRender.h"

#include <charconv>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <cmath>
#include <thread>

#include "../wiskunde/FloatFaults.h"
#include "GrayScale.h"

namespace Raster {

using Wiskunde::KernelState;
using Wiskunde::TKernelKind;

int ThreadCount(int requested)
{
    if (requested > 0) return requested;
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? int(cores) : 1;
}

namespace {

// The fault handling of one row. RenderRow evaluates picture row y into
// `row` and says whether it ran without a fault: the flags are per thread
// and cleared before every row. RaiseRowFault evaluates the faulting row
// again, trapped, on the calling thread to find its first pixel.
bool RenderRow(TKernelKind kind, const KernelState& s, int y, int width, double* row)
{
    Wiskunde::ClearFaults();
    Wiskunde::EvaluateRow(kind, s, y, 0, width, row);
    Wiskunde::Materialise(row);
    if (!Wiskunde::FaultRaised()) return true;
    Wiskunde::ClearFaults();
    return false;
}

[[noreturn]] void RaiseRowFault(TKernelKind kind, const KernelState& s, int y, int width, double* row)
{
    Wiskunde::ClearFaults();
    Wiskunde::EvaluateRow(kind, s, y, 0, width, row);  // the flags of this thread
    Wiskunde::Materialise(row);
    auto rerun = [&] {
        for (int x = 0; x < width; ++x) {
            double v = Wiskunde::Evaluate(kind, s, Wiskunde::TRealPoint{double(x), double(y)});
            Wiskunde::Materialise(v);
        }
    };
    Wiskunde::RaiseFirstFault(rerun);
}

}  // namespace

// Rows past a known fault are skipped, every row before it is finished, so
// the lowest faulting row is the first fault in row order.
void RenderBand(TKernelKind kind, const KernelState& s, int width, int firstRow, int rows, int threads, double* out,
                std::uint8_t* levels, std::atomic<long>* rowsDone)
{
    std::atomic<int> firstFault{rows};
    ForEachRow(rows, ThreadCount(threads), [&](int i) {
        if (i > firstFault.load(std::memory_order_relaxed)) return;
        const std::size_t at = std::size_t(i) * std::size_t(width);
        if (RenderRow(kind, s, firstRow + i, width, out + at)) {
            // Mapped while the row is still in this core's cache.
            if (levels) GrayLevels(out + at, std::size_t(width), levels + at);
        } else {
            int seen = firstFault.load();
            while (i < seen && !firstFault.compare_exchange_weak(seen, i)) {
            }
        }
        if (rowsDone) rowsDone->fetch_add(1, std::memory_order_relaxed);
    });
    const int i = firstFault.load();
    if (i < rows) RaiseRowFault(kind, s, firstRow + i, width, out + std::size_t(i) * std::size_t(width));
}

void RenderDensities(TKernelKind kind, const KernelState& s, int width, int height, int threads, double* out,
                     std::atomic<long>* rowsDone)
{
    RenderBand(kind, s, width, 0, height, threads, out, nullptr, rowsDone);
}

namespace {

// (1 - d) * 255 in double, d clamped as DensityToGray clamps it, rounded
// half to even by adding and taking away 2^52 (exact for 0 to 255), and
// whether it lies within 1e-9 of a half.
struct TDoubleLevel {
    double Rounded;
    bool NearHalf;
};
inline TDoubleLevel DoubleLevel(double d)
{
    d = d >= 0 ? d : 0.0;  // NaN too
    d = d > 1 ? 1.0 : d;
    const double level = (1.0 - d) * 255.0;
    const double rounded = (level + 0x1p52) - 0x1p52;
    return {rounded, std::fabs(std::fabs(level - rounded) - 0.5) <= 1e-9};
}

// The same two at a time, as the compiler will not vectorise the clamps.
// maxpd gives its second operand for a NaN, so NaN becomes 0 as above.
// Returns the near-half lanes as a bit mask.
#ifdef __SSE2__
inline int DoubleLevels2(const double* densities, std::uint8_t* levels)
{
    const __m128d d = _mm_min_pd(_mm_max_pd(_mm_loadu_pd(densities), _mm_setzero_pd()), _mm_set1_pd(1.0));
    const __m128d level = _mm_mul_pd(_mm_sub_pd(_mm_set1_pd(1.0), d), _mm_set1_pd(255.0));
    const __m128d big = _mm_set1_pd(0x1p52), magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF));
    const __m128d rounded = _mm_sub_pd(_mm_add_pd(level, big), big);
    const __m128d off = _mm_sub_pd(_mm_and_pd(_mm_sub_pd(level, rounded), magnitude), _mm_set1_pd(0.5));
    const __m128i whole = _mm_cvttpd_epi32(rounded);
    levels[0] = std::uint8_t(_mm_cvtsi128_si32(whole));
    levels[1] = std::uint8_t(_mm_cvtsi128_si32(_mm_srli_si128(whole, 4)));
    return _mm_movemask_pd(_mm_cmple_pd(_mm_and_pd(off, magnitude), _mm_set1_pd(1e-9)));
}
#endif

}  // namespace

// The level in double first: (1 - d) * 255 in double is within 1e-13 of the
// 80-bit value, so both round alike unless that value lies within 1e-9 of a
// half; only those rare near-ties take DensityToGray's 80-bit path, in a
// second pass over the row when it has any. About four times faster.
void GrayLevels(const double* densities, std::size_t count, std::uint8_t* levels)
{
    bool nearHalf = false;
    std::size_t i = 0;
#ifdef __SSE2__
    int lanes = 0;
    for (; i + 2 <= count; i += 2) lanes |= DoubleLevels2(densities + i, levels + i);
    nearHalf = lanes != 0;
#endif
    for (; i < count; ++i) {
        const TDoubleLevel l = DoubleLevel(densities[i]);
        levels[i] = std::uint8_t(int(l.Rounded));
        nearHalf |= l.NearHalf;
    }
    if (!nearHalf) return;
    for (i = 0; i < count; ++i)
        if (DoubleLevel(densities[i]).NearHalf) levels[i] = std::uint8_t(RedOf(DensityToGray(densities[i])));
}

std::string ShortestDouble(double v)
{
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, v).ptr;
    return std::string(text, end);
}

namespace {

// Appended piece by piece: GCC 12 warns falsely (-Wrestrict) about a literal
// that starts a chain of string additions.
std::string Point(Wiskunde::TRealPoint p)
{
    std::string text = "(";
    text += ShortestDouble(p.X);
    text += ", ";
    text += ShortestDouble(p.Y);
    text += ")";
    return text;
}

std::string Shape(TKernelKind kind, const KernelState& s)
{
    switch (kind) {
    case TKernelKind::CauchySegment:
    case TKernelKind::GaussSegment:
    case TKernelKind::SkewedGauss: return ", segment " + Point(s.SegA) + "-" + Point(s.SegB);
    case TKernelKind::CauchyTriangle:
    case TKernelKind::GaussTriangle:
        return ", triangle " + Point(s.TriP1) + " " + Point(s.TriP2) + " " + Point(s.TriP3);
    case TKernelKind::FuzzyArc: break;
    }
    return ", arc centre " + Point(s.ArcCenter) + " radius " + ShortestDouble(s.ArcRadius) + " angle " +
           ShortestDouble(s.ArcAngle) + " rad";
}

}  // namespace

std::string DescribeField(TKernelKind kind, const KernelState& s)
{
    std::string text = Wiskunde::KernelName(kind);
    text += ", sigma ";
    text += ShortestDouble(s.Sigma);
    text += Shape(kind, s);
    return text;
}

std::string DescribeFuzz(double sigma) { return "pixel fuzz, sigma " + ShortestDouble(sigma); }

}  // namespace Raster
