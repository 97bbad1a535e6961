#include "Regions.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Probability.h"
#include "VectorExp.h"
#include "VectorUnits.h"

namespace Wiskunde {

namespace RegionPairs {
#include "DoubleDouble.inl"
}

namespace {

using RegionPairs::Split;
using RegionPairs::TwoProduct;
using RegionPairs::TwoSum;
using TPair = RegionPairs::TPairOf<double>;

constexpr double Pi = 3.141592653589793;
constexpr double TwoPi = 6.283185307179586477;

bool Same(TRealPoint a, TRealPoint b) { return a.X == b.X && a.Y == b.Y; }
bool Less(TRealPoint a, TRealPoint b) { return a.X < b.X || (a.X == b.X && a.Y < b.Y); }

// The ring's points without repeats, the closing point or -0.
std::vector<TRealPoint> Distinct(const std::vector<TRealPoint>& ring)
{
    std::vector<TRealPoint> out;
    for (TRealPoint p : ring) {
        p = {p.X + 0.0, p.Y + 0.0};
        if (out.empty() || !Same(out.back(), p)) out.push_back(p);
    }
    while (out.size() > 1 && Same(out.front(), out.back())) out.pop_back();
    return out;
}

bool SequenceLess(const std::vector<TRealPoint>& a, const std::vector<TRealPoint>& b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), Less);
}

// Where the least rotation of `s` starts: Booth's algorithm, linear in the
// points even when the least point recurs many times (a ring that comes
// back to one corner again and again).
std::size_t LeastRotation(const std::vector<TRealPoint>& s)
{
    const std::size_t n = s.size();
    const auto at = [&](std::size_t i) { return s[i % n]; };
    std::vector<std::ptrdiff_t> failure(2 * n, -1);
    std::size_t k = 0;
    for (std::size_t j = 1; j < 2 * n; ++j) {
        const TRealPoint sj = at(j);
        std::ptrdiff_t i = failure[j - k - 1];
        while (i != -1 && !Same(sj, at(k + std::size_t(i) + 1))) {
            if (Less(sj, at(k + std::size_t(i) + 1))) k = j - std::size_t(i) - 1;
            i = failure[std::size_t(i)];
        }
        if (!Same(sj, at(k + std::size_t(i) + 1))) {  // i == -1
            if (Less(sj, at(k))) k = j;
            failure[j - k] = -1;
        } else {
            failure[j - k] = i + 1;
        }
    }
    return k % n;
}

std::vector<TRealPoint> RotatedToLeast(std::vector<TRealPoint> s)
{
    std::rotate(s.begin(), s.begin() + std::ptrdiff_t(LeastRotation(s)), s.end());
    return s;
}

// The least of the ring's rotations and those of its reversal.
std::vector<TRealPoint> Canonical(const std::vector<TRealPoint>& ring)
{
    std::vector<TRealPoint> forward = RotatedToLeast(ring);
    std::vector<TRealPoint> backward = RotatedToLeast({ring.rbegin(), ring.rend()});
    return SequenceLess(backward, forward) ? backward : forward;
}

// Twice the signed area, edges in order from the first point.
double ShoelaceArea(const std::vector<TRealPoint>& ring)
{
    const TRealPoint o = ring[0];
    double sum = 0;
    for (std::size_t i = 1; i + 1 < ring.size(); ++i) {
        const double ax = ring[i].X - o.X, ay = ring[i].Y - o.Y;
        const double bx = ring[i + 1].X - o.X, by = ring[i + 1].Y - o.Y;
        sum = sum + (ax * by - ay * bx);
    }
    return sum;
}

// An edge seen from P: a = A - P, d = B - A, length L, and a x d and a.d
// from the exact differences, each to about 2^-100 before its rounding: a
// region much larger than sigma would otherwise lose the distances of the
// points near its long edges to the roundings of a and d.
struct TEdgeView {
    double ax, ay, dx, dy, L;
    double Cross, Dot;
};

TPair ProductOf(TPair a, TPair b)
{
    const TPair p = TwoProduct(a.Hi, b.Hi, Split(a.Hi), Split(b.Hi));
    return {p.Hi, p.Lo + (a.Hi * b.Lo + a.Lo * b.Hi)};
}

