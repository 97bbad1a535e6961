// The software extended-precision steps against the x87's own long double,
// input by input: the same bits (NaN payloads and signed zeros included) and
// the same first fault. Shared by the unit test (a few seconds' worth) and
// the extended_differential tool (tens of millions of inputs).
//
// The reference is each step written with long double, compiled by g++ on
// x86-64, where long double is the x87's 80-bit format. Its fault is read
// from the x87 status word around the call; where more than one fault flag
// shows, the order comes from re-running it with the faults trapped
// (FirstFault). The software step must also leave the SSE fault flags clear:
// it reports its fault in its argument, never in the processor.
//
// Besides agreement, each tally counts how often binary128 arithmetic (what
// long double is on ARM64) would have given a different result: proof that
// the inputs reach the places where only the x87's exact rounding is right.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__)
#define VORMWAAS_HAVE_X87 1

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "raster/GrayScale.h"
#include "raster/PixelFuzzMath.h"
#include "raster/SliderScales.h"
#include "wiskunde/Extended.h"
#include "reference/TrapReference.h"
#include "wiskunde/FloatFaults.h"
#include "wiskunde/Wiskunde.h"

namespace ExtendedDifferential {

using Wiskunde::TFault;

inline std::uint64_t BitsOf(double x)
{
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

inline double DoubleOfBits(std::uint64_t b)
{
    double x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

// The polar angle's two sums report no fault: they can fault only on a
// signalling NaN operand, which no arithmetic makes. This stands in for the
// fault they would report, so that the x87 confirms the claim.
inline void NoFaultButSignalling(double a, TFault& fault)
{
    const std::uint64_t m = BitsOf(a) & ~(std::uint64_t(1) << 63);
    if (m > 0x7FF0000000000000u && !(m & 0x0008000000000000u)) fault = TFault::InvalidOperation;
}

// --- the x87 reference ------------------------------------------------------
namespace Reference {
constexpr long double TwoPi = 6.283185307179586477L;
constexpr long double Pi = 3.1415926535897932385L;

[[gnu::noinline]] inline int GrayLevel(double d)
{
    if (!(d >= 0)) d = 0;
    if (d > 1) d = 1;
    return static_cast<int>(std::lrintl((1.0L - static_cast<long double>(d)) * 255.0L));
}
[[gnu::noinline]] inline int FuzzRadius(double sigma)
{
    return static_cast<int>(std::lrintl(std::sqrt(2.0L * std::log(256.0L)) * static_cast<long double>(sigma)));
}
[[gnu::noinline]] inline double Radians(double degrees)
{
    return static_cast<double>(static_cast<long double>(degrees) * 0.017453292519943295769L);
}
[[gnu::noinline]] inline double NegTwoPiTimes(double h) { return static_cast<double>(-TwoPi * h); }
[[gnu::noinline]] inline bool BelowReciprocal(double rho, double l) { return static_cast<long double>(rho) < 1.0L / l; }
[[gnu::noinline]] inline double TurnsQuotient(double a, int i, double w)
{
    const long double turns = 2 * i * Pi;
    return static_cast<double>((turns + a) / w);
}
[[gnu::noinline]] inline double PiMinus(double a) { return static_cast<double>(Pi - a); }
[[gnu::noinline]] inline double PlusTwoPi(double a) { return static_cast<double>(a + TwoPi); }
[[gnu::noinline]] inline bool AtLeastTwoPi(double a) { return static_cast<long double>(a) >= TwoPi; }
}  // namespace Reference

// The same steps in binary128, as long double is on ARM64 (constants with
// 113 bits, one rounding to double).
namespace Binary128 {
// pi to 37 digits, built from integers: 3.141592653589793238 +
// 462643383279502884e-36.
inline const __float128 TwoPi =
    2 * (__float128(3141592653589793238LL) + __float128(462643383279502884LL) / 1e18) / 1e18;
inline int GrayLevel(double d)
{
    if (!(d >= 0)) d = 0;
    if (d > 1) d = 1;
    const __float128 level = (1 - __float128(d)) * 255;
    const __float128 down = __float128(static_cast<long long>(level));
    const __float128 rest = level - down;
    long long n = static_cast<long long>(down);
    if (rest > __float128(0.5) || (rest == __float128(0.5) && (n & 1))) ++n;
    return int(n);
}
inline double Radians(double degrees) { return double(__float128(degrees) * (TwoPi / 360)); }
inline double NegTwoPiTimes(double h) { return double(-TwoPi * h); }
inline double TurnsQuotient(double a, int i, double w) { return double((2 * i * (TwoPi / 2) + a) / w); }
inline double PiMinus(double a) { return double(TwoPi / 2 - a); }
inline double PlusTwoPi(double a) { return double(a + TwoPi); }
}  // namespace Binary128

inline unsigned X87Status()
{
    unsigned short status;
    __asm__ volatile("fnstsw %0" : "=m"(status) : : "memory");
    return status;
}
inline void ClearX87() { __asm__ volatile("fnclex" : : : "memory"); }
inline unsigned Mxcsr()
{
    unsigned m;
    __asm__ volatile("stmxcsr %0" : "=m"(m) : : "memory");
    return m;
}
inline void ClearMxcsrFlags()
{
    unsigned m = Mxcsr() & ~0x3Fu;
    __asm__ volatile("ldmxcsr %0" : : "m"(m) : "memory");
}
constexpr unsigned InvalidFlag = 1, DivisionFlag = 4, OverflowFlag = 8, FaultFlags = InvalidFlag | DivisionFlag | OverflowFlag;

// Runs the reference and returns its value and first fault.
template <class F>
auto RunReference(F f, TFault& fault) -> decltype(f())
{
    ClearX87();
    auto value = f();
    const unsigned flags = X87Status() & FaultFlags;
    ClearX87();
    if (flags == InvalidFlag)
        fault = TFault::InvalidOperation;
    else if (flags == DivisionFlag)
        fault = TFault::DivisionByZero;
    else if (flags == OverflowFlag)
        fault = TFault::Overflow;
    else if (flags != 0) {
        auto again = [&f] {
            auto v = f();
            __asm__ volatile("" : "+m"(v) : : "memory");  // complete before the traps are masked
        };
        fault = TrapReference::FirstFaultOf(again);
    } else
        fault = TFault::None;
    return value;
}

// Runs the software step, which must leave the SSE fault flags clear.
template <class F>
auto RunSoftware(F f, bool& flagsRaised) -> decltype(f())
{
    ClearMxcsrFlags();
    auto value = f();
    flagsRaised = (Mxcsr() & FaultFlags) != 0;
    ClearMxcsrFlags();
    return value;
}

inline std::string Hex(double x)
{
    std::ostringstream s;
    s << std::hexfloat << x << " (0x" << std::hex << BitsOf(x) << ")";
    return s.str();
}

inline const char* FaultName(TFault f)
{
    switch (f) {
    case TFault::None: return "none";
    case TFault::InvalidOperation: return "invalid";
    case TFault::DivisionByZero: return "division by zero";
    case TFault::Overflow: return "overflow";
    }
    return "?";
}

struct TTally {
    long long Inputs = 0;
    long long Mismatches = 0;
    long long Faults = 0;              // inputs on which the x87 faulted
    long long Binary128Differs = 0;    // where binary128 would be wrong
    std::string FirstMismatch;
    int KeptFaults = 0, KeptRoundings = 0;  // rows kept for the table of hard cases
};

// One tally per step; every Check* compares one input. With KeepCases, the
// inputs where the x87 faults or binary128 would differ are also kept (up to
// CasesPerStep of each a step) as rows of ExtendedHardCases.inc, the table that lets
// machines without an x87 check the same cases.
class TDifferential {
public:
    std::map<std::string, TTally> Tallies;
    bool KeepCases = false;
    int CasesPerStep = 24;
    std::vector<std::string> Cases;

    void CheckGray(double d)
    {
        bool raised = false;
        const int expected = Reference::GrayLevel(d);
        const Raster::TColor got = RunSoftware([d] { return Raster::DensityToGray(d); }, raised);
        Pending = {d, 0, 0, std::uint64_t(expected), TFault::None};
        Record("DensityToGray", got == Raster::GrayColor(expected), TFault::None,
               Binary128::GrayLevel(d) != expected, [&] {
                   return "d = " + Hex(d) + ": level " + std::to_string(got & 0xFF) + ", x87 " + std::to_string(expected);
               });
    }

    void CheckFuzzRadius(double sigma)
    {
        bool raised = false;
        const int expected = Reference::FuzzRadius(sigma);
        const int got = RunSoftware([sigma] { return Raster::FuzzRadius(sigma); }, raised);
        Record("FuzzRadius", got == expected, TFault::None, false, [&] {
            return "sigma = " + Hex(sigma) + ": " + std::to_string(got) + ", x87 " + std::to_string(expected);
        });
    }

    void CheckRadians(double degrees)
    {
        bool raised = false;
        const double expected = Reference::Radians(degrees);
        const double got = RunSoftware([degrees] { return Raster::RadiansOfDegrees(degrees); }, raised);
        Pending = {degrees, 0, 0, BitsOf(expected), TFault::None};
        Record("RadiansOfDegrees", BitsOf(got) == BitsOf(expected), TFault::None,
               BitsOf(Binary128::Radians(degrees)) != BitsOf(expected),
               [&] { return "degrees = " + Hex(degrees) + ": " + Hex(got) + ", x87 " + Hex(expected); });
    }

    void CheckNegTwoPiTimes(double h)
    {
        Pending = {h, 0, 0, 0, TFault::None};
        CheckDouble(
            "NegTwoPiTimes", [h] { return Reference::NegTwoPiTimes(h); },
            [h](TFault& f) { return Wiskunde::ExtendedNegTwoPiTimes(h, f); }, [h] { return Binary128::NegTwoPiTimes(h); },
            [h] { return "h = " + Hex(h); });
    }

    void CheckTurnsQuotient(double a, int i, double w)
    {
        Pending = {a, i, w, 0, TFault::None};
        CheckDouble(
            "TurnsQuotient", [=] { return Reference::TurnsQuotient(a, i, w); },
            [=](TFault& f) { return Wiskunde::ExtendedTurnsQuotient(a, i, w, f); },
            [=] { return Binary128::TurnsQuotient(a, i, w); },
            [=] { return "a = " + Hex(a) + ", i = " + std::to_string(i) + ", w = " + Hex(w); });
    }

    void CheckPiMinus(double a)
    {
        Pending = {a, 0, 0, 0, TFault::None};
        CheckDouble(
            "PiMinus", [a] { return Reference::PiMinus(a); },
            [a](TFault& f) { return NoFaultButSignalling(a, f), Wiskunde::ExtendedPiMinus(a); },
            [a] { return Binary128::PiMinus(a); },
            [a] { return "a = " + Hex(a); });
    }

    void CheckPlusTwoPi(double a)
    {
        Pending = {a, 0, 0, 0, TFault::None};
        CheckDouble(
            "PlusTwoPi", [a] { return Reference::PlusTwoPi(a); },
            [a](TFault& f) { return NoFaultButSignalling(a, f), Wiskunde::ExtendedPlusTwoPi(a); },
            [a] { return Binary128::PlusTwoPi(a); },
            [a] { return "a = " + Hex(a); });
    }

    void CheckBelowReciprocal(double rho, double l)
    {
        TFault expectedFault, fault = TFault::None;
        bool raised = false;
        const bool expected = RunReference([=] { return Reference::BelowReciprocal(rho, l); }, expectedFault);
        const bool got = RunSoftware([&] { return Wiskunde::ExtendedBelowReciprocal(rho, l, fault); }, raised);
        Pending = {rho, 0, l, std::uint64_t(expected), expectedFault};
        Record("BelowReciprocal", got == expected && fault == expectedFault && !raised, expectedFault, false, [&] {
            return "rho = " + Hex(rho) + ", l = " + Hex(l) + ": " + std::to_string(got) + " fault " + FaultName(fault) +
                   ", x87 " + std::to_string(expected) + " fault " + FaultName(expectedFault) +
                   (raised ? ", SSE flags raised" : "");
        });
    }

    void CheckAtLeastTwoPi(double a)
    {
        TFault expectedFault, fault = TFault::None;
        bool raised = false;
        const bool expected = RunReference([=] { return Reference::AtLeastTwoPi(a); }, expectedFault);
        const bool got = RunSoftware([&] { return Wiskunde::ExtendedAtLeastTwoPi(a, fault); }, raised);
        Pending = {a, 0, 0, std::uint64_t(expected), expectedFault};
        Record("AtLeastTwoPi", got == expected && fault == expectedFault && !raised, expectedFault, false, [&] {
            return "a = " + Hex(a) + ": " + std::to_string(got) + " fault " + FaultName(fault) + ", x87 " +
                   std::to_string(expected) + " fault " + FaultName(expectedFault);
        });
    }

    long long TotalInputs() const
    {
        long long n = 0;
        for (const auto& [name, t] : Tallies) n += t.Inputs;
        return n;
    }

private:
    template <class Ref, class Soft, class Quad, class Describe>
    void CheckDouble(const char* step, Ref ref, Soft soft, Quad quad, Describe describe)
    {
        TFault expectedFault, fault = TFault::None;
        bool raised = false;
        const double expected = RunReference(ref, expectedFault);
        const double got = RunSoftware([&] { return soft(fault); }, raised);
        const bool quadDiffers = Tallies[step].Inputs % 8 == 0 && BitsOf(quad()) != BitsOf(expected);
        Pending.Result = BitsOf(expected);
        Pending.Fault = expectedFault;
        Record(step, BitsOf(got) == BitsOf(expected) && fault == expectedFault && !raised, expectedFault, quadDiffers,
               [&] {
                   return describe() + ": " + Hex(got) + " fault " + FaultName(fault) + ", x87 " + Hex(expected) +
                          " fault " + FaultName(expectedFault) + (raised ? ", SSE flags raised" : "");
               });
    }

    template <class Describe>
    void Record(const char* step, bool same, TFault expectedFault, bool quadDiffers, Describe describe)
    {
        TTally& t = Tallies[step];
        ++t.Inputs;
        if (expectedFault != TFault::None) ++t.Faults;
        if (quadDiffers) ++t.Binary128Differs;
        if (!same && t.Mismatches++ == 0) t.FirstMismatch = describe();
        int& kept = expectedFault != TFault::None ? t.KeptFaults : t.KeptRoundings;
        if (KeepCases && (quadDiffers || expectedFault != TFault::None) && kept < CasesPerStep) {
            ++kept;
            std::ostringstream row;
            row << "{\"" << step << "\", 0x" << std::hex << BitsOf(Pending.X) << "u, " << std::dec << Pending.I << ", 0x"
                << std::hex << BitsOf(Pending.Y) << "u, 0x" << Pending.Result << "u, " << FaultLiteral(Pending.Fault)
                << "},";
            Cases.push_back(row.str());
        }
    }

    struct TPending {
        double X;
        int I;
        double Y;
        std::uint64_t Result;
        TFault Fault;
    } Pending{};

    static const char* FaultLiteral(TFault f)
    {
        switch (f) {
        case TFault::None: return "TFault::None";
        case TFault::InvalidOperation: return "TFault::InvalidOperation";
        case TFault::DivisionByZero: return "TFault::DivisionByZero";
        case TFault::Overflow: return "TFault::Overflow";
        }
        return "";
    }
};

// --- inputs -------------------------------------------------------------------
// `scale` multiplies the random counts; 1 is the unit test's share.

inline double Quiet(std::uint64_t payload) { return DoubleOfBits(0x7FF8000000000000u | payload); }
inline double Signalling(std::uint64_t payload) { return DoubleOfBits(0x7FF0000000000000u | payload); }

// Operands that every step meets: zeros, subnormals, the ends of the range,
// infinities, quiet and signalling NaNs of both signs.
inline std::vector<double> SpecialOperands()
{
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> v = {0.0,     -0.0,     std::numeric_limits<double>::denorm_min(),
                             0x1p-1060, 0x1.fffffffffffffp-1023, 0x1p-1022, 0x1p-500, 0x1p-401, 1.0,
                             0.5,     2.0,      3.0,      4.0,  8.0,  16.0, 1e10, 0x1p400, 0x1p401, 0x1p1000,
                             1e300,   std::numeric_limits<double>::max(), inf,
                             Quiet(0), Quiet(1), Quiet(0x5555), Signalling(1), Signalling(0x4000000000000)};
    const std::size_t n = v.size();
    for (std::size_t k = 0; k < n; ++k) v.push_back(-v[k]);
    return v;
}

// Any double at all: random bits, so every exponent, NaNs and infinities now
// and then.
inline double AnyDouble(std::mt19937_64& random) { return DoubleOfBits(random()); }

// A double with a random exponent in [low, high] and a random significand.
inline double WithExponent(std::mt19937_64& random, int low, int high)
{
    std::uniform_int_distribution<int> e(low, high);
    return std::ldexp(1.0 + double(random() >> 12) * 0x1p-52, e(random));
}

inline void Around(double x, int count, const std::function<void(double)>& check)
{
    for (int k = 0; k < count; ++k) x = std::nextafter(x, -std::numeric_limits<double>::infinity());
    for (int k = 0; k <= 2 * count; ++k, x = std::nextafter(x, std::numeric_limits<double>::infinity())) check(x);
}

// The gray mapping: a few hundred doubles around each of the 255 halves,
// evenly spaced densities, random ones, tiny ones and the specials.
inline void SweepGray(TDifferential& diff, int scale)
{
    for (int j = 0; j < 255; ++j) Around(1 - (j + 0.5) / 255, 150, [&](double d) { diff.CheckGray(d); });
    for (int k = 0; k <= (1 << 16) * scale; ++k) diff.CheckGray(k / double((1 << 16) * scale));
    std::mt19937_64 random(1601);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int k = 0; k < 200000 * scale; ++k) {
        diff.CheckGray(unit(random));
        diff.CheckGray(WithExponent(random, -1074, 0));
    }
    diff.CheckGray(0x1.010101010101p-9);  // the double nearest 1/510
    for (double d : SpecialOperands()) diff.CheckGray(d);
}

// The fuzzing radius: a few hundred widths around every width whose radius is
// a half (n + 1/2) / sqrt(2 ln 256) up to 400, random widths, the specials.
inline void SweepFuzzRadius(TDifferential& diff, int scale)
{
    const double perSigma = 3.3302184446307910254;
    for (int n = 0; n <= 400; ++n) Around((n + 0.5) / perSigma, 200, [&](double s) { diff.CheckFuzzRadius(s); });
    std::mt19937_64 random(1602);
    std::uniform_real_distribution<double> width(0.0, 150.0);
    for (int k = 0; k < 100000 * scale; ++k) {
        diff.CheckFuzzRadius(width(random));
        diff.CheckFuzzRadius(WithExponent(random, -1074, 70) * (random() & 1 ? 1 : -1));
    }
    for (double s : SpecialOperands()) diff.CheckFuzzRadius(s);
    for (double s : {0.1, 0.5, 1.0, 5.0, 100.0, 6e8, 7e8, 1e18, 2.8e18, 3e18}) diff.CheckFuzzRadius(s);
}

// Degrees to radians: every whole degree and every hundredth of one from
// -720 to 720, random fractional degrees, any double, the specials.
inline void SweepRadians(TDifferential& diff, int scale)
{
    for (int k = -72000; k <= 72000; ++k) diff.CheckRadians(k / 100.0);
    std::mt19937_64 random(1603);
    std::uniform_real_distribution<double> degrees(0.0, 360.0);
    for (int k = 0; k < 300000 * scale; ++k) {
        diff.CheckRadians(degrees(random));
        diff.CheckRadians(AnyDouble(random));
    }
    for (double d : SpecialOperands()) diff.CheckRadians(d);
}

// The arc's and the polar angle's steps on operands of every kind.
inline void SweepArcOperands(TDifferential& diff, int scale)
{
    const std::vector<double> special = SpecialOperands();
    for (double x : special) {
        diff.CheckNegTwoPiTimes(x);
        diff.CheckPiMinus(x);
        diff.CheckPlusTwoPi(x);
        diff.CheckAtLeastTwoPi(x);
        for (double y : special) {
            diff.CheckBelowReciprocal(x, y);
            for (int i = -1; i <= 1; ++i) diff.CheckTurnsQuotient(x, i, y);
        }
    }
    std::mt19937_64 random(1604);
    // a + 2 i pi a hair either side of a halfway point of the 64-bit grid
    // (2^-61 there, and 2 pi on it): only the exact sum rounds these right,
    // and many divisors let the difference show in the quotient.
    for (double offset : {0x1p-62, 0x3p-62, 0x5p-62}) {
        for (double hair : {0x1p-110, -0x1p-110, 0x1p-100, -0x1p-100}) {
            for (int k = 0; k < 2000; ++k) {
                const double w = WithExponent(random, -8, 8);
                for (int i = -1; i <= 1; i += 2) {
                    diff.CheckTurnsQuotient(offset + hair, i, w);
                    diff.CheckTurnsQuotient(-(offset + hair), i, w);
                }
            }
        }
    }
    std::uniform_real_distribution<double> angle(-2 * std::numbers::pi, 2 * std::numbers::pi), arcAngle(-4 * std::numbers::pi, 2 * std::numbers::pi);
    std::uniform_real_distribution<double> near(-1e-3, 1e-3);
    for (int k = 0; k < 100000 * scale; ++k) {
        // Any double, then ones of moderate size, then the angles of the arc.
        diff.CheckNegTwoPiTimes(AnyDouble(random));
        diff.CheckNegTwoPiTimes(WithExponent(random, -30, 10));
        diff.CheckPiMinus(AnyDouble(random));
        diff.CheckPiMinus(angle(random) / 4);
        diff.CheckPiMinus(std::numbers::pi + near(random));
        diff.CheckPlusTwoPi(AnyDouble(random));
        diff.CheckPlusTwoPi(angle(random));
        diff.CheckPlusTwoPi(-2 * std::numbers::pi + near(random));
        diff.CheckAtLeastTwoPi(2 * std::numbers::pi + near(random) * 1e-12);
        diff.CheckAtLeastTwoPi(AnyDouble(random));

        const double l = WithExponent(random, -60, 0), w = WithExponent(random, -40, 8);
        diff.CheckBelowReciprocal(AnyDouble(random), AnyDouble(random));
        diff.CheckBelowReciprocal(1 / l, l);
        diff.CheckBelowReciprocal(std::nextafter(1 / l, 0.0), l);
        diff.CheckBelowReciprocal(std::nextafter(1 / l, 1e300), l);
        diff.CheckBelowReciprocal(WithExponent(random, -3, 3), l);
        for (int i = -1; i <= 1; ++i) {
            diff.CheckTurnsQuotient(AnyDouble(random), i, AnyDouble(random));
            diff.CheckTurnsQuotient(arcAngle(random), i, w);
            diff.CheckTurnsQuotient(WithExponent(random, -80, 4) * (random() & 1 ? 1 : -1), i, w);
            diff.CheckTurnsQuotient(-2 * i * std::numbers::pi + near(random), i, w);
            diff.CheckTurnsQuotient(arcAngle(random), i, WithExponent(random, -1074, 1023));
        }
    }
}

// The circle through (x1, y1)-(x2, y2) as SetCircle makes it.
struct TArcScene {
    double X1, Y1, X2, Y2, Sigma, Degrees;
};

// Every step of FuzzyArc and PolarAngle with the operands a render of the
// scene produces at every `rowStep`-th row of a width x height picture.
inline void SweepArcPicture(TDifferential& diff, int width, int height, const TArcScene& scene, int rowStep)
{
    Wiskunde::KernelState s{};
    Wiskunde::SetSigma(s, scene.Sigma);
    Wiskunde::SetSegment(s, {scene.X1, scene.Y1}, {scene.X2, scene.Y2});
    Wiskunde::SetCircle(s, Raster::RadiansOfDegrees(scene.Degrees));
    // h and l are the same at every pixel.
    const double h = s.Sigma / s.ArcRadius;
    diff.CheckNegTwoPiTimes(h);
    const double l = std::exp(Reference::NegTwoPiTimes(h));
    for (int y = 0; y < height; y += rowStep) {
        for (int x = 0; x < width; ++x) {
            const double vx = x - s.ArcCenter.X, vy = y - s.ArcCenter.Y;
            double rho = std::sqrt(vx * vx + vy * vy);
            rho = rho / s.ArcRadius;
            if (!(l < rho)) continue;
            diff.CheckBelowReciprocal(rho, l);
            if (!Reference::BelowReciprocal(rho, l)) continue;
            // PolarAngle's steps.
            const double r = std::sqrt(vx * vx + vy * vy);
            const double c = vx / r, sn = vy / r;
            double a = 2 * std::atan(sn / (1 + std::fabs(c)));
            if (c < 0) {
                diff.CheckPiMinus(a);
                a = Reference::PiMinus(a);
            }
            while (a < 0) {
                diff.CheckPlusTwoPi(a);
                a = Reference::PlusTwoPi(a);
            }
            diff.CheckAtLeastTwoPi(a);
            const double o = a;
            const double w = rho * h;
            for (int i = -1; i <= 1; ++i) {
                diff.CheckTurnsQuotient(o, i, w);
                diff.CheckTurnsQuotient(o - s.ArcAngle, i, w);
            }
        }
    }
}

// Circles of the window-sized picture and of a 4096 x 4096 one: the panel's
// diameter, random-looking fractional ends, a thin ring and a wide one, at
// whole and fractional angles.
inline std::vector<TArcScene> WindowScenes()
{
    return {{50, 100, 150, 100, 1.0, 360},         {50, 100, 150, 100, 1.0, 199.38},
            {31.7, 205.2, 288.1, 40.9, 0.3, 90},   {161, 124, 161, 124.5, 5.0, 250},
            {10.25, 10.5, 300.75, 230.125, 2.5, 0}, {160.3, 120.9, 161.1, 122.2, 0.1, 199.38}};
}

inline std::vector<TArcScene> LargeScenes()
{
    return {{780, 2048, 3316, 2048, 1.0, 199.38}, {1000.5, 3000.25, 3500.75, 1200.125, 5.0, 360},
            {2047.3, 2048.9, 2049.1, 2051.2, 0.1, 123.45}};
}

}  // namespace ExtendedDifferential

#endif
