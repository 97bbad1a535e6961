// Checked arithmetic: the floating-point faults found without traps or flags.
//
// A kernel raises the error of the first invalid operation, division by zero
// or overflow it performs, in program order. Traps and sticky flags would
// tell, but ARM64 does not trap and WebAssembly has neither, and flags alone
// cannot say which fault came first. So the kernels are written once, as
// templates over their number type, and evaluated in two ways:
//
//   TChecked  every operation looks at its operands and its result and
//             raises what IEEE 754 would raise: a NaN made from non-NaN
//             operands is an invalid operation, an infinity made from finite
//             operands an overflow, or a division by zero when the divisor
//             was zero; an ordered comparison (<, <=, >, >=) with a NaN is an
//             invalid operation. The evaluation stops at the first fault,
//             exactly where a trap would have stopped it.
//   double    the fast evaluation of whole rows. A fault always leaves a
//             non-finite value behind, which then either reaches the result
//             or is swallowed: by a division (x / inf = 0), an exponential
//             (exp(-inf) = 0), an arc tangent, a comparison, or a branch that
//             drops it. A TWatch sees the values at those places; the result
//             is marked NaN when any of them was not finite.
//
// A row whose results are all finite therefore had no fault; any other row is
// evaluated again with TChecked, which finds the first fault or, when there
// was none (a NaN or infinite input), gives the same values. Both ways
// perform the same IEEE operations in the same order, so they give the same
// bits.
#pragma once

#include <cmath>
#include <cstdint>
#include <type_traits>

#include "Elementary.h"
#include "FloatFaults.h"

