// The vector exp against the program's scalar Exp, and the vector Gauss rows
// against the scalar kernels, on every vector unit this machine has: the same
// bits for every value, and a fault flag after a row exactly when the scalar
// kernel leaves one.
#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "raster/FieldRender.h"
#include "wiskunde/EdgeKernels.h"
#include "wiskunde/Elementary.h"
#include "wiskunde/FloatFaults.h"
#include "wiskunde/RowEvaluators.h"
#include "wiskunde/VectorExp.h"
#include "wiskunde/VectorGauss.h"

using namespace Wiskunde;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// The units with vectors this build has and this machine can run.
std::vector<TVectorUnit> VectorUnitsHere()
{
    std::vector<TVectorUnit> units;
    for (TVectorUnit unit : AllVectorUnits)
        if (unit != TVectorUnit::Generic && VectorUnitAvailable(unit)) units.push_back(unit);
    return units;
}

// A build without vector units (VORMWAAS_PORTABLE) has no vector rows: the
// tests of them skip, saying so, rather than pass empty.
#define SKIP_WITHOUT_VECTOR_UNITS()                                                                    \
    if (VectorUnitsHere().empty()) GTEST_SKIP() << "built without vector units: scalar rows only"

const char* UnitName(TVectorUnit unit) { return VectorUnitName(unit); }

// ARM64 always has its 128-bit vectors: an ARM64 build without them would
// have lost its vector rows, and the tests of them would only skip.
TEST(VectorUnits, Arm64HasThe128BitUnit)
{
#if defined(__aarch64__)
    EXPECT_EQ(WidestVectorUnit(), TVectorUnit::Simd128);
#else
    GTEST_SKIP() << "not an ARM64 build";
#endif
}

// How many values differ in their bits from the scalar Exp; the first few
// are reported.
int ExpMismatches(TVectorUnit unit, const std::vector<double>& x)
{
    std::vector<double> vector(x.size());
    ExpRow(unit, x.data(), int(x.size()), vector.data());
    int mismatches = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double scalar = Exp(x[i]);
        if (__builtin_bit_cast(std::uint64_t, scalar) == __builtin_bit_cast(std::uint64_t, vector[i])) continue;
        if (++mismatches <= 5)
            ADD_FAILURE() << std::hexfloat << "exp(" << x[i] << "): Exp " << scalar << ", vector " << vector[i];
    }
    return mismatches;
}

TEST(VectorExp, MatchesExpOnMillionsOfValues)
{
    SKIP_WITHOUT_VECTOR_UNITS();
    // Three draws: the whole finite range of exp, the kernels' range from the
    // cut-offs to 0, and magnitudes spread evenly in their exponent (tiny
    // through 2048, where exp overflows or vanishes) with both signs.
    std::mt19937_64 random(20261216);
    std::uniform_real_distribution<double> whole(-746.0, 710.0), kernels(-20.0, 0.0), exponent(-60.0, 11.0);
    std::vector<double> x;
    for (int i = 0; i < 1'000'000; ++i) {
        x.push_back(whole(random));
        x.push_back(kernels(random));
        x.push_back((i & 1 ? -1 : 1) * std::exp2(exponent(random)));
    }
    for (TVectorUnit unit : VectorUnitsHere()) {
        SCOPED_TRACE(UnitName(unit));
        EXPECT_EQ(ExpMismatches(unit, x), 0);
    }
    std::feclearexcept(FE_ALL_EXCEPT);
}

