// Row evaluators: a kernel of an explicit state over a row of pixels.
//
// A row of pixels (x0 .. x0 + n - 1, y) is evaluated at the whole-number
// points (x, y), the pixels' top-left corners, as the field renderer does.
// A fault raises the FloatingPointError of the row's first fault, with the
// pixels before it written (CheckedArithmetic.h says how). The Cauchy
// kernels are made only of correctly rounded operations and run several
// pixels at once on the widest vector unit; the Gauss kernels and the arc do
// too, with the vector form of Exp (VectorExp.h), and the arc's rare pixels
// off its common road by the scalar steps. Every other kernel runs the
// scalar steps pixel by pixel. Either way each value is bit for bit the
// scalar kernel's.
#pragma once

#include <iterator>
#include <string_view>

#include "VectorUnits.h"
#include "Wiskunde.h"

namespace Wiskunde {

// The kernels, in the order of their entries in the kernel table
// (RowEvaluators.cpp), which holds each one's name, checked pixel and rows.
enum class TKernelKind {
    CauchySegment,
    GaussSegment,
    CauchyTriangle,
    GaussTriangle,
    SkewedGauss,
    FuzzyArc,
    CauchyPoint,
    GaussPoint
};
inline constexpr TKernelKind AllKernelKinds[] = {
    TKernelKind::CauchySegment, TKernelKind::GaussSegment, TKernelKind::CauchyTriangle, TKernelKind::GaussTriangle,
    TKernelKind::SkewedGauss,   TKernelKind::FuzzyArc,     TKernelKind::CauchyPoint,    TKernelKind::GaussPoint};
inline constexpr int KernelKindCount = int(std::size(AllKernelKinds));

// "CauchySegment", ... as the kernels are named in code and reports.
const char* KernelName(TKernelKind kind);

// Whether `kind` is one of the Cauchy kernels, whose heavy tails reach every
// pixel.
bool IsCauchy(TKernelKind kind);

// The kernel of `kind` at one point, checked.
double Evaluate(TKernelKind kind, const KernelState& s, const TRealPoint& P);

void EvaluateRow(TKernelKind kind, const KernelState& s, int y, int x0, int n, double* out);
void EvaluateRowUsing(TVectorUnit unit, TKernelKind kind, const KernelState& s, int y, int x0, int n, double* out);
// The fast evaluation alone, which EvaluateRowUsing checks: the values, with
// NaN wherever a watched value was not finite, and whether any value is not
// finite (for tests).
bool EvaluateRowUnchecked(TVectorUnit unit, TKernelKind kind, const KernelState& s, int y, int x0, int n,
                          double* out);

// sums[i] := sums[i] + weight * value[i] for the row's fast values, with no
// check (a scene's fold over its objects, RenderBand's rows' counterpart).
// True when a sum is not finite: a value was, or may have been a fault, or
// the fold overflowed. `sums` is then spoilt, and the caller evaluates the
// row again its checked way (EvaluateRow), which finds the fault, if any, or
// the same values. Where it returns false, every sum is that of the checked
// values, bit for bit.
bool FoldRowUnchecked(TKernelKind kind, const KernelState& s, int y, int x0, int n, double weight, double* sums);
bool FoldRowUncheckedUsing(TVectorUnit unit, TKernelKind kind, const KernelState& s, int y, int x0, int n,
                           double weight, double* sums);

// The kernel of `kind` as the windows evaluate it, checked: the triangle
// kernels pass every edge through the segment slot of `s`, which holds P3->P1
// afterwards, or the faulting edge after a fault.
double EvaluateWritingSlot(TKernelKind kind, KernelState& s, const TRealPoint& P);

// Whether a kernel writes the segment slot (the triangle kernels).
bool WritesSegmentSlot(TKernelKind kind);

}  // namespace Wiskunde
