// Where a kernel is exactly +0: the region outside which every pixel's
// value, as the kernel's own steps compute it, is +0 (not merely small), so
// that a picture of many objects may leave an object out there without
// changing a bit. Only kernels with a cut-off have one: the Gauss segment
// (and each edge of the Gauss triangle) and the Gauss point. The Cauchy
// kernels' tails reach every pixel, and the arc and the skewed Gaussian are
// evaluated everywhere too.
//
// Why the bounds hold (docs/SCENES.md gives the whole argument):
//  - GaussEdge returns +0 wherever its computed |b| exceeds LastInsideTwoPi.
//  - Its normal distribution is exactly 1 from an argument of 8.5 on and
//    exactly +0 from -8.5 down: there phi(x) t poly(t) < 0.399 e^-36.125 *
//    0.337 * 0.73 < 2.1e-17 < 2^-54, so 1 - phi t poly rounds to 1. A point
//    8.5 sigma or more before the segment's start or past its end thus gets
//    Phi - Phi = +0, times positive factors.
//  - GaussPointOf returns +0 wherever a computed |dx / sigma| or
//    |dy / sigma| exceeds LastInsideTwoPi.
// The strips below are those regions in pixels, widened by a quarter pixel; the
// computed a and b differ from the exact ones by less than 2^-6 pixel as
// long as every coordinate is within 2^40 and the width within 2^36, which
// is why a kernel outside those bounds has no strips: it is evaluated
// everywhere, as it would be alone, faults included.
#pragma once

#include "RowEvaluators.h"

namespace Wiskunde {

// The points P with Low <= Along . (P - Origin) <= High and
// |Across . (P - Origin)| <= HalfWidth, Along and Across unit vectors.
struct TStrip {
    TRealPoint Origin, Along, Across;
    double Low, High, HalfWidth;
};

// A kernel is +0 outside the union of its strips (up to three: the
// triangle's edges); Top and Bottom bound the rows the strips reach.
struct TSupport {
    TStrip Strips[3];
    int Count = 0;
    double Top = 0, Bottom = 0;
};

// The kernel's support, or false where it has none (every pixel counts).
// The kernel table (RowEvaluators.cpp) names each kernel's.
bool SupportOf(TKernelKind kind, const KernelState& s, TSupport& support);
using TSupportOf = bool (*)(const KernelState& s, TSupport& support);
bool GaussSegmentSupport(const KernelState& s, TSupport& support);
bool GaussTriangleSupport(const KernelState& s, TSupport& support);
bool GaussPointSupport(const KernelState& s, TSupport& support);
bool NoSupport(const KernelState& s, TSupport& support);

// The columns [First, Last] of pixel row y, within [x0, x0 + n), outside
// which the support holds no pixel: empty (Last < First) when the row
// misses it.
struct TColumns {
    int First, Last;
    bool Empty() const { return Last < First; }
};
TColumns ColumnsOfRow(const TSupport& support, int y, int x0, int n);

}  // namespace Wiskunde
