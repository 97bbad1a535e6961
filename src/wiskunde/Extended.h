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
// Three layers:
// - TExtended: a software extended number with +, -, *, / rounded half to
//   even, the store to double and lrint, as the x87 does them. It is the
//   reference of everything below and the slow path of the fast steps.
// - The arc's and the polar angle's steps, called once or more per pixel.
//   Each forms its exact result as an unevaluated sum of doubles (Dekker's
//   exact product, Knuth's exact sum) and returns the double nearest to it.
//   That is the x87's result unless the 64-bit rounding lands exactly on a
//   halfway point between two doubles, where the second rounding then goes
//   to the even neighbour: only results within a hair of such a point (about
//   one in a thousand) take the slow path, as do non-finite, huge and tiny
//   operands.
// - On x86-64 (VORMWAAS_X87_FAST_PATH, the default there) the x87 itself is
//   the fast path of the arc's steps, for the same operands: the software
//   form costs about a fifth of the arc kernel's time (some 15 % of the
//   windows' arc render), the x87 nothing, and both give the same bits (the
//   differential test runs both).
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
// Dekker's product and Knuth's sum are exact only when every operation is
// rounded on its own, to double: no contraction into fused multiply-adds (the
// build says -ffp-contract=off, and clang is told again in every function
// here) and no excess precision.
#if defined(__clang__)
#define VORMWAAS_EXACT_DOUBLES _Pragma("clang fp contract(off)")
#else
#define VORMWAAS_EXACT_DOUBLES
#endif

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

// An unevaluated sum Hi + Lo of two doubles.
struct TPair {
    double Hi, Lo;
};

