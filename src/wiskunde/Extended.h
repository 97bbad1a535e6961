// The x87's extended precision in software.
//
// A few steps of the pictures are defined in the x87's 80-bit format: a
// 64-bit significand, every operation rounded half to even, and a second
// rounding when the result is stored as a double. `long double` is that
// format only on x86 (binary128 on ARM64, absent in WebAssembly), so these
// steps are computed here from integer arithmetic and IEEE double operations,
// with the x87's results bit for bit on every machine: its NaNs, its
// infinities and the first fault it raises included.
//
// Two layers:
// - TExtended: a software extended number with +, -, *, / rounded half to
//   even, the store to double and lrint, as the x87 does them. It is the
//   reference of everything below and the slow path of the fast steps.
// - The arc's and the polar angle's steps, called once or more per pixel.
//   Each forms its exact result as an unevaluated sum of doubles (Dekker's
//   exact product, Knuth's exact sum: DoubleDouble.inl) and returns the
//   double nearest to it. That is the x87's result unless the 64-bit
//   rounding lands exactly on a halfway point between two doubles, where
//   the second rounding then goes to the even neighbour: only results within
//   a hair of such a point (about one in a thousand) take the slow path, as
//   do non-finite, huge and tiny operands. The same steps run on every
//   machine, x86-64 included (the x87 itself would save under 10 % of an
//   arc render: docs/BENCHMARKS.md).
//
// Faults: every `fault` argument is set only while it is still None, to the
// first invalid operation, division by zero or overflow the x87 would raise,
// in program order. Underflow, denormal and inexact results are not faults.
// None of these routines raises a floating-point flag of its own other than
// inexact or underflow: the fault comes back in the argument, never in the
// processor's flags.
//
// The extended exponent is not bounded: the routines here start from doubles
// and take at most two steps, which never leave the x87's exponent range
// (2^-16382 to 2^16383), so its overflow and underflow never arise.
#pragma once

#include <cstdint>

#include "CheckedArithmetic.h"
#include "FloatFaults.h"

