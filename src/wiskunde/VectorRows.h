// The Gauss rows (GaussSegment, GaussTriangle, SkewedGauss) and the arc's
// (FuzzyArc) a vector of pixels at a time, for the row evaluators.
#pragma once

#include "RowEvaluators.h"

namespace Wiskunde {

// A row's fast evaluation; true when a value came out not finite, so that
// the row must be evaluated again, checked (CheckedArithmetic.h).
using TRow = bool (*)(const KernelState&, int y, int x0, int n, double* out);
// A row's fast evaluation folded into `sums`, sums[i] := sums[i] + weight *
// value[i]; true when a sum came out not finite, and `sums` then holds
// nothing useful (FoldRowUnchecked).
using TFoldRow = bool (*)(const KernelState&, int y, int x0, int n, double weight, double* sums);

// The vector row of a Gauss kind or the arc for `unit`, or nullptr when
// there is none: another kind, the Generic unit, a unit this processor lacks,
// or vector rows forbidden (VectorExp.h).
TRow VectorRow(TVectorUnit unit, TKernelKind kind);
// The same row folded, or nullptr.
TFoldRow VectorFoldRow(TVectorUnit unit, TKernelKind kind);

}  // namespace Wiskunde