TEdgeView View(TRealPoint A, TRealPoint B, TRealPoint P)
{
    const TPair ax = TwoSum(A.X, -P.X), ay = TwoSum(A.Y, -P.Y);
    const TPair dx = TwoSum(B.X, -A.X), dy = TwoSum(B.Y, -A.Y);
    const TPair xy = ProductOf(ax, dy), yx = ProductOf(ay, dx);
    const TPair xx = ProductOf(ax, dx), yy = ProductOf(ay, dy);
    const double cross = (xy.Hi - yx.Hi) + (xy.Lo - yx.Lo);
    const double dot = (xx.Hi + yy.Hi) + (xx.Lo + yy.Lo);
    return {ax.Hi, ay.Hi, dx.Hi, dy.Hi, std::sqrt(dx.Hi * dx.Hi + dy.Hi * dy.Hi), cross, dot};
}

// The oriented Gauss mass of triangle (P, A, B), in widths of sigma:
// sign(h) (V(|h|, uB) - V(|h|, uA)), h the signed distance of P from the
// edge's line and u the positions of A and B along it from the foot.
double GaussEdge(const TEdgeView& e, double sigma)
{
    const double cross = e.Cross;
    if (cross == 0) return 0;
    const double h = std::fabs(cross) / e.L / sigma;
    const double uA = e.Dot / e.L / sigma;
    const double uB = uA + e.L / sigma;
    const double mass = RightTriangleMassDifference(h, uA, uB);
    return cross > 0 ? mass : -mass;
}

// The oriented solid angle of triangle (P, A, B) from height sigma over P,
// over 2 pi: atan2(c, D) / pi by Van Oosterom and Strackee, c = a x b and
// D = |rA||rB| + sigma (|rA| + |rB|) + a.b + sigma^2 with rA = (a, -sigma);
// D > 0 always. Where a.b < 0, |rA||rB| + a.b is formed as
// (c^2 + sigma^2 (|a|^2 + |b|^2 + sigma^2)) / (|rA||rB| - a.b), free of the
// cancellation.
double CauchyEdge(const TEdgeView& e, double sigma)
{
    const double c = e.Cross;
    if (c == 0) return 0;
    const double bx = e.ax + e.dx, by = e.ay + e.dy;
    const double s2 = sigma * sigma;
    const double aa = e.ax * e.ax + e.ay * e.ay, bb = bx * bx + by * by;
    const double ab = e.ax * bx + e.ay * by;
    const double rA = std::sqrt(aa + s2), rB = std::sqrt(bb + s2);
    const double rr = rA * rB;
    const double near = ab < 0 ? (c * c + s2 * ((aa + bb) + s2)) / (rr - ab) : rr + ab;
    const double D = (near + sigma * (rA + rB)) + s2;
    return Atan2(c, D) / Pi;
}

double SquaredDistance(const TEdgeView& e);

// An edge FarWidths sigma or more from P adds its angle over 2 pi: the mass
// beyond that distance is below exp(-50) (docs/SCENES.md).
// `near` is set when the edge is nearer than that (FarFromEdges' test).
double GaussEdgeOrAngle(const TEdgeView& e, double sigma, bool& near)
{
    const double far = FarWidths * sigma;
    if (!(SquaredDistance(e) < far * far)) return Atan2(e.Cross, (e.ax * e.ax + e.ay * e.ay) + e.Dot) / TwoPi;  // a x b, a . b
    near = true;
    return GaussEdge(e, sigma);
}

template <class EdgeTerm>
double SumOverEdges(const TRegion& region, TRealPoint P, EdgeTerm term)
{
    double total = 0;
    for (const TRegionRing& ring : region.Rings) {
        const std::size_t n = ring.Points.size();
        double sum = 0;
        for (std::size_t i = 0; i < n; ++i) sum = sum + term(View(ring.Points[i], ring.Points[(i + 1) % n], P));
        total = total + ring.Sign * sum;
    }
    return total;
}

