// The program's own exp, log, atan, hypot, sine and cosine.
//
// Each is a fixed sequence of IEEE 754 basic operations (+ - * / and the
// square root on doubles, each correctly rounded) and integer steps on the bits, with no fused
// multiply-add (the build says -ffp-contract=off) and no call into the C
// library. So every machine that rounds doubles by IEEE 754 gets the same
// bits from them, whatever its C library or processor; the C library's own
// functions differ by processor (with and without FMA) and by library.
//
// Results are what is promised. The floating-point flags they raise are those
// the operations raise on the way; the ones the fault model traps (invalid,
// division by zero, overflow) come exactly where IEEE 754 puts them: Exp
// overflows for x > 709.78, Log(0) divides by zero, Log of a negative number
// and of -infinity is invalid. A quiet NaN passes through without a flag.
#pragma once

namespace Wiskunde {

// e^x, bit for bit the C library's exp of glibc 2.36 in its variant without
// fused multiply-add (what an x86-64 without FMA runs; the algorithm is
// Szabolcs Nagy's of ARM's optimized-routines): x = k ln2/128 + r, a table of
// 2^(k/128) (ExpTable.h) and a degree-5 polynomial for e^r, the special paths
// for |x| < 2^-54 (1 + x), |x| >= 512 (scaled into range, down into the
// subnormals with a single rounding) and |x| >= 1024, infinities and NaN.
// Error below 0.52 ulp (the library's own bound: 0.511 ulp without FMA; the
// largest measured against MPFR on 10 million values of -x^2/2 down to -800
// is 0.5077 ulp, with 99.914 % of results correctly rounded).
double Exp(double x);

// The natural logarithm, for every double: Log(0) = -inf, Log(negative) and
// Log(-inf) = NaN, Log(+inf) = +inf, subnormals scaled by 2^52 first.
//
// x = 2^k z with z in [0.708, 1.416), split into 256 pieces by the bits; piece
// i has a reciprocal invc with 26 significant bits near 1/z, and
// log x = k ln2 + log(1/invc) + log1p(r), r = z invc - 1. As in fdlibm and
// glibc's table log, but every step that loses precision there is made exact
// here: z is split into a 26-bit and a 27-bit part so that both products with
// invc are exact, r is kept as a double-double (TwoSum), k ln2_hi + log(1/invc)_hi
// is exact by construction of the table (both multiples of 2^-42), and the
// first addition is a Fast2Sum; the low parts and the Taylor polynomial of
// log1p(r) - r (|r| <= 2^-9, degree 8, truncation below 2^-72 |r|) are added
// in one final rounding. Tables: tools/make-elementary-tables.py (mpmath).
//
// Error: below 0.5 + 2^-9 ulp by analysis (the largest term left out is the
// rounding of r^2 where k = 0 and the piece is 1's or its neighbour's, at most
// 2^-10 ulp there; elsewhere the terms left out stay far smaller). Measured
// against MPFR (bench/ElementaryAccuracy.cpp, docs/BENCHMARKS.md) on 10
// million inputs each uniform in the bits and from the arc's range of rho:
// largest error 0.49999 ulp, every result correctly rounded; on 10 million
// in 1 +- 2^-6: largest error 0.50091 ulp, 601 results (0.006 %) one ulp off
// the correctly rounded one.
double Log(double x);

// The arc tangent, for every double: Atan(+-inf) = +-pi/2 rounded, Atan(NaN)
// = NaN, |x| < 2^-27 gives x (the correctly rounded result).
//
// For |x| > 1, atan|x| = pi/2 - atan(y) with y = 1/|x| as a double-double
// (Dekker's exact product gives the remainder of the division). Then y is
// reduced with c = i/64 nearest to it: atan y = atan c + atan t, t = (y - c)
// / (1 + y c), |t| <= 1/128, the classical addition formula (as in fdlibm's
// atan, with a finer table). y - c is exact (Sterbenz), 1 + y c is an exact
// pair because c has 7 bits, and the quotient t is kept as a double-double
// (one division, the remainder by Dekker's product). atan t - t is its Taylor
// polynomial to t^9 (truncation below 2^-73 |t|). The table of atan(i/64) and
// pi/2 - atan(i/64) as pairs: tools/make-elementary-tables.py (mpmath).
//
// Error: below 0.5 + 2^-12 ulp by analysis (the roundings left out add up to
// about 2^-66 of the result, the largest being those of the polynomial). Measured against MPFR
// (bench/ElementaryAccuracy.cpp, docs/BENCHMARKS.md) on 10 million inputs
// uniform in the bits and 10 million in [-1, 1]: largest error 0.500001 ulp,
// one result of the 20 million one ulp off the correctly rounded one.
double Atan(double x);

// sqrt(x^2 + y^2), correctly rounded for every pair of doubles, with IEEE
// 754's special values: an infinite operand gives +inf even beside a NaN,
// otherwise a NaN gives NaN; hypot(x, 0) = |x|.
//
// The squares are formed exactly as pairs (Dekker's product, after scaling
// by 2^-600 or 2^600 away from overflow and underflow), the square root of
// their rounded sum is within an ulp or two, and one Newton step on the sum
// as a pair gives the root to about 2^-100: its nearest double is the result
// unless it lies within 2^-11 ulp of a halfway point. There, and in the
// subnormals (rounded once, on their own grid), a correction step compares
// the squares of the midpoints on either side with the exact sum of squares
// (Shewchuk's expansion, exact) until the result is the nearest double, ties
// to even.
double Hypot(double x, double y);

// sin x and cos x for |x| < 2^20, which holds every angle the program draws
// (an arc's [0, 2 pi]); beyond that, and for infinities and NaN, both are NaN.
//
// x = k pi/2 + r, |r| <= pi/4, with pi/2 in four pieces of which k times the
// first three is exact (Cody and Waite's reduction, r kept as a pair), then
// the Taylor series of sin r and cos r: the terms to r^7 and r^6 in
// double-double, the rest (below 2^-12 of the result) in double. Error: about
// 2^-72 of the result before its last rounding, so it is the correctly
// rounded one unless the true value lies that close to a halfway point
// between two doubles (measured against MPFR: ElementaryTest).
void SinCos(double x, double& sine, double& cosine);

}  // namespace Wiskunde
