// The shapes the row and picture benchmarks draw.
#pragma once

#include "wiskunde/RowEvaluators.h"

namespace BenchShapes {

// Shapes that fill a picture of either size: the picture's own diagonal, a
// triangle across it, a circle most of its width across, a point near the
// middle; sigma as the
// panel's default (10 pixels for the skewed Gaussian).
inline Wiskunde::KernelState ShapeFor(Wiskunde::TKernelKind kind, int width, int height)
{
    using Wiskunde::TKernelKind;
    Wiskunde::KernelState s{};
    Wiskunde::SetSigma(s, kind == TKernelKind::SkewedGauss ? 10.0 : 1.0);
    const double w = width, h = height;
    Wiskunde::SetTriangle(s, {0.02 * w, 0.03 * h}, {0.86 * w, 0.2 * h}, {0.27 * w, 0.67 * h});
    Wiskunde::SetSegment(s, {0.19 * w, 0.5 * h}, {0.81 * w, 0.5 * h});
    Wiskunde::SetCircle(s, 6.283185307179586);
    Wiskunde::SetPoint(s, {0.43 * w, 0.52 * h});
    if (kind != TKernelKind::FuzzyArc) Wiskunde::SetSegment(s, {0.31 * w, 0.24 * h}, {0.68 * w, 0.77 * h});
    return s;
}

}  // namespace BenchShapes
