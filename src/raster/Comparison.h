// How far the brute-force blur is from the closed forms.
//
// The closed form is the kernel over the ideal shape; the brute force is the
// shape's outline drawn as the windows draw it (the same line and ellipse
// rasterisation, end points included), each outline pixel one unit source,
// spread by the program's own splat at the same width. Three effects part
// them: the splat's weights stop at R = round(sqrt(2 ln 256) sigma), so it
// loses the mass outside the table (its sum S is below 1, and a source keeps
// S^2 of its unit); pixel sources sample the line instead of covering it; and
// a raster line carries one pixel per step along its major axis, so at an
// angle theta to that axis it has cos(theta) pixels per unit of length.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "../wiskunde/RowEvaluators.h"
#include "Bitmap.h"
#include "FieldRender.h"

namespace Raster {

// Only a Gauss outline has a brute-force counterpart.
class TNoBruteForceCounterpart : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

struct TComparisonFigures {
    double MaxAbsDifference = 0;
    int MaxX = 0, MaxY = 0;  // where, first in row order
    double RmsDifference = 0;
    double MassClosedForm = 0;
    double MassBruteForce = 0;
    double MassRatio = 0;  // brute force / closed form
    long Pixels = 0;       // pixels the figures cover
};

struct TComparison {
    int Width = 0, Height = 0;
    double Sigma = 0;
    std::vector<double> ClosedForm, BruteForce, Difference;  // rows first; brute force - closed form
    int Radius = 0;             // the splat's R
    double WeightSum = 0;       // S, the sum of the 2R + 1 weights
    long OutlinePixels = 0;
    TComparisonFigures All;
    TComparisonFigures NearOutline;  // pixels within 2 sigma of the ideal outline
};

// A shape's brute-force counterpart: its outline drawn as the windows draw
// it (black pixels, end points included), and the distance from a point to
// the ideal outline. The shape table (scene/Scene.cpp) names each shape's.
struct TOutline {
    void (*Draw)(TBitmap& b, const Wiskunde::KernelState& s);
    double (*Distance)(const Wiskunde::KernelState& s, Wiskunde::TRealPoint p);
};
extern const TOutline SegmentOutline, TriangleOutline, ArcOutline, PointOutline;

// The outline on a white picture of width x height.
TBitmap DrawOutline(const TOutline& outline, const Wiskunde::KernelState& s, int width, int height);

// The Gauss kernel `kind` against the brute-force blur of `outline`. Only a
// Gauss kernel has a counterpart: the splat spreads a truncated Gaussian. A
// Cauchy kernel throws TNoBruteForceCounterpart, a fault of the closed form
// FloatingPointError, and TRenderStopped when `shouldStop` says so (asked
// while the closed form renders and between the steps).
TComparison Compare(Wiskunde::TKernelKind kind, const TOutline& outline, const Wiskunde::KernelState& s, int width,
                    int height, int threads, const TShouldStop& shouldStop = nullptr);

// The figures as JSON: the shape's description, sigma, size, R, S, the
// outline's pixels, and both sets of figures; `program` names the maker.
std::string ReportJson(const TComparison& c, const std::string& description, const std::string& program);

}  // namespace Raster
