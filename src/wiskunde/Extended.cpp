#include "Extended.h"

#include <cfloat>

// The exact double-double steps of the header need every double operation
// rounded on its own, to double.
static_assert(FLT_EVAL_METHOD == 0, "double operations must round to double");

namespace Wiskunde {
namespace {

__extension__ typedef unsigned __int128 u128;  // a GCC and clang extension, hence the marker

using TKind = TExtended::TKind;

using ExtendedDetail::BitsOf;
using ExtendedDetail::DoubleOfBits;
using ExtendedDetail::FractionMask;
using ExtendedDetail::MagnitudeBitsOf;
using ExtendedDetail::SignBit;
constexpr std::uint64_t IntegerBit = std::uint64_t(1) << 63;
constexpr std::uint64_t QuietBit = std::uint64_t(1) << 62;

// The x87's default NaN ("real indefinite"), the result of an invalid
// operation: negative, quiet, no payload. Stored, it is 0xFFF8000000000000.
constexpr TExtended DefaultNaN{TKind::NaN, true, 0, IntegerBit | QuietBit};

void Raise(TFault& fault, TFault what)
{
    if (fault == TFault::None) fault = what;
}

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

// --- the picture's other extended steps -------------------------------------

namespace {
// pi/180 = 0.017453292519943295769 rounded to 64 bits: 0x8.efa351294e9c8aep-9.
constexpr TExtended RadiansPerDegree{TKind::Finite, false, -6, 0x8EFA351294E9C8AEu};
// sqrt(2 ln 256) as the x87 forms it, sqrtl(2 * logl(256)) with every step
// rounded to 64 bits: 0xd.5224c8b0e6a3ce9p-2 (3.33021844463079103).
constexpr TExtended FuzzRadiusPerSigma{TKind::Finite, false, 1, 0xD5224C8B0E6A3CE9u};
}  // namespace

double ExtendedRadiansOfDegrees(double degrees)
{
    // Nothing here can fault but a signalling NaN, which no arithmetic makes.
    TFault ignored = TFault::None;
    return DoubleOf(Multiply(ExtendedOf(degrees, ignored), RadiansPerDegree, ignored), ignored);
}

int ExtendedGrayLevel(double d)
{
    // fld1; fsubl d; fmul 255; fistp: d is a number in [0, 1], so no step
    // can fault.
    TFault none = TFault::None;
    const TExtended inverse = Subtract(ExtendedOf(std::int64_t(1)), d, none);
    const TExtended level = Multiply(inverse, ExtendedOf(std::int64_t(255)), none);
    return static_cast<int>(RoundedToInteger(level, none));
}

int ExtendedFuzzRadius(double sigma)
{
    // The product in extended precision, rounded half to even to an integer.
    TFault ignored = TFault::None;
    return static_cast<int>(RoundedToInteger(Multiply(FuzzRadiusPerSigma, sigma, ignored), ignored));
}

// --- the arc's and the polar angle's steps, their slow paths ------------------

namespace ExtendedDetail {

double NegTwoPiTimesStepwise(double h, TFault& fault)
{
    // fldt -2pi; fmull h; fstpl
    return DoubleOf(Multiply(Negated(ExtendedTwoPi), h, fault), fault);
}

bool BelowReciprocalStepwise(double rho, double l, TFault& fault)
{
    // fldl rho; fld1; fdivl l; fcomip
    const TExtended x = ExtendedOf(rho, fault);
    const TExtended reciprocal = Divide(ExtendedOf(std::int64_t(1)), l, fault);
    return Less(x, reciprocal, fault);
}

double TurnsQuotientStepwise(double a, int i, double w, TFault& fault)
{
    // fild 2i; fldpi; fmulp; faddl a; fdivl w; fstpl
    const TExtended turns = Multiply(ExtendedOf(std::int64_t(2) * i), ExtendedPi, fault);
    return DoubleOf(Divide(Add(turns, a, fault), w, fault), fault);
}

double PiMinusStepwise(double a)
{
    // fldpi; fsubl a; fstpl
    TFault none = TFault::None;
    return DoubleOf(Subtract(ExtendedPi, a, none), none);
}

double PlusTwoPiStepwise(double a)
{
    // fldt 2pi; faddl a; fstpl
    TFault none = TFault::None;
    return DoubleOf(Add(ExtendedTwoPi, a, none), none);
}

}  // namespace ExtendedDetail

}  // namespace Wiskunde
