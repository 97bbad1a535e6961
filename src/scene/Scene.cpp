#include "Scene.h"

#include <cmath>

#include "raster/SliderScales.h"

namespace Scene {

using Wiskunde::TKernelKind;

namespace {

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
    Wiskunde::SetCircle(s, Raster::RadiansOfDegrees(scene.Degrees));
}

void SetPoint(Wiskunde::KernelState& s, const TScene& scene) { Wiskunde::SetPoint(s, scene.Points[0]); }

}  // namespace

const TShapeInfo Shapes[5] = {
    {TShape::Segment, "segment", 2, false, TKernelKind::CauchySegment, TKernelKind::GaussSegment, Tenths,
     "Render the segment from (X1,Y1) to (X2,Y2)", "two points (a, b)", SetSegment, Raster::DescribeSegment,
     &Raster::SegmentOutline, nullptr},
    {TShape::Triangle, "triangle", 3, false, TKernelKind::CauchyTriangle, TKernelKind::GaussTriangle, Tenths,
     "Render the triangle outline", "three points (p1, p2, p3)", SetTriangle, Raster::DescribeTriangle,
     &Raster::TriangleOutline, nullptr},
    {TShape::Arc, "arc", 2, true, TKernelKind::FuzzyArc, TKernelKind::FuzzyArc, Tenths,
     "Render the arc of the circle with diameter (X1,Y1)-(X2,Y2), from angle 0 to DEGREES, clockwise on the "
     "screen",
     "two points (a, b)", SetArc, Raster::DescribeArc, &Raster::ArcOutline, nullptr},
    {TShape::Skewed, "skewed", 2, false, TKernelKind::SkewedGauss, TKernelKind::SkewedGauss, WholePixels,
     "Render the skewed Gaussian along (X1,Y1)-(X2,Y2)", "two points (a, b)", SetSegment, Raster::DescribeSegment,
     nullptr,
     "the skewed Gaussian has no brute-force counterpart: it is a bump along an axis, not a blurred outline"},
    {TShape::Point, "point", 1, false, TKernelKind::CauchyPoint, TKernelKind::GaussPoint, Tenths,
     "Render the point (X1,Y1): the kernel itself, centred there", "one point (p)", SetPoint, Raster::DescribePoint,
     &Raster::PointOutline, nullptr},
};

std::string ShapeList(const std::function<std::string(const char* name)>& spell, const char* last,
                      bool (*keep)(const TShapeInfo&))
{
    std::vector<const char*> kept;
    for (const TShapeInfo& info : Shapes)
        if (!keep || keep(info)) kept.push_back(info.Name);
    std::string names;
    for (std::size_t i = 0; i < kept.size(); ++i)
        names += (i == 0 ? "" : i + 1 == kept.size() ? last : ", ") + spell(kept[i]);
    return names;
}

bool TakesEitherKernel(const TShapeInfo& info) { return info.Cauchy != info.Gauss; }

const TShapeInfo& InfoOf(TShape shape)
{
    for (const TShapeInfo& info : Shapes)
        if (info.Shape == shape) return info;
    throw std::logic_error("a shape without its entry in Scene::Shapes");
}

double Finite(TField field, double value, const std::string& shown)
{
    if (!std::isfinite(value)) Refuse(field, shown + " is not a finite number");
    return value;
}

double Sigma(double value, const std::string& shown)
{
    if (!(Finite(TField::Sigma, value, shown) > 0)) Refuse(TField::Sigma, shown + " is not above 0");
    return value;
}

long long InRange(TField field, long long value, const std::string& shown, long long low, long long high)
{
    if (value < low || value > high) Refuse(field, OutOfRange(shown, low, high));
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
    if (Finite(TField::Degrees, value, shown) < AngleRange.Min || value > AngleRange.Max)
        Refuse(TField::Degrees, OutOfRange(shown, AngleRange.Min, AngleRange.Max));
    return value;
}

TShape ShapeNamed(const std::string& name)
{
    for (const TShapeInfo& info : Shapes)
        if (name == info.Name) return info.Shape;
    Refuse(TField::Shape, "'" + name + "' is not " + ShapeList([](const char* n) { return std::string(n); }, " or "));
}

TKernel KernelNamed(const std::string& name)
{
    const int index = Scene::KindIndexOfWord(name);
    if (index < 0) Refuse(TField::Kernel, "'" + name + "' is not " + Scene::KindWords(" or "));
    return TKernel(index);
}

const char* KernelName(TKernel kernel) { return Scene::KindItems[int(kernel)].Word; }

void CheckKernel(TShape shape, TKernel kernel)
{
    if (kernel == TKernel::Gauss && !TakesEitherKernel(InfoOf(shape)))
        Refuse(TField::Kernel, std::string("'") + KernelName(kernel) + "' goes with " +
                                   ShapeList([](const char* n) { return std::string(n); }, " and ", TakesEitherKernel) +
                                   "; " + InfoOf(shape).Name + " has a kernel of its own");
}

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
    const TShapeInfo& info = InfoOf(Shape);
    return Kernel == TKernel::Gauss ? info.Gauss : info.Cauchy;
}

double TScene::KernelWidth() const
{
    if (Sigma) return *Sigma;
    return SliderWidth(Fuzziness.value_or(FuzzinessRange.Start), InfoOf(Shape).SliderScale);
}

double SliderWidth(int position, double scale) { return Raster::FuzzAmountOf(position, scale); }

TField TScene::WidthField() const { return Sigma ? TField::Sigma : TField::Fuzziness; }

void SetShape(Wiskunde::KernelState& s, const TScene& scene) { InfoOf(scene.Shape).Set(s, scene); }

Wiskunde::KernelState StateOf(const TScene& scene)
{
    Wiskunde::KernelState s{};
    try {
        Wiskunde::SetSigma(s, scene.KernelWidth());
    } catch (const Wiskunde::FloatingPointError& e) {
        throw TSceneFault(scene.WidthField(), e);
    }
    try {
        SetShape(s, scene);
    } catch (const Wiskunde::FloatingPointError& e) {
        throw TSceneFault(TField::Points, e);
    }
    return s;
}

const Raster::TOutline& OutlineOf(const TScene& scene)
{
    const TShapeInfo& info = InfoOf(scene.Shape);
    if (!info.Outline) throw Raster::TNoBruteForceCounterpart(info.NoCounterpart);
    return *info.Outline;
}

std::string DescribeKernel(TKernelKind kind, const Wiskunde::KernelState& s)
{
    for (const TShapeInfo& info : Shapes)
        if (info.Cauchy == kind || info.Gauss == kind) return Raster::DescribeField(kind, s, info.Describe);
    throw std::logic_error("a kernel without its shape in Scene::Shapes");
}

std::string Description(const TScene& scene, const Wiskunde::KernelState& s)
{
    return DescribeKernel(scene.Kind(), s) + ", size " + std::to_string(scene.Width) + "x" +
           std::to_string(scene.Height);
}

}  // namespace Scene
