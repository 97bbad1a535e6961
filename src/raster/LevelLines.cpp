/*
 * Traces level lines through a grid of densities and finds the levels that hold given shares of
 * its mass. For one level, TLineTracer visits the cells row by row; each crossed cell links the
 * vertices on its edges, and a vertex is placed by root finding when its edge is first met. Once
 * all cells are linked, Join walks the neighbour links into open lines and rings. LevelSets runs a
 * whole trace for each level, first the given ones and then those MassLevels derives from the
 * shares.
 */
#include "LevelLines.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <unordered_map>

namespace Raster {

using Wiskunde::TRealPoint;

namespace {

// A cell edge: horizontal from (x, y) to (x + 1, y), or vertical from (x, y)
// to (x, y + 1).
struct TEdge {
    int X, Y;
    bool Vertical;
};

// Serves one Trace: index_, points_ and next_ fill up as cells are visited and are not cleared. It
// keeps the grid pointer and references to both callbacks, so these must outlive it.
class TLineTracer {
public:
    TLineTracer(const double* grid, int width, int height, double level, const TDensityAt& at,
                const TShouldStop& shouldStop)
        : grid_(grid), width_(width), height_(height), level_(level), at_(at), shouldStop_(shouldStop)
    {
    }

    std::vector<TLevelLine> Trace()
    {
        // A cell needs a pixel on each side, so a grid one pixel wide or high gives no lines.
        for (int y = 0; y + 1 < height_; ++y) {
            for (int x = 0; x + 1 < width_; ++x) Cell(x, y);
            if (shouldStop_ && shouldStop_()) throw TRenderStopped();
        }
        return Join();
    }

private:
    // A value equal to the level is inside, the same rule as Root's gt >= 0; the two must agree
    // for Root to start with one end on each side.
    bool Inside(int x, int y) const { return Value(x, y) >= level_; }

    void Cell(int x, int y)
    {
        // The corners in order round the cell, from (x, y) by way of (x + 1, y), so that
        // neighbouring letters share an edge.
        const bool a = Inside(x, y), b = Inside(x + 1, y), c = Inside(x + 1, y + 1), d = Inside(x, y + 1);
        if (a == b && b == c && c == d) return;
        const TEdge top{x, y, false}, right{x + 1, y, true}, bottom{x, y + 1, false}, left{x, y, true};
        if (a == c && b == d) {
            // A saddle: the centre says whether a's corners meet across it.
            const bool centre = at_({x + 0.5, y + 0.5}) >= level_;
            // When the centre sides with a, a and c are joined through it and the lines cut off b
            // and d; otherwise they cut off a and c.
            if (centre == a) {
                Link(top, right), Link(bottom, left);
            } else {
                Link(top, left), Link(right, bottom);
            }
            return;
        }
        // Round the four corners the side changes an even number of times. None and four are dealt
        // with above, so exactly two edges are crossed here.
        std::vector<TEdge> crossed;
        if (a != b) crossed.push_back(top);
        if (b != c) crossed.push_back(right);
        if (c != d) crossed.push_back(bottom);
        if (d != a) crossed.push_back(left);
        Link(crossed[0], crossed[1]);
    }

    long long Key(const TEdge& e) const
    {
        // Gives each edge its own number: at width 10 the vertical edge at (3, 2) is (2 * 10 + 3)
        // * 2 + 1 = 47. The product is formed in long long because it could overflow an int.
        return (static_cast<long long>(e.Y) * width_ + e.X) * 2 + (e.Vertical ? 1 : 0);
    }

    int VertexOf(const TEdge& e)
    {
        // Two cells share an inner edge. The first to ask computes the root and the second gets
        // the same index, which is what joins the line across cells. The size taken here is the
        // new vertex's index only because points_ and next_ grow together.
        const auto [place, added] = index_.try_emplace(Key(e), int(points_.size()));
        if (added) {
            points_.push_back(Root(e));
            next_.push_back({-1, -1});
        }
        return place->second;
    }

    void Link(const TEdge& p, const TEdge& q)
    {
        // Slots start at -1 and fill in order. An edge has at most two cells and each links it
        // once, so two slots are enough, and an empty second slot marks a line's end.
        const int i = VertexOf(p), j = VertexOf(q);
        (next_[i][0] < 0 ? next_[i][0] : next_[i][1]) = j;
        (next_[j][0] < 0 ? next_[j][0] : next_[j][1]) = i;
    }