namespace Wiskunde {

[[noreturn]] void RaiseFault(TFault fault);

class TChecked {
public:
    constexpr TChecked(double v) : v_(v) {}  // NOLINT: a double is a checked value
    constexpr double Value() const { return v_; }

private:
    double v_;
};

constexpr double ValueOf(double v) { return v; }
constexpr double ValueOf(TChecked v) { return v.Value(); }

template <class R>
inline constexpr bool IsChecked = std::is_same_v<R, TChecked>;

namespace CheckedSteps {

// What an addition, subtraction or multiplication raised.
inline TFault ArithmeticFault(double r, double a, double b)
{
    if (std::isnan(r)) return std::isnan(a) || std::isnan(b) ? TFault::None : TFault::InvalidOperation;
    return std::isfinite(a) && std::isfinite(b) ? TFault::Overflow : TFault::None;
}

inline TFault DivisionFault(double r, double a, double b)
{
    if (std::isnan(r)) return std::isnan(a) || std::isnan(b) ? TFault::None : TFault::InvalidOperation;
    if (!std::isfinite(a) || !std::isfinite(b)) return TFault::None;
    return b == 0 ? TFault::DivisionByZero : TFault::Overflow;
}

inline TChecked Arithmetic(double r, double a, double b)
{
    if (!std::isfinite(r)) [[unlikely]] {
        const TFault f = ArithmeticFault(r, a, b);
        if (f != TFault::None) RaiseFault(f);
    }
    return r;
}

inline void Compared(double a, double b)
{
    if (std::isnan(a) || std::isnan(b)) [[unlikely]]
        RaiseFault(TFault::InvalidOperation);
}

}  // namespace CheckedSteps

inline TChecked operator+(TChecked a, TChecked b)
{
    return CheckedSteps::Arithmetic(a.Value() + b.Value(), a.Value(), b.Value());
}
inline TChecked operator-(TChecked a, TChecked b)
{
    return CheckedSteps::Arithmetic(a.Value() - b.Value(), a.Value(), b.Value());
}
inline TChecked operator*(TChecked a, TChecked b)
{
    return CheckedSteps::Arithmetic(a.Value() * b.Value(), a.Value(), b.Value());
}
inline TChecked operator/(TChecked a, TChecked b)
{
    const double r = a.Value() / b.Value();
    if (!std::isfinite(r)) [[unlikely]] {
        const TFault f = CheckedSteps::DivisionFault(r, a.Value(), b.Value());
        if (f != TFault::None) RaiseFault(f);
    }
    return r;
}
inline TChecked operator-(TChecked a) { return -a.Value(); }

inline bool operator<(TChecked a, TChecked b)
{
    CheckedSteps::Compared(a.Value(), b.Value());
    return a.Value() < b.Value();
}
inline bool operator<=(TChecked a, TChecked b)
{
    CheckedSteps::Compared(a.Value(), b.Value());
    return a.Value() <= b.Value();
}
inline bool operator>(TChecked a, TChecked b) { return b < a; }
inline bool operator>=(TChecked a, TChecked b) { return b <= a; }

// --- the functions a kernel calls, for both number types ---------------------

inline double Abs(double x) { return std::fabs(x); }
inline TChecked Abs(TChecked x) { return std::fabs(x.Value()); }

// A basic operation, correctly rounded on every machine.
inline double Sqrt(double x) { return std::sqrt(x); }
inline TChecked Sqrt(TChecked x)
{
    const double r = std::sqrt(x.Value());
    if (std::isnan(r) && !std::isnan(x.Value())) [[unlikely]]
        RaiseFault(TFault::InvalidOperation);
    return r;
}

inline TChecked Exp(TChecked x)
{
    const double r = Exp(x.Value());
    if (std::isinf(r) && std::isfinite(x.Value())) [[unlikely]]
        RaiseFault(TFault::Overflow);
    return r;
}

inline TChecked Log(TChecked x)
{
    if (x.Value() == 0) [[unlikely]]
        RaiseFault(TFault::DivisionByZero);
    if (x.Value() < 0) [[unlikely]]
        RaiseFault(TFault::InvalidOperation);
    return Log(x.Value());
}

inline TChecked Atan(TChecked x) { return Atan(x.Value()); }

// The number kit of a scalar, double or TChecked: what the steps shared
// with the vector units (DoubleDouble.inl and the *Steps.inl beside it) take
// from their number type, each vector unit giving its lanes' own
// (VectorLanes.inl). A mask is a bool; the bits are only for doubles.
template <class R>
struct TScalarKit {
    using Real = R;
    using Word = std::uint64_t;
    using Mask = bool;
    static constexpr R Constant(double v) { return v; }
    static Word Bits(double x) { return __builtin_bit_cast(Word, x); }
    static double FromBits(Word w) { return __builtin_bit_cast(double, w); }
    static bool Below(Word a, std::uint64_t b) { return a < b; }
    static bool Equal(Word a, std::uint64_t b) { return a == b; }
    // Both are values already: a scalar branch would compute only one, and
    // none of the shared steps computes one that can fault.
    static R Choose(bool m, R yes, R no) { return m ? yes : no; }
    static bool Not(bool m) { return !m; }
    static bool Both(bool m, bool n) { return m && n; }
    static bool Either(bool m, bool n) { return m || n; }
    static R Magnitude(R x) { return Wiskunde::Abs(x); }
    static R Exponential(R x) { return Wiskunde::Exp(x); }
    // Row `row` of a table of doubles given as their bits.
    static double Entry(const std::uint64_t* table, Word row) { return FromBits(table[row]); }
    static Word WordAt(const std::uint64_t* table, Word row) { return table[row]; }
    // x with the low 27 bits of its significand cleared: the high part of a
    // split whose low part x - High27(x) has at most 27 bits and is exact.
    static double High27(double x) { return FromBits(Bits(x) & ~((std::uint64_t{1} << 27) - 1)); }
    // The top 12 bits of w as a signed integer, as a double.
    static double SignedTop12(Word w) { return double(std::int64_t(w) >> 52); }
};

// --- watching the fast evaluation ---------------------------------------------

// v - v is +0 for every finite v and NaN for infinities and NaN, so Seen
// stays +0 until a watched value is not finite, and NaN from then on; Mark
// multiplies the result by 1 + Seen, which changes no bit of it (-0, NaN and
// infinities included) while Seen is 0.
class TWatch {
public:
    void operator()(double v) { seen_ = seen_ + (v - v); }
    // A step that reports its own fault, such as an extended-precision one.
    void operator()(TFault f)
    {
        if (f != TFault::None) seen_ = seen_ + NotANumber;
    }
    double Mark(double result) const { return result * (1.0 + seen_); }

private:
    static constexpr double NotANumber = __builtin_nan("");
    double seen_ = 0.0;
};

// TChecked has already raised whatever a watch would see.
class TCheckedWatch {
public:
    void operator()(TChecked) {}
    void operator()(TFault f)
    {
        if (f != TFault::None) RaiseFault(f);
    }
    TChecked Mark(TChecked result) const { return result; }
};

template <class R>
using TWatchOf = std::conditional_t<IsChecked<R>, TCheckedWatch, TWatch>;

}  // namespace Wiskunde
