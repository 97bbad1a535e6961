// The program's own exp, log, atan, sin, cos and hypot against MPFR (correctly rounded, 160
// bits), the special values IEEE 754 prescribes, and the flags the fault model
// reads. The ten-million runs are bench/ElementaryAccuracy.cpp; this is the
// same measurement on a sample of a few million.
#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "ElementaryInputs.h"
#include "MpfrReference.h"
#include "wiskunde/Elementary.h"

using namespace Wiskunde;
using MpfrReference::TAccuracy;
using MpfrReference::TFunction;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kDenormMin = std::numeric_limits<double>::denorm_min();
constexpr double kMin = std::numeric_limits<double>::min();
constexpr double kMax = std::numeric_limits<double>::max();

// The error bounds of Elementary.h. Exp's is the C library's own.
constexpr double kExpBound = 0.52, kLogBound = 0.5 + 0x1p-9, kAtanBound = 0.5 + 0x1p-12;
// SinCos's: its sum is within about 2^-64 of the result before rounding.
constexpr double kSinCosBound = 0.5 + 0x1p-10;

std::uint64_t Bits(double x) { return std::bit_cast<std::uint64_t>(x); }

TAccuracy Measure(TFunction f, const std::vector<double>& xs)
{
    MpfrReference::TReference reference;
    TAccuracy accuracy;
    for (double x : xs) reference.Add(f, x, MpfrReference::Own(f, x), accuracy);
    return accuracy;
}

std::vector<double> Draw(double (*draw)(std::mt19937_64&), int n, std::uint64_t seed)
{
    std::mt19937_64 random(seed);
    std::vector<double> xs(n);
    for (double& x : xs) x = draw(random);
    return xs;
}

// Every double within `count` steps of each of `points`, both ways.
std::vector<double> Around(std::initializer_list<double> points, int count)
{
    std::vector<double> xs;
    for (double p : points) {
        double up = p, down = p;
        for (int i = 0; i < count; ++i, up = std::nextafter(up, kInf), down = std::nextafter(down, -kInf)) {
            xs.push_back(up);
            xs.push_back(down);
        }
    }
    return xs;
}

struct AccuracyCase {
    const char* what;
    TFunction f;
    std::vector<double> xs;
    double bound;
    double minCorrectlyRounded;  // share of the results
};

