/*
 * Computes the error function, normal probabilities, the mass of a right triangle and a
 * quadrant-aware arc tangent from plain double arithmetic plus Exp and Atan. Erf and Erfc fold
 * negative arguments onto positive ones and pick a rational approximation by range; the two normal
 * functions only rescale their argument. Triangle masses go through MassWithSpan, which folds the
 * sign and swaps the legs until NarrowTriangleMass gets 0 <= k <= h. Regrouping an expression can
 * change the result's bits.
 */
#include "Probability.h"

#include <cmath>
#include <cstdint>
#include <cstddef>
#include <limits>

#include "Elementary.h"
#include "RegionTables.h"
#include "VectorExp.h"

namespace Wiskunde {

namespace {

constexpr double TwoPi = 6.283185307179586477;
constexpr double HalfPi = 1.5707963267948966;   // pi/2 rounded
constexpr double Pi = 3.141592653589793;        // pi rounded
constexpr double InverseSqrt2 = 0.70710678118654752440;

// Coefficients run from the constant term up. The test i-- > 0 compares before it decrements, so
// the unsigned index reaches 0 in the body without wrapping.
template <std::size_t N>
double Horner(const double (&c)[N], double z)
{
    double r = c[N - 1];
    for (std::size_t i = N - 1; i-- > 0;) r = r * z + c[i];
    return r;
}

// exp(-z^2) with z^2 = sq + rest exactly (z split into 26 and 27 bits:
// for a positive normal z, its significand's low 27 bits cleared).
double ExpMinusSquare(double z)
{
    const double hi = __builtin_bit_cast(double, __builtin_bit_cast(std::uint64_t, z) & ~((std::uint64_t{1} << 27) - 1));
    const double lo = z - hi;
    const double sq = z * z;
    // hi has 26 bits, so hi * hi is exact, and subtracting sq from it first cancels the leading
    // digits before the small terms join. Near z = 20 the rounding of z * z can reach 2^-45, which
    // without Exp(-rest) would be a relative error of about 2.8e-14 in the result.
    const double rest = ((hi * hi - sq) + 2 * hi * lo) + lo * lo;
    return Exp(-sq) * Exp(-rest);
}

// erf z for 0 <= z < 0.5.
double ErfSmall(double z)
{
    // The series' linear term, 2 z / sqrt(pi), its factor split in two to carry more digits than
    // one double; the next term is smaller by z^2 / 3 < 4e-21.
    if (z < 1e-10) return z * 1.125 + z * 0.003379167095512573896158903121545171688;
    static constexpr double Y = 1.044948577880859375;
    static constexpr double P[] = {0.0834305892146531832907, -0.338165134459360935041, -0.0509990735146777432841,
                                   -0.00772758345802133288487, -0.000322780120964605683831};
    static constexpr double Q[] = {1.0, 0.455004033050794024546, 0.0875222600142252549554,
                                   0.00858571925074406212772, 0.000370900071787748000569};
    const double zz = z * z;
    return z * (Y + Horner(P, zz) / Horner(Q, zz));
}

// erfc z for 0.5 <= z.
double ErfcLarge(double z)
{
    // exp(-784) is about 1e-340, below the smallest subnormal double, 4.9e-324.
    if (z >= 28) return 0;
    if (z < 1.5) {
        static constexpr double Y = 0.405935764312744140625;
        static constexpr double P[] = {-0.098090592216281240205, 0.178114665841120341155, 0.191003695796775433986,
                                       0.0888900368967884466578, 0.0195049001251218801359,
                                       0.00180424538297014223957};
        static constexpr double Q[] = {1.0,
                                       1.84759070983002217845,
                                       1.42628004845511324508,
                                       0.578052804889902404909,
                                       0.12385097467900864233,
                                       0.0113385233577001411017,
                                       0.337511472483094676155e-5};
        const double r = Y + Horner(P, z - 0.5) / Horner(Q, z - 0.5);
        // z^2 stays below 2.25 here, so its rounding is at most 2^-52 and the plain Exp serves
        // without the split.
        return r * (Exp(-z * z) / z);
    }
    double r;
    if (z < 2.5) {
        static constexpr double Y = 0.50672817230224609375;
        static constexpr double P[] = {-0.0243500476207698441272, 0.0386540375035707201728, 0.04394818964209516296,
                                       0.0175679436311802092299,  0.00323962406290842133584, 0.000235839115596880717416};
        static constexpr double Q[] = {1.0,
                                       1.53991494948552447182,
                                       0.982403709157920235114,
                                       0.325732924782444448493,
                                       0.0563921837420478160373,
                                       0.00410369723978904575884};
        r = Y + Horner(P, z - 1.5) / Horner(Q, z - 1.5);
    } else if (z < 4.5) {
        static constexpr double Y = 0.5405750274658203125;
        static constexpr double P[] = {0.00295276716530971662634, 0.0137384425896355332126,
                                       0.00840807615555585383007, 0.00212825620914618649141,
                                       0.000250269961544794627958, 0.113212406648847561139e-4};
        static constexpr double Q[] = {1.0,
                                       1.04217814166938418171,
                                       0.442597659481563127003,
                                       0.0958492726301061423444,
                                       0.0105982906484876531489,
                                       0.000479411269521714493907};
        r = Y + Horner(P, z - 3.5) / Horner(Q, z - 3.5);
    } else {
        static constexpr double Y = 0.5579090118408203125;
        static constexpr double P[] = {0.00628057170626964891937, 0.0175389834052493308818, -0.212652252872804219852,
                                       -0.687717681153649930619,  -2.5518551727311523996,   -3.22729451764143718517,
                                       -2.8175401114513378771};
        static constexpr double Q[] = {1.0,
                                       2.79257750980575282228,
                                       11.0567237927800161565,
                                       15.930646027911794143,
                                       22.9367376522880577224,
                                       13.5064170191802889145,
                                       5.48409182238641741584};
        r = Y + Horner(P, 1 / z) / Horner(Q, 1 / z);
    }
    return r * ExpMinusSquare(z) / z;
}

// From h = 9 on, the triangle's mass is its angle over 2 pi to within
// exp(-h^2/2) < 2.6e-18 of that angle's share (Owen's T(h, a) is at most
// atan(a) exp(-h^2/2) / 2 pi), below half a unit of V's last place.
constexpr double NarrowEnough = 9;

// V(h, k) for 0 <= k <= h: the rule's sum in the nodes' order.
double NarrowTriangleMass(double h, double k)
{
    using namespace RegionTables;
    if (h >= NarrowEnough) return Atan(k / h) / TwoPi;
    const double hh = h * h, kh = k * h;
    double terms[LegendrePoints];
    static const TVectorUnit unit = WidestVectorUnit();
    // The scalar loop writes every term, so nothing a failed vector call left in the array
    // survives. Both paths share the summation below, which keeps the order of additions the same.
    if (!VectorRowsAllowed() || !TriangleNodeTerms(unit, hh, k, kh, terms))
        for (int i = 0; i < LegendrePoints; ++i) {
            const double kt = k * LegendreNodes[i];
            const double s = hh + kt * kt;
            // s is 0 when both legs are 0 or their squares underflow; 0.5 is the limit of g there
            // and avoids 0 / 0.
            const double g = s > 0 ? (1 - Exp(-0.5 * s)) / s : 0.5;
            terms[i] = LegendreWeights[i] * (kh * g);
        }
    double sum = 0;
    for (int i = 0; i < LegendrePoints; ++i) sum = sum + terms[i];
    return sum / TwoPi;
}

}  // namespace

// From 6 on, erf is 1 - erfc with erfc below 2^-54 (erfc 6 = 2.2e-17, and
// the computed erfc falls with z: RegionKernelTest), which rounds to 1; the
// region rows meet such arguments at most of their pixels.
constexpr double ErfIsOne = 6;

double Erf(double x)
{
    if (std::isnan(x)) return x;
    if (x < 0) return -Erf(-x);
    if (x >= ErfIsOne) return 1;
    if (x < 0.5) return ErfSmall(x);
    return 1 - ErfcLarge(x);
}

double Erfc(double x)
{
    if (std::isnan(x)) return x;
    if (x < 0) return x < -0.5 ? 2 - Erfc(-x) : 1 + ErfSmall(-x);
    if (x < 0.5) return 1 - ErfSmall(x);
    return ErfcLarge(x);
}

double NormalHalfSpan(double x) { return 0.5 * Erf(x * InverseSqrt2); }

// Erfc keeps the digits of the lower tail: x = -10 gives about 7.6e-24, where 0.5 +
// NormalHalfSpan(x) would give 0.
double NormalProbability(double x) { return 0.5 * Erfc(-x * InverseSqrt2); }

namespace {

// V(h, k) with Phi(h) - 1/2 in `span` once it is needed (NaN before).
double MassWithSpan(double h, double k, double& span)
{
    // The span depends on h alone, so the mirrored call can fill it or reuse it unchanged.
    if (k < 0) return -MassWithSpan(h, -k, span);
    if (k <= h) return NarrowTriangleMass(h, k);
    // Swapping the legs restores the order NarrowTriangleMass needs. For h = 1, k = 2 the
    // rectangle holds 0.3413 * 0.4772 = 0.1629, from which V(2, 1) is taken.
    if (std::isnan(span)) span = NormalHalfSpan(h);
    return span * NormalHalfSpan(k) - NarrowTriangleMass(k, h);
}

}  // namespace

double RightTriangleMass(double h, double k)
{
    double span = std::numeric_limits<double>::quiet_NaN();
    return MassWithSpan(h, k, span);
}

// Both calls share h, so a span found for k2 serves k1 as well. If neither |k| exceeds h, it stays
// NaN and is never computed.
double RightTriangleMassDifference(double h, double k1, double k2)
{
    double span = std::numeric_limits<double>::quiet_NaN();
    const double v2 = MassWithSpan(h, k2, span);
    return v2 - MassWithSpan(h, k1, span);
}

double OwenT(double h, double a)
{
    const double ah = std::fabs(h);
    return Atan(a) / TwoPi - RightTriangleMass(ah, a * ah);
}

double Atan2(double y, double x)
{
    if (y == 0 && x == 0) return 0;
    if (std::isnan(x) || std::isnan(y)) return x + y;
    // Dividing the smaller magnitude by the larger keeps the quotient within [-1, 1] and the
    // divisor away from zero.
    if (std::fabs(y) <= std::fabs(x)) {
        const double t = Atan(y / x);
        if (x > 0) return t;
        // For x < 0 the quotient's angle is half a turn off: y = 1, x = -2 gives t = -0.4636, and
        // t + Pi = 2.6779. The sign bit sends a y of -0 to the -Pi side.
        return y < 0 || (y == 0 && std::signbit(y)) ? t - Pi : t + Pi;
    }
    // The inverted quotient measures the angle from the y axis: y = 2, x = -1 gives t = -0.4636
    // and HalfPi - t = 2.0344.
    const double t = Atan(x / y);
    return y > 0 ? HalfPi - t : -HalfPi - t;
}

}  // namespace Wiskunde
