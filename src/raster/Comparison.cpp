/*
 * Measures how far the closed-form density of a blurred shape lies from a brute-force blur of its
 * drawn outline. Compare renders the first, draws the outline and spreads it with TBlur for the
 * second, then subtracts them pixel by pixel. A TOutline supplies the shape's drawing and distance
 * functions, both fed from the same KernelState, so Compare needs no case per shape. Figures sums
 * up the differences twice, over the whole picture and over the pixels near the outline, and
 * ReportJson turns the finished TComparison into text.
 */
#include "Comparison.h"

#include <algorithm>
#include <cmath>

#include "../wiskunde/Elementary.h"
#include "../wiskunde/FloatFaults.h"
#include "FieldRender.h"
#include <string>
#include "PixelFuzzMath.h"

namespace Raster {

using Wiskunde::KernelState;
using Wiskunde::TKernelKind;
using Wiskunde::TRealPoint;

namespace {

int Round(double v) { return static_cast<int>(std::lrint(v)); }  // half to even, as the outlines are drawn

void CheckCounterpart(TKernelKind kind)
{
    if (Wiskunde::IsCauchy(kind))
        throw TNoBruteForceCounterpart(
            "a Cauchy kernel has no brute-force counterpart: the splat spreads a truncated Gaussian");
}

// A line as the windows draw it, and its end point, which LineTo leaves out.
void Line(TBitmap& b, TRealPoint from, TRealPoint to)
{
    // When both ends round to the same pixel, LineTo draws nothing and the final SetPixel still
    // leaves one dot. Ends outside the picture are allowed, since this SetPixel skips them.
    b.MoveTo(Round(from.X), Round(from.Y));
    b.LineTo(Round(to.X), Round(to.Y));
    b.SetPixel(Round(to.X), Round(to.Y));
}

// The rim of the circle's ellipse as the windows draw a marker, kept where
// the pixel's angle lies on the arc [0, ArcAngle].
void Arc(TBitmap& b, const KernelState& s)
{
    const double cx = s.ArcCenter.X, cy = s.ArcCenter.Y, r = s.ArcRadius;
    // Ellipse excludes the right and bottom edges, hence the + 1. With cx = 50 and r = 10 the box
    // runs from 40 to 61, and mx below comes back to (40 + 61 - 1) / 2 = 50.
    const int left = Round(cx - r), top = Round(cy - r), right = Round(cx + r) + 1, bottom = Round(cy + r) + 1;
    TBitmap rim(b.Width(), b.Height());
    // A new bitmap is all black, so without this fill every pixel outside the ellipse would pass
    // for rim in the loop below.
    rim.BrushColor = clWhite;
    rim.FillRect(0, 0, b.Width(), b.Height());
    rim.Ellipse(left, top, right, bottom);
    const double mx = (left + right - 1) / 2.0, my = (top + bottom - 1) / 2.0;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) {
            if (rim.Pixel(x, y) != clBlack) continue;
            const TRealPoint v{x - mx, y - my};
            // The centre has no angle. A circle so small that it rounds to a single pixel
            // therefore draws nothing.
            if (v.X == 0 && v.Y == 0) continue;
            if (Wiskunde::PolarAngle(v) <= s.ArcAngle) b.SetPixel(x, y);
        }
}

double SegmentDistance(TRealPoint a, TRealPoint b, TRealPoint p)
{
    const double dx = b.X - a.X, dy = b.Y - a.Y, l2 = dx * dx + dy * dy;
    // t is the foot of the perpendicular as a fraction of the segment; clamping it makes an end
    // point the nearest point beyond the ends. From (0,0) to (10,0), the point (13,4) gives t =
    // 1.3, clamped to 1, and distance 5. A segment of length zero uses t = 0, the distance to a.
    double t = l2 > 0 ? ((p.X - a.X) * dx + (p.Y - a.Y) * dy) / l2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return Wiskunde::Hypot(p.X - (a.X + t * dx), p.Y - (a.Y + t * dy));
}

TComparisonFigures Figures(const TComparison& c, const std::vector<bool>* mask)
{
    TComparisonFigures f;
    double squares = 0;
    // Starting below zero lets the first counted pixel set the position even when its difference
    // is 0. Ties keep the earliest pixel in row order. If the mask lets no pixel through, the
    // maximum is raised to 0 after the loop and the position keeps its defaults.
    f.MaxAbsDifference = -1;
    for (int y = 0; y < c.Height; ++y)
        for (int x = 0; x < c.Width; ++x) {
            const std::size_t i = std::size_t(y) * std::size_t(c.Width) + std::size_t(x);
            if (mask && !(*mask)[i]) continue;
            const double d = c.Difference[i];
            if (std::fabs(d) > f.MaxAbsDifference) {
                f.MaxAbsDifference = std::fabs(d);
                f.MaxX = x;
                f.MaxY = y;
            }
            squares += d * d;
            f.MassClosedForm += c.ClosedForm[i];
            f.MassBruteForce += c.BruteForce[i];
            ++f.Pixels;
        }
    f.MaxAbsDifference = std::max(f.MaxAbsDifference, 0.0);
    f.RmsDifference = f.Pixels > 0 ? std::sqrt(squares / double(f.Pixels)) : 0;
    // A closed-form mass that is not positive gives a ratio of 0 instead of a division by zero.
    f.MassRatio = f.MassClosedForm > 0 ? f.MassBruteForce / f.MassClosedForm : 0;
    return f;
}

void DrawSegment(TBitmap& b, const KernelState& s) { Line(b, s.SegA, s.SegB); }

void DrawTriangle(TBitmap& b, const KernelState& s)
{
    Line(b, s.TriP1, s.TriP2);
    Line(b, s.TriP2, s.TriP3);
    Line(b, s.TriP3, s.TriP1);
}

void DrawPoint(TBitmap& b, const KernelState& s) { b.SetPixel(Round(s.Point.X), Round(s.Point.Y)); }

double DistanceToSegment(const KernelState& s, TRealPoint p) { return SegmentDistance(s.SegA, s.SegB, p); }

double DistanceToTriangle(const KernelState& s, TRealPoint p)
{
    return std::min({SegmentDistance(s.TriP1, s.TriP2, p), SegmentDistance(s.TriP2, s.TriP3, p),
                     SegmentDistance(s.TriP3, s.TriP1, p)});
}

double DistanceToArc(const KernelState& s, TRealPoint p)
{
    const TRealPoint v{p.X - s.ArcCenter.X, p.Y - s.ArcCenter.Y};
    const double rho = Wiskunde::Hypot(v.X, v.Y);
    // At the centre rho is 0 and no angle exists; the end points then give the answer, which is
    // ArcRadius, just as the rim would.
    if (rho > 0 && Wiskunde::PolarAngle(v) <= s.ArcAngle) return std::fabs(rho - s.ArcRadius);
    const TRealPoint start{s.ArcCenter.X + s.ArcRadius, s.ArcCenter.Y};
    double sine, cosine;
    Wiskunde::SinCos(s.ArcAngle, sine, cosine);
    const TRealPoint end{s.ArcCenter.X + s.ArcRadius * cosine, s.ArcCenter.Y + s.ArcRadius * sine};
    return std::min(Wiskunde::Hypot(p.X - start.X, p.Y - start.Y), Wiskunde::Hypot(p.X - end.X, p.Y - end.Y));
}

double DistanceToPoint(const KernelState& s, TRealPoint p) { return Wiskunde::Hypot(p.X - s.Point.X, p.Y - s.Point.Y); }

}  // namespace

