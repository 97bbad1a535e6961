// The edge kernels, inline so that a row evaluator can compile the same steps
// for a vector unit. Every segment and triangle kernel is made of them.
#pragma once

#include <cmath>

#include "Elementary.h"
#include "Wiskunde.h"

namespace Wiskunde::Pure {

// Abramowitz and Stegun 26.2.17 with their seven-digit constants (NormalDist
// in Wiskunde.cpp): Phi(x) = 1 - phi(x) t (b1 + t (b2 + ...)) for x >= 0,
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

// The segment's uniform line density convolved with the bivariate Cauchy
// kernel sigma / (2 pi (r^2 + sigma^2)^(3/2)): the integral from -u2 to u1 of
// sigma / (2 pi (q + s^2)^(3/2)) ds, with q = h^2 + sigma^2. Only sqrt,
// division, multiplication and addition, each correctly rounded, so a vector
// unit computes the same bits lane by lane.
[[gnu::always_inline]] inline double CauchyEdge(TRealPoint A, TRealPoint B, double sigma, const TRealPoint& P)
{
    TRealPoint D{A.X - B.X, A.Y - B.Y};
    const double L = std::sqrt(D.X * D.X + D.Y * D.Y);
    TRealPoint V{P.X - B.X, P.Y - B.Y};
    const double u1 = (D.X * V.X + D.Y * V.Y) / L;
    D = {-D.X, -D.Y};
    V = {P.X - A.X, P.Y - A.Y};
    const double u2 = (D.X * V.X + D.Y * V.Y) / L;
    const double h = (D.Y * V.X - D.X * V.Y) / L;
    const double q = h * h + sigma * sigma;
    const double c2 = u2 / std::sqrt(u2 * u2 + q);
    const double c1 = u1 / std::sqrt(u1 * u1 + q);
    return ((sigma / static_cast<double>(TwoPi)) / q) * (c2 + c1);
}

// The length of A->B and its unit direction, the part of GaussEdge that does
// not depend on the point: a row works it out once.
struct TEdgeDirection {
    double L;
    TRealPoint e;
};
inline TEdgeDirection GaussEdgeDirection(TRealPoint A, TRealPoint B)
{
    const TRealPoint D{B.X - A.X, B.Y - A.Y};
    const double L = std::sqrt(D.X * D.X + D.Y * D.Y);
    return {L, TRealPoint{D.X / L, D.Y / L}};
}

// The segment convolved with the isotropic bivariate Gaussian:
// NormFactor * exp(-b^2/2) * (Phi(L/sigma - a) - Phi(-a)), cut to 0 from
// 2 pi sigma off the segment's line.
inline double GaussEdge(TRealPoint A, TRealPoint B, double sigma, double normFactor, const TRealPoint& P)
{
    const auto [L, e] = GaussEdgeDirection(A, B);
    const TRealPoint V{P.X - A.X, P.Y - A.Y};
    const double a = (e.X * V.X + e.Y * V.Y) / sigma;
    const double b = (-e.Y * V.X + e.X * V.Y) / sigma;
    if (!(std::fabs(b) <= LastInsideTwoPi)) return 0.0;
    const double upper = NormalCdf(L / sigma - a);
    const double lower = NormalCdf(-a);
    return ((upper - lower) * Exp(-b * b / 2)) * normFactor;
}

// The skewed Gaussian's covariance C (as its three entries) and determinant,
// and the segment's midpoint: everything of it that does not depend on the
// point. C = M^T D M with M the segment's frame and D the variances (L/2)^2/3
// along it and sigma^2/3 across.
struct TSkewedFrame {
    TRealPoint Mid;
    double C00, C01, C11;
    double Det;
};
inline TSkewedFrame SkewedFrameOf(const KernelState& s)
{
    const TRealPoint A = s.SegA, B = s.SegB;
    const double dx = B.X - A.X;
    const double dy = B.Y - A.Y;
    const double L = std::sqrt(dx * dx + dy * dy);
    const double ux = dx / L;
    const double uy = dy / L;
    const double M[2][2] = {{ux, uy}, {-uy, ux}};
    const double D[2] = {(L / 2) * (L / 2) / 3, s.Sigma * s.Sigma / 3};
    double C[2][2];
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) {
            double sum = 0.0;
            for (int k = 0; k < 2; ++k) sum = sum + M[k][i] * D[k] * M[k][j];
            C[i][j] = sum;
        }
    }
    const double det = C[0][0] * C[1][1] - C[0][1] * C[0][1];
    return {TRealPoint{(B.X + A.X) / 2, (B.Y + A.Y) / 2}, C[0][0], C[0][1], C[1][1], det};
}

// "d2 <= (2 pi)^2" with (2 pi)^2 squared in extended precision; the double
// nearest it lies below it and the next double above, so a double test
// against it is the same test.
inline constexpr double SkewCutoff = 39.47841760435743;
static_assert(static_cast<long double>(SkewCutoff) <= TwoPi * TwoPi);
static_assert(static_cast<long double>(39.47841760435744) > TwoPi * TwoPi);

// The outline's edges in the order P1->P2, P2->P3, P3->P1, summed from 0.
template <class Edge>
[[gnu::always_inline]] inline double TriangleSum(const KernelState& s, const TRealPoint& P, Edge edge)
{
    double sum = 0.0;
    sum = sum + edge(s.TriP1, s.TriP2, P);
    sum = sum + edge(s.TriP2, s.TriP3, P);
    sum = sum + edge(s.TriP3, s.TriP1, P);
    return sum;
}

}  // namespace Wiskunde::Pure