namespace Wiskunde {

struct TExtended {
    enum class TKind : std::uint8_t { Zero, Finite, Infinite, NaN };
    TKind Kind = TKind::Zero;
    bool Negative = false;
    // Finite: the value is Significand * 2^(Exponent - 63), bit 63 set, so
    // that it lies in [2^Exponent, 2^(Exponent + 1)). NaN: the register's
    // significand, integer bit and quiet bit (bits 63 and 62) set.
    std::int32_t Exponent = 0;
    std::uint64_t Significand = 0;
};

// pi and 2 pi as the x87 holds them: 3.1415926535897932385 and
// 6.283185307179586477 rounded to 64 bits (fldpi gives the same pi, and 2 pi
// is exactly twice it).
inline constexpr TExtended ExtendedPi{TExtended::TKind::Finite, false, 1, 0xC90FDAA22168C235u};
inline constexpr TExtended ExtendedTwoPi{TExtended::TKind::Finite, false, 2, 0xC90FDAA22168C235u};

// A double loaded into the x87 (fld m64): exact; a signalling NaN is made
// quiet and raises an invalid operation.
TExtended ExtendedOf(double x, TFault& fault);
TExtended ExtendedOf(std::int64_t n);

// The four operations, each rounded half to even to 64 bits. Both operands
// are in registers: of two NaNs the one with the larger significand wins (the
// positive one when they are equal); inf - inf, 0 * inf, 0 / 0 and inf / inf
// give the x87's default NaN and raise an invalid operation; x / 0 for a
// finite non-zero x gives an infinity and raises a division by zero.
TExtended Add(const TExtended& a, const TExtended& b, TFault& fault);
TExtended Subtract(const TExtended& a, const TExtended& b, TFault& fault);
TExtended Multiply(const TExtended& a, const TExtended& b, TFault& fault);
TExtended Divide(const TExtended& a, const TExtended& b, TFault& fault);

// The same with the second operand a double in memory (fadd m64 and its
// kin), as compilers write a step with a double operand: it differs from
// loading the double first only when a signalling NaN meets a NaN already in
// the register, which then wins.
TExtended Add(const TExtended& a, double b, TFault& fault);
TExtended Subtract(const TExtended& a, double b, TFault& fault);
TExtended Multiply(const TExtended& a, double b, TFault& fault);
TExtended Divide(const TExtended& a, double b, TFault& fault);

TExtended Negated(TExtended a);

// The store to a double (fst m64): rounded half to even to 53 bits, or to
// fewer where the double is subnormal; past the largest double it gives an
// infinity and raises an overflow. A NaN keeps its sign and the top of its
// significand.
double DoubleOf(const TExtended& x, TFault& fault);

// lrintl under the default rounding mode (fistp m64): the nearest integer,
// halves to even. A NaN, an infinity or a value outside the 64-bit range
// gives the integer indefinite, INT64_MIN, and raises an invalid operation.
std::int64_t RoundedToInteger(const TExtended& x, TFault& fault);

// The ordered comparison a < b (fcomi): false when either is a NaN, and then
// an invalid operation, even for a quiet NaN.
bool Less(const TExtended& a, const TExtended& b, TFault& fault);

// --- the picture's other extended steps -------------------------------------
// Each is the expression in its comment, evaluated as g++ writes it with
// long double as the x87's format. None can fault for the operands the
// program gives them; what a NaN or an infinity gives is stated.

// static_cast<double>(degrees * (pi / 180)) with pi/180 rounded to 64 bits:
// the arc's angle. Plain double differs at 38 of the 361 whole degrees; 180
// gives the double nearest pi, 360 the one nearest 2 pi.
double ExtendedRadiansOfDegrees(double degrees);

// lrintl((1.0L - d) * 255): the gray level of a density d in [0, 1], rounded
// half to even. Plain double gives 178 instead of 179 for the double nearest
// 0.3.
int ExtendedGrayLevel(double d);

// lrintl(sqrtl(2 * logl(256)) * sigma), truncated to int: the brute-force
// blur's radius. A NaN, infinite or huge width gives the 64-bit integer
// indefinite, whose low 32 bits are 0.
int ExtendedFuzzRadius(double sigma);

// --- the arc's and the polar angle's steps -----------------------------------
// Each is the expression in its comment with long double as the x87's
// format, Pi and TwoPi as above, evaluated as g++ writes it. The fast paths
// are inline, for the kernels that call them per pixel; the rest is out of
// line in Extended.cpp.

// static_cast<double>(-TwoPi * h): the exponent of the arc's lower bound l.
double ExtendedNegTwoPiTimes(double h, TFault& fault);

// static_cast<long double>(rho) < 1.0L / l: the band's upper test, against
// 1 / l unstored. l = 0 divides by zero; a NaN operand makes the (ordered)
// comparison an invalid operation.
bool ExtendedBelowReciprocal(double rho, double l, TFault& fault);

// static_cast<double>((a + static_cast<long double>(2 * i) * Pi) / w) for i
// in {-1, 0, 1}: the arguments of the arc's wrapped normal distribution, a
// being o or o - ArcAngle.
double ExtendedTurnsQuotient(double a, int i, double w, TFault& fault);

// static_cast<double>(Pi - a) and static_cast<double>(a + TwoPi): the polar
// angle's reflection and its turn. Neither can overflow, and a NaN in the
// register raises nothing; only a signalling NaN operand could fault, and no
// arithmetic makes one, so they report nothing.
double ExtendedPiMinus(double a);
double ExtendedPlusTwoPi(double a);

// static_cast<long double>(a) >= TwoPi (fcomi): a NaN gives false and an
// invalid operation.
bool ExtendedAtLeastTwoPi(double a, TFault& fault);

// --- implementation ---------------------------------------------------------

namespace ExtendedDetail {

// The slow paths: the software extended number, step by step as g++ writes
// each expression (its loads and memory operands decide which NaN wins and
// which fault comes first).
double NegTwoPiTimesStepwise(double h, TFault& fault);
bool BelowReciprocalStepwise(double rho, double l, TFault& fault);
double TurnsQuotientStepwise(double a, int i, double w, TFault& fault);
double PiMinusStepwise(double a);
double PlusTwoPiStepwise(double a);

inline constexpr std::uint64_t SignBit = std::uint64_t(1) << 63;
inline constexpr std::uint64_t FractionMask = (std::uint64_t(1) << 52) - 1;

constexpr std::uint64_t BitsOf(double x) { return __builtin_bit_cast(std::uint64_t, x); }
constexpr double DoubleOfBits(std::uint64_t b) { return __builtin_bit_cast(double, b); }
// Magnitude tests on the bit patterns never raise a flag, NaNs and
// infinities included (their patterns lie above every finite one).
constexpr std::uint64_t MagnitudeBitsOf(double x) { return BitsOf(x) & ~SignBit; }

// [2^-400, 2^400]: products, quotients and their error terms stay normal.
inline constexpr std::uint64_t ModerateLow = BitsOf(0x1p-400), ModerateHigh = BitsOf(0x1p400);
constexpr bool Moderate(std::uint64_t magnitude) { return magnitude - ModerateLow <= ModerateHigh - ModerateLow; }

// pi and 2 pi as the sums of a double and the rest of their 64 bits:
// 0x1.921fb54442d18p+1 + 0x1.1a8p-53 = 0xc.90fdaa22168c235p-2.
inline constexpr double PiHi = 0x1.921fb54442d18p+1, PiLo = 0x1.1a8p-53;
inline constexpr double TwoPiHi = 2 * PiHi, TwoPiLo = 2 * PiLo;
// 2pi lies strictly between two doubles; the upper one is the first at or
// above it.
inline constexpr double FirstAtLeastTwoPi = 0x1.921fb54442d19p+2;

#include "DoubleDouble.inl"
#include "ExtendedSteps.inl"

using TPair = TPairOf<double>;
using TScalarSteps = TScalarKit<double>;
inline constexpr TPair TwoPiHiParts = Split(TwoPiHi);

// An exact step's result, false where only the slow path knows it.
inline bool Settled(const TExactStepOf<TScalarSteps>& step, double& result)
{
    result = step.Value;
    return !step.Slow;
}

// The exact fast paths in double-double arithmetic: true with the x87's
// result, or false where only the stepwise slow path knows (and where every
// fault is). These are what every machine runs; on x86-64 the differential
// test compares them with the x87.
inline bool NegTwoPiTimesExact(double h, double& result)
{
    VORMWAAS_EXACT_DOUBLES
    if (Moderate(MagnitudeBitsOf(h))) {
        // 2pi h = TwoPiHi h + TwoPiLo h: the first exactly, the second to
        // within 2^-53 of a term 2^-52 below the product.
        const TPair p = TwoProduct(h, TwoPiHi, Split(h), TwoPiHiParts);
        const TPair x = FastTwoSum(p.Hi, p.Lo + h * TwoPiLo);
        result = -x.Hi;
        return ClearOfHalfway(x);
    }
    return false;
}

inline bool BelowReciprocalExact(double rho, double l, bool& result)
{
    VORMWAAS_EXACT_DOUBLES
    // rho < 1/l for l > 0 is rho l < 1; rounding 1/l to 64 bits can move it
    // past rho only when rho l is within 2^-63 of 1, and rho * l in double is
    // within 2^-53 of rho l: so away from 1 the double product decides.
    if (BitsOf(rho) <= ModerateHigh && Moderate(BitsOf(l))) {
        const double p = rho * l;
        result = p < 1;
        return p < 1 - 0x1p-50 || p > 1 + 0x1p-50;
    }
    return false;
}

inline bool TurnsQuotientExact(double a, int i, double w, double& result)
{
    VORMWAAS_EXACT_DOUBLES
    if (!(i >= -1 && i <= 1 && MagnitudeBitsOf(a) < BitsOf(0x1p30) && Moderate(BitsOf(w)))) return false;
    const double inverse = 1 / w;
    const TPair wParts = Split(w);
    if (i < 0) return Settled(TurnsQuotientOf<TScalarSteps, -1>(a, w, inverse, wParts), result);
    if (i == 0) return Settled(TurnsQuotientOf<TScalarSteps, 0>(a, w, inverse, wParts), result);
    return Settled(TurnsQuotientOf<TScalarSteps, 1>(a, w, inverse, wParts), result);
}

// c + a for |a| < 2^30.
inline bool SumWithConstantExact(double a, double cHi, double cLo, double& result)
{
    return MagnitudeBitsOf(a) < BitsOf(0x1p30) && Settled(SumWithConstant<TScalarSteps>(a, cHi, cLo), result);
}
inline bool PiMinusExact(double a, double& result) { return SumWithConstantExact(-a, PiHi, PiLo, result); }
inline bool PlusTwoPiExact(double a, double& result) { return SumWithConstantExact(a, TwoPiHi, TwoPiLo, result); }


}  // namespace ExtendedDetail

inline double ExtendedNegTwoPiTimes(double h, TFault& fault)
{
    double result;
    if (ExtendedDetail::NegTwoPiTimesExact(h, result)) return result;
    return ExtendedDetail::NegTwoPiTimesStepwise(h, fault);
}

inline bool ExtendedBelowReciprocal(double rho, double l, TFault& fault)
{
    bool result;
    if (ExtendedDetail::BelowReciprocalExact(rho, l, result)) return result;
    return ExtendedDetail::BelowReciprocalStepwise(rho, l, fault);
}

inline double ExtendedTurnsQuotient(double a, int i, double w, TFault& fault)
{
    double result;
    if (ExtendedDetail::TurnsQuotientExact(a, i, w, result)) return result;
    return ExtendedDetail::TurnsQuotientStepwise(a, i, w, fault);
}

inline double ExtendedPiMinus(double a)
{
    double result;
    if (ExtendedDetail::PiMinusExact(a, result)) return result;
    return ExtendedDetail::PiMinusStepwise(a);
}

inline double ExtendedPlusTwoPi(double a)
{
    double result;
    if (ExtendedDetail::PlusTwoPiExact(a, result)) return result;
    return ExtendedDetail::PlusTwoPiStepwise(a);
}

inline bool ExtendedAtLeastTwoPi(double a, TFault& fault)
{
    using namespace ExtendedDetail;
    // fldl a; fcomip: a NaN is an invalid operation.
    if (MagnitudeBitsOf(a) > (std::uint64_t(0x7FF) << 52)) {
        if (fault == TFault::None) fault = TFault::InvalidOperation;
        return false;
    }
    return a >= FirstAtLeastTwoPi;
}

}  // namespace Wiskunde
