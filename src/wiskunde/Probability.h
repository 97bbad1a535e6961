// The normal distribution to full double accuracy, the mass of a right
// triangle under the standard bivariate normal (and Owen's T from it), and
// the arc tangent of a quotient: what the region kernels are built of.
//
// Each is a fixed sequence of IEEE 754 basic operations, the square root and
// the program's own Exp and Atan (Elementary.h), with no fused multiply-add,
// so every machine gives the same bits. The segments' NormalCdf stays what it
// is (a five-term polynomial within 7.5e-8); these are for the regions.
#pragma once

namespace Wiskunde {

// erf x and erfc x = 1 - erf x. The rational approximations of Boost.Math's
// 53-bit erf (in z for z < 0.5, then in z - 0.5, z - 1.5, z - 3.5 and 1/z up
// to 1.5, 2.5, 4.5 and 28, times exp(-z^2) / z with z^2 split exactly into
// its rounded value and the rest), every polynomial by Horner's rule from the
// highest coefficient. Below 0.5 erfc is 1 - erf; erfc underflows to +0 from
// 28 on. For x < 0: erf(x) = -erf(-x), erfc(x) = 2 - erfc(-x) (or 1 + erf(-x)
// above -0.5). Measured error against mpmath: RegionKernelTest.
double Erf(double x);
double Erfc(double x);

// Phi(x) - 1/2 = erf(x / sqrt 2) / 2: the normal probability of [0, x], with
// no cancellation near 0. And Phi(x) = erfc(-x / sqrt 2) / 2.
double NormalHalfSpan(double x);
double NormalProbability(double x);

// V(h, k): the standard bivariate normal's mass of the right triangle with
// corners (0, 0), (h, 0), (h, k), for h >= 0 (the legs: h from the centre to
// the foot, k along the far side), odd in k. For |k| <= h it is
//     (1 / 2 pi) * integral over t in [0, 1] of k h g(h^2 + k^2 t^2) dt,
//     g(s) = (1 - exp(-s/2)) / s,
// whose integrand is entire in t and bounded by k h / (h^2 - k^2 |Im t|^2 ...)
// on the strip |Im t| <= 1, so a 16-point Gauss-Legendre rule (RegionTables.h)
// leaves a truncation below 1e-22; for |k| > h the two legs swap:
//     V(h, k) = (Phi(h) - 1/2)(Phi(k) - 1/2) - V(k, h),
// the rectangle's mass less the other half. V(0, k) = V(h, 0) = 0 exactly.
// From h = 9 on (for |k| <= h) it is atan(k / h) / 2 pi: the rest is below
// exp(-40.5) of it.
double RightTriangleMass(double h, double k);
// V(h, k2) - V(h, k1), the same bits, Phi(h) - 1/2 found once.
double RightTriangleMassDifference(double h, double k1, double k2);

// Owen's T(h, a) = (1 / 2 pi) integral_0^a exp(-h^2 (1 + x^2) / 2) / (1 + x^2) dx
// for a >= 0, as atan(a) / 2 pi - V(|h|, a |h|); for the tests and the docs,
// the kernels use V itself.
double OwenT(double h, double a);

// atan(y / x) in the quadrant of (x, y), in (-pi, pi]; for both zero (of
// either sign) it is +0, the value a region's angle takes there.
double Atan2(double y, double x);

}  // namespace Wiskunde
