#include "Extended.h"

#include <cfloat>
#include <cstring>

// Dekker's product and Knuth's sum are exact only when every operation is
// rounded on its own, to double: no contraction into fused multiply-adds (the
// build says -ffp-contract=off; clang also honours the pragma) and no excess
// precision.
#if defined(__clang__)
#pragma STDC FP_CONTRACT OFF
#endif
static_assert(FLT_EVAL_METHOD == 0, "double operations must round to double");

namespace Wiskunde {
namespace {

__extension__ typedef unsigned __int128 u128;  // a GCC and clang extension, hence the marker

using TKind = TExtended::TKind;

constexpr std::uint64_t SignBit = std::uint64_t(1) << 63;
constexpr std::uint64_t IntegerBit = std::uint64_t(1) << 63;
constexpr std::uint64_t QuietBit = std::uint64_t(1) << 62;
constexpr std::uint64_t FractionMask = (std::uint64_t(1) << 52) - 1;

// The x87's default NaN ("real indefinite"), the result of an invalid
// operation: negative, quiet, no payload. Stored, it is 0xFFF8000000000000.
constexpr TExtended DefaultNaN{TKind::NaN, true, 0, IntegerBit | QuietBit};

void Raise(TFault& fault, TFault what)
{
    if (fault == TFault::None) fault = what;
}

std::uint64_t BitsOf(double x)
{
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

double DoubleOfBits(std::uint64_t b)
{
    double x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

// Magnitude tests on the bit patterns: they never raise a flag, NaNs and
// infinities included (their patterns lie above every finite one).
std::uint64_t MagnitudeBitsOf(double x) { return BitsOf(x) & ~SignBit; }

bool IsSignallingNaN(double x)
{
    const std::uint64_t m = MagnitudeBitsOf(x);
    return m > (std::uint64_t(0x7FF) << 52) && !(m & (std::uint64_t(1) << 51));
}

constexpr TExtended ZeroOf(bool negative) { return {TKind::Zero, negative, 0, 0}; }
constexpr TExtended InfinityOf(bool negative) { return {TKind::Infinite, negative, 0, IntegerBit}; }

int BitLength(u128 v)
{
    const auto high = std::uint64_t(v >> 64), low = std::uint64_t(v);
    if (high != 0) return 128 - __builtin_clzll(high);
    if (low != 0) return 64 - __builtin_clzll(low);
    return 0;
}

// m * 2^e (m > 0) rounded half to even to a 64-bit significand.
TExtended Rounded(bool negative, u128 m, int e)
{
    int n = BitLength(m);
    std::uint64_t significand;
    if (n <= 64) {
        significand = std::uint64_t(m) << (64 - n);
    } else {
        const int shift = n - 64;
        u128 q = m >> shift;
        const u128 rest = m & ((u128(1) << shift) - 1), half = u128(1) << (shift - 1);
        if (rest > half || (rest == half && (q & 1))) ++q;
        if (q >> 64) {  // carried into the next power of two
            q >>= 1;
            ++n;
        }
        significand = std::uint64_t(q);
    }
    return {TKind::Finite, negative, e + n - 1, significand};
}

// Of two NaNs the x87 keeps the one with the larger significand, the positive
// one when they are equal; of one, that one. False when neither is a NaN.
bool PropagatedNaN(const TExtended& a, const TExtended& b, TExtended& result)
{
    const bool aNaN = a.Kind == TKind::NaN, bNaN = b.Kind == TKind::NaN;
    if (aNaN && bNaN) {
        if (a.Significand != b.Significand)
            result = a.Significand > b.Significand ? a : b;
        else
            result = {TKind::NaN, a.Negative && b.Negative, 0, a.Significand};
        return true;
    }
    if (aNaN || bNaN) {
        result = aNaN ? a : b;
        return true;
    }
    return false;
}

// -1, 0 or 1 as a is below, equal to or above b; neither is a NaN.
int Compare(const TExtended& a, const TExtended& b)
{
    if (a.Kind == TKind::Zero && b.Kind == TKind::Zero) return 0;
    if (a.Negative != b.Negative) return a.Negative ? -1 : 1;
    int magnitude = 0;  // |a| against |b|
    if (a.Kind != b.Kind)
        magnitude = a.Kind < b.Kind ? -1 : 1;  // Zero < Finite < Infinite
    else if (a.Kind == TKind::Finite) {
        if (a.Exponent != b.Exponent)
            magnitude = a.Exponent < b.Exponent ? -1 : 1;
        else if (a.Significand != b.Significand)
            magnitude = a.Significand < b.Significand ? -1 : 1;
    }
    return a.Negative ? -magnitude : magnitude;
}

// A step whose second operand is a double in memory: a signalling NaN there
// raises an invalid operation and, when the register already holds a NaN,
// gives way to it; otherwise the double is loaded as fld would.
template <class Step>
TExtended WithMemoryOperand(const TExtended& a, double b, TFault& fault, Step step)
{
    if (a.Kind == TKind::NaN && IsSignallingNaN(b)) {
        Raise(fault, TFault::InvalidOperation);
        return a;
    }
    return step(a, ExtendedOf(b, fault), fault);
}

// --- exact double-double arithmetic -------------------------------------------
// An unevaluated sum Hi + Lo of two doubles.
struct TPair {
    double Hi, Lo;
};

// Knuth's TwoSum: a + b = Hi + Lo exactly, Hi the double nearest.
inline TPair TwoSum(double a, double b)
{
    const double s = a + b;
    const double bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

// Dekker's FastTwoSum: the same when |a| >= |b| (or a is 0).
inline TPair FastTwoSum(double a, double b)
{
    const double s = a + b;
    return {s, b - (s - a)};
}

// Veltkamp's split of a into two halves of 26 bits each: a = Hi + Lo.
constexpr TPair Split(double a)
{
    const double c = 134217729.0 * a;  // 2^27 + 1
    const double hi = c - (c - a);
    return {hi, a - hi};
}

// Dekker's TwoProduct: a * b = Hi + Lo exactly, Hi the double nearest, as
// long as neither the split nor the partial products leave the range of
// normal doubles (|a|, |b| below 2^995, the product above 2^-969).
inline TPair TwoProduct(double a, double b, TPair aParts, TPair bParts)
{
    const double p = a * b;
    const double e = (((aParts.Hi * bParts.Hi - p) + aParts.Hi * bParts.Lo) + aParts.Lo * bParts.Hi) +
                     aParts.Lo * bParts.Lo;
    return {p, e};
}

inline TPair TwoProduct(double a, double b) { return TwoProduct(a, b, Split(a), Split(b)); }

// The x87 rounds the exact result x to 64 bits and then to a double. The
// double nearest x is the same, except where the first rounding lands exactly
// on a halfway point between two doubles: x would then have been within half
// a 64-bit unit (2^-12 of a double's unit) of that point. Hi + Lo is x to
// within 2^-100 relative, Hi the double nearest; when a Lo grown by 2^-10
// still rounds back to Hi, x lies at least 2^-11 units from the halfway point
// on Lo's side, and the point on the other side is a quarter unit away or
// more, so Hi is the x87's double. Needs Hi normal and Lo not subnormal
// unless 0.
inline bool ClearOfHalfway(TPair x) { return x.Hi + x.Lo * (1 + 0x1p-10) == x.Hi; }

// pi and 2 pi as the sums of a double and the rest of their 64 bits:
// 0x1.921fb54442d18p+1 + 0x1.1a8p-53 = 0xc.90fdaa22168c235p-2.
constexpr double PiHi = 0x1.921fb54442d18p+1, PiLo = 0x1.1a8p-53;
constexpr double TwoPiHi = 2 * PiHi, TwoPiLo = 2 * PiLo;
constexpr TPair TwoPiHiParts = Split(TwoPiHi);

// Operand windows of the fast paths, as bit patterns of magnitudes.
constexpr std::uint64_t Bits(double x)
{
    return __builtin_bit_cast(std::uint64_t, x);
}
// [2^-400, 2^400]: products, quotients and their error terms stay normal.
constexpr std::uint64_t ModerateLow = Bits(0x1p-400), ModerateHigh = Bits(0x1p400);
inline bool Moderate(std::uint64_t magnitude) { return magnitude - ModerateLow <= ModerateHigh - ModerateLow; }

// round(round64(c + a)) for a constant c = cHi + cLo whose low part is its
// bits beyond a double (|cLo| <= half a unit of cHi), |a| < 2^30, and c + a
// never within 2^-60 of 0: Hi of TwoSum(cHi, a) plus an error that its low
// part and cLo carry within a few units of 2^-53 of it. Returns false where
// only the slow path knows.
inline bool SumWithConstant(double a, double cHi, double cLo, double& result)
{
    if (!(MagnitudeBitsOf(a) < Bits(0x1p30))) return false;
    const TPair s = TwoSum(cHi, a);
    const TPair x = TwoSum(s.Hi, s.Lo + cLo);
    result = x.Hi;
    return ClearOfHalfway(x);
}

}  // namespace

// --- the software extended number ---------------------------------------------

TExtended ExtendedOf(double x, TFault& fault)
{
    const std::uint64_t bits = BitsOf(x);
    const bool negative = (bits & SignBit) != 0;
    const int biased = int((bits >> 52) & 0x7FF);
    const std::uint64_t fraction = bits & FractionMask;
    if (biased == 0x7FF) {
        if (fraction == 0) return InfinityOf(negative);
        if (!(fraction & (std::uint64_t(1) << 51))) Raise(fault, TFault::InvalidOperation);
        return {TKind::NaN, negative, 0, IntegerBit | QuietBit | (fraction << 11)};
    }
    if (biased == 0) {
        if (fraction == 0) return ZeroOf(negative);
        return Rounded(negative, fraction, -1074);  // subnormal: exact
    }
    return Rounded(negative, fraction | (std::uint64_t(1) << 52), biased - 1075);
}

TExtended ExtendedOf(std::int64_t n)
{
    if (n == 0) return ZeroOf(false);
    const bool negative = n < 0;
    const std::uint64_t magnitude = negative ? std::uint64_t(0) - std::uint64_t(n) : std::uint64_t(n);
    return Rounded(negative, magnitude, 0);
}

TExtended Negated(TExtended a)
{
    a.Negative = !a.Negative;
    return a;
}

TExtended Add(const TExtended& a, const TExtended& b, TFault& fault)
{
    TExtended nan;
    if (PropagatedNaN(a, b, nan)) return nan;
    if (a.Kind == TKind::Infinite || b.Kind == TKind::Infinite) {
        if (a.Kind == b.Kind && a.Negative != b.Negative) {
            Raise(fault, TFault::InvalidOperation);
            return DefaultNaN;
        }
        return a.Kind == TKind::Infinite ? a : b;
    }
    if (a.Kind == TKind::Zero && b.Kind == TKind::Zero) return ZeroOf(a.Negative && b.Negative);
    if (a.Kind == TKind::Zero) return b;
    if (b.Kind == TKind::Zero) return a;

    // Both finite: x the one with the larger exponent, aligned to 127 bits
    // with y shifted against it; bits of y shifted out leave a sticky 1 far
    // below the rounding position.
    const TExtended& x = a.Exponent >= b.Exponent ? a : b;
    const TExtended& y = a.Exponent >= b.Exponent ? b : a;
    const int d = x.Exponent - y.Exponent;
    const u128 X = u128(x.Significand) << 63;
    u128 Y;
    if (d >= 127) {
        Y = 1;
    } else {
        const u128 full = u128(y.Significand) << 63;
        Y = full >> d;
        if (d > 0 && (full & ((u128(1) << d) - 1)) != 0) Y |= 1;
    }
    const int e = x.Exponent - 126;
    if (x.Negative == y.Negative) return Rounded(x.Negative, X + Y, e);
    if (X == Y) return ZeroOf(false);
    return X > Y ? Rounded(x.Negative, X - Y, e) : Rounded(y.Negative, Y - X, e);
}

TExtended Subtract(const TExtended& a, const TExtended& b, TFault& fault)
{
    TExtended nan;
    if (PropagatedNaN(a, b, nan)) return nan;  // a NaN keeps its sign
    return Add(a, Negated(b), fault);
}

TExtended Multiply(const TExtended& a, const TExtended& b, TFault& fault)
{
    TExtended nan;
    if (PropagatedNaN(a, b, nan)) return nan;
    const bool negative = a.Negative != b.Negative;
    const bool infinite = a.Kind == TKind::Infinite || b.Kind == TKind::Infinite;
    const bool zero = a.Kind == TKind::Zero || b.Kind == TKind::Zero;
    if (infinite && zero) {
        Raise(fault, TFault::InvalidOperation);
        return DefaultNaN;
    }
    if (infinite) return InfinityOf(negative);
    if (zero) return ZeroOf(negative);
    return Rounded(negative, u128(a.Significand) * b.Significand, a.Exponent + b.Exponent - 126);
}

TExtended Divide(const TExtended& a, const TExtended& b, TFault& fault)
{
    TExtended nan;
    if (PropagatedNaN(a, b, nan)) return nan;
    const bool negative = a.Negative != b.Negative;
    if ((a.Kind == TKind::Infinite && b.Kind == TKind::Infinite) || (a.Kind == TKind::Zero && b.Kind == TKind::Zero)) {
        Raise(fault, TFault::InvalidOperation);
        return DefaultNaN;
    }
    if (a.Kind == TKind::Infinite) return InfinityOf(negative);
    if (b.Kind == TKind::Infinite || a.Kind == TKind::Zero) return ZeroOf(negative);
    if (b.Kind == TKind::Zero) {
        Raise(fault, TFault::DivisionByZero);
        return InfinityOf(negative);
    }
    // q = a.Significand * 2^64 / b.Significand has 64 or 65 bits; two more
    // quotient bits and a sticky bit for the remainder are enough to round.
    const u128 numerator = u128(a.Significand) << 64;
    const u128 q = numerator / b.Significand;
    const u128 r = numerator % b.Significand;
    const u128 r4 = r << 2;
    const u128 m = (((q << 2) | (r4 / b.Significand)) << 1) | ((r4 % b.Significand) != 0 ? 1 : 0);
    return Rounded(negative, m, a.Exponent - b.Exponent - 67);
}

TExtended Add(const TExtended& a, double b, TFault& fault)
{
    return WithMemoryOperand(a, b, fault, [](const TExtended& x, const TExtended& y, TFault& f) { return Add(x, y, f); });
}

TExtended Subtract(const TExtended& a, double b, TFault& fault)
{
    return WithMemoryOperand(a, b, fault,
                             [](const TExtended& x, const TExtended& y, TFault& f) { return Subtract(x, y, f); });
}

TExtended Multiply(const TExtended& a, double b, TFault& fault)
{
    return WithMemoryOperand(a, b, fault,
                             [](const TExtended& x, const TExtended& y, TFault& f) { return Multiply(x, y, f); });
}

TExtended Divide(const TExtended& a, double b, TFault& fault)
{
    return WithMemoryOperand(a, b, fault,
                             [](const TExtended& x, const TExtended& y, TFault& f) { return Divide(x, y, f); });
}

double DoubleOf(const TExtended& x, TFault& fault)
{
    const std::uint64_t sign = x.Negative ? SignBit : 0;
    switch (x.Kind) {
    case TKind::Zero: return DoubleOfBits(sign);
    case TKind::Infinite: return DoubleOfBits(sign | (std::uint64_t(0x7FF) << 52));
    case TKind::NaN: return DoubleOfBits(sign | (std::uint64_t(0x7FF) << 52) | ((x.Significand >> 11) & FractionMask));
    case TKind::Finite: break;
    }
    // Normal doubles keep 53 bits; below 2^-1022 the unit is fixed at 2^-1074.
    int exponent = x.Exponent;
    const int shift = exponent >= -1022 ? 11 : 11 + (-1022 - exponent);
    std::uint64_t q = 0;
    if (shift <= 64) {
        const u128 m = x.Significand;
        q = std::uint64_t(m >> shift);
        const u128 rest = m & ((u128(1) << shift) - 1), half = u128(1) << (shift - 1);
        if (rest > half || (rest == half && (q & 1))) ++q;
    }  // further down the value is below half the smallest subnormal: 0
    if (exponent < -1022) return DoubleOfBits(sign | q);  // 2^52 here is the smallest normal
    if (q >> 53) {
        q >>= 1;
        ++exponent;
    }
    if (exponent > 1023) {
        Raise(fault, TFault::Overflow);
        return DoubleOfBits(sign | (std::uint64_t(0x7FF) << 52));
    }
    return DoubleOfBits(sign | (std::uint64_t(exponent + 1023) << 52) | (q & FractionMask));
}

std::int64_t RoundedToInteger(const TExtended& x, TFault& fault)
{
    constexpr auto indefinite = std::uint64_t(1) << 63;  // INT64_MIN
    if (x.Kind == TKind::Zero) return 0;
    if (x.Kind != TKind::Finite || x.Exponent > 63) {
        Raise(fault, TFault::InvalidOperation);
        return std::int64_t(indefinite);
    }
    if (x.Exponent < -1) return 0;  // below a half
    const int shift = 63 - x.Exponent;  // 0 to 64
    const u128 m = x.Significand;
    std::uint64_t q = std::uint64_t(m >> shift);
    if (shift > 0) {
        const u128 rest = m & ((u128(1) << shift) - 1), half = u128(1) << (shift - 1);
        if (rest > half || (rest == half && (q & 1))) ++q;
    }
    // 2^63 fits only as -2^63.
    if (q > indefinite || (q == indefinite && !x.Negative)) {
        Raise(fault, TFault::InvalidOperation);
        return std::int64_t(indefinite);
    }
    return x.Negative ? std::int64_t(std::uint64_t(0) - q) : std::int64_t(q);
}

bool Less(const TExtended& a, const TExtended& b, TFault& fault)
{
    if (a.Kind == TKind::NaN || b.Kind == TKind::NaN) {
        Raise(fault, TFault::InvalidOperation);
        return false;
    }
    return Compare(a, b) < 0;
}

// --- the arc's and the polar angle's steps -----------------------------------
// Each slow path follows the instructions g++ writes for the expression (its
// loads and memory operands decide which NaN wins and which fault comes
// first); each fast path takes the exact route above.

double ExtendedNegTwoPiTimes(double h, TFault& fault)
{
    // fldt -2pi; fmull h; fstpl
    if (Moderate(MagnitudeBitsOf(h))) {
        // 2pi h = TwoPiHi h + TwoPiLo h: the first exactly, the second to
        // within 2^-53 of a term 2^-52 below the product.
        const TPair p = TwoProduct(h, TwoPiHi, Split(h), TwoPiHiParts);
        const TPair x = FastTwoSum(p.Hi, p.Lo + h * TwoPiLo);
        if (ClearOfHalfway(x)) return -x.Hi;
    }
    return DoubleOf(Multiply(Negated(ExtendedTwoPi), h, fault), fault);
}

bool ExtendedBelowReciprocal(double rho, double l, TFault& fault)
{
    // rho < 1/l for l > 0 is rho l < 1; rounding 1/l to 64 bits can move it
    // past rho only when rho l is within 2^-63 of 1, and rho * l in double is
    // within 2^-53 of rho l: so away from 1 the double product decides.
    if (BitsOf(rho) <= ModerateHigh && Moderate(BitsOf(l))) {
        const double p = rho * l;
        if (p < 1 - 0x1p-50) return true;
        if (p > 1 + 0x1p-50) return false;
    }
    // fldl rho; fld1; fdivl l; fcomip
    const TExtended x = ExtendedOf(rho, fault);
    const TExtended reciprocal = Divide(ExtendedOf(std::int64_t(1)), l, fault);
    return Less(x, reciprocal, fault);
}

double ExtendedTurnsQuotient(double a, int i, double w, TFault& fault)
{
    if (i >= -1 && i <= 1 && MagnitudeBitsOf(a) < Bits(0x1p30) && Moderate(BitsOf(w))) {
        // t = a + 2 i pi rounded to 64 bits, exactly as th + tl.
        double th = 0, tl = 0;
        bool exact = true;
        if (i == 0) {
            // (+0) + a: a negative zero becomes +0, as on the x87.
            th = a + 0.0;
            if (th == 0) return th;  // +0 / w
            exact = MagnitudeBitsOf(th) >= ModerateLow;
        } else {
            const double cHi = i > 0 ? TwoPiHi : -TwoPiHi, cLo = i > 0 ? TwoPiLo : -TwoPiLo;
            const TPair s = TwoSum(a, cHi);
            const std::uint64_t sMagnitude = MagnitudeBitsOf(s.Hi);
            if (sMagnitude < Bits(4.0)) {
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
            const TPair p = TwoProduct(q1, w);
            const double rest = ((th - p.Hi) - p.Lo) + tl;
            const TPair q = FastTwoSum(q1, rest * inverse);
            if (ClearOfHalfway(q)) return q.Hi;
        }
    }
    // fild 2i; fldpi; fmulp; faddl a; fdivl w; fstpl
    const TExtended turns = Multiply(ExtendedOf(std::int64_t(2) * i), ExtendedPi, fault);
    return DoubleOf(Divide(Add(turns, a, fault), w, fault), fault);
}

double ExtendedPiMinus(double a)
{
    double result;
    if (SumWithConstant(-a, PiHi, PiLo, result)) return result;
    // fldpi; fsubl a; fstpl
    TFault none = TFault::None;
    return DoubleOf(Subtract(ExtendedPi, a, none), none);
}

double ExtendedPlusTwoPi(double a)
{
    double result;
    if (SumWithConstant(a, TwoPiHi, TwoPiLo, result)) return result;
    // fldt 2pi; faddl a; fstpl
    TFault none = TFault::None;
    return DoubleOf(Add(ExtendedTwoPi, a, none), none);
}

bool ExtendedAtLeastTwoPi(double a, TFault& fault)
{
    // 2pi lies strictly between two doubles; the upper one is the first at
    // or above it.
    constexpr double FirstAtLeastTwoPi = 0x1.921fb54442d19p+2;
    if (MagnitudeBitsOf(a) > (std::uint64_t(0x7FF) << 52)) {  // fldl a; fcomip: a NaN is invalid
        Raise(fault, TFault::InvalidOperation);
        return false;
    }
    return a >= FirstAtLeastTwoPi;
}

}  // namespace Wiskunde