    // False position with the Illinois step (the end that stays twice has
    // its value halved), from the end at or above the level to the one below
    // it; a step that does not halve the bracket is followed by a bisection,
    // so the bracket shrinks at least as fast as bisection's every two steps.
    TRealPoint Root(const TEdge& e) const
    {
        const TRealPoint p0{double(e.X), double(e.Y)};
        const TRealPoint step = e.Vertical ? TRealPoint{0, 1} : TRealPoint{1, 0};
        const auto g = [&](double t) { return at_({p0.X + t * step.X, p0.Y + t * step.Y}) - level_; };
        // The end values come from the grid, as in Cell, so that one is at or above the level and
        // the other below it. Then gIn - gOut starts above 0.
        const double first = Value(e.X, e.Y) - level_;
        const double second = Value(e.X + int(step.X), e.Y + int(step.Y)) - level_;
        const bool firstInside = first >= 0;
        double in = firstInside ? 0 : 1, out = firstInside ? 1 : 0;
        double gIn = firstInside ? first : second, gOut = firstInside ? second : first;
        int kept = 0;  // > 0: the in end stayed last, < 0: the out end
        bool bisect = false;
        while (std::abs(out - in) > LevelLineTolerance) {
            const double width = std::abs(out - in);
            // With 3 at t = 0 and -1 at t = 1 the first step goes to 0.75. If the density there is
            // below the level, the bracket is still 0.75 long, more than half, and the next step
            // bisects at 0.375.
            double t = bisect ? (in + out) / 2 : in + (out - in) * (gIn / (gIn - gOut));
            // A step that lands on an end, as when gIn is 0, would not shrink the bracket. The
            // negated test also sends a NaN to the middle.
            if (!(std::min(in, out) < t && t < std::max(in, out))) t = (in + out) / 2;
            const double gt = g(t);
            if (gt >= 0) {
                in = t, gIn = gt;
                if (kept < 0) gOut /= 2;
                kept = -1;
            } else {
                out = t, gOut = gt;
                if (kept > 0) gIn /= 2;
                kept = 1;
            }
            bisect = !bisect && std::abs(out - in) > width / 2;
        }
        const double t = (in + out) / 2;
        return {p0.X + t * step.X, p0.Y + t * step.Y};
    }

    double Value(int x, int y) const { return grid_[std::size_t(y) * std::size_t(width_) + std::size_t(x)]; }

    std::vector<TLevelLine> Join()
    {
        // Open lines must go first: a walk started in the middle of one would follow a single
        // direction and split it. What is left unused after them can only be rings.
        std::vector<bool> used(points_.size(), false);
        std::vector<TLevelLine> lines;
        // Open lines run from one border vertex to another: a border edge has
        // one cell, so its vertex one neighbour; every other vertex has two.
        for (int start = 0; start < int(points_.size()); ++start)
            if (!used[start] && next_[start][1] < 0) lines.push_back(Walk(start, used, false));
        for (int start = 0; start < int(points_.size()); ++start)
            if (!used[start]) lines.push_back(Walk(start, used, true));
        return lines;
    }

    // Expects an unused start, so the line has at least one point. It steps to a neighbour not yet
    // used and stops when there is none; a ring of 4 vertices yields 5 points.
    TLevelLine Walk(int start, std::vector<bool>& used, bool closed)
    {
        TLevelLine line;
        line.Closed = closed;
        for (int at = start; at >= 0 && !used[at];) {
            used[at] = true;
            line.Points.push_back(points_[at]);
            const int a = next_[at][0], b = next_[at][1];
            at = a >= 0 && !used[a] ? a : b >= 0 && !used[b] ? b : -1;
        }
        if (closed) line.Points.push_back(line.Points.front());
        return line;
    }

    const double* grid_;
    int width_, height_;
    double level_;
    const TDensityAt& at_;
    const TShouldStop& shouldStop_;
    std::unordered_map<long long, int> index_;
    std::vector<TRealPoint> points_;
    std::vector<std::array<int, 2>> next_;
};

}  // namespace

std::vector<TLevelLine> LevelLines(const double* grid, int width, int height, double level,
                                   const TDensityAt& densityAt, const TShouldStop& shouldStop)
{
    return TLineTracer(grid, width, height, level, densityAt, shouldStop).Trace();
}

TMassOverflow::TMassOverflow()
    : std::overflow_error("the picture's densities sum past the largest double, so no level holds a share of their "
                          "mass")
{
}

// For densities 4, 3, 2, 1 and share 0.5 the total is 10 and 5 is wanted; the sums run 4, 7, so
// the level is 3.
std::vector<double> MassLevels(const double* grid, std::size_t count, const std::vector<double>& shares)
{
    std::vector<double> levels;
    // Without shares nothing is summed, so a grid whose sum overflows does not throw.
    if (shares.empty()) return levels;
    std::vector<double> sorted(grid, grid + count);
    std::sort(sorted.begin(), sorted.end(), std::greater<double>());
    double total = 0;
    // Added in the same order as the sums below, so that the last of those equals total exactly.
    for (double d : sorted) total += d;
    if (total == HUGE_VAL) throw TMassOverflow();  // -HUGE_VAL, as any sum below 0, holds no mass
    for (const double share : shares) {
        // Also true for a NaN total and an empty grid, so sorted.back() below has an element.
        if (!(total > 0)) {
            levels.push_back(0);
            continue;
        }
        const double wanted = share * total;
        double sum = 0, level = sorted.back();
        for (double d : sorted) {
            sum += d;
            if (sum >= wanted) {
                level = d;
                break;
            }
        }
        levels.push_back(level);
    }
    return levels;
}

double MassLevel(const double* grid, std::size_t count, double share) { return MassLevels(grid, count, {share})[0]; }

std::vector<TLevelSet> LevelSets(const double* grid, int width, int height, const std::vector<double>& levels,
                                 const std::vector<double>& shares, const TDensityAt& densityAt,
                                 const TShouldStop& shouldStop)
{
    std::vector<TLevelSet> sets;
    for (const double level : levels)
        sets.push_back({level, std::nullopt, LevelLines(grid, width, height, level, densityAt, shouldStop)});
    // The set for shares[i] ends up at index levels.size() + i.
    const std::vector<double> massLevels = MassLevels(grid, std::size_t(width) * std::size_t(height), shares);
    for (std::size_t i = 0; i < shares.size(); ++i)
        sets.push_back({massLevels[i], shares[i], LevelLines(grid, width, height, massLevels[i], densityAt, shouldStop)});
    return sets;
}

}  // namespace Raster
