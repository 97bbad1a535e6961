// Single pictures: one shape, its density at the pixels or anywhere, and its
// closed form against the brute-force blur.
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Convert.h"
#include "Functions.h"
#include "Version.h"
#include "raster/Comparison.h"
#include "raster/FieldRender.h"
#include "raster/ObjectRender.h"
#include "scene/Objects.h"
#include "wiskunde/Regions.h"

namespace PyModule {

namespace {

// The kernel state of a scene at width sigma; a fault in the setters raises
// KernelFault.
KernelState StateOf(TScene& scene, double sigma)
{
    scene.Sigma = sigma;
    return Scene::StateOf(scene);
}

TScene SceneOf(TShape shape, std::vector<Wiskunde::TRealPoint> points, Scene::TKernel kernel = Scene::TKernel::Cauchy)
{
    TScene scene;
    scene.Shape = shape;
    scene.Points = std::move(points);
    scene.Kernel = kernel;
    return scene;
}

}  // namespace

py::array_t<double> Picture(TScene scene, py::handle sigma, py::handle size, py::handle threads, py::handle out)
{
    const KernelState s = StateOf(scene, SigmaOf(sigma));
    const TSize wh = SizeOf(size);
    const int threadCount = ThreadsOf(threads);
    // A new array is NumPy's empty(): its pages are not touched here but by
    // the thread that computes each row, so no thread waits on another's
    // page faults and no time goes into zeros that are overwritten.
    py::array_t<double> picture = out.is_none() ? py::array_t<double>(TArrayShape{wh.Height, wh.Width}) : OutOf(out, wh);
    double* values = picture.mutable_data();
    RenderUnlocked(scene, [&](const Raster::TShouldStop& stop) {
        Raster::RenderDensities(scene.Kind(), s, wh.Width, wh.Height, threadCount, values, nullptr, stop);
    });
    return picture;
}

py::array_t<double> Segment(py::handle a, py::handle b, py::handle sigma, py::handle kernel, py::handle size,
                            py::handle threads, py::handle out)
{
    const TScene scene = SceneOf(TShape::Segment, {PointOf(a, "a"), PointOf(b, "b")}, KernelOf(kernel));
    return Picture(scene, sigma, size, threads, out);
}

py::array_t<double> Triangle(py::handle p1, py::handle p2, py::handle p3, py::handle sigma, py::handle kernel,
                             py::handle size, py::handle threads, py::handle out)
{
    const TScene scene =
        SceneOf(TShape::Triangle, {PointOf(p1, "p1"), PointOf(p2, "p2"), PointOf(p3, "p3")}, KernelOf(kernel));
    return Picture(scene, sigma, size, threads, out);
}

py::array_t<double> Arc(py::handle a, py::handle b, py::handle degrees, py::handle sigma, py::handle size,
                        py::handle threads, py::handle out)
{
    TScene scene = SceneOf(TShape::Arc, {PointOf(a, "a"), PointOf(b, "b")});
    scene.Degrees = DegreesOf(degrees);
    return Picture(scene, sigma, size, threads, out);
}

py::array_t<double> Skewed(py::handle a, py::handle b, py::handle sigma, py::handle size, py::handle threads,
                           py::handle out)
{
    return Picture(SceneOf(TShape::Skewed, {PointOf(a, "a"), PointOf(b, "b")}), sigma, size, threads, out);
}

// density(): the shape named as the picture functions are named, its points
// as one sequence.
TScene SceneOfShape(py::handle shape, py::handle points, py::handle kernel, py::handle degrees)
{
    if (!PyUnicode_Check(shape.ptr())) throw py::type_error("shape: expected a str, got " + TypeName(shape));
    const Scene::TKernel k = KernelOf(kernel);
    const Scene::TShapeInfo& info = Scene::InfoOf(Checked("shape", [&] { return Scene::ShapeNamed(TextOf(shape)); }));
    Checked("kernel", [&] { Scene::CheckKernel(info.Shape, k); });
    const py::sequence list = SequenceOf(points, "points", info.LeastPoints, info.PointsForm);
    std::vector<Wiskunde::TRealPoint> numbers;
    for (std::size_t i = 0; i < info.LeastPoints; ++i)
        numbers.push_back(PointOf(list[i], "points[" + std::to_string(i) + "]"));
    TScene scene = SceneOf(info.Shape, std::move(numbers), k);
    if (info.TakesDegrees) scene.Degrees = DegreesOf(degrees);
    return scene;
}

namespace {

constexpr const char* RegionName = "region";

bool NamesRegion(py::handle shape) { return PyUnicode_Check(shape.ptr()) && TextOf(shape) == RegionName; }

// The points of a shape, or the rings of a region: one of the two, by the shape.
void OneOfPointsAndRings(py::handle shape, py::handle points, py::handle rings, const char* function)
{
    const bool region = NamesRegion(shape);
    const char* given = region ? "points" : "rings";
    if (!(region ? points : rings).is_none())
        throw py::type_error(std::string(given) + ": " + (region ? "a region has rings, not points"
                                                                  : "only a region has rings; this shape has points"));
    if ((region ? rings : points).is_none())
        throw py::type_error(std::string(region ? "rings" : "points") + ": missing; " + function + "() requires it");
}

// A region's rings as sequences of points, refused with the place of the
// first ring that has fewer than 3 distinct points.
Wiskunde::TRegion RegionOf(py::handle rings, py::handle sigma, py::handle kernel)
{
    const Scene::TKernel k = KernelOf(kernel);
    const double width = SigmaOf(sigma);
    if (!PySequence_Check(rings.ptr()) || PyUnicode_Check(rings.ptr()) || py::len(rings) == 0)
        throw py::type_error("rings: expected a sequence of one or more rings [(x, y), ...], got " +
                             std::string(py::str(py::repr(rings))));
    std::vector<std::vector<Wiskunde::TRealPoint>> numbers;
    const py::sequence list = py::reinterpret_borrow<py::sequence>(rings);
    for (std::size_t r = 0; r < py::len(list); ++r) {
        const std::string name = "rings[" + std::to_string(r) + "]";
        // Owned: a NumPy array's item is a new view, gone with a borrowed handle.
        const py::object ring = list[r];
        if (!PySequence_Check(ring.ptr()) || PyUnicode_Check(ring.ptr()) || py::len(ring) < 3)
            throw py::type_error(name + ": expected a ring of 3 or more points (x, y), got " +
                                 std::string(py::str(py::repr(ring))));
        std::vector<Wiskunde::TRealPoint>& points = numbers.emplace_back();
        const py::sequence items = py::reinterpret_borrow<py::sequence>(ring);
        for (std::size_t i = 0; i < py::len(items); ++i)
            points.push_back(PointOf(items[i], name + "[" + std::to_string(i) + "]"));
    }
    try {
        return Wiskunde::MakeRegion(numbers, k == Scene::TKernel::Gauss, width);
    } catch (const Wiskunde::TRegionError& e) {
        throw py::value_error("rings[" + std::to_string(e.Ring) + "]: " + e.what());
    }
}

// KernelFault of a region, whose rings alone can make its density fault.
[[noreturn]] void RegionFault(Wiskunde::TFault fault)
{
    throw Scene::TObjectSceneFault(Wiskunde::FloatingPointError(fault), std::string("rings: ") + Scene::RegionNotFinite +
                                                                            " (" + Wiskunde::FaultMessage(fault) + ")");
}

py::array_t<double> RegionPicture(const Wiskunde::TRegion& region, py::handle size, py::handle threads,
                                  py::handle out)
{
    const TSize wh = SizeOf(size);
    const int threadCount = ThreadsOf(threads);
    Raster::TFuzzyObject object{Wiskunde::TKernelKind::GaussSegment, {}, {}, false, 1};
    object.Region = std::make_shared<const Wiskunde::TRegion>(region);
    const Raster::TObjectPicture picture({std::move(object)});
    py::array_t<double> array = out.is_none() ? py::array_t<double>(TArrayShape{wh.Height, wh.Width}) : OutOf(out, wh);
    double* values = array.mutable_data();
    try {
        py::gil_scoped_release unlocked;
        picture.Render(0, 0, wh.Width, wh.Height, threadCount, values);
    } catch (const Raster::TObjectFault& e) {
        RegionFault(e.Fault());
    }
    return array;
}

}  // namespace

// picture(): any shape by its name, its points as one sequence, as
// density() takes them; a region by its rings.
py::array_t<double> ShapePicture(py::handle shape, py::handle points, py::handle rings, py::handle sigma,
                                 py::handle kernel, py::handle degrees, py::handle size, py::handle threads,
                                 py::handle out)
{
    OneOfPointsAndRings(shape, points, rings, "picture");
    if (NamesRegion(shape)) return RegionPicture(RegionOf(rings, sigma, kernel), size, threads, out);
    return Picture(SceneOfShape(shape, points, kernel, degrees), sigma, size, threads, out);
}

void RequireFinite(const double* values, std::size_t count, const char* name)
{
    for (std::size_t i = 0; i < count; ++i)
        if (!std::isfinite(values[i])) throw py::value_error(std::string(name) + ": holds a NaN or infinite coordinate");
}

// The kernel at every (x[i], y[i]), each point checked: the first fault
// raises.
void EvaluateAt(TKernelKind kind, const KernelState& s, const double* x, const double* y, std::size_t count,
                double* out)
{
    for (std::size_t i = 0; i < count; ++i) out[i] = Wiskunde::Evaluate(kind, s, {x[i], y[i]});
}

py::array_t<double> Density(py::handle shape, py::handle x, py::handle y, py::handle points, py::handle rings,
                            py::handle sigma, py::handle kernel, py::handle degrees)
{
    OneOfPointsAndRings(shape, points, rings, "density");
    const bool region = NamesRegion(shape);
    std::optional<Wiskunde::TRegion> fill;
    TScene scene;
    KernelState s{};
    if (region)
        fill = RegionOf(rings, sigma, kernel);
    else
        scene = SceneOfShape(shape, points, kernel, degrees), s = StateOf(scene, SigmaOf(sigma));
    const py::array xs = RealArrayOf(x, "x"), ys = RealArrayOf(y, "y");
    py::tuple both;
    try {
        both = py::module_::import("numpy").attr("broadcast_arrays")(xs, ys);
    } catch (const py::error_already_set& e) {
        if (!e.matches(PyExc_ValueError)) throw;
        throw py::value_error("x and y: shapes " + std::string(py::str(xs.attr("shape"))) + " and " +
                              std::string(py::str(ys.attr("shape"))) + " do not broadcast together");
    }
    const TDoubles bx = DoublesOf(both[0]), by = DoublesOf(both[1]);
    py::array_t<double> out(TArrayShape(bx.shape(), bx.shape() + bx.ndim()));
    const std::size_t count = std::size_t(bx.size());
    double* values = out.mutable_data();
    RequireFinite(bx.data(), count, "x");
    RequireFinite(by.data(), count, "y");
    if (fill) {
        py::gil_scoped_release unlocked;
        for (std::size_t i = 0; i < count; ++i) {
            values[i] = Wiskunde::RegionDensity(*fill, {bx.data()[i], by.data()[i]});
            if (!std::isfinite(values[i]))
                RegionFault(std::isnan(values[i]) ? Wiskunde::TFault::InvalidOperation : Wiskunde::TFault::Overflow);
        }
        return out;
    }
    KernelFaults(scene, [&] {
        py::gil_scoped_release unlocked;
        EvaluateAt(scene.Kind(), s, bx.data(), by.data(), count, values);
    });
    return out;
}

// --- brute force against the closed forms ----------------------------------------

// Whether `shape` names a shape that takes either kernel.
bool TakesEitherKernel(py::handle shape)
{
    if (!PyUnicode_Check(shape.ptr())) return false;
    try {
        return Scene::TakesEitherKernel(Scene::InfoOf(Scene::ShapeNamed(TextOf(shape))));
    } catch (const Scene::TSceneError&) {
        return false;  // SceneOfShape names the unknown shape
    }
}

py::dict Compare(py::handle shape, py::handle points, py::handle sigma, py::handle kernel, py::handle degrees,
                 py::handle size, py::handle threads)
{
    // The kernel names the kernel of a shape that takes either; the others
    // keep their own, which the comparison then accepts or refuses.
    const bool gauss = KernelOf(kernel) == Scene::TKernel::Gauss && TakesEitherKernel(shape);
    const char* kept = Scene::KernelName(gauss ? Scene::TKernel::Gauss : Scene::TKernel::Cauchy);
    TScene scene = SceneOfShape(shape, points, py::str(kept), degrees);
    const KernelState s = StateOf(scene, SigmaOf(sigma));
    const TSize wh = SizeOf(size);
    scene.Width = wh.Width;
    scene.Height = wh.Height;
    const int threadCount = ThreadsOf(threads);
    auto c = std::make_unique<Raster::TComparison>();
    try {
        RenderUnlocked(scene, [&](const Raster::TShouldStop& stop) {
            *c = Raster::Compare(scene.Kind(), Scene::OutlineOf(scene), s, wh.Width, wh.Height, threadCount, stop);
        });
    } catch (const Raster::TNoBruteForceCounterpart& e) {
        throw py::value_error(std::string(TakesEitherKernel(shape) ? "kernel: " : "shape: ") + e.what());
    }
    const std::string description = Scene::Description(scene, s);
    py::dict result;
    result["report"] =
        py::module_::import("json").attr("loads")(Raster::ReportJson(*c, description, Vormwaas::Signature));
    const TArrayShape shape2{wh.Height, wh.Width};
    result["closed_form"] = ArrayOf(std::move(c->ClosedForm), shape2);
    result["brute_force"] = ArrayOf(std::move(c->BruteForce), shape2);
    result["difference"] = ArrayOf(std::move(c->Difference), shape2);
    return result;
}

// --- gray levels ---------------------------------------------------------------

py::array_t<std::uint8_t> Gray(py::handle density)
{
    const py::array d = RealArrayOf(density, "density");
    py::array_t<std::uint8_t> levels(TArrayShape(d.shape(), d.shape() + d.ndim()));
    const double* values = static_cast<const double*>(d.data());
    std::uint8_t* out = levels.mutable_data();
    const std::size_t count = std::size_t(d.size());
    {
        py::gil_scoped_release unlocked;
        // A NaN is no density: no render makes one (a fault stops it first),
        // so one here is the caller's, and has no level to show.
        if (std::any_of(values, values + count, [](double v) { return std::isnan(v); }))
            throw py::value_error("density: holds a NaN, which has no gray level");
        Raster::GrayLevels(values, count, out);
    }
    return levels;
}
}  // namespace PyModule