TEST(VectorExp, EdgesGiveExpsBitsAndFlags)
{
    SKIP_WITHOUT_VECTOR_UNITS();
    const double denorm = std::numeric_limits<double>::denorm_min();
    const std::vector<double> edges = {
        0.0, -0.0, denorm, -denorm, std::numeric_limits<double>::min(), 0x1p-54, std::nextafter(0x1p-54, 0.0),
        -0x1p-54, 512.0, std::nextafter(512.0, 0.0), -512.0, -std::nextafter(512.0, 0.0), -745.0, -745.2, -744.4,
        709.78, 709.79, 1000.0, -1000.0, std::nextafter(-1024.0, 0.0), -1024.0, std::nextafter(-1024.0, -kInf),
        -1e300, -std::numeric_limits<double>::max(), std::numeric_limits<double>::quiet_NaN(), kInf, -kInf,
        // The two cut-offs of the kernels, as exp sees them.
        -Pure::LastInsideTwoPi * Pure::LastInsideTwoPi / 2, -Pure::SkewCutoff / 2};
    for (TVectorUnit unit : VectorUnitsHere()) {
        SCOPED_TRACE(UnitName(unit));
        for (double x : edges) {
            SCOPED_TRACE(x);
            // Every flag, underflow and inexact too.
            std::feclearexcept(FE_ALL_EXCEPT);
            const double scalar = Exp(x);
            const int scalarFlags = std::fetestexcept(FE_ALL_EXCEPT);
            std::feclearexcept(FE_ALL_EXCEPT);
            double vector;
            ExpRow(unit, &x, 1, &vector);
            EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), scalarFlags);
            EXPECT_EQ(__builtin_bit_cast(std::uint64_t, vector), __builtin_bit_cast(std::uint64_t, scalar));
        }
        std::feclearexcept(FE_ALL_EXCEPT);
    }
}

// --- the Gauss rows --------------------------------------------------------

// Rows y = -3 .. 62 of pixels x = -5 .. 61: an odd width, so every unit has
// a partial vector at the end of each row.
constexpr int kX0 = -5, kWidth = 67, kY0 = -3, kHeight = 66;

struct RowCase {
    const char* what;
    TKernelKind kind;
    double sigma;
    TRealPoint p1, p2, p3;  // the segment is p1-p2
    int faultingRows;       // of the kHeight rows
};

KernelState StateOf(const RowCase& c)
{
    KernelState s{};
    try {
        SetSigma(s, c.sigma);
    } catch (const FloatingPointError&) {
        s.NormFactor = 1.0 / (2.5066282746310005 * c.sigma);  // what the setter would have stored unchecked
    }
    SetSegment(s, c.p1, c.p2);
    SetTriangle(s, c.p1, c.p2, c.p3);
    return s;
}

// A horizontal segment at height 7 - h has |b| = h on the row y = 7: the last
// double inside the 2 pi cut-off, or the first outside.
constexpr double kOnCut = 7.0 - Pure::LastInsideTwoPi;
constexpr double kPastCut = 7.0 - 6.283185307179587;

const RowCase kRowCases[] = {
    {"segment, the benchmark's", TKernelKind::GaussSegment, 1.0, {7.497e-08, 7.782225}, {57.25760644627735, 50.24}, {}, 0},
    {"segment, steep and wide", TKernelKind::GaussSegment, 3.7, {20.5, -4.25}, {31.125, 58.0}, {}, 0},
    {"segment, on the cut-off", TKernelKind::GaussSegment, 1.0, {-5, kOnCut}, {90, kOnCut}, {}, 0},
    {"segment, just past the cut-off", TKernelKind::GaussSegment, 1.0, {-5, kPastCut}, {90, kPastCut}, {}, 0},
    {"segment, far off the picture", TKernelKind::GaussSegment, 1.0, {0, 500}, {50, 500}, {}, 0},
    // Only the pixels (k, k) are inside the cut-off; a overflows as it is
    // squared from one pixel along on. The scalar kernel meets that on every
    // row but y = 0, where (0, 0) is the only pixel it works out in full, and
    // the last, whose (k, k) lies past the right edge.
    {"segment, sigma 1e-154", TKernelKind::GaussSegment, 1e-154, {0, 0}, {0.5, 0.5}, {}, kHeight - 2},
    {"segment of length 0", TKernelKind::GaussSegment, 1.0, {12, 9}, {12, 9}, {}, kHeight},
    {"segment, sigma 0", TKernelKind::GaussSegment, 0.0, {3, 3}, {40, 20}, {}, kHeight},
    {"triangle, the benchmark's", TKernelKind::GaussTriangle, 1.0, {0.0, 7.78}, {57.26, 50.24}, {17.88, 46.57}, 0},
    {"triangle, sigma 20", TKernelKind::GaussTriangle, 20.0, {-30, 10}, {70, -5}, {35, 90}, 0},
    {"triangle, on the cut-off", TKernelKind::GaussTriangle, 1.0, {-5, kOnCut}, {90, kOnCut}, {40, 60}, 0},
    {"triangle with a point edge", TKernelKind::GaussTriangle, 1.0, {10, 10}, {10, 10}, {50, 30}, kHeight},
    {"skewed, slanted", TKernelKind::SkewedGauss, 10.0, {10, -6}, {60, 55}, {}, 0},
    {"skewed, narrow and flat", TKernelKind::SkewedGauss, 0.5, {-20, 20.5}, {90, 20.5}, {}, 0},
    {"skewed of length 0", TKernelKind::SkewedGauss, 1.0, {30, 30}, {30, 30}, {}, kHeight},
};