std::vector<AccuracyCase> AccuracyCases()
{
    using namespace ElementaryInputs;
    // The boundaries of log's pieces (every 2^44 in the bits from the offset
    // 0x3fe6a8...) around 1, 1/sqrt2 and sqrt2, where the reduction changes.
    std::vector<double> logEdges = Around({1.0, std::bit_cast<double>(0x3fe6a80000000000ull),
                                           std::bit_cast<double>(0x3ff6a80000000000ull), 1.0 + 0x1p-9, 1.0 - 0x1p-10,
                                           kDenormMin, kMin, kMax, 2.0, 0.5, 10.0},
                                          2000);
    // Atan's: the steps i/64 and their midpoints, 1 (where 1/x takes over),
    // 2^-27 and 2^60 (where the special paths start), on both signs.
    std::vector<double> atanEdges;
    for (int i = 0; i <= 64; ++i)
        for (double p : {i / 64.0, (i + 0.5) / 64.0, 64.0 / (i + 0.5)})
            for (double v : Around({p, -p}, 40)) atanEdges.push_back(v);
    for (double v : Around({1.0, -1.0, 0x1p-27, -0x1p-27, 0x1p60, -0x1p60, 128.0, kDenormMin, kMax}, 2000))
        atanEdges.push_back(v);

    // Near the multiples of pi/4 up to 2 pi, where the reduction cancels or
    // switches quadrant; and tiny angles, where sin x = x.
    std::vector<double> quarterTurns =
        Around({0x1p-27, 0.7853981633974483, 1.5707963267948966, 2.356194490192345, 3.141592653589793,
                3.9269908169872414, 4.71238898038469, 5.497787143782138, 6.283185307179586, 1e5 * 1.5707963267948966},
               2000);

    return {
        {"exp, the Gauss kernels' -x^2/2", TFunction::Exp,
         Draw([](std::mt19937_64& r) { return -std::uniform_real_distribution<double>(0.0, 800.0)(r); }, 200'000, 1),
         kExpBound, 0.998},
        {"log, uniform in the bits", TFunction::Log, Draw(PositiveBits, 400'000, 2), kLogBound, 0.9999},
        {"log, the arc's rho", TFunction::Log, Draw(ArcRho, 400'000, 3), kLogBound, 0.9999},
        {"log, near 1", TFunction::Log, Draw(NearOne, 200'000, 4), kLogBound, 0.999},
        {"log, the pieces' edges", TFunction::Log, logEdges, kLogBound, 0.999},
        {"atan, uniform in the bits", TFunction::Atan, Draw(AnyBits, 400'000, 5), kAtanBound, 0.9999},
        {"atan, [-1, 1]", TFunction::Atan, Draw(UnitInterval, 400'000, 6), kAtanBound, 0.9999},
        {"atan, the steps' edges", TFunction::Atan, atanEdges, kAtanBound, 0.9999},
        {"sin, the arc's angles", TFunction::Sin, Draw(ArcAngle, 400'000, 7), kSinCosBound, 0.9999},
        {"cos, the arc's angles", TFunction::Cos, Draw(ArcAngle, 400'000, 8), kSinCosBound, 0.9999},
        {"sin, up to 2^20", TFunction::Sin, Draw(UpToTwoToTwenty, 200'000, 9), kSinCosBound, 0.9999},
        {"cos, up to 2^20", TFunction::Cos, Draw(UpToTwoToTwenty, 200'000, 10), kSinCosBound, 0.9999},
        {"sin, multiples of pi/4", TFunction::Sin, quarterTurns, kSinCosBound, 0.9999},
        {"cos, multiples of pi/4", TFunction::Cos, quarterTurns, kSinCosBound, 0.9999},
    };
}

TEST(Elementary, WithinTheErrorBoundOfMpfrAndMostlyCorrectlyRounded)
{
    for (const AccuracyCase& c : AccuracyCases()) {
        SCOPED_TRACE(c.what);
        const TAccuracy a = Measure(c.f, c.xs);
        EXPECT_LT(a.maxUlps, c.bound) << std::hexfloat << "worst at " << a.worstInput;
        EXPECT_GE(a.CorrectlyRoundedShare(), c.minCorrectlyRounded);
        std::printf("%-32s %9lld inputs: max %.6f ulp, %.5f %% correctly rounded\n", c.what,
                    static_cast<long long>(a.count), a.maxUlps, 100.0 * a.CorrectlyRoundedShare());
    }
}

// Hypot must be correctly rounded everywhere: against MPFR at 320 bits on
// pairs from every binade, on integer pairs (exact roots among them), on
// roots exactly halfway between two doubles, around the scaling thresholds
// and in the subnormals, where the result is rounded on the coarser grid.
TEST(Elementary, HypotIsCorrectlyRounded)
{
    using namespace ElementaryInputs;
    std::mt19937_64 random(11);
    std::vector<std::pair<double, double>> pairs;
    for (int i = 0; i < 600'000; ++i) {
        double x, y;
        HypotPair(random, x, y);
        pairs.emplace_back(x, y);
    }
    // Integers up to 2^27: sums of squares exact, some roots whole.
    std::uniform_int_distribution<std::int64_t> big(1, std::int64_t{1} << 27);
    for (int i = 0; i < 100'000; ++i) pairs.emplace_back(double(big(random)), double(big(random)));
    // Pythagorean triples (p^2 - q^2, 2pq, p^2 + q^2), p odd, q even: legs of
    // 53 bits and an odd hypotenuse of 54 bits, a tie between two doubles.
    const std::int64_t two53 = std::int64_t{1} << 53;
    std::size_t ties = 0;
    for (std::int64_t q : {12'345'678, 20'000'000, 40'000'000}) {
        const std::size_t before = ties;
        for (std::int64_t p = 94'906'267; p * p - q * q < two53 && ties - before < 100'000; p += 2)
            if (p * p + q * q > two53 && 2 * p * q < two53) {
                pairs.emplace_back(double(p * p - q * q), double(2 * p * q));
                ++ties;
            }
    }
    ASSERT_GT(ties, 100'000u);
    // The same integers scaled: into the subnormals, across the scaling
    // thresholds 2^-450 and 2^510, and up to overflow.
    for (double scale : {0x1p-1074, 0x1p-1060, 0x1p-1040, 0x1p-500, 0x1p-477, 0x1p483, 0x1p900, 0x1p996})
        for (int i = 0; i < 5'000; ++i) pairs.emplace_back(double(big(random)) * scale, double(big(random)) * scale);
    MpfrReference::TReference reference(320);
    TAccuracy a;
    for (const auto& [x, y] : pairs) reference.AddHypot(x, y, Hypot(x, y), a);
    std::printf("hypot %9lld pairs: max %.6f ulp, %.5f %% correctly rounded\n", static_cast<long long>(a.count),
                a.maxUlps, 100.0 * a.CorrectlyRoundedShare());
    EXPECT_EQ(a.correctlyRounded, a.count) << std::hexfloat << "worst at x = " << a.worstInput;
}

// What IEEE 754 and C prescribe at the special points, bit for bit (the
// sign of zero and of infinity included); NaN in, NaN out.
struct SpecialCase {
    TFunction f;
    double x, expected;
};

const SpecialCase kSpecialCases[] = {
    {TFunction::Exp, 0.0, 1.0},
    {TFunction::Exp, -0.0, 1.0},
    {TFunction::Exp, kInf, kInf},
    {TFunction::Exp, -kInf, 0.0},
    {TFunction::Exp, kNaN, kNaN},
    {TFunction::Exp, 710.0, kInf},
    {TFunction::Exp, kMax, kInf},
    {TFunction::Exp, -746.0, 0.0},
    {TFunction::Exp, -kMax, 0.0},
    {TFunction::Exp, -745.0, kDenormMin},  // e^-745 = 4.94e-324 (MPFR)
    {TFunction::Exp, 1.0, 0x1.5bf0a8b145769p+1},
    {TFunction::Exp, kDenormMin, 1.0},
    {TFunction::Log, 1.0, 0.0},
    {TFunction::Log, 0.0, -kInf},
    {TFunction::Log, -0.0, -kInf},
    {TFunction::Log, kInf, kInf},
    {TFunction::Log, -kInf, kNaN},
    {TFunction::Log, -1.0, kNaN},
    {TFunction::Log, -kDenormMin, kNaN},
    {TFunction::Log, kNaN, kNaN},
    {TFunction::Log, 2.0, 0x1.62e42fefa39efp-1},                  // ln 2
    {TFunction::Log, kDenormMin, -0x1.74385446d71c3p+9},          // -1074 ln 2
    {TFunction::Log, kMax, 0x1.62e42fefa39efp+9},                 // 1024 ln 2
    {TFunction::Atan, 0.0, 0.0},
    {TFunction::Atan, -0.0, -0.0},
    {TFunction::Atan, kInf, 0x1.921fb54442d18p+0},                // pi/2
    {TFunction::Atan, -kInf, -0x1.921fb54442d18p+0},
    {TFunction::Atan, kNaN, kNaN},
    {TFunction::Atan, 1.0, 0x1.921fb54442d18p-1},                 // pi/4
    {TFunction::Atan, -1.0, -0x1.921fb54442d18p-1},
    {TFunction::Atan, kDenormMin, kDenormMin},
    {TFunction::Atan, -kMin, -kMin},
    {TFunction::Atan, kMax, 0x1.921fb54442d18p+0},
};

TEST(Elementary, SpecialValues)
{
    for (const SpecialCase& c : kSpecialCases) {
        const double y = MpfrReference::Own(c.f, c.x);
        SCOPED_TRACE(testing::Message() << std::hexfloat << int(c.f) << "(" << c.x << ") = " << y);
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(y));
        else
            EXPECT_EQ(Bits(y), Bits(c.expected));
    }
}

// Hypot's and SinCos's special values, as IEEE 754 and C give them; the sign
// of every zero and infinity counts.
TEST(Elementary, HypotAndSinCosSpecialValues)
{
    const struct {
        double x, y, expected;
    } hypots[] = {
        {0.0, 0.0, 0.0},       {-0.0, -0.0, 0.0},      {kInf, kNaN, kInf},     {kNaN, -kInf, kInf},
        {kNaN, 1.0, kNaN},     {2.0, kNaN, kNaN},      {-kInf, 3.0, kInf},     {-3.0, 0.0, 3.0},
        {0.0, -kDenormMin, kDenormMin},                {3.0, -4.0, 5.0},       {kMax, kMax, kInf},
        {kMax, 1.0, kMax},     {kDenormMin, kDenormMin, kDenormMin},          // sqrt2 * 2^-1074 rounds to 2^-1074
        {3 * kDenormMin, 4 * kDenormMin, 5 * kDenormMin},                     {1.0, 0x1p-27, 1.0},
        {0x1p1023, 0x1p1023, 0x1.6a09e667f3bcdp+1023},                       {1.0, 1.0, 0x1.6a09e667f3bcdp+0},
    };
    for (const auto& c : hypots) {
        const double h = Hypot(c.x, c.y), swapped = Hypot(c.y, c.x);
        SCOPED_TRACE(testing::Message() << std::hexfloat << "hypot(" << c.x << ", " << c.y << ") = " << h);
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(h) && std::isnan(swapped));
        } else {
            EXPECT_EQ(Bits(h), Bits(c.expected));
            EXPECT_EQ(Bits(swapped), Bits(c.expected));
        }
    }
    const struct {
        double x, sine, cosine;
    } angles[] = {
        {0.0, 0.0, 1.0},
        {-0.0, -0.0, 1.0},
        {kDenormMin, kDenormMin, 1.0},
        {-0x1p-30, -0x1p-30, 1.0},
        {0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53, -1.0},   // the double nearest pi (MPFR)
        {0x1.921fb54442d18p+0, 1.0, 0x1.1a62633145c07p-54},    // ... pi/2
        {0x1.921fb54442d18p+2, -0x1.1a62633145c07p-52, 1.0},   // ... 2 pi
        {kInf, kNaN, kNaN},
        {-kInf, kNaN, kNaN},
        {kNaN, kNaN, kNaN},
        {0x1p20, kNaN, kNaN},
    };
    for (const auto& c : angles) {
        double s, k;
        SinCos(c.x, s, k);
        SCOPED_TRACE(testing::Message() << std::hexfloat << "sincos(" << c.x << ") = " << s << ", " << k);
        for (const auto& [got, want] : {std::pair{s, c.sine}, std::pair{k, c.cosine}}) {
            if (std::isnan(want))
                EXPECT_TRUE(std::isnan(got));
            else
                EXPECT_EQ(Bits(got), Bits(want));
        }
    }
}

// The fault model reads invalid, division by zero and overflow off the flags:
// each must come where IEEE 754 raises it and nowhere else, quiet NaNs
// passing through without a flag.
TEST(Elementary, RaiseTheFaultFlagsIeeeRaises)
{
    constexpr int kFaults = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;
    const struct {
        TFunction f;
        double x;
        int flags;
    } cases[] = {
        {TFunction::Exp, 709.78, 0},        {TFunction::Exp, 709.79, FE_OVERFLOW}, {TFunction::Exp, 1e300, FE_OVERFLOW},
        {TFunction::Exp, kInf, 0},          {TFunction::Exp, -1e300, 0},           {TFunction::Exp, -740.0, 0},
        {TFunction::Exp, kNaN, 0},          {TFunction::Log, 0.0, FE_DIVBYZERO},   {TFunction::Log, -0.0, FE_DIVBYZERO},
        {TFunction::Log, -2.0, FE_INVALID}, {TFunction::Log, -kInf, FE_INVALID},   {TFunction::Log, kNaN, 0},
        {TFunction::Log, kInf, 0},          {TFunction::Log, kDenormMin, 0},       {TFunction::Log, kMax, 0},
        {TFunction::Atan, kNaN, 0},         {TFunction::Atan, kInf, 0},            {TFunction::Atan, kMax, 0},
        {TFunction::Atan, kDenormMin, 0},   {TFunction::Atan, -3.0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.f) << "(" << c.x << ")");
        std::feclearexcept(FE_ALL_EXCEPT);
        volatile double y = MpfrReference::Own(c.f, c.x);
        (void)y;
        EXPECT_EQ(std::fetestexcept(kFaults), c.flags);
    }
    std::feclearexcept(FE_ALL_EXCEPT);
}

}  // namespace
