// The edge kernels, inline so that a row evaluator can compile the same steps
// for a vector unit. Every segment and triangle kernel is made of them.
#pragma once

#include <cmath>

#include "Wiskunde.h"

namespace Wiskunde::Pure {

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

// The segment convolved with the isotropic bivariate Gaussian:
// NormFactor * exp(-b^2/2) * (Phi(L/sigma - a) - Phi(-a)), cut to 0 from
// 2 pi sigma off the segment's line.
inline double GaussEdge(TRealPoint A, TRealPoint B, double sigma, double normFactor, const TRealPoint& P)
{
    const TRealPoint D{B.X - A.X, B.Y - A.Y};
    const double L = std::sqrt(D.X * D.X + D.Y * D.Y);
    const TRealPoint e{D.X / L, D.Y / L};
    const TRealPoint V{P.X - A.X, P.Y - A.Y};
    const double a = (e.X * V.X + e.Y * V.Y) / sigma;
    const double b = (-e.Y * V.X + e.X * V.Y) / sigma;
    if (!(std::fabs(b) <= LastInsideTwoPi)) return 0.0;
    const double upper = NormalCdf(L / sigma - a);
    const double lower = NormalCdf(-a);
    return ((upper - lower) * std::exp(-b * b / 2)) * normFactor;
}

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
