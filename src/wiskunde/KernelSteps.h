// The whole kernels as templates over the number type (EdgeKernels.h says
// why): the segment, the triangle, the skewed Gaussian and the arc.
#pragma once

#include "EdgeKernels.h"
#include "Extended.h"

namespace Wiskunde::Pure {

template <class R>
[[gnu::always_inline]] inline R CauchySegmentOf(const KernelState& s, const TRealPoint& P, TWatchOf<R>& watch)
{
    return CauchyEdge<R>(s.SegA, s.SegB, s.Sigma, P, watch);
}

template <class R>
inline R GaussSegmentOf(const KernelState& s, const TRealPoint& P, TWatchOf<R>& watch)
{
    return GaussEdge<R>(s.SegA, s.SegB, s.Sigma, s.NormFactor, P, watch);
}

template <class R>
[[gnu::always_inline]] inline R CauchyTriangleOf(const KernelState& s, const TRealPoint& P, TWatchOf<R>& watch)
{
    return TriangleSum<R>(s, P, [&](TRealPoint A, TRealPoint B, const TRealPoint& p) {
        return CauchyEdge<R>(A, B, s.Sigma, p, watch);
    });
}

template <class R>
inline R GaussTriangleOf(const KernelState& s, const TRealPoint& P, TWatchOf<R>& watch)
{
    return TriangleSum<R>(s, P, [&](TRealPoint A, TRealPoint B, const TRealPoint& p) {
        return GaussEdge<R>(A, B, s.Sigma, s.NormFactor, p, watch);
    });
}

// An unnormalised Gaussian bump on the segment's midpoint with variance
// (L/2)^2/3 along the segment and sigma^2/3 across it (the variances of
// uniform spreads over the half-length and over +-sigma): exp(-d^2/2) with d
// the Mahalanobis distance, cut to 0 beyond d = 2 pi.
template <class R>
inline R SkewedGaussOf(const KernelState& s, const TRealPoint& P, TWatchOf<R>& watch)
{
    const TSkewedFrame<R> f = SkewedFrameOf<R>(s);
    const R ex = R(P.X) - f.Mid.X;
    const R ey = R(P.Y) - f.Mid.Y;
    const R q = (ex * ex * f.C11 - R(2) * f.C01 * ex * ey) + ey * ey * f.C00;
    watch(f.Det);
    const R d2 = q / f.Det;
    watch(d2);
    if (d2 <= R(SkewCutoff)) return Exp(-d2 / R(2));
    return 0.0;
}

// A point blurred by the bivariate Cauchy kernel: sigma / (2 pi (r^2 +
// sigma^2)^(3/2)), formed as ((sigma / 2 pi) / q) / sqrt(q) with
// q = (dx^2 + dy^2) + sigma^2, two divisions rather than q sqrt(q), which
// would overflow for far points whose value is merely tiny. Only correctly
// rounded operations, as CauchyEdge, so the lanes give the same bits.
template <class R>
[[gnu::always_inline]] inline R CauchyPointOf(const KernelState& s, const TRealPoint& P, TWatchOf<R>& watch)
{
    const R sigma = s.Sigma;
    const R dx = R(P.X) - R(s.Point.X);
    const R dy = R(P.Y) - R(s.Point.Y);
    const R q = (dx * dx + dy * dy) + sigma * sigma;
    watch(q);
    const R r = Sqrt(q);
    return ((sigma / R(TwoPiNearest)) / q) / r;
}

// A point blurred by the isotropic bivariate Gaussian: exp(-r^2 / (2
// sigma^2)) / (2 pi sigma^2), with (r / sigma)^2 formed as a^2 + b^2 from
// a = dx / sigma and b = dy / sigma, and exactly 0 from r / sigma >= 2 pi
// on, the segment's cut-off: d2 <= SkewCutoff is d2 < (2 pi)^2 as real
// numbers. A coordinate already past 2 pi is cut before it is squared, so a
// far point is 0, never an overflow. 1 / (2 pi sigma^2) is NormFactor
// (1 / (sqrt(2 pi) sigma)) applied twice, left to right.
template <class R>
inline R GaussPointOf(const KernelState& s, const TRealPoint& P, TWatchOf<R>& watch)
{
    const R sigma = s.Sigma;
    watch(sigma);
    const R a = (R(P.X) - R(s.Point.X)) / sigma;
    const R b = (R(P.Y) - R(s.Point.Y)) / sigma;
    watch(a);
    watch(b);
    if (!(Abs(a) <= R(LastInsideTwoPi)) || !(Abs(b) <= R(LastInsideTwoPi))) return 0.0;
    const R d2 = a * a + b * b;
    if (!(d2 <= R(SkewCutoff))) return 0.0;
    return (Exp(-d2 / R(2)) * R(s.NormFactor)) * R(s.NormFactor);
}

// The direction of V in [0, 2 pi) by the half-angle formula
// a = 2 atan(s / (1 + |c|)), mirrored for c < 0; the mirror and the wraps are
// formed in extended precision and rounded once.
template <class R>
inline R PolarAngleOf(TPointOf<R> V, TWatchOf<R>& watch)
{
    const R r = Sqrt(V.X * V.X + V.Y * V.Y);
    watch(r);
    const R c = V.X / r;
    const R s = V.Y / r;
    const R t = s / (R(1) + Abs(c));
    watch(t);
    R a = R(2) * Atan(t);
    // Neither step can fault: a is finite here, or a NaN that the
    // comparisons have already raised (checked) or that reaches the result.
    if (c < R(0)) a = ExtendedPiMinus(ValueOf(a));
    while (a < R(0)) a = ExtendedPlusTwoPi(ValueOf(a));
    // a - 2 pi in extended precision is the turns quotient of a with one
    // turn back, divided by 1; a never gets here from a finite direction.
    TFault fault = TFault::None;
    while (ExtendedAtLeastTwoPi(ValueOf(a), fault)) {
        watch(fault);
        a = ExtendedTurnsQuotient(ValueOf(a), -1, 1.0, fault);
        watch(fault);
    }
    watch(fault);
    return a;
}

// The arc's scale: h = sigma / radius, the width of the radial Gaussian in
// ln(rho), and l = exp(-2 pi h), where it is cut off inside; the same for
// every point, so a row works it out once.
template <class R>
struct TArcScale {
    R h, l;
};
template <class R>
inline TArcScale<R> ArcScaleOf(const KernelState& s, TWatchOf<R>& watch)
{
    const R h = R(s.Sigma) / R(s.ArcRadius);
    watch(h);
    TFault fault = TFault::None;
    const R exponent = ExtendedNegTwoPiTimes(ValueOf(h), fault);
    watch(fault);
    watch(exponent);
    const R l = Exp(exponent);
    watch(l);
    return {h, l};
}

// The point's offset from the centre and its rho = |v| / radius.
template <class R>
struct TArcPoint {
    TPointOf<R> v;
    R rho;
};
template <class R>
inline TArcPoint<R> ArcPointOf(const KernelState& s, const TRealPoint& P, TWatchOf<R>& watch)
{
    const TPointOf<R> v{R(P.X) - R(s.ArcCenter.X), R(P.Y) - R(s.ArcCenter.Y)};
    const R rho = Sqrt(v.X * v.X + v.Y * v.Y) / R(s.ArcRadius);
    watch(rho);
    return {v, rho};
}

// A circular arc blurred with width sigma: a Gaussian in ln(rho) of width h
// (peak NormFactor), times the share of a normal distribution of width rho*h
// around the point's angle that falls on the arc [0, ArcAngle], wrapped once
// each way around the circle.
template <class R>
inline R ArcAt(const KernelState& s, const TArcPoint<R>& p, const TArcScale<R>& k, TWatchOf<R>& watch)
{
    const R rho = p.rho, h = k.h, l = k.l;
    // 1/l is compared unstored, in extended precision; the && keeps it from
    // being formed at all when the first test already fails (the centre).
    if (!(l < rho)) return 0.0;
    TFault fault = TFault::None;
    const bool inside = ExtendedBelowReciprocal(ValueOf(rho), ValueOf(l), fault);
    watch(fault);
    if (!inside) return 0.0;
    const R z = Log(rho) / h;
    const R exponent = -(z * z) / R(2);
    watch(exponent);
    const R radial = Exp(exponent) * R(s.NormFactor);
    const R o = PolarAngleOf<R>(p.v, watch);
    const R w = rho * h;
    watch(w);
    R sum = 0.0;
    for (int i = -1; i <= 1; ++i) {
        const R A = ExtendedTurnsQuotient(ValueOf(o), i, ValueOf(w), fault);
        watch(fault);
        const R cdfA = NormalCdfOf<R>(A, watch);
        const R B = ExtendedTurnsQuotient(ValueOf(o - R(s.ArcAngle)), i, ValueOf(w), fault);
        watch(fault);
        const R cdfB = NormalCdfOf<R>(B, watch);
        sum = (sum + cdfA) - cdfB;
    }
    return radial * sum;
}

// The arc at one point in the order of its steps: rho before the scale.
template <class R>
inline R FuzzyArcOf(const KernelState& s, const TRealPoint& P, TWatchOf<R>& watch)
{
    const TArcPoint<R> p = ArcPointOf<R>(s, P, watch);
    const TArcScale<R> k = ArcScaleOf<R>(s, watch);
    return ArcAt<R>(s, p, k, watch);
}

// One pixel of a row whose scale is worked out once: the pixel's watch
// starts with what the row's saw.
inline double ArcPixelOfRow(const KernelState& s, const TArcScale<double>& k, TWatch watch, const TRealPoint& P)
{
    const TArcPoint<double> p = ArcPointOf<double>(s, P, watch);
    return watch.Mark(ArcAt<double>(s, p, k, watch));
}

// A kernel at one point, checked: the first fault raises (FloatFaults.h).
// The kernel table's checked pixels and Pure's named kernels are this.
template <TChecked (*Kernel)(const KernelState&, const TRealPoint&, TCheckedWatch&)>
double CheckedPixel(const KernelState& s, const TRealPoint& P)
{
    TCheckedWatch watch;
    return Kernel(s, P, watch).Value();
}

}  // namespace Wiskunde::Pure
