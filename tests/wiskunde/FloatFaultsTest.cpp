// Every floating-point fault the kernels can meet, with the message the user
// sees; the first fault wins, underflow and inexact results pass, and the
// checked operations raise exactly what the processor flags for them.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <limits>
#include <string>

#include "raster/SliderScales.h"
#include "wiskunde/CheckedArithmetic.h"
#include "wiskunde/FloatFaults.h"
#include "wiskunde/Wiskunde.h"

using namespace Wiskunde;

namespace {


// The texts are spelled out here and not taken from FaultMessage, so a change of wording fails the
// test.
constexpr const char* kInvalid = "Invalid floating point operation";
constexpr const char* kDivision = "Floating point division by zero";
constexpr const char* kOverflow = "Floating point overflow";

class FloatFaults : public ::testing::Test {
protected:
    // Each test gets a new fixture and with it a zeroed state; nothing carries over from one test
    // to the next.
    KernelState k{};
};

using R = TChecked;

// Only evaluate is expected to throw. Its return value matters just for the failure message when
// no error comes.
struct FaultCase {
    const char* what;
    void (*arrange)(KernelState& k);  // sets the kernel state; runs unchecked
    double (*evaluate)(KernelState& k);
    TFault fault;
    const char* message;
};

void DegenerateSegment(KernelState& k)
{
    SetSigma(k, 1.0);
    SetSegment(k, {3, 4}, {3, 4});
}

// The segment is set before the circle, which is worked out from its ends. Equal ends give radius
// 0 with the centre at {100, 100}.
void ZeroRadiusArc(KernelState& k)
{
    SetSigma(k, 1.0);
    SetSegment(k, {100, 100}, {100, 100});
    SetCircle(k, Raster::AngleRadiansOf(360));
}

// Leaves the state all zero, so a kernel that divides by the width meets a zero width.
void Nothing(KernelState&) {}

// The same degenerate object can fault in two ways: the arc of radius 0 is an invalid operation at
// its centre and a division by zero at other points. Rows with different points are therefore not
// duplicates.
const FaultCase kFaults[] = {
    {"CauchySegment of a point, elsewhere", DegenerateSegment,
     [](KernelState& k) { return Pure::CauchySegment(k, {0, 0}); }, TFault::InvalidOperation, kInvalid},
    {"CauchySegment of a point, on it", DegenerateSegment,
     [](KernelState& k) { return Pure::CauchySegment(k, {3, 4}); }, TFault::InvalidOperation, kInvalid},
    {"GaussSegment of a point", DegenerateSegment, [](KernelState& k) { return Pure::GaussSegment(k, {7, 9}); },
     TFault::InvalidOperation, kInvalid},
    {"GaussSegment of a point, on it", DegenerateSegment,
     [](KernelState& k) { return Pure::GaussSegment(k, {3, 4}); }, TFault::InvalidOperation, kInvalid},
    {"SkewedGauss of a point", DegenerateSegment, [](KernelState& k) { return Pure::SkewedGauss(k, {0, 0}); },
     TFault::InvalidOperation, kInvalid},
    {"FuzzyArc of radius 0, at the centre", ZeroRadiusArc,
     [](KernelState& k) { return Pure::FuzzyArc(k, {100, 100}); }, TFault::InvalidOperation, kInvalid},
    {"FuzzyArc of radius 0, elsewhere", ZeroRadiusArc, [](KernelState& k) { return Pure::FuzzyArc(k, {0, 0}); },
     TFault::DivisionByZero, kDivision},
    {"FuzzyArc of radius 0, next to the centre", ZeroRadiusArc,
     [](KernelState& k) { return Pure::FuzzyArc(k, {101, 100}); }, TFault::DivisionByZero, kDivision},
    {"SetSigma(0)",
     Nothing,
     [](KernelState& k) {
         // The setter itself must throw; the return after it only satisfies the signature.
         SetSigma(k, 0.0);
         return 0.0;
     },
     TFault::DivisionByZero, kDivision},
    {"Gauss1D before any width", Nothing, [](KernelState& k) { return Pure::Gauss1D(k, 1.0); },
     TFault::DivisionByZero, kDivision},
    {"overflow", Nothing, [](KernelState&) { return (R(1e308) * R(10.0)).Value(); }, TFault::Overflow, kOverflow},
    {"division by zero, then inf - inf",
     Nothing,
     [](KernelState&) {
         // The division throws at once, so the subtraction, itself an invalid operation, is not
         // reached. With the next case, where the invalid operation comes first, this shows that
         // order decides and not the kind of fault.
         const R inf = R(1.0) / R(0.0);
         return (inf - inf).Value();
     },
     TFault::DivisionByZero, kDivision},
    {"0/0, then 1/0",
     Nothing,
     [](KernelState&) {
         const R nan = R(0.0) / R(0.0);
         return (nan + R(1.0) / R(0.0)).Value();
     },
     TFault::InvalidOperation, kInvalid},
};

TEST_F(FloatFaults, EachFaultRaisesItsErrorWithItsMessage)
{
    for (const FaultCase& c : kFaults) {
        SCOPED_TRACE(c.what);
        // A new state for each case keeps a width set by an earlier one from hiding the fault of
        // Gauss1D before any width.
        KernelState state{};
        c.arrange(state);
        try {
            const double value = c.evaluate(state);
            ADD_FAILURE() << "no error, value " << value;
        } catch (const FloatingPointError& e) {
            EXPECT_EQ(e.Fault(), c.fault);
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST_F(FloatFaults, UnderflowAndInexactPassSilently)
{
    // The exact result, about 1e-435, is far below the smallest subnormal, 5e-324, and becomes 0.
    EXPECT_EQ(Exp(R(-1000.0)).Value(), 0.0);
    EXPECT_EQ((R(1e-300) * R(1e-300)).Value(), 0.0);
    EXPECT_EQ((R(1.0) / R(3.0)).Value(), 1.0 / 3.0);
    // The kernels underflow far from their object; that is not an error.
    SetSigma(k, 0.1);
    SetSegment(k, {0, 0}, {10, 0});
    // The point is 200 from the segment, or 2000 widths, where a Gaussian is 0 in a double. The
    // Cauchy kernel falls off much more slowly and must stay above 0.
    EXPECT_EQ(Pure::GaussSegment(k, {-200, 0.5}), 0.0);
    EXPECT_GT(Pure::CauchySegment(k, {300, 300}), 0.0);
}

TEST_F(FloatFaults, CleanEvaluationAfterAFaultSucceeds)
{
    DegenerateSegment(k);
    EXPECT_THROW(Pure::CauchySegment(k, {1, 1}), FloatingPointError);
    // Only the ends are replaced; the width of 1 set by DegenerateSegment stays in force for the
    // values below.
    SetSegment(k, {0, 0}, {10, 0});
    double value = -1;
    EXPECT_NO_THROW(value = Pure::CauchySegment(k, {5, 0}));
    // At the middle of a segment of length 10 and width 1 this is 5 / (pi * sqrt(26)). The
    // tolerance asks for seven correct decimals.
    EXPECT_NEAR(value, 0.3121285, 0.5e-7);
    EXPECT_NO_THROW(value = Pure::GaussSegment(k, {5, 0}));
    // Slightly below 1 / sqrt(2 pi) = 0.3989423, because the segment ends 5 widths away on either
    // side.
    EXPECT_NEAR(value, 0.3989421, 0.5e-7);
}

// The processor's flags are the oracle: each checked operation must raise
// the fault that the plain operation flags, on every pair of a table of
// special and ordinary operands. Where the processor keeps no flags (a
// WebAssembly build), there is nothing to compare with.
TFault Flagged()
{
    // Underflow and inexact are not asked about, so an operation that flags only those counts as
    // None.
    if (std::fetestexcept(FE_INVALID)) return TFault::InvalidOperation;
    if (std::fetestexcept(FE_DIVBYZERO)) return TFault::DivisionByZero;
    if (std::fetestexcept(FE_OVERFLOW)) return TFault::Overflow;
    return TFault::None;
}

template <class Plain, class Checked>
void ExpectSameFault(const char* what, double a, double b, Plain plain, Checked checked)
{
    // The flags are sticky: without clearing them, an earlier operation's fault would be charged
    // to this one.
    std::feclearexcept(FE_ALL_EXCEPT);
    // Volatile operands and result make the operation happen at run time, between the clearing and
    // the reading of the flags; a folded constant would flag nothing.
    volatile double x = a, y = b;
    volatile auto result = plain(x, y);
    (void)result;
    const TFault flagged = Flagged();
    std::feclearexcept(FE_ALL_EXCEPT);
    TFault raised = TFault::None;
    try {
        // The result is dropped without a call to Value(), so the operation itself has to throw.
        checked(R(a), R(b));
    } catch (const FloatingPointError& e) {
        raised = e.Fault();
    }
    EXPECT_EQ(int(raised), int(flagged)) << what << " of " << a << " and " << b;
}

TEST_F(FloatFaults, CheckedOperationsRaiseWhatTheProcessorFlags)
{
#if !defined(FE_INVALID) || defined(__EMSCRIPTEN__)
    GTEST_SKIP() << "no floating-point flags to compare with";
#else
    const double inf = std::numeric_limits<double>::infinity();
    // The table holds both zeros, subnormals, the smallest normal and the largest double. 1e154
    // times itself still fits, while 1e154 times 1e300 overflows.
    const double operands[] = {0.0,   -0.0,   1.0,     -1.0, 3.0, 1e-310, 5e-324, 2.2250738585072014e-308,
                               1e154, 1e300, -1e308,  1.7976931348623157e308,  inf, -inf,
                               std::numeric_limits<double>::quiet_NaN()};
    for (double a : operands) {
        for (double b : operands) {
            ExpectSameFault("+", a, b, [](double x, double y) { return x + y; }, [](R x, R y) { return x + y; });
            ExpectSameFault("-", a, b, [](double x, double y) { return x - y; }, [](R x, R y) { return x - y; });
            ExpectSameFault("*", a, b, [](double x, double y) { return x * y; }, [](R x, R y) { return x * y; });
            ExpectSameFault("/", a, b, [](double x, double y) { return x / y; }, [](R x, R y) { return x / y; });
            // A quiet NaN passes through the arithmetic above without a flag, but an ordered
            // comparison with it is an invalid operation.
            ExpectSameFault("<", a, b, [](double x, double y) { return x < y; }, [](R x, R y) { return x < y; });
            ExpectSameFault("<=", a, b, [](double x, double y) { return x <= y; }, [](R x, R y) { return x <= y; });
            ExpectSameFault(">", a, b, [](double x, double y) { return x > y; }, [](R x, R y) { return x > y; });
        }
        // The functions of one operand ignore the second, given as 0. The square root of -1 is
        // invalid, while that of -0.0 is -0.0 and raises nothing.
        ExpectSameFault("sqrt", a, 0, [](double x, double) { return std::sqrt(x); }, [](R x, R) { return Sqrt(x); });
        ExpectSameFault("exp", a, 0, [](double x, double) { return std::exp(x); }, [](R x, R) { return Exp(x); });
        // Both zeros give a division by zero here, and negative operands an invalid operation.
        ExpectSameFault("log", a, 0, [](double x, double) { return std::log(x); }, [](R x, R) { return Log(x); });
        ExpectSameFault("atan", a, 0, [](double x, double) { return std::atan(x); }, [](R x, R) { return Atan(x); });
    }
#endif
}

}  // namespace
