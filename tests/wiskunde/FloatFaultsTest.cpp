// Every floating-point fault the kernels can meet, with the message the user
// sees, and the rules of the fault bracket: the first fault wins, underflow
// and inexact results pass, and nothing of a fault outlives its evaluation.
//
// Hand-written faults read volatile inputs so the compiler cannot fold them
// away or move them across the bracket.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <string>

#include "raster/SliderScales.h"
#include "wiskunde/FloatFaults.h"
#include "wiskunde/Wiskunde.h"

using namespace Wiskunde;

namespace {

volatile double vZero = 0.0;
volatile double vOne = 1.0;
volatile double vHuge = 1e308;
volatile double vMinusThousand = -1000.0;
volatile double vThree = 3.0;

constexpr const char* kInvalid = "Invalid floating point operation";
constexpr const char* kDivision = "Floating point division by zero";
constexpr const char* kOverflow = "Floating point overflow";

class FloatFaults : public ::testing::Test {
protected:
    void SetUp() override { ResetState(); }
    void TearDown() override
    {
        // A fault must not leave the exceptions unmasked behind it: the rest
        // of the program runs masked and reads the flags itself.
        EXPECT_EQ(fegetexcept() & (FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW), 0);
    }
};

struct FaultCase {
    const char* what;
    void (*arrange)();  // sets the kernel state; runs unchecked
    double (*evaluate)();
    TFault fault;
    const char* message;
    // Two faults whose order only a trap can tell: the flags alone name the
    // most severe one, not the first.
    bool needsTraps = false;
};

// Whether the processor stops at a faulting instruction. x86-64 must: there
// the answer is yes without asking. ARM64 cores mostly cannot (feenableexcept
// refuses there, and under qemu), which leaves only the flags.
bool ProcessorTraps()
{
#if defined(__x86_64__) || defined(__i386__)
    return true;
#else
    if (feenableexcept(FE_DIVBYZERO) == -1) return false;
    fedisableexcept(FE_DIVBYZERO);
    return true;
#endif
}

void DegenerateSegment()
{
    SetSigma(1.0);
    SetSegment({3, 4}, {3, 4});
}

void ZeroRadiusArc()
{
    SetSigma(1.0);
    SetSegment({100, 100}, {100, 100});
    SetCircle(Raster::AngleRadiansOf(360));
}

void Nothing() {}

const FaultCase kFaults[] = {
    {"CauchySegment of a point, elsewhere", DegenerateSegment, [] { return CauchySegment({0, 0}); },
     TFault::InvalidOperation, kInvalid},
    {"CauchySegment of a point, on it", DegenerateSegment, [] { return CauchySegment({3, 4}); },
     TFault::InvalidOperation, kInvalid},
    {"GaussSegment of a point", DegenerateSegment, [] { return GaussSegment({7, 9}); }, TFault::InvalidOperation,
     kInvalid},
    {"GaussSegment of a point, on it", DegenerateSegment, [] { return GaussSegment({3, 4}); },
     TFault::InvalidOperation, kInvalid},
    {"SkewedGauss of a point", DegenerateSegment, [] { return SkewedGauss({0, 0}); }, TFault::InvalidOperation,
     kInvalid},
    {"FuzzyArc of radius 0, at the centre", ZeroRadiusArc, [] { return FuzzyArc({100, 100}); },
     TFault::InvalidOperation, kInvalid},
    {"FuzzyArc of radius 0, elsewhere", ZeroRadiusArc, [] { return FuzzyArc({0, 0}); }, TFault::DivisionByZero,
     kDivision},
    {"FuzzyArc of radius 0, next to the centre", ZeroRadiusArc, [] { return FuzzyArc({101, 100}); },
     TFault::DivisionByZero, kDivision},
    {"SetSigma(0)",
     Nothing,
     [] {
         SetSigma(0.0);
         return 0.0;
     },
     TFault::DivisionByZero, kDivision},
    {"Gauss1D before any width", Nothing, [] { return Gauss1D(1.0); }, TFault::DivisionByZero, kDivision},
    {"overflow", Nothing, [] { return vHuge * 10.0; }, TFault::Overflow, kOverflow},
    {"division by zero, then inf - inf",
     Nothing,
     [] {
         const double inf = vOne / vZero;
         return inf - inf;
     },
     TFault::DivisionByZero, kDivision, true},
    {"0/0, then 1/0",
     Nothing,
     [] {
         const double nan = vZero / vZero;
         // The division depends on the NaN, so it cannot run first.
         return nan + vOne / std::copysign(vZero, nan);
     },
     TFault::InvalidOperation, kInvalid},
};

TEST_F(FloatFaults, EachFaultRaisesItsErrorWithItsMessage)
{
    std::string skipped;
    for (const FaultCase& c : kFaults) {
        if (c.needsTraps && !ProcessorTraps()) {
            skipped += std::string(skipped.empty() ? "" : ", ") + c.what;
            continue;
        }
        SCOPED_TRACE(c.what);
        ResetState();
        c.arrange();
        try {
            const double value = EvaluateChecked(c.evaluate);
            ADD_FAILURE() << "no error, value " << value;
        } catch (const FloatingPointError& e) {
            EXPECT_EQ(e.Fault(), c.fault);
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    if (!skipped.empty()) GTEST_SKIP() << "the other cases passed; not checked without floating-point traps: " << skipped;
}

TEST_F(FloatFaults, FaultInAVoidBatchIsReported)
{
    try {
        EvaluateChecked([] { SetSigma(0.0); });
        ADD_FAILURE() << "no error";
    } catch (const FloatingPointError& e) {
        EXPECT_EQ(e.Fault(), TFault::DivisionByZero);
        EXPECT_EQ(std::string(e.what()), kDivision);
    }
}

TEST_F(FloatFaults, UnderflowAndInexactPassSilently)
{
    EXPECT_EQ(EvaluateChecked([] { return std::exp(static_cast<double>(vMinusThousand)); }), 0.0);
    EXPECT_EQ(EvaluateChecked([] { return 1e-300 * static_cast<double>(vOne) * 1e-300; }), 0.0);
    EXPECT_EQ(EvaluateChecked([] { return vOne / vThree; }), 1.0 / 3.0);
    // The kernels underflow far from their object; that is not an error.
    SetSigma(0.1);
    SetSegment({0, 0}, {10, 0});
    EXPECT_EQ(EvaluateChecked([] { return GaussSegment({-200, 0.5}); }), 0.0);
    EXPECT_GT(EvaluateChecked([] { return CauchySegment({300, 300}); }), 0.0);
}

TEST_F(FloatFaults, CleanEvaluationAfterAFaultSucceeds)
{
    DegenerateSegment();
    EXPECT_THROW(EvaluateChecked([] { return CauchySegment({1, 1}); }), FloatingPointError);

    // The flags of that fault are gone: the next evaluation is judged on its
    // own, and its value is the one a fresh state gives.
    SetSegment({0, 0}, {10, 0});
    double value = -1;
    EXPECT_NO_THROW(value = EvaluateChecked([] { return CauchySegment({5, 0}); }));
    EXPECT_NEAR(value, 0.3121285, 0.5e-7);

    // Flags raised outside any bracket do not count against the next one.
    const volatile double stray = vZero / vZero;
    EXPECT_TRUE(std::isnan(stray));
    EXPECT_NO_THROW(value = EvaluateChecked([] { return GaussSegment({5, 0}); }));
    EXPECT_NEAR(value, 0.3989421, 0.5e-7);
}

}  // namespace
