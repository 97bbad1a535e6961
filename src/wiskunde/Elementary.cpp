#include "Elementary.h"

#include <bit>
#include <cstdint>

#include "ElementaryTables.h"
#include "ExpSteps.h"
#include "ExpTable.h"

namespace Wiskunde {
namespace {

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

// x with its low 27 bits of significand cleared: the high part of a split
// whose low part x - High27(x) has at most 27 bits and is exact.
inline double High27(double x) { return FromBits(Bits(x) & ~((std::uint64_t{1} << 27) - 1)); }

// a * b = p + e exactly (Dekker), without a fused multiply-add. The split
// by High27 leaves the product of the two low parts with up to 54 bits: its
// rounding, below 2^-105 |a b|, is the only error.
inline void TwoProduct(double a, double b, double& p, double& e)
{
    p = a * b;
    const double ah = High27(a), al = a - ah;
    const double bh = High27(b), bl = b - bh;
    e = (((ah * bh - p) + ah * bl) + al * bh) + al * bl;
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
    // x = k ln2/128 + r with |r| <= ln2/256; e^x = 2^(k/128) e^r.
    const double z = InvLn2N * x;
    double kd = z + Shift;
    const std::uint64_t ki = Bits(kd);
    kd -= Shift;
    const double r = x + kd * NegLn2HiN + kd * NegLn2LoN;
    // 2^(k/128) ~ scale (1 + tail).
    const std::uint64_t idx = 2 * (ki & TableMask);
    const std::uint64_t top = ki << ExponentShift;
    const double tail = FromBits(ExpTable[idx]);
    const std::uint64_t sbits = ExpTable[idx + 1] + top;  // a valid scale for |k| < 1023 * 128
    const double r2 = r * r;
    const double tmp = tail + r + r2 * (C2 + r * C3) + r2 * r2 * (C4 + r * C5);
    if (abstop == 0) return ExpSpecialCase(tmp, sbits, ki);
    const double scale = FromBits(sbits);
    return scale + scale * tmp;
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
    // x = 2^k z, z in [0.708, 1.416): the piece of z is read off its bits.
    const std::uint64_t tmp = ix - LogOffset;
    const int i = int((tmp >> 44) % 256);
    const double kd = double(std::int64_t(tmp) >> 52);
    const double z = FromBits(ix - (tmp & (std::uint64_t{0xfff} << 52)));
    const double invc = LogPieces[i][0], logcHigh = LogPieces[i][1], logcLow = LogPieces[i][2];
    // r = z invc - 1 exactly, as rh + rl: both parts of z times the 26-bit
    // invc are exact, and so is zh invc - 1 (it is within 2^-8 of 1).
    const double zh = High27(z), zl = z - zh;
    const double a = zh * invc - 1.0, b = zl * invc;
    const double rh = a + b;
    const double bv = rh - a;
    const double rl = (a - (rh - bv)) + (b - bv);
    // k ln2_high + log(1/invc)_high is exact (multiples of 2^-42 below 2^10),
    // and at least as large as |r| unless it is 0: Fast2Sum.
    const double t = kd * Ln2High + logcHigh;
    const double hi = t + rh;
    const double e = (t - hi) + rh;
    // log1p(r) - r = -r^2/2 + r^3 (1/3 - r/4 + r^2/5 - r^3/6 + r^4/7 - r^5/8).
    const double r2 = rh * rh;
    const double q = (1.0 / 3 - rh * 0.25) + r2 * ((0.2 - rh * (1.0 / 6)) + r2 * (1.0 / 7 - rh * 0.125));
    const double poly = r2 * -0.5 + (rh * r2) * q;
    const double lo = (((kd * Ln2Low + logcLow) + rl) + e) + poly;
    return hi + lo;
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
    // y = yh + yl: |x| itself, or 1/|x| with its remainder for |x| > 1.
    double yh = ax, yl = 0.0;
    int row = 0;
    bool fromHalfPi = false;
    if (ax > 1.0) {
        yh = 1.0 / ax;
        double p, pe;
        TwoProduct(yh, ax, p, pe);
        yl = ((1.0 - p) - pe) * yh;
        row = 65;
        fromHalfPi = true;
    }
    // c = i/64 nearest y; t = (y - c) / (1 + y c), |t| <= 1/128. Adding
    // 1.5 * 2^46, whose ulp is 2^-6, rounds y to c in one rounding (a tie
    // either way is fine); i is then the sum's low bits. (Forming 64 y + 0.5
    // first could round up to the next integer from just below a half.)
    const double rounded = yh + 0x1.8p46;
    const int i = int(Bits(rounded) - Bits(0x1.8p46));
    const double c = rounded - 0x1.8p46;
    const double nh = yh - c;  // exact: c is 0 or within a factor 2 of yh
    const double yhh = High27(yh);
    const double dh = 1.0 + yhh * c;                // exact: at most 40 bits
    const double dl = (yh - yhh) * c + yl * c;      // the first product exact
    // th is nh/d to a few ulps, so that the remainder, and the error of
    // dividing it by dh + dl rounded, stay small.
    const double inv = 1.0 / (dh + dl);
    double th = nh * inv;
    double p, pe;
    TwoProduct(th, dh, p, pe);
    const double rem = (((nh - p) - pe) + yl) - th * dl;
    double tl = rem * inv;
    // th + tl normalised, so that tl is below half an ulp of th.
    const double s = th + tl;
    tl = (th - s) + tl;
    th = s;
    if (fromHalfPi) {
        th = -th;
        tl = -tl;
    }
    // base + atan(t): base is 0 or at least 1/64 > |t|, so Fast2Sum.
    const double baseHigh = AtanSteps[row + i][0], baseLow = AtanSteps[row + i][1];
    const double hi = baseHigh + th;
    const double e = (baseHigh - hi) + th;
    // atan t - t = t^3 (-1/3 + t^2/5 - t^4/7 + t^6/9).
    const double t2 = th * th;
    const double poly = (th * t2) * ((-1.0 / 3 + t2 * 0.2) + (t2 * t2) * (-1.0 / 7 + t2 * (1.0 / 9)));
    const double lo = ((baseLow + e) + tl) + poly;
    const double y = hi + lo;
    return ix >> 63 ? -y : y;
}

}  // namespace Wiskunde
