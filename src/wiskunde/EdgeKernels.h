// The kernels' steps, inline so that a row evaluator can compile the same
// steps for a vector unit, and templates over the number type so that the
// same source is both the fast evaluation (double, watched) and the checked
// one that finds the first fault (TChecked; CheckedArithmetic.h).
#pragma once

#include <cmath>

#include "CheckedArithmetic.h"
#include "Wiskunde.h"

namespace Wiskunde::Pure {

// Abramowitz and Stegun 26.2.17 with their seven-digit constants
// (NormalSteps.inl): Phi(x) = 1 - phi(x) t (b1 + t (b2 + ...)) for x >= 0,
// t = 1 / (1 + p x), and the density's own constant in place of
// 1/sqrt(2 pi). Written with their signs as they stand in the formula.
namespace NormalPoly {
inline constexpr double P = 0.2316419;
inline constexpr double Density = 0.3989423;
inline constexpr double B1 = 0.3193815, MinusB2 = 0.3565638, B3 = 1.781478, MinusB4 = 1.821256, B5 = 1.330274;
}  // namespace NormalPoly

// "|b| < 2 pi" against the extended 2 pi, as a double comparison: the largest
// double below 2 pi (the double nearest 2 pi) is still inside.
inline constexpr double LastInsideTwoPi = 6.283185307179586;
static_assert(static_cast<long double>(LastInsideTwoPi) < TwoPi);
static_assert(static_cast<long double>(6.283185307179587) > TwoPi);

// Phi(x) as NormalCdfOf computes it is exactly 1 from here on and exactly +0
// from minus this down: there phi(x) t poly(t) < 0.399 e^-36.125 * 0.337 *
// 0.73 < 2.1e-17 < 2^-54, so 1 - phi t poly rounds to 1 (KernelSupport.h
// and the vector rows lean on it).
inline constexpr double SaturatedNormal = 8.5;

template <class R>
struct TPointOf {
    R X, Y;
};

template <class R>
TPointOf<R> PointOf(const TRealPoint& p)
{
    return {R(p.X), R(p.Y)};
}

#include "NormalSteps.inl"

// Phi(x) of NormalDist, with its density worked out and dropped.
template <class R>
[[gnu::always_inline]] inline R NormalCdfOf(R x, TWatchOf<R>& watch)
{
    return NormalCdfSteps<TScalarKit<R>>(x, watch, [](R) {});
}

// The segment's uniform line density convolved with the bivariate Cauchy
// kernel sigma / (2 pi (r^2 + sigma^2)^(3/2)): the integral from -u2 to u1 of
// sigma / (2 pi (q + s^2)^(3/2)) ds, with q = h^2 + sigma^2. Only sqrt,
// division, multiplication and addition, each correctly rounded, so a vector
// unit computes the same bits lane by lane.
template <class R>
[[gnu::always_inline]] inline R CauchyEdge(TRealPoint A, TRealPoint B, double sigmaValue, const TRealPoint& Pixel,
                                           TWatchOf<R>& watch)
{
    const R sigma = sigmaValue;
    const TPointOf<R> a = PointOf<R>(A), b = PointOf<R>(B), P = PointOf<R>(Pixel);
    TPointOf<R> D{a.X - b.X, a.Y - b.Y};
    const R L = Sqrt(D.X * D.X + D.Y * D.Y);
    watch(L);
    TPointOf<R> V{P.X - b.X, P.Y - b.Y};
    const R u1 = (D.X * V.X + D.Y * V.Y) / L;
    D = {-D.X, -D.Y};
    V = {P.X - a.X, P.Y - a.Y};
    const R u2 = (D.X * V.X + D.Y * V.Y) / L;
    const R h = (D.Y * V.X - D.X * V.Y) / L;
    const R q = h * h + sigma * sigma;
    watch(q);
    const R r2 = Sqrt(u2 * u2 + q);
    watch(r2);
    const R c2 = u2 / r2;
    const R r1 = Sqrt(u1 * u1 + q);
    watch(r1);
    const R c1 = u1 / r1;
    return ((sigma / R(TwoPiNearest)) / q) * (c2 + c1);
}

// The length of A->B and its unit direction, the part of GaussEdge that does
// not depend on the point: a row works it out once.
template <class R>
struct TEdgeDirection {
    R L;
    TPointOf<R> e;
};
template <class R>
inline TEdgeDirection<R> GaussEdgeDirection(TRealPoint A, TRealPoint B)
{
    const TPointOf<R> D{R(B.X) - R(A.X), R(B.Y) - R(A.Y)};
    const R L = Sqrt(D.X * D.X + D.Y * D.Y);
    return {L, TPointOf<R>{D.X / L, D.Y / L}};
}

// The segment convolved with the isotropic bivariate Gaussian:
// NormFactor * exp(-b^2/2) * (Phi(L/sigma - a) - Phi(-a)), cut to 0 from
// 2 pi sigma off the segment's line.
template <class R>
inline R GaussEdge(TRealPoint A, TRealPoint B, double sigmaValue, double normFactor, const TRealPoint& Pixel,
                   TWatchOf<R>& watch)
{
    const auto [L, e] = GaussEdgeDirection<R>(A, B);
    watch(L);
    const R sigma = sigmaValue;
    watch(sigma);
    const TPointOf<R> V{R(Pixel.X) - R(A.X), R(Pixel.Y) - R(A.Y)};
    const R a = (e.X * V.X + e.Y * V.Y) / sigma;
    const R b = (-e.Y * V.X + e.X * V.Y) / sigma;
    watch(a);
    watch(b);
    if (!(Abs(b) <= R(LastInsideTwoPi))) return 0.0;
    const R upper = NormalCdfOf<R>(L / sigma - a, watch);
    const R lower = NormalCdfOf<R>(-a, watch);
    return ((upper - lower) * Exp(-b * b / R(2))) * R(normFactor);
}

// The skewed Gaussian's covariance C (as its three entries) and determinant,
// and the segment's midpoint: everything of it that does not depend on the
// point. C = M^T D M with M the segment's frame and D the variances (L/2)^2/3
// along it and sigma^2/3 across.
template <class R>
struct TSkewedFrame {
    TPointOf<R> Mid;
    R C00, C01, C11;
    R Det;
};
template <class R>
inline TSkewedFrame<R> SkewedFrameOf(const KernelState& s)
{
    const TPointOf<R> A = PointOf<R>(s.SegA), B = PointOf<R>(s.SegB);
    const R dx = B.X - A.X;
    const R dy = B.Y - A.Y;
    const R L = Sqrt(dx * dx + dy * dy);
    const R ux = dx / L;
    const R uy = dy / L;
    const R M[2][2] = {{ux, uy}, {-uy, ux}};
    const R D[2] = {(L / R(2)) * (L / R(2)) / R(3), R(s.Sigma) * R(s.Sigma) / R(3)};
    R C[2][2] = {{0.0, 0.0}, {0.0, 0.0}};
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) {
            R sum = 0.0;
            for (int k = 0; k < 2; ++k) sum = sum + M[k][i] * D[k] * M[k][j];
            C[i][j] = sum;
        }
    }
    const R det = C[0][0] * C[1][1] - C[0][1] * C[0][1];
    return {TPointOf<R>{(B.X + A.X) / R(2), (B.Y + A.Y) / R(2)}, C[0][0], C[0][1], C[1][1], det};
}

// "d2 <= (2 pi)^2" with (2 pi)^2 squared in extended precision; the double
// nearest it lies below it and the next double above, so a double test
// against it is the same test.
inline constexpr double SkewCutoff = 39.47841760435743;
static_assert(static_cast<long double>(SkewCutoff) <= TwoPi * TwoPi);
static_assert(static_cast<long double>(39.47841760435744) > TwoPi * TwoPi);

// The outline's edges in the order P1->P2, P2->P3, P3->P1, summed from 0.
template <class R, class Edge>
[[gnu::always_inline]] inline R TriangleSum(const KernelState& s, const TRealPoint& P, Edge edge)
{
    R sum = 0.0;
    sum = sum + edge(s.TriP1, s.TriP2, P);
    sum = sum + edge(s.TriP2, s.TriP3, P);
    sum = sum + edge(s.TriP3, s.TriP1, P);
    return sum;
}

}  // namespace Wiskunde::Pure