// Each pair is the drawing function, then the distance function; a new shape needs both.
const TOutline SegmentOutline{DrawSegment, DistanceToSegment};
const TOutline TriangleOutline{DrawTriangle, DistanceToTriangle};
const TOutline ArcOutline{Arc, DistanceToArc};
const TOutline PointOutline{DrawPoint, DistanceToPoint};

TBitmap DrawOutline(const TOutline& outline, const KernelState& s, int width, int height)
{
    TBitmap b(width, height);
    b.BrushColor = clWhite;
    b.FillRect(0, 0, width, height);
    b.PenColor = clBlack;
    outline.Draw(b, s);
    return b;
}

TComparison Compare(TKernelKind kind, const TOutline& outline, const KernelState& s, int width, int height,
                    int threads, const TShouldStop& shouldStop)
{
    // Polled between the long stages, because Spread is not given shouldStop. An empty shouldStop
    // means the comparison cannot be stopped.
    const auto stopHere = [&] {
        if (shouldStop && shouldStop()) throw TRenderStopped();
    };
    // Comes before any allocation or rendering, so a Cauchy kernel fails at once.
    CheckCounterpart(kind);
    TComparison c;
    c.Width = width;
    c.Height = height;
    c.Sigma = s.Sigma;
    const std::size_t count = std::size_t(width) * std::size_t(height);
    c.ClosedForm.resize(count);
    RenderDensities(kind, s, width, height, threads, c.ClosedForm.data(), nullptr, shouldStop);
    stopHere();

    const TBitmap drawn = DrawOutline(outline, s, width, height);
    const TBlur blur(s.Sigma, TBlur::AnyWidth);
    c.Radius = blur.Radius;
    c.WeightSum = blur.WeightSum();
    TAccumGrid grid(width, height);
    blur.Spread(grid, drawn);
    stopHere();
    // Has to be in the same order as ClosedForm, y * width + x, because the subtraction below
    // pairs the two by index.
    c.BruteForce = grid.RowsFirst();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) c.OutlinePixels += drawn.Pixel(x, y) != clWhite;

    c.Difference.resize(count);
    std::vector<bool> near(count);
    for (std::size_t i = 0; i < count; ++i) {
        c.Difference[i] = c.BruteForce[i] - c.ClosedForm[i];
        // Turns the index back into a position: with width 100, i = 203 is x = 3, y = 2. The
        // distance is taken to the exact shape in s, not to the rounded pixels that were drawn.
        const TRealPoint p{double(i % std::size_t(width)), double(i / std::size_t(width))};
        near[i] = outline.Distance(s, p) <= 2 * s.Sigma;
    }
    c.All = Figures(c, nullptr);
    c.NearOutline = Figures(c, &near);
    return c;
}

