// The software extended precision: worked values of the number type, and the
// differential test of every extended step against the x87's long double
// (x86-64 only; elsewhere those tests skip). The large run of the same
// comparison is the extended_differential tool (docs/BENCHMARKS.md).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "ExtendedDifferential.h"
#include "raster/GrayScale.h"
#include "raster/PixelFuzzMath.h"
#include "raster/SliderScales.h"
#include "wiskunde/Extended.h"

using namespace Wiskunde;

namespace {

double FromBits(std::uint64_t b)
{
    double x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

std::uint64_t ToBits(double x)
{
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

double Stored(const TExtended& x)
{
    TFault ignored = TFault::None;
    return DoubleOf(x, ignored);
}

TExtended Loaded(double x)
{
    TFault ignored = TFault::None;
    return ExtendedOf(x, ignored);
}

// Cases worked out by hand, independent of any x87: each one rounding rule.
TEST(ExtendedNumber, RoundsEachStepToSixtyFourBitsThenToDouble)
{
    TFault fault = TFault::None;
    // 1 + 2^-64 is a tie at 64 bits and goes to the even 1; 1 + 3 * 2^-65
    // rounds up to 1 + 2^-63.
    const TExtended one = ExtendedOf(std::int64_t(1));
    EXPECT_EQ(Stored(Add(one, 0x1p-64, fault)), 1.0);
    const TExtended up = Add(Add(one, 0x1p-64, fault), 0x1p-65, fault);
    EXPECT_EQ(up.Significand, 0x8000000000000000u) << "first step alone is a tie to even";
    const TExtended sum = Add(one, Loaded(0x1.8p-64), fault);
    EXPECT_EQ(sum.Significand, 0x8000000000000001u);
    // Twice rounded: 1 + 2^-53 + 2^-70 rounds to 1 + 2^-53 at 64 bits, a
    // halfway point between two doubles, and then to the even 1; rounded
    // once it would be 1 + 2^-52.
    const TExtended nearHalf = Add(Add(one, 0x1p-53, fault), 0x1p-70, fault);
    EXPECT_EQ(Stored(nearHalf), 1.0);
    // 1/3 rounds up at its 65th bit; three times that is 1 + 2^-65, which
    // rounds back to 1.
    const TExtended third = Divide(one, ExtendedOf(std::int64_t(3)), fault);
    EXPECT_EQ(third.Significand, 0xAAAAAAAAAAAAAAABu);
    EXPECT_EQ(Multiply(third, ExtendedOf(std::int64_t(3)), fault).Significand, 0x8000000000000000u);
    EXPECT_EQ(fault, TFault::None);
}

TEST(ExtendedNumber, StoresSubnormalsOverflowAndNaNsAsTheX87)
{
    TFault fault = TFault::None;
    // 2^-1075 is half the smallest subnormal: a tie, to the even 0; a hair
    // more goes up.
    EXPECT_EQ(Stored(Loaded(0x1p-1074)), 0x1p-1074);
    const TExtended half = Multiply(Loaded(0x1p-1074), 0.5, fault);
    EXPECT_EQ(Stored(half), 0.0);
    EXPECT_EQ(Stored(Multiply(Loaded(0x1p-1074), 0x1.0000000000001p-1, fault)), 0x1p-1074);
    EXPECT_EQ(fault, TFault::None) << "underflow is no fault";
    // Past the largest double: infinity and an overflow.
    const double stored = DoubleOf(Multiply(Loaded(std::numeric_limits<double>::max()), 2.0, fault), fault);
    EXPECT_EQ(stored, std::numeric_limits<double>::infinity());
    EXPECT_EQ(fault, TFault::Overflow);
    // 0/0 gives the default NaN, stored as 0xFFF8000000000000; a later fault
    // does not replace the first.
    TFault first = TFault::None;
    const double nan = DoubleOf(Divide(Loaded(0.0), 0.0, first), first);
    Divide(Loaded(1.0), 0.0, first);
    EXPECT_EQ(ToBits(nan), 0xFFF8000000000000u);
    EXPECT_EQ(first, TFault::InvalidOperation);
}

TEST(ExtendedNumber, RoundsToIntegersHalfToEven)
{
    TFault fault = TFault::None;
    const struct {
        double x;
        std::int64_t n;
    } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-2.5, -2}, {254.5, 254}, {0.49999999999999994, 0}, {-0.0, 0},
                 {0x1p62, std::int64_t(1) << 62}, {-0x1p63, std::numeric_limits<std::int64_t>::min()}};
    for (const auto& c : cases) EXPECT_EQ(RoundedToInteger(Loaded(c.x), fault), c.n) << c.x;
    EXPECT_EQ(fault, TFault::None);
    // 2^63 and NaN do not fit: the integer indefinite and an invalid operation.
    EXPECT_EQ(RoundedToInteger(Loaded(0x1p63), fault), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(fault, TFault::InvalidOperation);
}

// The hard cases from the x87, checked on every machine: each step on inputs
// where it faults or where binary128 would round otherwise.
struct THardCase {
    const char* Step;
    std::uint64_t X;
    int I;
    std::uint64_t Y;
    std::uint64_t Result;
    TFault Fault;
};

const THardCase HardCases[] = {
#include "ExtendedHardCases.inc"
};

TEST(ExtendedHardCases, GiveTheX87sResultsAndFaults)
{
    int checked = 0;
    for (const THardCase& c : HardCases) {
        const std::string step = c.Step;
        const double x = FromBits(c.X), y = FromBits(c.Y);
        SCOPED_TRACE(step + " of " + std::to_string(x) + ", " + std::to_string(c.I) + ", " + std::to_string(y));
        TFault fault = TFault::None;
        std::uint64_t result = 0;
        bool reportsFault = true;
        if (step == "DensityToGray") {
            result = Raster::DensityToGray(x) & 0xFF;
            reportsFault = false;
        } else if (step == "RadiansOfDegrees") {
            result = ToBits(Raster::RadiansOfDegrees(x));
            reportsFault = false;
        } else if (step == "NegTwoPiTimes") {
            result = ToBits(ExtendedNegTwoPiTimes(x, fault));
        } else if (step == "TurnsQuotient") {
            result = ToBits(ExtendedTurnsQuotient(x, c.I, y, fault));
        } else if (step == "PiMinus") {
            result = ToBits(ExtendedPiMinus(x));
            reportsFault = false;
        } else if (step == "PlusTwoPi") {
            result = ToBits(ExtendedPlusTwoPi(x));
            reportsFault = false;
        } else if (step == "BelowReciprocal") {
            result = ExtendedBelowReciprocal(x, y, fault);
        } else if (step == "AtLeastTwoPi") {
            result = ExtendedAtLeastTwoPi(x, fault);
        } else {
            ADD_FAILURE() << "no such step";
            continue;
        }
        EXPECT_EQ(result, c.Result);
        if (reportsFault) {
            EXPECT_EQ(fault, c.Fault);
        }
        ++checked;
    }
    EXPECT_GT(checked, 200);
}

// A digest of every step over a million deterministic operands (raw
// mt19937_64 output, mapped by exact arithmetic), so that a machine without
// an x87 can check far more than the hard cases: the constant is the digest
// of the x87's own results, which the x86-64 run recomputes from long double.
struct TOperands {
    double Density, Degrees, Angle, Width, Reflected, Turned, Sigma;
    int Turn;
};

TOperands OperandsOf(std::mt19937_64& random)
{
    // Each draw k / 2^53 is exact; the scalings are exact or one rounding.
    const auto unit = [&random] { return double(random() >> 11) * 0x1p-53; };
    TOperands t{};
    t.Density = unit();
    t.Degrees = unit() * 360;
    t.Angle = (unit() - 0.5) * 12.6;
    const double significand = 1 + unit();  // drawn before the exponent, in that order
    t.Width = std::ldexp(significand, int(random() % 40) - 30);
    t.Reflected = (unit() - 0.5) * 3.2;
    t.Turned = -unit() * 3.2;
    t.Sigma = unit() * 100;
    t.Turn = int(random() % 3) - 1;
    return t;
}

template <class Steps>
std::uint64_t DigestOf(const Steps& steps)
{
    std::mt19937_64 random(20261216);
    std::uint64_t h = 14695981039346656037u;
    const auto mix = [&h](std::uint64_t v) { h = (h ^ v) * 1099511628211u; };
    for (int k = 0; k < 1000000; ++k) {
        const TOperands t = OperandsOf(random);
        mix(std::uint64_t(steps.Gray(t.Density)));
        mix(ToBits(steps.Radians(t.Degrees)));
        mix(ToBits(steps.TurnsQuotient(t.Angle, t.Turn, t.Width)));
        mix(ToBits(steps.NegTwoPiTimes(t.Width)));
        mix(std::uint64_t(steps.BelowReciprocal(t.Reflected + 2, t.Width)));
        mix(ToBits(steps.PiMinus(t.Reflected)));
        mix(ToBits(steps.PlusTwoPi(t.Turned)));
        mix(std::uint64_t(steps.FuzzRadius(t.Sigma)));
    }
    return h;
}

struct TSoftwareSteps {
    int Gray(double d) const { return int(Raster::DensityToGray(d) & 0xFF); }
    double Radians(double degrees) const { return Raster::RadiansOfDegrees(degrees); }
    double TurnsQuotient(double a, int i, double w) const
    {
        TFault f = TFault::None;
        return ExtendedTurnsQuotient(a, i, w, f);
    }
    double NegTwoPiTimes(double h) const
    {
        TFault f = TFault::None;
        return ExtendedNegTwoPiTimes(h, f);
    }
    bool BelowReciprocal(double rho, double l) const
    {
        TFault f = TFault::None;
        return ExtendedBelowReciprocal(rho, l, f);
    }
    double PiMinus(double a) const { return ExtendedPiMinus(a); }
    double PlusTwoPi(double a) const { return ExtendedPlusTwoPi(a); }
    int FuzzRadius(double sigma) const { return Raster::FuzzRadius(sigma); }
};

// The digest of the x87's results, written down from the long double run
// below on x86-64 (g++ 12). The software steps gave the same digest built
// for ARM64 (g++ 12, run under qemu-aarch64) and for WebAssembly (emscripten
// 3.1.6, run under node).
constexpr std::uint64_t X87Digest = 0x54b5c7a0d6fac8afu;

TEST(ExtendedAcrossMachines, DigestOfAMillionOperandsIsTheX87s)
{
    EXPECT_EQ(DigestOf(TSoftwareSteps{}), X87Digest);
}

// The differential tests need the x87's long double; elsewhere they skip.
#if VORMWAAS_HAVE_X87
#define NEEDS_X87()
using namespace ExtendedDifferential;

void ExpectAllAgree(const TDifferential& diff)
{
    for (const auto& [step, t] : diff.Tallies) {
        EXPECT_EQ(t.Mismatches, 0) << step << " differs from the x87 on " << t.Mismatches << " of " << t.Inputs
                                   << " inputs; the first: " << t.FirstMismatch;
        ::testing::Test::RecordProperty(step + "_inputs", std::to_string(t.Inputs));
    }
}
#else
#define NEEDS_X87() GTEST_SKIP() << "the reference is the x87's long double, on x86-64 only"
#endif

TEST(ExtendedAgainstX87, DigestOfTheLongDoubleSteps)
{
    NEEDS_X87();
#if VORMWAAS_HAVE_X87
    struct TX87Steps {
        int Gray(double d) const { return Reference::GrayLevel(d); }
        double Radians(double degrees) const { return Reference::Radians(degrees); }
        double TurnsQuotient(double a, int i, double w) const { return Reference::TurnsQuotient(a, i, w); }
        double NegTwoPiTimes(double h) const { return Reference::NegTwoPiTimes(h); }
        bool BelowReciprocal(double rho, double l) const { return Reference::BelowReciprocal(rho, l); }
        double PiMinus(double a) const { return Reference::PiMinus(a); }
        double PlusTwoPi(double a) const { return Reference::PlusTwoPi(a); }
        int FuzzRadius(double sigma) const { return Reference::FuzzRadius(sigma); }
    };
    EXPECT_EQ(DigestOf(TX87Steps{}), X87Digest) << std::hex << "0x" << DigestOf(TX87Steps{});
#endif
}

TEST(ExtendedAgainstX87, GrayLevelsAroundEveryHalf)
{
    NEEDS_X87();
#if VORMWAAS_HAVE_X87
    TDifferential diff;
    SweepGray(diff, 1);
    ExpectAllAgree(diff);
    // d = 0x1.010101010101p-9 at least, where a 113-bit long double gives 255.
    EXPECT_GT(diff.Tallies["DensityToGray"].Binary128Differs, 0);
#endif
}

TEST(ExtendedAgainstX87, FuzzRadiusAroundEveryHalf)
{
    NEEDS_X87();
#if VORMWAAS_HAVE_X87
    TDifferential diff;
    SweepFuzzRadius(diff, 1);
    ExpectAllAgree(diff);
#endif
}

TEST(ExtendedAgainstX87, RadiansOfWholeAndFractionalDegrees)
{
    NEEDS_X87();
#if VORMWAAS_HAVE_X87
    TDifferential diff;
    SweepRadians(diff, 1);
    ExpectAllAgree(diff);
    EXPECT_GT(diff.Tallies["RadiansOfDegrees"].Binary128Differs, 0);
#endif
}

TEST(ExtendedAgainstX87, ArcStepsOnOperandsOfEveryKind)
{
    NEEDS_X87();
#if VORMWAAS_HAVE_X87
    TDifferential diff;
    SweepArcOperands(diff, 1);
    ExpectAllAgree(diff);
    for (const char* step : {"NegTwoPiTimes", "BelowReciprocal", "TurnsQuotient", "AtLeastTwoPi"})
        EXPECT_GT(diff.Tallies[step].Faults, 0) << step << ": the operands reach its faults";
    for (const char* step : {"NegTwoPiTimes", "TurnsQuotient", "PiMinus", "PlusTwoPi"})
        EXPECT_GT(diff.Tallies[step].Binary128Differs, 0) << step << ": the operands reach double rounding";
#endif
}

TEST(ExtendedAgainstX87, ArcStepsOverRealPictures)
{
    NEEDS_X87();
#if VORMWAAS_HAVE_X87
    TDifferential diff;
    for (const TArcScene& scene : WindowScenes()) SweepArcPicture(diff, 322, 248, scene, 1);
    for (const TArcScene& scene : LargeScenes()) SweepArcPicture(diff, 4096, 4096, scene, 97);
    ExpectAllAgree(diff);
    EXPECT_GT(diff.Tallies["TurnsQuotient"].Inputs, 100000);
#endif
}

}  // namespace