const RowCase& CaseNamed(std::string_view what)
{
    for (const RowCase& c : kRowCases)
        if (what == c.what) return c;
    throw std::invalid_argument(std::string(what));
}

TEST(VectorGaussRows, MatchTheScalarKernelsBitForBitAndMarkEveryFault)
{
    SKIP_WITHOUT_VECTOR_UNITS();
    for (TVectorUnit unit : VectorUnitsHere()) {
        for (const RowCase& c : kRowCases) {
            SCOPED_TRACE(testing::Message() << UnitName(unit) << ": " << c.what);
            const KernelState s = StateOf(c);
            ASSERT_NE(VectorGaussRow(unit, c.kind), nullptr);
            int differing = 0, unmarkedFaults = 0, faultingRows = 0;
            for (int y = kY0; y < kY0 + kHeight; ++y) {
                double row[kWidth];
                EvaluateRowUnchecked(unit, c.kind, s, y, kX0, kWidth, row);
                bool marked = false, faulted = false;
                for (int i = 0; i < kWidth; ++i) {
                    marked = marked || !std::isfinite(row[i]);
                    try {
                        const double scalar = Evaluate(c.kind, s, TRealPoint{double(kX0 + i), double(y)});
                        differing += __builtin_bit_cast(std::uint64_t, scalar) != __builtin_bit_cast(std::uint64_t, row[i]);
                    } catch (const FloatingPointError&) {
                        faulted = true;
                    }
                }
                unmarkedFaults += faulted && !marked;
                faultingRows += faulted;
            }
            EXPECT_EQ(differing, 0);
            EXPECT_EQ(unmarkedFaults, 0);
            EXPECT_EQ(faultingRows, c.faultingRows);
        }
    }
}

// The cut-off cases above are only worth their name if the cut falls on a
// pixel: the row y = 7 must hold non-zero values on the line and zeros past it.
TEST(VectorGaussRows, CutOffCasesCutOnThePixelRow)
{
    const RowCase& on = CaseNamed("segment, on the cut-off");
    const RowCase& past = CaseNamed("segment, just past the cut-off");
    EXPECT_GT(Evaluate(on.kind, StateOf(on), {20, 7}), 0.0);
    EXPECT_EQ(Evaluate(past.kind, StateOf(past), {20, 7}), 0.0);
    EXPECT_GT(Evaluate(past.kind, StateOf(past), {20, 6}), 0.0);
}

// The scalar rows the program runs where vector rows are forbidden (or no
// vector unit is there): whole pictures come out the same either way.
TEST(VectorGaussRows, PicturesAreTheSameWithTheScalarFallback)
{
    SKIP_WITHOUT_VECTOR_UNITS();
    const TKernelKind gaussKinds[] = {TKernelKind::GaussSegment, TKernelKind::GaussTriangle, TKernelKind::SkewedGauss};
    const RowCase shapes[] = {CaseNamed("segment, the benchmark's"), CaseNamed("triangle, sigma 20"),
                              CaseNamed("skewed, slanted")};
    constexpr int W = 161, H = 123;
#ifdef __EMSCRIPTEN__
    constexpr int kThreads = 1;  // the page runs on one thread
#else
    constexpr int kThreads = 2;
#endif
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(KernelName(gaussKinds[k]));
        const KernelState s = StateOf(shapes[k]);
        std::vector<double> vector(W * H), scalar(W * H);
        ASSERT_NE(VectorGaussRow(WidestVectorUnit(), gaussKinds[k]), nullptr);
        Raster::RenderDensities(gaussKinds[k], s, W, H, kThreads, vector.data());
        AllowVectorGaussRows(false);
        EXPECT_EQ(VectorGaussRow(WidestVectorUnit(), gaussKinds[k]), nullptr);
        Raster::RenderDensities(gaussKinds[k], s, W, H, kThreads, scalar.data());
        AllowVectorGaussRows(true);
        EXPECT_EQ(std::memcmp(vector.data(), scalar.data(), sizeof(double) * W * H), 0);
    }
}

}  // namespace
