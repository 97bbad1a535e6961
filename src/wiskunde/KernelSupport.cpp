#include "KernelSupport.h"

#include <algorithm>
#include <cmath>

#include "EdgeKernels.h"

namespace Wiskunde {
namespace {

// KernelSupport.h says why these bounds give +0.
constexpr double TameCoordinate = 0x1p40;
// Below it a distance over the width could square past the largest double.
constexpr double SmallestTameWidth = 0x1p-400, LargestTameWidth = 0x1p36;
using Pure::SaturatedNormal;
// Far more than the 2^-6 pixel that rounding can move a computed a or b.
constexpr double Margin = 0.25;

bool Tame(TRealPoint p) { return std::fabs(p.X) <= TameCoordinate && std::fabs(p.Y) <= TameCoordinate; }
bool TameWidth(double sigma) { return sigma >= SmallestTameWidth && sigma <= LargestTameWidth; }

// The rows the strip's four corners reach.
void Reach(const TStrip& strip, TSupport& support)
{
    for (const double along : {strip.Low, strip.High})
        for (const double across : {-strip.HalfWidth, strip.HalfWidth}) {
            const double y = strip.Origin.Y + strip.Along.Y * along + strip.Across.Y * across;
            support.Top = std::min(support.Top, y - Margin);
            support.Bottom = std::max(support.Bottom, y + Margin);
        }
}

void Add(const TStrip& strip, TSupport& support)
{
    if (support.Count == 0) support.Top = HUGE_VAL, support.Bottom = -HUGE_VAL;
    support.Strips[support.Count++] = strip;
    Reach(strip, support);
}

// GaussEdge is +0 beyond 2 pi sigma across the segment's line and beyond
// 8.5 sigma before its start or past its end.
bool AddEdge(TRealPoint A, TRealPoint B, double sigma, TSupport& support)
{
    if (!Tame(A) || !Tame(B) || !TameWidth(sigma)) return false;
    const double dx = B.X - A.X, dy = B.Y - A.Y;
    const double L = std::sqrt(dx * dx + dy * dy);
    if (!(L > 0)) return false;  // the kernel faults at every pixel
    const double beyondEnds = SaturatedNormal * sigma + Margin;
    Add({A, {dx / L, dy / L}, {-dy / L, dx / L}, -beyondEnds, L + beyondEnds, TwoPiNearest * sigma + Margin},
        support);
    return true;
}

// The x interval of row y where Low <= direction . (P - origin) <= High,
// the row's part `t` of the product already known.
void CutBySlab(double u, double t, double originX, double low, double high, double& from, double& to)
{
    if (u == 0) {
        if (!(t >= low && t <= high)) from = HUGE_VAL, to = -HUGE_VAL;
        return;
    }
    double a = originX + (low - t) / u, b = originX + (high - t) / u;
    if (a > b) std::swap(a, b);
    from = std::max(from, a);
    to = std::min(to, b);
}

}  // namespace

bool GaussSegmentSupport(const KernelState& s, TSupport& support)
{
    support = {};
    return AddEdge(s.SegA, s.SegB, s.Sigma, support);
}

bool GaussTriangleSupport(const KernelState& s, TSupport& support)
{
    support = {};
    return AddEdge(s.TriP1, s.TriP2, s.Sigma, support) && AddEdge(s.TriP2, s.TriP3, s.Sigma, support) &&
           AddEdge(s.TriP3, s.TriP1, s.Sigma, support);
}

// GaussPointOf is +0 where either coordinate lies 2 pi sigma or more away.
bool GaussPointSupport(const KernelState& s, TSupport& support)
{
    support = {};
    if (!Tame(s.Point) || !TameWidth(s.Sigma)) return false;
    const double reach = TwoPiNearest * s.Sigma + Margin;
    Add({s.Point, {1, 0}, {0, 1}, -reach, reach, reach}, support);
    return true;
}

TColumns ColumnsOfRow(const TSupport& support, int y, int x0, int n)
{
    double first = HUGE_VAL, last = -HUGE_VAL;
    for (int k = 0; k < support.Count; ++k) {
        const TStrip& strip = support.Strips[k];
        const double dy = double(y) - strip.Origin.Y;
        double from = -HUGE_VAL, to = HUGE_VAL;
        CutBySlab(strip.Along.X, strip.Along.Y * dy, strip.Origin.X, strip.Low, strip.High, from, to);
        CutBySlab(strip.Across.X, strip.Across.Y * dy, strip.Origin.X, -strip.HalfWidth, strip.HalfWidth, from, to);
        if (from <= to) first = std::min(first, from), last = std::max(last, to);
    }
    // A margin more each way for the rounding of the cuts themselves.
    const double lowest = double(x0), highest = double(x0) + double(n) - 1;
    if (!(first - Margin <= highest && last + Margin >= lowest)) return {x0, x0 - 1};
    return {first - Margin <= lowest ? x0 : int(std::floor(first - Margin)),
            last + Margin >= highest ? x0 + n - 1 : int(std::ceil(last + Margin))};
}

}  // namespace Wiskunde
