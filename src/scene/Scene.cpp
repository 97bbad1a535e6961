#include "Scene.h"

#include <cmath>

#include "raster/FieldRender.h"
#include "raster/SliderScales.h"

namespace Scene {

using Wiskunde::TKernelKind;

namespace {

[[noreturn]] void Refuse(TField field, const std::string& what) { throw TSceneError(field, what); }

}  // namespace

std::string ShapeList(const std::function<std::string(const char* name)>& spell, const char* last)
{
    std::string names;
    for (std::size_t i = 0; i < std::size(Shapes); ++i)
        names += (i == 0 ? "" : i + 1 == std::size(Shapes) ? last : ", ") + spell(Shapes[i].Name);
    return names;
}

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
    using Experiments::FuzzinessRange;
    return int(InRange(TField::Fuzziness, position, shown, FuzzinessRange.Min, FuzzinessRange.Max));
}

double Degrees(double value, const std::string& shown)
{
    using Experiments::AngleRange;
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
    const int index = Experiments::KindIndexOfWord(name);
    if (index < 0) Refuse(TField::Kernel, "'" + name + "' is not " + Experiments::KindWords(" or "));
    return TKernel(index);
}

const char* KernelName(TKernel kernel) { return Experiments::KindItems[int(kernel)].Word; }

void CheckKernel(TShape shape, TKernel kernel)
{
    if (kernel == TKernel::Gauss && shape != TShape::Segment && shape != TShape::Triangle)
        Refuse(TField::Kernel, std::string("'") + KernelName(kernel) + "' goes with segment and triangle; " +
                                   InfoOf(shape).Name + " has a kernel of its own");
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
    const bool gauss = Kernel == TKernel::Gauss;
    switch (Shape) {
    case TShape::Segment: return gauss ? TKernelKind::GaussSegment : TKernelKind::CauchySegment;
    case TShape::Triangle: return gauss ? TKernelKind::GaussTriangle : TKernelKind::CauchyTriangle;
    case TShape::Arc: return TKernelKind::FuzzyArc;
    case TShape::Skewed: break;
    }
    return TKernelKind::SkewedGauss;
}

double TScene::KernelWidth() const
{
    if (Sigma) return *Sigma;
    return Raster::FuzzAmountOf(Fuzziness.value_or(Experiments::TControls{}.Fuzziness),
                                Shape == TShape::Skewed ? 1.0 : 0.1);
}

TField TScene::WidthField() const { return Sigma ? TField::Sigma : TField::Fuzziness; }

void SetShape(Wiskunde::KernelState& s, const TScene& scene)
{
    const std::vector<Wiskunde::TRealPoint>& p = scene.Points;
    switch (scene.Shape) {
    case TShape::Segment:
    case TShape::Skewed: Wiskunde::SetSegment(s, p[0], p[1]); break;
    case TShape::Triangle: Wiskunde::SetTriangle(s, p[0], p[1], p[2]); break;
    case TShape::Arc:
        Wiskunde::SetSegment(s, p[0], p[1]);
        Wiskunde::SetCircle(s, Raster::RadiansOfDegrees(scene.Degrees));
        break;
    }
}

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

std::string Description(const TScene& scene, const Wiskunde::KernelState& s)
{
    return Raster::DescribeField(scene.Kind(), s) + ", size " + std::to_string(scene.Width) + "x" +
           std::to_string(scene.Height);
}

}  // namespace Scene