// Knuth's TwoSum: a + b = Hi + Lo exactly, Hi the double nearest.
inline TPair TwoSum(double a, double b)
{
    VORMWAAS_EXACT_DOUBLES
    const double s = a + b;
    const double bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

// Dekker's FastTwoSum: the same when |a| >= |b| (or a is 0).
inline TPair FastTwoSum(double a, double b)
{
    VORMWAAS_EXACT_DOUBLES
    const double s = a + b;
    return {s, b - (s - a)};
}

// Veltkamp's split of a into two halves of 26 bits each: a = Hi + Lo.
constexpr TPair Split(double a)
{
    VORMWAAS_EXACT_DOUBLES
    const double c = 134217729.0 * a;  // 2^27 + 1
    const double hi = c - (c - a);
    return {hi, a - hi};
}

// Dekker's TwoProduct: a * b = Hi + Lo exactly, Hi the double nearest, as
// long as neither the split nor the partial products leave the range of
// normal doubles (|a|, |b| below 2^995, the product above 2^-969).
inline TPair TwoProduct(double a, double b, TPair aParts, TPair bParts)
{
    VORMWAAS_EXACT_DOUBLES
    const double p = a * b;
    const double e = (((aParts.Hi * bParts.Hi - p) + aParts.Hi * bParts.Lo) + aParts.Lo * bParts.Hi) +
                     aParts.Lo * bParts.Lo;
    return {p, e};
}

// The x87 rounds the exact result x to 64 bits and then to a double. The
// double nearest x is the same, except where the first rounding lands exactly
// on a halfway point between two doubles: x would then have been within half
// a 64-bit unit (2^-12 of a double's unit) of that point. Hi + Lo is x to
// within 2^-100 relative, Hi the double nearest; when a Lo grown by 2^-10
// still rounds back to Hi, x lies at least 2^-11 units from the halfway point
// on Lo's side, and the point on the other side is a quarter unit away or
// more, so Hi is the x87's double. Needs Hi normal and Lo not subnormal
// unless 0.
inline bool ClearOfHalfway(TPair x)
{
    VORMWAAS_EXACT_DOUBLES
    return x.Hi + x.Lo * (1 + 0x1p-10) == x.Hi;
}

// pi and 2 pi as the sums of a double and the rest of their 64 bits:
// 0x1.921fb54442d18p+1 + 0x1.1a8p-53 = 0xc.90fdaa22168c235p-2.
inline constexpr double PiHi = 0x1.921fb54442d18p+1, PiLo = 0x1.1a8p-53;
inline constexpr double TwoPiHi = 2 * PiHi, TwoPiLo = 2 * PiLo;
inline constexpr TPair TwoPiHiParts = Split(TwoPiHi);
// 2pi lies strictly between two doubles; the upper one is the first at or
// above it.
inline constexpr double FirstAtLeastTwoPi = 0x1.921fb54442d19p+2;

// round(round64(c + a)) for a constant c = cHi + cLo whose low part is its
// bits beyond a double, |a| < 2^30, and c + a never within 2^-60 of 0: Hi of
// TwoSum(cHi, a) plus an error that its low part and cLo carry within a few
// units of 2^-53 of it. False where only the slow path knows.
inline bool SumWithConstant(double a, double cHi, double cLo, double& result)
{
    VORMWAAS_EXACT_DOUBLES
    if (!(MagnitudeBitsOf(a) < BitsOf(0x1p30))) return false;
    const TPair s = TwoSum(cHi, a);
    const TPair x = TwoSum(s.Hi, s.Lo + cLo);
    result = x.Hi;
    return ClearOfHalfway(x);
}

// The exact fast paths in double-double arithmetic: true with the x87's
// result, or false where only the stepwise slow path knows (and where every
// fault is). These are what every machine runs; on x86-64 they are tested
// against the x87 even where the x87 itself is the fast path.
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
    if (i >= -1 && i <= 1 && MagnitudeBitsOf(a) < BitsOf(0x1p30) && Moderate(BitsOf(w))) {
        // t = a + 2 i pi rounded to 64 bits, exactly as th + tl.
        double th = 0, tl = 0;
        bool exact = true;
        if (i == 0) {
            // (+0) + a: a negative zero becomes +0, as on the x87.
            th = a + 0.0;
            if (th == 0) {  // +0 / w
                result = th;
                return true;
            }
            exact = MagnitudeBitsOf(th) >= ModerateLow;
        } else {
            const double cHi = i > 0 ? TwoPiHi : -TwoPiHi, cLo = i > 0 ? TwoPiLo : -TwoPiLo;
            const TPair s = TwoSum(a, cHi);
            const std::uint64_t sMagnitude = MagnitudeBitsOf(s.Hi);
            if (sMagnitude < BitsOf(4.0)) {
                // |a| > 2: a and cHi are multiples of 2^-51, so s.Lo = 0, and
                // s + cLo is a multiple of 2^-61 below 8: 64 bits hold it.
                const TPair t = TwoSum(s.Hi, cLo);
                th = t.Hi;
                tl = t.Lo;
            } else if ((sMagnitude & FractionMask) == 0) {
                exact = false;  // s a power of two: x may lie in the binade below
            } else {
                // x = s.Hi + s.Lo + cLo lies in s.Hi's binade [2^E, 2^(E+1)),
                // where 64 bits are a grid of 2^(E-63) that s.Hi is on (with
                // an even multiple). Adding C = 1.5 * 2^(E-11), whose unit is
                // that grid, rounds the small rest to it, halves to even.
                // For E = 2 cLo is on the grid and goes in first; above, a is
                // at least 1.7, so s.Lo and cLo are multiples of 2^-61 and
                // their sum is exact.
                const int E = int(sMagnitude >> 52) - 1023;
                const double C = DoubleOfBits((std::uint64_t(E - 11 + 1023) << 52) | (std::uint64_t(1) << 51));
                const double u = E == 2 ? (cLo + C) + s.Lo : (s.Lo + cLo) + C;
                const TPair t = FastTwoSum(s.Hi, u - C);
                th = t.Hi;
                tl = t.Lo;
            }
        }
        if (exact) {
            // t / w to within 2^-100: q1 near t/w, the rest of th exactly
            // (Dekker), tl added, and the correction by the same reciprocal.
            const double inverse = 1 / w;
            const double q1 = th * inverse;
            const TPair p = TwoProduct(q1, w, Split(q1), Split(w));
            const double rest = ((th - p.Hi) - p.Lo) + tl;
            const TPair q = FastTwoSum(q1, rest * inverse);
            result = q.Hi;
            return ClearOfHalfway(q);
        }
    }
    return false;
}

