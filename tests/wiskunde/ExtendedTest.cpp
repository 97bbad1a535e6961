// The software extended precision: worked values of the number type, and the
// differential test of every extended step against the x87's long double
// (x86-64 only; elsewhere those tests skip). The large run of the same
// comparison is the extended_differential tool (docs/BENCHMARKS.md).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "ExtendedDifferential.h"
#include "raster/GrayScale.h"
#include "raster/SliderScales.h"
#include "wiskunde/Extended.h"

using namespace Wiskunde;

namespace {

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
    EXPECT_EQ(ExtendedDifferential::BitsOf(nan), 0xFFF8000000000000u);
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
