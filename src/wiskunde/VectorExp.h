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

// Allows (the default) or forbids the vector Gauss and arc rows. Forbidden,
// those rows run the scalar kernels.
void AllowVectorRows(bool allowed);
bool VectorRowsAllowed();

}  // namespace Wiskunde
