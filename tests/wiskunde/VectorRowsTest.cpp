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
#include <utility>
#include <vector>

#include "raster/FieldRender.h"
#include "wiskunde/EdgeKernels.h"
#include "wiskunde/Elementary.h"
#include "wiskunde/FloatFaults.h"
#include "wiskunde/RowEvaluators.h"
#include "wiskunde/VectorExp.h"
#include "wiskunde/VectorRows.h"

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

// The threads the pictures render on.
#ifdef __EMSCRIPTEN__
constexpr int kRenderThreads = 1;  // the page runs on one thread
#else
constexpr int kRenderThreads = 2;
#endif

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
    SetPoint(s, c.p1);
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
    {"point on a pixel", TKernelKind::GaussPoint, 1.0, {20, 7}, {}, {}, 0},
    {"point off the grid, wide", TKernelKind::GaussPoint, 3.7, {20.5, -4.25}, {}, {}, 0},
    {"point, its row on the cut-off", TKernelKind::GaussPoint, 1.0, {20, kOnCut}, {}, {}, 0},
    {"point, its column on the cut-off", TKernelKind::GaussPoint, 1.0, {27 - Pure::LastInsideTwoPi, 30}, {}, {}, 0},
    // Its peak 1 / (2 pi sigma^2) overflows on the one pixel it lands on.
    {"point, sigma 1e-160", TKernelKind::GaussPoint, 1e-160, {20, 7}, {}, {}, 1},
    {"point, sigma 1e-307", TKernelKind::GaussPoint, 1e-307, {20, 7}, {}, {}, kHeight},
    {"point, sigma 0", TKernelKind::GaussPoint, 0.0, {20, 7}, {}, {}, kHeight},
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
            ASSERT_NE(VectorRow(unit, c.kind), nullptr);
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
    const TKernelKind gaussKinds[] = {TKernelKind::GaussSegment, TKernelKind::GaussTriangle, TKernelKind::SkewedGauss,
                                      TKernelKind::GaussPoint};
    const RowCase shapes[] = {CaseNamed("segment, the benchmark's"), CaseNamed("triangle, sigma 20"),
                              CaseNamed("skewed, slanted"), CaseNamed("point off the grid, wide")};
    constexpr int W = 161, H = 123;
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(KernelName(gaussKinds[k]));
        const KernelState s = StateOf(shapes[k]);
        std::vector<double> vector(W * H), scalar(W * H);
        ASSERT_NE(VectorRow(WidestVectorUnit(), gaussKinds[k]), nullptr);
        Raster::RenderDensities(gaussKinds[k], s, W, H, kRenderThreads, vector.data());
        AllowVectorRows(false);
        EXPECT_EQ(VectorRow(WidestVectorUnit(), gaussKinds[k]), nullptr);
        Raster::RenderDensities(gaussKinds[k], s, W, H, kRenderThreads, scalar.data());
        AllowVectorRows(true);
        EXPECT_EQ(std::memcmp(vector.data(), scalar.data(), sizeof(double) * W * H), 0);
    }
}


// --- the arc rows ------------------------------------------------------------

struct ArcCase {
    const char* what;
    double sigma;
    TRealPoint a, b;  // the circle's diameter
    double degrees;
    bool blank = false;  // 0 everywhere, or a fault everywhere
};

constexpr double kRadiansPerDegree = 0.017453292519943295;

// Circles through the picture x = -5 .. 61, y = -3 .. 62 (kX0, kY0, ...).
const ArcCase kArcCases[] = {
    {"whole ring", 1.0, {4, 30}, {56, 30}, 360},
    {"half ring", 1.0, {4, 30}, {56, 30}, 180},
    {"angle 0", 1.0, {4, 30}, {56, 30}, 0, true},
    {"fractional angle", 0.7, {3.5, 29.25}, {55.75, 31.5}, 199.38},
    {"centre on a pixel", 2.0, {10, 20}, {30, 20}, 270},
    {"sigma 0.1", 0.1, {-20, 10}, {70, 40}, 199.38},
    // h = 4: the band covers nearly the picture, and w reaches 4 turns.
    {"sigma 40, radius 10", 40.0, {20, 20}, {40, 20}, 123.4},
    // h = 100: l = exp(-628) lies beyond the band test's fast path.
    {"radius 0.05", 5.0, {30, 30}, {30, 30.1}, 360},
    // rho within 2^-14 of 1 and angles next to 0 (from the left: the turn
    // added) or to pi (from the right: the mirror).
    {"radius 1e6, centre to the left", 1.0, {-2e6 + 30, 29.5}, {30, 29.5}, 10},
    {"radius 1e6, centre to the right", 1.0, {30, 29.5}, {2e6 + 30, 29.5}, 190},
    {"radius 1e-3: l is 0", 1.0, {10, 10}, {10, 10.002}, 90, true},
    // l R = 1e-170, whose square leaves the normal range; the pixel (10, 0)
    // lies on the ring.
    {"radius 1e-120, l 1e-50", 1.83e-119, {10, 0}, {10, 2e-120}, 90},
    {"radius 0", 1.0, {10, 10}, {10, 10}, 90, true},
    {"angle of a turn and more", 1.0, {4, 30}, {56, 30}, 725.5},
    {"negative angle", 1.0, {4, 30}, {56, 30}, -30},
};