double SquaredDistance(const TEdgeView& e)
{
    const double LL = e.dx * e.dx + e.dy * e.dy;
    double t = -(e.ax * e.dx + e.ay * e.dy) / LL;
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    const double qx = e.ax + t * e.dx, qy = e.ay + t * e.dy;
    return qx * qx + qy * qy;
}

// The same bits as SquaredDistance(View(A, B, P)), which reads only the
// rounded differences, without the pairs.
double SquaredDistanceToEdge(TRealPoint A, TRealPoint B, TRealPoint P)
{
    const double dx = B.X - A.X, dy = B.Y - A.Y;
    return SquaredDistance({A.X - P.X, A.Y - P.Y, dx, dy, 0, 0, 0});
}

double FarDistance(const TRegion& region) { return FarWidths * region.Sigma; }

// A ring's crossings of the row at height y: where, and +1 or -1 times the
// ring's sign, the half-open rule (an edge counts where one end is at or
// below y and the other above).
struct TCrossing {
    double X, Turn;
};

void CrossingsOfRow(const TRegion& region, double y, std::vector<TCrossing>& out)
{
    out.clear();
    for (const TRegionRing& ring : region.Rings) {
        const std::size_t n = ring.Points.size();
        for (std::size_t i = 0; i < n; ++i) {
            const TRealPoint A = ring.Points[i], B = ring.Points[(i + 1) % n];
            if ((A.Y <= y) == (B.Y <= y)) continue;
            const double x = A.X + (y - A.Y) * (B.X - A.X) / (B.Y - A.Y);
            out.push_back({x, B.Y > A.Y ? ring.Sign : -ring.Sign});
        }
    }
    std::sort(out.begin(), out.end(), [](const TCrossing& a, const TCrossing& b) { return a.X < b.X; });
}

// The winding number at column x: the turns of the crossings right of it.
double WindingRightOf(const std::vector<TCrossing>& crossings, double x)
{
    double w = 0;
    for (const TCrossing& c : crossings)
        if (c.X > x) w = w + c.Turn;
    return w;
}

}  // namespace

TRegion MakeRegion(const std::vector<std::vector<TRealPoint>>& rings, bool gauss, double sigma)
{
    TRegion region;
    region.Gauss = gauss;
    region.Sigma = sigma;
    if (rings.empty()) throw TRegionError(0, "a region needs at least one ring");
    for (std::size_t r = 0; r < rings.size(); ++r) {
        for (std::size_t i = 0; i < rings[r].size(); ++i)
            if (!(std::fabs(rings[r][i].X) <= MaxRegionCoordinate && std::fabs(rings[r][i].Y) <= MaxRegionCoordinate))
                throw TRegionError(r, "point " + std::to_string(i) +
                                          " lies beyond 1e150 on an axis, farther out than a region's sums hold");
        std::vector<TRealPoint> points = Distinct(rings[r]);
        if (points.size() < 3)
            throw TRegionError(r, "a ring needs at least 3 distinct points, not " + std::to_string(points.size()));
        points = Canonical(points);
        const double area = ShoelaceArea(points);
        const double orientation = area < 0 ? -1 : 1;
        region.Rings.push_back({std::move(points), r == 0 ? orientation : -orientation});
    }
    const TRealPoint first = region.Rings[0].Points[0];
    region.Left = region.Right = first.X;
    region.Top = region.Bottom = first.Y;
    for (const TRegionRing& ring : region.Rings)
        for (TRealPoint p : ring.Points) {
            region.Left = std::min(region.Left, p.X), region.Right = std::max(region.Right, p.X);
            region.Top = std::min(region.Top, p.Y), region.Bottom = std::max(region.Bottom, p.Y);
        }
    return region;
}

double GaussRegionFormula(const TRegion& region, TRealPoint P)
{
    bool near = false;
    return SumOverEdges(region, P, [&](const TEdgeView& e) { return GaussEdgeOrAngle(e, region.Sigma, near); });
}

double CauchyRegionDensity(const TRegion& region, TRealPoint P)
{
    return SumOverEdges(region, P, [&](const TEdgeView& e) { return CauchyEdge(e, region.Sigma); });
}

double RegionWinding(const TRegion& region, TRealPoint P)
{
    std::vector<TCrossing> crossings;
    CrossingsOfRow(region, P.Y, crossings);
    return WindingRightOf(crossings, P.X);
}

