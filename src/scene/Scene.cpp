/*
 * Holds the table of shapes and the rules that turn a front end's values into a scene, then a
 * scene into a kernel state. Values pass through the rule functions, which return what they accept
 * and throw TSceneError for the rest. StateOf then sets the width and, through the table entry's
 * Set, the points. A floating point fault on the way is caught and rethrown with the field it
 * belongs to, and for the points with a reason that FaultReason works out by looking at the scene
 * again. The setters index Points without checking its size, so the point count must be right
 * before a state is built.
 */
#include "Scene.h"

#include <cmath>

#include "raster/ShownText.h"
#include "raster/SliderScales.h"
#include "wiskunde/KernelSteps.h"

namespace Scene {

using Wiskunde::TKernelKind;

namespace {

// ShapeNamed ends in this call without a return statement, which the noreturn mark permits.
[[noreturn]] void Refuse(TField field, const std::string& what) { throw TSceneError(field, what); }

void SetSegment(Wiskunde::KernelState& s, const TScene& scene)
{
    Wiskunde::SetSegment(s, scene.Points[0], scene.Points[1]);
}

void SetTriangle(Wiskunde::KernelState& s, const TScene& scene)
{
    Wiskunde::SetTriangle(s, scene.Points[0], scene.Points[1], scene.Points[2]);
}

void SetArc(Wiskunde::KernelState& s, const TScene& scene)
{
    Wiskunde::SetSegment(s, scene.Points[0], scene.Points[1]);
    // SetCircle gets only the state and the angle, so the diameter's ends must already have been
    // put there by SetSegment.
    Wiskunde::SetCircle(s, Raster::RadiansOfDegrees(scene.Degrees));
}

void SetPoint(Wiskunde::KernelState& s, const TScene& scene) { Wiskunde::SetPoint(s, scene.Points[0]); }

constexpr TPointPair EndPoints[] = {{0, 1, "the two end points"}};
constexpr TPointPair AxisEnds[] = {{0, 1, "the axis's two end points"}};
constexpr TPointPair DiameterEnds[] = {{0, 1, "the diameter's two end points"}};
// Indices count from 0 and the names from 1. The pair {2, 0} is the closing edge: when only the
// first and last corners coincide, it is the one that matches.
constexpr TPointPair Corners[] = {{0, 1, "corners 1 and 2"}, {1, 2, "corners 2 and 3"}, {2, 0, "corners 3 and 1"}};
constexpr const char* DistanceRounds = "their distance rounds to 0";

}  // namespace

// In the order a scene's messages list the shapes.
const TShapeInfo Shapes[8] = {
    {TShape::Segment, TChain::None, "segment", 2, 2, {TKernelKind::CauchySegment, TKernelKind::GaussSegment}, false, false,
     Tenths, "Render the segment from (X1,Y1) to (X2,Y2)", "two points (a, b)", "", SetSegment,
     Raster::DescribeSegment, &Raster::SegmentOutline, nullptr, {EndPoints, false, DistanceRounds}},
    {TShape::Segment, TChain::Polyline, "polyline", 2, NoMostPoints,
     {TKernelKind::CauchySegment, TKernelKind::GaussSegment}, false, false, Tenths, nullptr, "", "open", SetSegment,
     Raster::DescribeSegment, nullptr, "", {EndPoints, false, DistanceRounds}},
    {TShape::Segment, TChain::Polygon, "polygon", 3, NoMostPoints,
     {TKernelKind::CauchySegment, TKernelKind::GaussSegment}, false, true, Tenths, nullptr, "",
     "closed: do not repeat the first point", SetSegment, Raster::DescribeSegment, nullptr, "",
     {EndPoints, false, DistanceRounds}},
    {TShape::Triangle, TChain::None, "triangle", 3, 3, {TKernelKind::CauchyTriangle, TKernelKind::GaussTriangle},
     false, true, Tenths, "Render the triangle outline", "three points (p1, p2, p3)", "its corners", SetTriangle,
     Raster::DescribeTriangle, &Raster::TriangleOutline, nullptr, {Corners, false, DistanceRounds}},
    {TShape::Arc, TChain::None, "arc", 2, 2, {TKernelKind::FuzzyArc, TKernelKind::FuzzyArc}, true, false, Tenths,
     "Render the arc of the circle with diameter (X1,Y1)-(X2,Y2), from angle 0 to DEGREES, clockwise on the "
     "screen",
     "two points (a, b)", "the ends of a diameter", SetArc, Raster::DescribeArc, &Raster::ArcOutline, nullptr,
     {DiameterEnds, true, "the circle's radius rounds to 0"}},
    {TShape::Skewed, TChain::None, "skewed", 2, 2, {TKernelKind::SkewedGauss, TKernelKind::SkewedGauss}, false, false,
     WholePixels, "Render the skewed Gaussian along (X1,Y1)-(X2,Y2)", "two points (a, b)",
     "the ends of the axis of a skewed Gaussian", SetSegment, Raster::DescribeSegment, nullptr,
     "the skewed Gaussian has no brute-force counterpart: it is a bump along an axis, not a blurred outline",
     {AxisEnds, false, DistanceRounds}},
    {TShape::Point, TChain::None, "point", 1, 1, {TKernelKind::CauchyPoint, TKernelKind::GaussPoint}, false, false, Tenths,
     "Render the point (X,Y): the kernel itself, centred there", "one point (p)", "", SetPoint,
     Raster::DescribePoint, &Raster::PointOutline, nullptr, {{}, false, ""}},  // one point cannot coincide
    // Its points are per ring; its object carries rings, not points.
    {TShape::Segment, TChain::Region, "region", 3, NoMostPoints,
     {TKernelKind::CauchySegment, TKernelKind::GaussSegment}, false, true, Tenths, nullptr, "",
     "in each of its rings, given as rings instead of points: the outer boundary, then holes", SetSegment,
     Raster::DescribeSegment, nullptr, "", {EndPoints, false, DistanceRounds}},
};

std::string ShapeList(const std::function<std::string(const char* name)>& spell, const char* last,
                      bool (*keep)(const TShapeInfo&), bool chains)
{
    // The names are gathered before they are joined, because the joiner in front of the last one
    // depends on how many passed the filter.
    std::vector<const char*> kept;
    for (const TShapeInfo& info : Shapes)
        if ((chains || !info.IsChain()) && (!keep || keep(info))) kept.push_back(info.Name);
    std::string names;
    // With segment, triangle and point kept and `last` " and ", the joiners are nothing, ", " and
    // " and ". The test for i == 0 comes first, so a single name gets no joiner; no names give an
    // empty text.
    for (std::size_t i = 0; i < kept.size(); ++i)
        names += (i == 0 ? "" : i + 1 == kept.size() ? last : ", ") + spell(kept[i]);
    return names;
}

bool TakesEitherKernel(const TShapeInfo& info)
{
    // A shape with its own kernel repeats it in Kinds, so one entry that differs from the first is
    // enough: the arc holds FuzzyArc twice and gives false, the segment gives true.
    for (const TKernelKind kind : info.Kinds)
        if (kind != info.Kinds[0]) return true;
    return false;
}

std::string PointCount(const TShapeInfo& info)
{
    const std::string least = std::to_string(info.LeastPoints);
    // Only an open upper end is spelled out. The other entries have equal least and most counts,
    // so the least alone is exact; a bounded range such as 2 to 5 would read "2 points".
    if (info.MostPoints == NoMostPoints) return least + " or more points";
    return least + (info.LeastPoints == 1 ? " point" : " points");
}

std::string PointsDescription(const TShapeInfo& info)
{
    // The note is dereferenced, so an entry without one needs "" and not null.
    return PointCount(info) + (*info.PointsNote ? ", " + std::string(info.PointsNote) : "");
}

// Passing TChain::None keeps the chains' entries out, which also have TShape::Segment as their
// shape.
const TShapeInfo& InfoOf(TShape shape) { return InfoOf(TChain::None, shape); }

const TShapeInfo& InfoOf(TChain chain, TShape shape)
{
    // For a chain the shape argument is ignored, since its entry is found by Chain alone; a single
    // shape must match on both.
    for (const TShapeInfo& info : Shapes)
        if (info.Chain == chain && (chain != TChain::None || info.Shape == shape)) return info;
    throw std::logic_error("a shape without its entry in Scene::Shapes");
}

double Finite(TField field, double value, const std::string& shown)
{
    if (!std::isfinite(value)) Refuse(field, shown + " is not a finite number");
    return value;
}

double Sigma(double value, const std::string& shown)
{
    // Finite runs first, so NaN and infinity get their own message. Zero and negative widths are
    // caught before the lower bound, whose text about underflow would not fit them. Both bounds
    // are themselves accepted.
    if (!(Finite(TField::Sigma, value, shown) > 0)) Refuse(TField::Sigma, shown + " is not above 0");
    // Limits.h says where the bounds come from.
    if (value < SmallestSigma)
        Refuse(TField::Sigma, shown + " is below " + Raster::ShortestDouble(SmallestSigma) +
                                  ", where the kernels' squares of the width underflow and squares of distances "
                                  "over the width overflow");
    if (value > LargestSigma)
        Refuse(TField::Sigma, shown + " is above " + Raster::ShortestDouble(LargestSigma) +
                                  ", where the kernels' squares of the width overflow");
    return value;
}

int Side(long long value, const std::string& shown)
{
    // The cast to int comes after the range check, so it only sees values from 1 to MaxSide.
    return int(InRange(TField::Size, value, shown, 1, MaxSide));
}

int Threads(long long value, const std::string& shown)
{
    return int(InRange(TField::Threads, value, shown, 0, LargestThreadCount));
}

long long InRange(TField field, long long value, const std::string& shown, long long low, long long high)
{
    // RangeProblem answers with the message itself, and an empty text means the value is in range.
    if (const std::string problem = RangeProblem(shown, value, low, high); !problem.empty()) Refuse(field, problem);
    return value;
}

int Fuzziness(long long position, const std::string& shown)
{
    using Scene::FuzzinessRange;
    return int(InRange(TField::Fuzziness, position, shown, FuzzinessRange.Min, FuzzinessRange.Max));
}

double Degrees(double value, const std::string& shown)
{
    using Scene::AngleRange;
    // Finite has to be the left operand: NaN compares false with both bounds and would otherwise
    // pass.
    if (Finite(TField::Degrees, value, shown) < AngleRange.Min || value > AngleRange.Max)
        Refuse(TField::Degrees, OutOfRange(shown, AngleRange.Min, AngleRange.Max));
    return value;
}

TShape ShapeNamed(const std::string& name)
{
    // Chains are skipped, so "polygon" is refused here although the table has it. The comparison
    // is exact, case included.
    for (const TShapeInfo& info : Shapes)
        if (!info.IsChain() && name == info.Name) return info.Shape;
    Refuse(TField::Shape, Raster::Quoted(name) + " is not " + ShapeList([](const char* n) { return std::string(n); }, " or "));
}

TKernel KernelNamed(const std::string& name)
{
    const int index = KindIndexOfWord(name);
    if (index < 0) Refuse(TField::Kernel, Raster::Quoted(name) + " is not " + KindWords(" or "));
    // The word's index becomes the enum value, and KernelName indexes KernelFamilies with it in
    // turn, so TKernel and that table must keep the same order.
    return TKernel(index);
}

const char* KernelName(TKernel kernel) { return KernelFamilies[int(kernel)].Word; }

void CheckKernel(TShape shape, TKernel kernel)
{
    // Cauchy passes for every shape, even those with their own kernel, because it is the default.
    // Gauss for an arc is refused with "'gauss' goes with segment, triangle and point; arc has a
    // kernel of its own".
    if (kernel != DefaultKernel(false) && !TakesEitherKernel(InfoOf(shape)))
        Refuse(TField::Kernel, std::string("'") + KernelName(kernel) + "' goes with " +
                                   ShapeList([](const char* n) { return std::string(n); }, " and ", TakesEitherKernel) +
                                   "; " + InfoOf(shape).Name + " has a kernel of its own");
}

// Sides that fit in an int have a product below 2^63, so the multiplication cannot overflow.
// Exactly MaxPixels still fits.
bool FitsInMemory(long long width, long long height) { return width * height <= MaxPixels; }

void CheckHeldPixels(long long width, long long height)
{
    if (!FitsInMemory(width, height))
        Refuse(TField::Size, std::to_string(width) + "x" + std::to_string(height) + " is more than " +
                                 MaxPixelsText + " pixels");
}

TKernel DefaultKernel(bool compare) { return compare ? TKernel::Gauss : TKernel::Cauchy; }

TKernelKind TScene::Kind() const
{
    // The kernel's number picks the column of Kinds; an arc gives FuzzyArc for either one.
    return InfoOf(Shape).Kinds[int(Kernel)];
}

double TScene::KernelWidth() const
{
    // Sigma wins when both are set, and WidthField makes the same choice so that a fault names the
    // value actually used. Without Sigma, slider position 25 means 2.5 pixels for a segment and 25
    // for the skewed Gaussian.
    if (Sigma) return *Sigma;
    return SliderWidth(Fuzziness.value_or(FuzzinessRange.Start), InfoOf(Shape).SliderScale);
}

double SliderWidth(int position, double scale) { return Raster::FuzzAmountOf(position, scale); }

TField TScene::WidthField() const { return Sigma ? TField::Sigma : TField::Fuzziness; }

void SetShape(Wiskunde::KernelState& s, const TScene& scene) { InfoOf(scene.Shape).Set(s, scene); }

namespace {

// The state with the kernels' own faults, untranslated: the reasons of a
// fault work on it and must not ask for a reason again.
Wiskunde::KernelState BareStateOf(const TScene& scene)
{
    Wiskunde::KernelState s{};
    Wiskunde::SetSigma(s, scene.KernelWidth());
    SetShape(s, scene);
    return s;
}

}  // namespace

Wiskunde::KernelState StateOf(const TScene& scene)
{
    Wiskunde::KernelState s{};
    // Width and points have separate try blocks, because the step that faulted decides which field
    // is named. The width goes in first, as SetShape expects it to be set.
    try {
        Wiskunde::SetSigma(s, scene.KernelWidth());
    } catch (const Wiskunde::FloatingPointError& e) {
        throw TSceneFault(scene.WidthField(), e);
    }
    try {
        SetShape(s, scene);
    } catch (const Wiskunde::FloatingPointError& e) {
        throw ShapeFault(scene, e);
    }
    return s;
}

const Raster::TOutline& OutlineOf(const TScene& scene)
{
    const TShapeInfo& info = InfoOf(scene.Shape);
    // Chains have no outline either, but the lookup by shape alone never returns them, so the text
    // used here is the skewed Gaussian's.
    if (!info.Outline) throw Raster::TNoBruteForceCounterpart(info.NoCounterpart);
    return *info.Outline;
}

std::string DescribeKernel(TKernelKind kind, const Wiskunde::KernelState& s)
{
    // The first match is enough: the chains share the segment's kinds, and they share its Describe
    // as well.
    for (const TShapeInfo& info : Shapes)
        for (const TKernelKind k : info.Kinds)
            if (k == kind) return Raster::DescribeField(kind, s, info.Describe);
    throw std::logic_error("a kernel without its shape in Scene::Shapes");
}

namespace {

bool SamePoint(Wiskunde::TRealPoint a, Wiskunde::TRealPoint b) { return a.X == b.X && a.Y == b.Y; }

// The length as the kernels work it out; the arc's radius is half of it.
double LengthBetween(Wiskunde::TRealPoint a, Wiskunde::TRealPoint b, bool radius)
{
    const double dx = b.X - a.X, dy = b.Y - a.Y;
    // Different points can still give 0: at 1e-200 apart, the square would be 1e-400, which
    // underflows.
    const double length = std::sqrt(dx * dx + dy * dy);
    return radius ? 0.5 * length : length;
}

// The arc's centre and radius are the one shape state worked out from the
// points alone, so the one that can overflow before any pixel.
std::string ArcPointsTooFar(const TScene& scene, Wiskunde::TFault fault)
{
    if (scene.Shape != TShape::Arc || fault != Wiskunde::TFault::Overflow) return {};
    const Wiskunde::TRealPoint a = scene.Points[0], b = scene.Points[1];
    const std::string names = InfoOf(scene.Shape).Degenerate.Pairs[0].Names;
    // The sum is tested first, as for two ends at x = 1e308. An overflow with finite sums is put
    // down to the squared distance, as for ends at 0 and 1e200.
    if (!std::isfinite(a.X + b.X) || !std::isfinite(a.Y + b.Y))
        return names + " are too far out: the sum of their coordinates overflows";
    return names + " are too far apart: the square of their distance overflows";
}

// The arc and the skewed Gaussian also fault when the width is too far from
// the shape's size, which their kernels' point-free steps show: the arc's
// cut-off exp(-2 pi sigma / r) underflows to 0 (and 1/l divides by it), the
// skewed Gaussian's determinant rounds to 0 or below (and q / det faults).
std::string WidthBesideSize(const TScene& scene, Wiskunde::TFault fault)
{
    Wiskunde::KernelState s{};
    try {
        s = BareStateOf(scene);
    } catch (const Wiskunde::FloatingPointError& e) {
        // The points alone already fault here, so the rebuilt state's own fault is explained, not
        // the one passed in.
        return ArcPointsTooFar(scene, e.Fault());
    }
    if (scene.Shape == TShape::Arc && fault == Wiskunde::TFault::DivisionByZero) {
        Wiskunde::TWatch watch;
        // With sigma 200 and radius 1 the exponent is about -1257, and exp of that lies far below
        // the smallest double, so it becomes 0.
        if (Wiskunde::Pure::ArcScaleOf<double>(s, watch).l == 0)
            return "the width is too large beside the circle's radius " + Raster::ShortestDouble(s.ArcRadius) +
                   ": the kernel's cut-off exp(-2 pi sigma / radius) underflows to 0";
    }
    if (scene.Shape == TShape::Skewed && !(Wiskunde::Pure::SkewedFrameOf<double>(s).Det > 0))
        return "the width and the axis's length are too far apart: the determinant of the kernel's spread rounds "
               "to 0 or below";
    return {};
}

}  // namespace

std::string FaultReason(const TScene& scene, Wiskunde::TFault fault)
{
    const TDegenerateForms& forms = InfoOf(scene.Shape).Degenerate;
    // A direction's 0/0 counts for every shape, x/0 only where the table says a zero length
    // divides that way.
    const bool given = fault == Wiskunde::TFault::InvalidOperation ||
                       (forms.DividesByZero && fault == Wiskunde::TFault::DivisionByZero);
    const std::vector<Wiskunde::TRealPoint>& p = scene.Points;
    // The code below indexes p directly, so a scene with another number of points gets no reason.
    if (p.size() != InfoOf(scene.Shape).LeastPoints) return {};
    // This must precede the pairs, or three equal corners would be reported as corners 1 and 2
    // only.
    if (given && scene.Shape == TShape::Triangle && SamePoint(p[0], p[1]) && SamePoint(p[1], p[2]))
        return "the three corners are the same point";
    for (const TPointPair& pair : forms.Pairs) {
        const Wiskunde::TRealPoint a = p[pair.First], b = p[pair.Second];
        // DividesByZero doubles as the request for a radius, as the arc is the one entry that sets
        // it.
        const bool same = SamePoint(a, b), tooClose = LengthBetween(a, b, forms.DividesByZero) == 0;
        if (same || tooClose) {
            // A degenerate pair with some other fault, such as an overflow, ends the search
            // without a reason; the width is not considered either.
            if (!given) return {};
            return std::string(pair.Names) + (same ? " are the same point" : " are so close that " + std::string(forms.TooClose));
        }
    }
    // Reached when no pair is degenerate, and by the point, which has no pairs and gets an empty
    // reason.
    return WidthBesideSize(scene, fault);
}

TSceneFault ShapeFault(const TScene& scene, const Wiskunde::FloatingPointError& fault)
{
    // The field is Points even when the reason speaks of the width beside the shape's size.
    return TSceneFault(TField::Points, fault, FaultReason(scene, fault.Fault()));
}

std::string Description(const TScene& scene, const Wiskunde::KernelState& s)
{
    // The kernel's name comes from the scene but the numbers from `s`, so `s` must be this scene's
    // state. The result reads like "GaussSegment, sigma 1, segment (0, 0)-(10, 0), size 200x100".
    return DescribeKernel(scene.Kind(), s) + ", size " + std::to_string(scene.Width) + "x" +
           std::to_string(scene.Height);
}

}  // namespace Scene
