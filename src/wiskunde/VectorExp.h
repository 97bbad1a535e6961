// exp a vector at a time, bit for bit the run time's std::exp.
//
// The C library's exp (glibc 2.36 on Debian 12) reduces x to k ln2/128 + r,
// reads 2^(k/128) from a table and adds a short polynomial in r, with its
// multiply-adds fused on a processor with FMA. The vector units here do the
// same steps lane by lane, with the same table and the same fused
// multiply-adds, so each lane is the library's own result. Lanes the library
// treats apart (|x| >= 512, infinities, NaN) call std::exp itself.
//
// A vector unit's exp is trusted only once it has matched std::exp on a fixed
// sample (the table's entries, both signs, the kernels' cut-offs and usual
// range): another C library or a processor without FMA keeps the scalar
// kernels.
#pragma once

#include "VectorUnits.h"

namespace Wiskunde {

// exp of x[0 .. n-1] into out with `unit`'s vectors (Generic: std::exp
// itself). The unit must be available; it raises the flags std::exp raises.
void ExpRow(TVectorUnit unit, const double* x, int n, double* out);

// Whether `unit` is available here, has FMA, and its exp matched std::exp on
// the sample. Checked once per unit, on first use.
bool VectorExpTrusted(TVectorUnit unit);
// The check itself, every time it is called.
bool ExpMatchesScalar(TVectorUnit unit);

// Allows (the default) or forbids the vector Gauss rows. Forbidden, the Gauss
// rows run the scalar kernels, as they do when the check above fails.
void AllowVectorGaussRows(bool allowed);
bool VectorGaussRowsAllowed();

}  // namespace Wiskunde
