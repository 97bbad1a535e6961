// exp a vector at a time, bit for bit the program's own Exp (Elementary.h).
//
// Exp reduces x to k ln2/128 + r, reads 2^(k/128) from a table and adds a
// short polynomial in r, each step a plain multiply or add. The vector units
// here do the same steps lane by lane, in the same order and unfused, so each
// lane is Exp's result on every processor that runs the unit. Lanes Exp
// treats apart (|x| >= 512, infinities, NaN) call Exp itself, except those
// from -746 down, which are +0 in both.
#pragma once

#include "VectorUnits.h"

namespace Wiskunde {

// exp of x[0 .. n-1] into out with `unit`'s vectors (Generic: Exp itself).
// The unit must be available; it raises the flags Exp raises.
void ExpRow(TVectorUnit unit, const double* x, int n, double* out);

// The region rule's 16 Gauss-Legendre terms of a right triangle's mass
// (Probability.cpp) with `unit`'s vectors, each the scalar loop's bits;
// false, and nothing written, for the Generic unit.
bool TriangleNodeTerms(TVectorUnit unit, double hh, double k, double kh, double* terms);

// Adds the Cauchy region rule's term of edge (A.x, A.y, B.x, B.y) at the
// pixels x0 .. x0 + n - 1 of row y to sums, pixel by pixel, with `unit`'s
// vectors; false for the Generic unit (nothing added) or where a sum came out
// not finite (the row's sums are then spoilt: do it again by the scalar rule).
bool CauchyRegionEdgeRow(TVectorUnit unit, const double* edge, double sigma, int y, int x0, int n, double* sums);

// The Gauss region rule's first steps for edge (A.x, A.y, B.x, B.y) at the
// pixels x0 .. x0 + n - 1 of row y: near[i] 1 where the edge is nearer than
// `far` (cross[i] and dot[i] are then its a x d and a . d), else 0 with its
// angle's term in angle[i]. False for the Generic unit or where a value
// came out not finite.
bool GaussRegionEdgeRow(TVectorUnit unit, const double* edge, double far, int y, int x0, int n, double* angle,
                        double* cross, double* dot, double* near);

// Allows (the default) or forbids the vector Gauss and arc rows. Forbidden,
// those rows run the scalar kernels.
void AllowVectorRows(bool allowed);
bool VectorRowsAllowed();

}  // namespace Wiskunde