bool FarFromEdges(const TRegion& region, TRealPoint P)
{
    const double far = FarDistance(region), far2 = far * far;
    for (const TRegionRing& ring : region.Rings) {
        const std::size_t n = ring.Points.size();
        for (std::size_t i = 0; i < n; ++i)
            if (SquaredDistanceToEdge(ring.Points[i], ring.Points[(i + 1) % n], P) < far2) return false;
    }
    return true;
}

double RegionDensity(const TRegion& region, TRealPoint P)
{
    if (!region.Gauss) return CauchyRegionDensity(region, P);
    return FarFromEdges(region, P) ? RegionWinding(region, P) : GaussRegionFormula(region, P);
}

bool RegionSupport(const TRegion& region, double& left, double& top, double& right, double& bottom)
{
    if (!region.Gauss) return false;
    const double far = FarDistance(region);
    left = region.Left - far, right = region.Right + far;
    top = region.Top - far, bottom = region.Bottom + far;
    return true;
}

namespace {

// The columns of row y that an edge may be near: the x-range of its
// bounding box grown by the far distance, where the row meets that box.
struct TColumnsNear {
    double First, Last;
};

void NearColumns(const TRegion& region, double y, std::vector<TColumnsNear>& out)
{
    out.clear();
    const double far = FarDistance(region);
    for (const TRegionRing& ring : region.Rings) {
        const std::size_t n = ring.Points.size();
        for (std::size_t i = 0; i < n; ++i) {
            const TRealPoint A = ring.Points[i], B = ring.Points[(i + 1) % n];
            if (y < std::min(A.Y, B.Y) - far || y > std::max(A.Y, B.Y) + far) continue;
            out.push_back({std::min(A.X, B.X) - far, std::max(A.X, B.X) + far});
        }
    }
    // Merged into disjoint ranges from left to right, so that a row's
    // columns are swept once whatever the number of edges.
    std::sort(out.begin(), out.end(), [](const TColumnsNear& a, const TColumnsNear& b) { return a.First < b.First; });
    std::size_t kept = 0;
    for (const TColumnsNear& c : out) {
        if (kept && c.First <= out[kept - 1].Last)
            out[kept - 1].Last = std::max(out[kept - 1].Last, c.Last);
        else
            out[kept++] = c;
    }
    out.resize(kept);
}

}  // namespace