inline bool PiMinusExact(double a, double& result) { return SumWithConstant(-a, PiHi, PiLo, result); }
inline bool PlusTwoPiExact(double a, double& result) { return SumWithConstant(a, TwoPiHi, TwoPiLo, result); }

#if VORMWAAS_X87_FAST_PATH && (defined(__x86_64__) || defined(__i386__))
// The documented x86 fast path: on x86-64 the x87 itself takes the arc's
// steps, where its operands are such that no step can fault (the same
// windows as the exact paths). The software form above costs more than a
// tenth of the windows' arc render (docs/BENCHMARKS.md); the x87 gives the
// same bits, which the differential test proves. Everything else, and every
// other machine, takes the software form.
inline constexpr long double X87Pi = 3.1415926535897932385L;
inline constexpr long double X87TwoPi = 6.283185307179586477L;

inline bool NegTwoPiTimesX87(double h, double& result)
{
    if (!Moderate(MagnitudeBitsOf(h))) return false;
    result = static_cast<double>(-X87TwoPi * h);
    return true;
}
inline bool BelowReciprocalX87(double rho, double l, bool& result)
{
    if (!(BitsOf(rho) <= ModerateHigh && Moderate(BitsOf(l)))) return false;
    result = static_cast<long double>(rho) < 1.0L / l;
    return true;
}
inline bool TurnsQuotientX87(double a, int i, double w, double& result)
{
    if (!(i >= -1 && i <= 1 && MagnitudeBitsOf(a) < BitsOf(0x1p30) && Moderate(BitsOf(w)))) return false;
    const long double turns = 2 * i * X87Pi;
    result = static_cast<double>((turns + a) / w);
    return true;
}
inline bool PiMinusX87(double a, double& result)
{
    if (!(MagnitudeBitsOf(a) < BitsOf(0x1p30))) return false;
    result = static_cast<double>(X87Pi - a);
    return true;
}
inline bool PlusTwoPiX87(double a, double& result)
{
    if (!(MagnitudeBitsOf(a) < BitsOf(0x1p30))) return false;
    result = static_cast<double>(a + X87TwoPi);
    return true;
}
#define VORMWAAS_EXTENDED_FAST(step) step##X87
#else
#define VORMWAAS_EXTENDED_FAST(step) step##Exact
#endif

}  // namespace ExtendedDetail

inline double ExtendedNegTwoPiTimes(double h, TFault& fault)
{
    double result;
    if (ExtendedDetail::VORMWAAS_EXTENDED_FAST(NegTwoPiTimes)(h, result)) return result;
    return ExtendedDetail::NegTwoPiTimesStepwise(h, fault);
}

inline bool ExtendedBelowReciprocal(double rho, double l, TFault& fault)
{
    bool result;
    if (ExtendedDetail::VORMWAAS_EXTENDED_FAST(BelowReciprocal)(rho, l, result)) return result;
    return ExtendedDetail::BelowReciprocalStepwise(rho, l, fault);
}

inline double ExtendedTurnsQuotient(double a, int i, double w, TFault& fault)
{
    double result;
    if (ExtendedDetail::VORMWAAS_EXTENDED_FAST(TurnsQuotient)(a, i, w, result)) return result;
    return ExtendedDetail::TurnsQuotientStepwise(a, i, w, fault);
}

inline double ExtendedPiMinus(double a)
{
    double result;
    if (ExtendedDetail::VORMWAAS_EXTENDED_FAST(PiMinus)(a, result)) return result;
    return ExtendedDetail::PiMinusStepwise(a);
}

inline double ExtendedPlusTwoPi(double a)
{
    double result;
    if (ExtendedDetail::VORMWAAS_EXTENDED_FAST(PlusTwoPi)(a, result)) return result;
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
