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
//   exact product, Knuth's exact sum) and returns the double nearest to it.
//   That is the x87's result unless the 64-bit rounding lands exactly on a
//   halfway point between two doubles, where the second rounding then goes
//   to the even neighbour: only results within a hair of such a point (about
//   one in a thousand) take the slow path, as do non-finite, huge and tiny
//   operands.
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
// format, Pi and TwoPi as above, evaluated as g++ writes it.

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

}  // namespace Wiskunde