KernelState StateOf(const ArcCase& c)
{
    KernelState s{};
    SetSigma(s, c.sigma);
    SetSegment(s, c.a, c.b);
    SetCircle(s, c.degrees * kRadiansPerDegree);
    return s;
}

// The same bits, or both NaN: a NaN's sign and payload depend on the order
// in which the compiler puts the operands of a sum or product, and a marked
// row is evaluated again, checked, before any value is used.
bool SameValue(double a, double b)
{
    return std::isnan(a) ? std::isnan(b) : __builtin_bit_cast(std::uint64_t, a) == __builtin_bit_cast(std::uint64_t, b);
}

// The vector row against the scalar row, unchecked: every value (the marks
// of the watched faults included) and the row's verdict. Rows start at an
// odd x and run past whole vectors; a second, short row starts mid-picture.
TEST(VectorArcRows, MatchTheScalarRowBitForBit)
{
    SKIP_WITHOUT_VECTOR_UNITS();
    for (TVectorUnit unit : VectorUnitsHere()) {
        ASSERT_NE(VectorRow(unit, TKernelKind::FuzzyArc), nullptr);
        for (const ArcCase& c : kArcCases) {
            SCOPED_TRACE(testing::Message() << UnitName(unit) << ": " << c.what);
            const KernelState s = StateOf(c);
            int differing = 0, verdicts = 0, nonZero = 0;
            for (int y = kY0; y < kY0 + kHeight; ++y) {
                for (const auto& [x0, n] : {std::pair{kX0, kWidth}, std::pair{27, 3}}) {
                    double vector[kWidth], scalar[kWidth];
                    const bool vectorVerdict = EvaluateRowUnchecked(unit, TKernelKind::FuzzyArc, s, y, x0, n, vector);
                    const bool scalarVerdict =
                        EvaluateRowUnchecked(TVectorUnit::Generic, TKernelKind::FuzzyArc, s, y, x0, n, scalar);
                    verdicts += vectorVerdict != scalarVerdict;
                    for (int i = 0; i < n; ++i) {
                        differing += !SameValue(vector[i], scalar[i]);
                        nonZero += std::isfinite(scalar[i]) && scalar[i] != 0;
                    }
                }
            }
            EXPECT_EQ(differing, 0);
            EXPECT_EQ(verdicts, 0);
            EXPECT_EQ(nonZero == 0, c.blank) << nonZero << " pixels drawn";
        }
    }
}

// Wide bands, where nearly every pixel takes the lanes' full road (log,
// atan, the mirror, the turn and the six quotients): a quarter of a million
// pixels each, enough to meet the rare steps near a halfway point.
TEST(VectorArcRows, MatchTheScalarRowAcrossWideBands)
{
    SKIP_WITHOUT_VECTOR_UNITS();
    const ArcCase wide[] = {
        {"h 1.5", 30.0, {492.3, 511.7}, {532.3, 511.7}, 199.38},
        {"h 0.075", 3.0, {472.5, 512}, {552.5, 512}, 300},
        {"h 10", 50.0, {509.9, 506.1}, {519.9, 506.1}, 45},
    };
    constexpr int Side = 512, X0 = 256;
    for (TVectorUnit unit : VectorUnitsHere()) {
        for (const ArcCase& c : wide) {
            SCOPED_TRACE(testing::Message() << UnitName(unit) << ": " << c.what);
            const KernelState s = StateOf(c);
            int differing = 0, nonZero = 0;
            std::vector<double> vector(Side), scalar(Side);
            for (int y = X0; y < X0 + Side; ++y) {
                EvaluateRowUnchecked(unit, TKernelKind::FuzzyArc, s, y, X0, Side, vector.data());
                EvaluateRowUnchecked(TVectorUnit::Generic, TKernelKind::FuzzyArc, s, y, X0, Side, scalar.data());
                for (int i = 0; i < Side; ++i) {
                    differing += !SameValue(vector[std::size_t(i)], scalar[std::size_t(i)]);
                    nonZero += scalar[std::size_t(i)] != 0;
                }
            }
            EXPECT_EQ(differing, 0);
            EXPECT_GT(nonZero, Side * Side / 50);
        }
    }
}

// Through the renderer on its threads, checked: whole pictures come out the
// same with the arc rows forbidden.
TEST(VectorArcRows, PicturesAreTheSameWithTheScalarRows)
{
    SKIP_WITHOUT_VECTOR_UNITS();
    constexpr int W = 161, H = 123;
    for (const ArcCase& c : {kArcCases[0], kArcCases[3], kArcCases[6]}) {
        SCOPED_TRACE(c.what);
        const KernelState s = StateOf(c);
        std::vector<double> vector(W * H), scalar(W * H);
        Raster::RenderDensities(TKernelKind::FuzzyArc, s, W, H, kRenderThreads, vector.data());
        AllowVectorRows(false);
        Raster::RenderDensities(TKernelKind::FuzzyArc, s, W, H, kRenderThreads, scalar.data());
        AllowVectorRows(true);
        EXPECT_EQ(std::memcmp(vector.data(), scalar.data(), sizeof(double) * W * H), 0);
    }
}

}  // namespace