namespace {

// JSON has no notation for NaN or infinity, so these become null and the report stays parseable.
std::string Json(double v) { return std::isfinite(v) ? ShortestDouble(v) : "null"; }

std::string FiguresJson(const TComparisonFigures& f)
{
    return "{\n    \"max_abs_difference\": " + Json(f.MaxAbsDifference) + ",\n    \"at\": [" + std::to_string(f.MaxX) +
           ", " + std::to_string(f.MaxY) + "],\n    \"rms_difference\": " + Json(f.RmsDifference) +
           ",\n    \"mass_closed_form\": " + Json(f.MassClosedForm) + ",\n    \"mass_brute_force\": " +
           Json(f.MassBruteForce) + ",\n    \"mass_ratio\": " + Json(f.MassRatio) + ",\n    \"pixels\": " +
           std::to_string(f.Pixels) + "\n  }";
}

// Quoted for JSON: the texts hold no control characters, but a quote or a
// backslash in them must not end the string.
std::string Quoted(const std::string& text)
{
    std::string q = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') q += '\\';
        q += c;
    }
    return q + "\"";
}

}  // namespace

// near_outline_within repeats the 2 * Sigma limit that Compare uses for its mask; change both
// together, or the report misstates which pixels were counted.
std::string ReportJson(const TComparison& c, const std::string& description, const std::string& program)
{
    return "{\n  \"program\": " + Quoted(program) + ",\n  \"shape\": " + Quoted(description) +
           ",\n  \"sigma\": " + Json(c.Sigma) + ",\n  \"size\": [" + std::to_string(c.Width) + ", " +
           std::to_string(c.Height) + "],\n  \"radius\": " + std::to_string(c.Radius) +
           ",\n  \"weight_sum\": " + Json(c.WeightSum) + ",\n  \"outline_pixels\": " +
           std::to_string(c.OutlinePixels) + ",\n  \"difference\": \"brute force - closed form\",\n  \"all\": " +
           FiguresJson(c.All) + ",\n  \"near_outline\": " + FiguresJson(c.NearOutline) +
           ",\n  \"near_outline_within\": " + Json(2 * c.Sigma) + "\n}\n";
}

}  // namespace Raster
