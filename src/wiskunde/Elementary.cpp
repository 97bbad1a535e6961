#include "Elementary.h"

#include <bit>
#include <cstdint>

#include "ElementaryTableBits.h"
#include "ElementaryTables.h"
#include "Extended.h"
#include "ExpSteps.h"
#include "ExpTable.h"

namespace Wiskunde {
namespace {

// The double-double kit and the table paths of Log and Atan, shared with
// the vector units.
using namespace ExtendedDetail;
#include "ElementarySteps.inl"

// The builtin, as std::bit_cast is missing from the page compiler's libc++.
inline std::uint64_t Bits(double x) { return __builtin_bit_cast(std::uint64_t, x); }
inline double FromBits(std::uint64_t w) { return __builtin_bit_cast(double, w); }

// v, as the compiler cannot see it: g++ folds a constant product such as
// 2^769 * 2^769 to infinity at compile time and so loses the overflow flag
// the run-time multiplication raises. Only on the rare special paths.
inline double Opaque(double v)
{
    volatile double held = v;
    return held;
}

// --- exp --------------------------------------------------------------------
// glibc 2.36's sysdeps/ieee754/dbl-64/e_exp.c with its constants
// (e_exp_data.c): every multiply and add of the C source in the order it is
// written, none fused, as the C library's variant for processors without FMA
// compiles it.

inline std::uint32_t Top12(double x) { return std::uint32_t(Bits(x) >> 52); }

// |x| in [512, 1024): the scale 2^(k/128) may fall out of the exponent range,
// so it is built 2^1009 lower (k > 0) or 2^1022 higher (k < 0) and the result
// scaled back. Towards the subnormals the sum is first rounded against 1.0 to
// the precision the subnormal keeps, so that it is rounded only once.
double ExpSpecialCase(double tmp, std::uint64_t sbits, std::uint64_t ki)
{
    if ((ki & 0x80000000) == 0) {
        sbits -= std::uint64_t{1009} << 52;
        const double scale = FromBits(sbits);
        return 0x1p1009 * (scale + scale * tmp);
    }
    sbits += std::uint64_t{1022} << 52;
    const double scale = FromBits(sbits);
    double y = scale + scale * tmp;
    if (y < 1.0) {
        double lo = scale - y + scale * tmp;
        const double hi = 1.0 + y;
        lo = 1.0 - hi + y + lo;
        y = (hi + lo) - 1.0;
        if (y == 0.0) y = 0.0;  // never -0 (it could be in a directed rounding mode)
        // The underflow the library raises here explicitly.
        const double tiny = Opaque(0x1p-1022) * 0x1p-1022;
        (void)Opaque(tiny);
    }
    return 0x1p-1022 * y;
}

}  // namespace

double Exp(double x)
{
    using namespace ExpSteps;
    std::uint32_t abstop = Top12(x) & 0x7ff;
    if (abstop - Top12(Tiny) >= Top12(Large) - Top12(Tiny)) {
        if (abstop - Top12(Tiny) >= 0x80000000) return 1.0 + x;  // |x| < 2^-54, and 0
        if (abstop >= Top12(1024.0)) {
            if (Bits(x) == Bits(-__builtin_inf())) return 0.0;
            if (abstop >= Top12(__builtin_inf())) return 1.0 + x;  // +inf, NaN
            // 2^-767 squared underflows to 0, 2^769 squared overflows to
            // +inf, each raising its flag.
            const double y = Opaque(Bits(x) >> 63 ? UnderflowFactor : OverflowFactor);
            return y * y;
        }
        abstop = 0;  // |x| in [512, 1024): the special case below
    }
    const TExpReductionOf<TScalarSteps> e = ExpReduced<TScalarSteps>(x);
    if (abstop == 0) return ExpSpecialCase(e.tmp, e.scaleBits, e.kBits);
    const double scale = FromBits(e.scaleBits);
    return scale + scale * e.tmp;
}

// --- log --------------------------------------------------------------------

double Log(double x)
{
    using namespace ElementaryTables;
    std::uint64_t ix = Bits(x);
    // Below 2^-1022 (zero, subnormals), negative, infinite or NaN.
    if (ix - 0x0010000000000000 >= 0x7ff0000000000000 - 0x0010000000000000) {
        if (ix << 1 == 0) return -1.0 / (x * x);  // -inf, raising division by zero
        if (ix == Bits(__builtin_inf())) return x;
        if ((ix & 0x7ff0000000000000) == 0x7ff0000000000000 && (ix << 12) != 0) return x + x;  // NaN
        if (ix >> 63) return (x - x) / (x - x);  // negative and -inf: NaN, raising invalid
        ix = Bits(x * 0x1p52) - (std::uint64_t{52} << 52);  // subnormal: made normal
    }
    return LogOfNormalBits<TScalarSteps>(ix);
}

// --- atan -------------------------------------------------------------------

double Atan(double x)
{
    using namespace ElementaryTables;
    const std::uint64_t ix = Bits(x);
    const std::uint64_t ia = ix & 0x7fffffffffffffff;
    if (ia >= Bits(0x1p60)) {
        if (ia > Bits(__builtin_inf())) return x + x;  // NaN
        // pi/2 - atan(1/|x|) rounds to pi/2 from here on.
        return ix >> 63 ? -HalfPiHigh : HalfPiHigh;
    }
    if (ia < Bits(0x1p-27)) return x;  // |x^3/3| is below half an ulp of x
    const double ax = FromBits(ia);
    // y = yh + yl: |x| itself, or 1/|x| with its remainder for |x| > 1, whose
    // atan is taken from pi/2 (the table's rows from 65 on).
    double yh = ax, yl = 0.0;
    std::uint64_t row = 0;
    bool fromHalfPi = false;
    if (ax > 1.0) {
        yh = 1.0 / ax;
        const TPair p = High27Product<TScalarSteps>(yh, ax);
        yl = ((1.0 - p.Hi) - p.Lo) * yh;
        row = 65;
        fromHalfPi = true;
    }
    TAtanReductionOf<TScalarSteps> reduced = AtanReduced<TScalarSteps>(yh, yl);
    if (fromHalfPi) reduced.t = {-reduced.t.Hi, -reduced.t.Lo};
    const double y = AtanFromStep<TScalarSteps>(reduced.t, row + reduced.step);
    return ix >> 63 ? -y : y;
}


// --- hypot ------------------------------------------------------------------

namespace {

inline TPair ExactProduct(double a, double b) { return ExtendedDetail::TwoProduct(a, b, Split(a), Split(b)); }

// The sign of t[0] + ... + t[n-1], exactly: Shewchuk's growing expansion
// (each TwoSum exact), whose largest non-zero part carries the sign.
int SignOfExactSum(const double* t, int n)
{
    double parts[8];
    int count = 0;
    for (int i = 0; i < n; ++i) {
        double q = t[i];
        for (int j = 0; j < count; ++j) {
            const TPair s = TwoSum(q, parts[j]);
            parts[j] = s.Lo;
            q = s.Hi;
        }
        parts[count++] = q;
    }
    for (int j = count - 1; j >= 0; --j)
        if (parts[j] != 0) return parts[j] > 0 ? 1 : -1;
    return 0;
}

// The sign of a^2 + b^2 - (r + h)^2, exactly, for h a power of two (or its
// negative) no larger than half r's unit.
int SignAgainstSquare(TPair a2, TPair b2, double r, double h)
{
    const TPair r2 = ExactProduct(r, r);
    const double t[] = {a2.Hi, b2.Hi, -r2.Hi, a2.Lo, b2.Lo, -r2.Lo, -2 * h * r, -h * h};
    return SignOfExactSum(t, 8);
}

// The unit of a positive normal double.
inline double UnitOf(double r) { return FromBits((Bits(r) & 0x7ff0000000000000) - (std::uint64_t{52} << 52)); }

}  // namespace

double Hypot(double x, double y)
{
    double a = FromBits(Bits(x) & 0x7fffffffffffffff), b = FromBits(Bits(y) & 0x7fffffffffffffff);
    if (a == __builtin_inf() || b == __builtin_inf()) return __builtin_inf();
    if (a != a || b != b) return x + y;
    if (a < b) {
        const double t = a;
        a = b;
        b = t;
    }
    // b^2 / 2a is below a quarter of a's unit: a is the nearest double.
    if (b == 0 || b < a * 0x1p-28) return a;
    // Scaled by a power of two so that every square, product and error term
    // below is exact: away from overflow, and for tiny operands onto a grid
    // (2^-474 after scaling) whose squares stay on the doubles' grid.
    double scale = 1, unscale = 1, grid = 0;
    if (a > 0x1p510) {
        scale = 0x1p-600;
        unscale = 0x1p600;
    } else if (a < 0x1p-450) {
        scale = 0x1p600;
        unscale = 0x1p-600;
        grid = 0x1p-474;  // the subnormals' unit, scaled
    }
    a *= scale;
    b *= scale;
    const TPair a2 = ExactProduct(a, a), b2 = ExactProduct(b, b);
    const TPair sum = TwoSum(a2.Hi, b2.Hi);
    double r = __builtin_sqrt(sum.Hi);  // within an ulp or two of the root
    // Most roots: one Newton step on the sum of squares as a pair gives the
    // root to within about 2^-100, and unless that lies within 2^-11 ulp of
    // a halfway point its nearest double is the result.
    if (grid == 0 || r > 0x1p-421) {
        const TPair r2 = ExactProduct(r, r);
        const double residual = ((sum.Hi - r2.Hi) - r2.Lo) + (sum.Lo + (a2.Lo + b2.Lo));  // the first step exact
        const TPair root = FastTwoSum(r, residual / (2 * r));
        if (ExtendedDetail::ClearOfHalfway(root)) return root.Hi * unscale;
    }
    // The result's unit: r's own, or the subnormals' where that is coarser.
    const auto unitAt = [grid](double v) { return UnitOf(v) > grid ? UnitOf(v) : grid; };
    if (grid != 0 && UnitOf(r) < grid) r = (r + 0x1.8p-422) - 0x1.8p-422;  // onto the subnormal grid
    const auto odd = [&](double v) { return (static_cast<std::int64_t>(v / unitAt(v)) & 1) != 0; };
    // The rest: step up while the midpoint above lies below the true root,
    // down while the one below lies above it; a root on a midpoint goes to
    // the even neighbour.
    for (;;) {
        const double unit = unitAt(r);
        const int s = SignAgainstSquare(a2, b2, r, unit / 2);
        if (s > 0 || (s == 0 && odd(r)))
            r += unit;
        else
            break;
    }
    for (;;) {
        const double below = (Bits(r) & 0x000fffffffffffff) == 0 && UnitOf(r) / 2 >= grid ? UnitOf(r) / 2 : unitAt(r);
        const int s = SignAgainstSquare(a2, b2, r, -below / 2);
        if (s < 0 || (s == 0 && odd(r)))
            r -= below;
        else
            break;
    }
    return r * unscale;
}

// --- sine and cosine --------------------------------------------------------

namespace {

// Double-double steps: each result is a pair to within about 2^-104.
inline TPair Times(TPair a, TPair b)
{
    const TPair p = ExactProduct(a.Hi, b.Hi);
    return FastTwoSum(p.Hi, p.Lo + (a.Hi * b.Lo + a.Lo * b.Hi));
}

inline TPair Plus(TPair a, TPair b)
{
    const TPair s = TwoSum(a.Hi, b.Hi);
    return FastTwoSum(s.Hi, s.Lo + (a.Lo + b.Lo));
}

constexpr TPair PairOf(double v) { return {v, 0}; }

// 1/n! as pairs, n up to 22: n! is exact in a double, the quotient its
// nearest double, and the remainder of the division gives the low part.
struct TInverseFactorials {
    TPair Of[23];
    TInverseFactorials()
    {
        double f = 1;
        for (int n = 0; n <= 22; ++n) {
            f *= n > 1 ? n : 1;
            const double q = 1 / f;
            const TPair p = ExactProduct(q, f);
            Of[n] = {q, ((1 - p.Hi) - p.Lo) / f};
        }
    }
};

TPair InverseFactorial(int n)
{
    static const TInverseFactorials table;
    return table.Of[n];
}

// The Taylor coefficient of x^n in sin (n odd) or cos (n even): +-1/n!.
TPair TaylorCoefficient(int n)
{
    const TPair p = InverseFactorial(n);
    return (n / 2) % 2 ? TPair{-p.Hi, -p.Lo} : p;
}

// The sum of TaylorCoefficient(n) z^((n - lowest)/2) for n = lowest,
// lowest + 2, ..., highest. The terms beyond the fourth, below 2^-12 of the
// sum for |z| <= (pi/4)^2, are summed in double, the rest in double-double:
// the sum is within about 2^-72 of its value, so that sin and cos round
// correctly unless the true value lies that close to a halfway point.
TPair TaylorSum(TPair z, int lowest, int highest)
{
    double tail = 0;
    int n = highest;
    for (; n > lowest + 6; n -= 2) tail = TaylorCoefficient(n).Hi + z.Hi * tail;
    TPair sum = PairOf(tail);
    for (; n >= lowest; n -= 2) sum = Plus(TaylorCoefficient(n), Times(z, sum));
    return sum;
}

// sin r and cos r for |r| <= pi/4 given as a pair; the last terms, r^21/21!
// and r^22/22!, are below 2^-70 of the result.
double SinNear0(TPair r)
{
    const TPair s = Times(r, TaylorSum(Times(r, r), 1, 21));
    return s.Hi + s.Lo;
}

double CosNear0(TPair r)
{
    const TPair c = TaylorSum(Times(r, r), 0, 22);
    return c.Hi + c.Lo;
}

// pi/2 in pieces of 33, 33, 33 and 53 bits (mpmath, 400 bits): k times each
// of the first three is exact for k < 2^20; what is left out is below 2^-160.
constexpr double HalfPi1 = 0x1.921fb544p+0, HalfPi2 = 0x1.0b4611a6p-34, HalfPi3 = 0x1.3198a2ep-69,
                 HalfPi4 = 0x1.b839a252049c1p-104;

}  // namespace

void SinCos(double x, double& sine, double& cosine)
{
    const double ax = FromBits(Bits(x) & 0x7fffffffffffffff);
    if (!(ax < 0x1p20)) {  // NaN, infinite, or beyond the reduction's range
        sine = cosine = ax == __builtin_inf() ? x - x : x + __builtin_nan("");
        return;
    }
    if (ax < 0x1p-27) {  // x^3/6 and x^2/2 are below half an ulp
        sine = x;
        cosine = 1;
        return;
    }
    // x = k pi/2 + r, |r| <= pi/4 (a hair more where k is rounded), r as a pair.
    const double k = __builtin_trunc(x * 0x1.45f306dc9c883p-1 + (x < 0 ? -0.5 : 0.5));
    const double r1 = x - k * HalfPi1;  // exact: k HalfPi1 is, and lies within a factor 2 of x
    const TPair s2 = TwoSum(r1, -k * HalfPi2);
    const TPair s3 = TwoSum(s2.Hi, -k * HalfPi3);
    const TPair r = FastTwoSum(s3.Hi, (s2.Lo + s3.Lo) - k * HalfPi4);
    const double s = SinNear0(r), c = CosNear0(r);
    switch (static_cast<std::int64_t>(k) & 3) {
    case 0: sine = s; cosine = c; break;
    case 1: sine = c; cosine = -s; break;
    case 2: sine = -s; cosine = -c; break;
    default: sine = -c; cosine = s; break;
    }
}

}  // namespace Wiskunde