namespace {

// RegionDensity at a Gauss pixel whose winding number is known, in one pass
// over the edges: the formula where some edge is near, as FarFromEdges
// tells it (the same rounded differences), else the winding number.
double NearDensity(const TRegion& region, TRealPoint P, double winding)
{
    bool near = false;
    const double formula =
        SumOverEdges(region, P, [&](const TEdgeView& e) { return GaussEdgeOrAngle(e, region.Sigma, near); });
    return near ? formula : winding;
}

bool NearRunByEdges(TVectorUnit unit, const TRegion& region, int y, int x0, int n, double* out)
{
    thread_local std::vector<double> total, sum, angle, cross, dot, nearEdge, anyNear;
    for (std::vector<double>* v : {&total, &sum, &angle, &cross, &dot, &nearEdge, &anyNear}) v->resize(std::size_t(n));
    std::fill(total.begin(), total.end(), 0.0);
    std::fill(anyNear.begin(), anyNear.end(), 0.0);
    const double far = FarDistance(region), Y = y;
    for (const TRegionRing& ring : region.Rings) {
        std::fill(sum.begin(), sum.end(), 0.0);
        const std::size_t count = ring.Points.size();
        for (std::size_t k = 0; k < count; ++k) {
            const TRealPoint A = ring.Points[k], B = ring.Points[(k + 1) % count];
            const double edge[4] = {A.X, A.Y, B.X, B.Y};
            if (!GaussRegionEdgeRow(unit, edge, far, y, x0, n, angle.data(), cross.data(), dot.data(), nearEdge.data()))
                return false;
            const double dx = B.X - A.X, dy = B.Y - A.Y, L = std::sqrt(dx * dx + dy * dy);
            for (std::size_t i = 0; i < std::size_t(n); ++i) {
                double term = angle[i];
                if (nearEdge[i] != 0) {
                    term = GaussEdge({A.X - (x0 + double(i)), A.Y - Y, dx, dy, L, cross[i], dot[i]}, region.Sigma);
                    anyNear[i] = 1;
                }
                sum[i] = sum[i] + term;
            }
        }
        for (std::size_t i = 0; i < std::size_t(n); ++i) total[i] = total[i] + ring.Sign * sum[i];
    }
    for (std::size_t i = 0; i < std::size_t(n); ++i)
        if (anyNear[i] != 0) out[i] = total[i];
    return true;
}

// NearDensity at the n pixels of row y from x0, whose winding numbers `out`
// holds: edge by edge, W pixels at a time, each pixel's sums in the scalar
// rule's order, so that the bits are NearDensity's; pixel by pixel where
// the vectors cannot give them.
void NearRun(const TRegion& region, int y, int x0, int n, double* out)
{
    static const TVectorUnit unit = WidestVectorUnit();
    if (unit != TVectorUnit::Generic && VectorRowsAllowed() && NearRunByEdges(unit, region, y, x0, n, out)) return;
    for (int i = 0; i < n; ++i) out[i] = NearDensity(region, {double(x0 + i), double(y)}, out[i]);
}

// Cauchy regions, edge by edge: each pixel's sums are
// formed in the scalar rule's order (edges in ring order from +0, then the
// rings'), so the bits are CauchyRegionDensity's. False where the vectors
// cannot give them (no vector unit, or a sum not finite).
bool CauchyRowByEdges(const TRegion& region, int y, int x0, int n, double* out)
{
    static const TVectorUnit unit = WidestVectorUnit();
    if (unit == TVectorUnit::Generic || !VectorRowsAllowed()) return false;
    thread_local std::vector<double> sum;
    sum.resize(std::size_t(n));
    std::fill(out, out + n, 0.0);
    for (const TRegionRing& ring : region.Rings) {
        std::fill(sum.begin(), sum.end(), 0.0);
        const std::size_t count = ring.Points.size();
        for (std::size_t i = 0; i < count; ++i) {
            const TRealPoint A = ring.Points[i], B = ring.Points[(i + 1) % count];
            const double edge[4] = {A.X, A.Y, B.X, B.Y};
            if (!CauchyRegionEdgeRow(unit, edge, region.Sigma, y, x0, n, sum.data())) return false;
        }
        for (int i = 0; i < n; ++i) out[i] = out[i] + ring.Sign * sum[std::size_t(i)];
    }
    return true;
}

}  // namespace

void RegionRow(const TRegion& region, int y, int x0, int n, double* out)
{
    if (!region.Gauss) {
        if (!CauchyRowByEdges(region, y, x0, n, out))
            for (int i = 0; i < n; ++i) out[i] = CauchyRegionDensity(region, {double(x0 + i), double(y)});
        return;
    }
    thread_local std::vector<TCrossing> crossings;
    thread_local std::vector<TColumnsNear> near;
    CrossingsOfRow(region, y, crossings);
    NearColumns(region, y, near);
    std::size_t range = 0;  // the first near range not left of the column
    std::size_t next = 0;   // the first crossing right of the column
    double winding = 0;
    for (const TCrossing& c : crossings) winding = winding + c.Turn;
    // The winding number everywhere first, then the formula over each run
    // of pixels that may be near an edge.
    int runStart = -1;
    for (int i = 0; i <= n; ++i) {
        const double x = x0 + i;
        bool candidate = false;
        if (i < n) {
            while (next < crossings.size() && !(crossings[next].X > x)) winding = winding - crossings[next++].Turn;
            out[i] = winding;
            while (range < near.size() && near[range].Last < x) ++range;
            candidate = range < near.size() && near[range].First <= x && !FarFromEdges(region, {x, double(y)});
        }
        if (candidate && runStart < 0) runStart = i;
        if (!candidate && runStart >= 0) {
            NearRun(region, y, x0 + runStart, i - runStart, out + runStart);
            runStart = -1;
        }
    }
}

}  // namespace Wiskunde
