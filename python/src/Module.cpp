// vormwaas._core: the C++ core for Python. Everything here checks arguments
// and moves arrays; every number comes from the core, so a picture made here
// is bit for bit the one the windows and vormwaas-render make.
//
// Conventions, as in the windows: a size is (width, height), a point (x, y)
// in picture coordinates (origin top-left, y down, pixel (x, y) evaluated at
// its whole-number point), and a picture an array of shape (height, width)
// indexed [y, x].

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Version.h"
#include "files/PictureFiles.h"
#include "panel/Replay.h"
#include "raster/Comparison.h"
#include "raster/FieldRender.h"
#include "raster/ObjectRender.h"
#include "raster/PixelFuzzMath.h"
#include "raster/RandomSquares.h"
#include "raster/ShownText.h"
#include "scene/Objects.h"
#include "scene/Scene.h"
#include "scene/SceneJson.h"
#if VORMWAAS_MAPS
#include "maps/MapScene.h"
#endif
#include "wiskunde/FloatFaults.h"

namespace py = pybind11;

using Scene::TScene;
using Scene::TShape;
using Wiskunde::KernelState;
using Wiskunde::TKernelKind;

namespace {

// --- arguments ----------------------------------------------------------------

// A str's text as UTF-8; a lone surrogate is kept as its bytes, which the
// messages then show escaped, rather than failing without naming anything.
std::string TextOf(py::handle text)
{
    PyObject* bytes = PyUnicode_AsEncodedString(text.ptr(), "utf-8", "surrogatepass");
    if (!bytes) throw py::error_already_set();
    std::string utf8(PyBytes_AS_STRING(bytes), std::size_t(PyBytes_GET_SIZE(bytes)));
    Py_DECREF(bytes);
    return utf8;
}

std::string TypeName(py::handle value)
{
    return Raster::Shown(TextOf(py::str(py::type::handle_of(value).attr("__name__"))));
}

// True and False (Python's and NumPy's) are numbers to Python, but a bool
// given for a width, a size or a count is a slip, not a 1 or a 0.
bool IsBool(py::handle value)
{
    static const py::handle numpyBool = py::object(py::module_::import("numpy").attr("bool_")).release();
    return PyBool_Check(value.ptr()) || py::isinstance(value, numpyBool);
}

std::string Shown(double v) { return py::str(py::float_(v)); }

// A scene's rule, its refusal naming the argument.
template <class Rule>
auto Checked(const std::string& name, Rule rule)
{
    try {
        return rule();
    } catch (const Scene::TSceneError& e) {
        throw py::value_error(name + ": " + e.what());
    }
}

double RealOf(py::handle value, const std::string& name)
{
    if (PyUnicode_Check(value.ptr()) || PyBytes_Check(value.ptr()) || value.is_none() || IsBool(value))
        throw py::type_error(name + ": expected a real number, got " + TypeName(value));
    const double v = PyFloat_AsDouble(value.ptr());
    if (v == -1.0 && PyErr_Occurred()) {
        PyErr_Clear();
        throw py::type_error(name + ": expected a real number, got " + TypeName(value));
    }
    return v;
}

double FiniteOf(py::handle value, const std::string& name)
{
    const double v = RealOf(value, name);
    return Checked(name, [&] { return Scene::Finite(Scene::TField::Points, v, Shown(v)); });
}

double SigmaOf(py::handle value)
{
    const double v = RealOf(value, "sigma");
    return Checked("sigma", [&] { return Scene::Sigma(v, Shown(v)); });
}

// A whole number as given, or one past either end of every range when it
// does not fit a long long; `text` is its decimal digits.
long long IndexOf(py::handle value, const std::string& name, std::string& text)
{
    PyObject* index = IsBool(value) ? nullptr : PyNumber_Index(value.ptr());
    if (!index) {
        PyErr_Clear();
        throw py::type_error(name + ": expected a whole number, got " + TypeName(value));
    }
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(index, &overflow);
    text = py::str(index);
    Py_DECREF(index);
    return overflow > 0 ? LLONG_MAX : overflow < 0 ? LLONG_MIN : v;
}

long long WholeOf(py::handle value, const std::string& name, long long low, long long high)
{
    std::string text;
    const long long v = IndexOf(value, name, text);
    if (const std::string problem = Scene::RangeProblem(text, v, low, high); !problem.empty())
        throw py::value_error(name + ": " + problem);
    return v;
}

// A whole number that a scene's rule checks, its refusal naming the argument.
template <class Rule>
int WholeFor(py::handle value, const std::string& name, Rule rule)
{
    std::string text;
    const long long v = IndexOf(value, name, text);
    return Checked(name, [&] { return rule(v, text); });
}

// A sequence of exactly `count` items, or a TypeError naming the argument.
py::sequence SequenceOf(py::handle value, const std::string& name, std::size_t count, const char* form)
{
    if (!PySequence_Check(value.ptr()) || PyUnicode_Check(value.ptr()) || py::len(value) != count)
        throw py::type_error(name + ": expected " + form + ", got " + std::string(py::str(py::repr(value))));
    return py::reinterpret_borrow<py::sequence>(value);
}

Wiskunde::TRealPoint PointOf(py::handle value, const std::string& name)
{
    const py::sequence xy = SequenceOf(value, name, 2, "a point (x, y) of two numbers");
    return {FiniteOf(xy[0], name + " x"), FiniteOf(xy[1], name + " y")};
}

struct TSize {
    int Width, Height;
};

// A picture's sides, each as any picture's; a lazy picture (scene_array) is
// not held whole, so this is all that limits its size.
TSize SidesOf(py::handle value, const std::string& name = "size")
{
    const py::sequence wh = SequenceOf(value, name, 2, "(width, height)");
    const int width = WholeFor(wh[0], name + " width", Scene::Side);
    const int height = WholeFor(wh[1], name + " height", Scene::Side);
    return {width, height};
}

// A picture held whole in memory, as every array returned is.
TSize HeldSize(TSize wh, const std::string& name = "size")
{
    Checked(name, [&] { Scene::CheckHeldPixels(wh.Width, wh.Height); });
    return wh;
}

TSize SizeOf(py::handle value) { return HeldSize(SidesOf(value)); }

int ThreadsOf(py::handle value) { return WholeFor(value, "threads", Scene::Threads); }

Scene::TKernel KernelOf(py::handle kernel)
{
    if (!PyUnicode_Check(kernel.ptr()))
        throw py::type_error("kernel: expected " + Scene::KindWords(" or ", "'") + ", got " + TypeName(kernel));
    return Checked("kernel", [&] { return Scene::KernelNamed(TextOf(kernel)); });
}

double DegreesOf(py::handle value)
{
    const double degrees = RealOf(value, "degrees");
    return Checked("degrees", [&] { return Scene::Degrees(degrees, Shown(degrees)); });
}

// Numbers of any real dtype as a C-ordered float64 array; refuses complex,
// object and text arrays, and floats wider than a double.
py::array RealArrayOf(py::handle value, const std::string& name)
{
    const py::array array = py::module_::import("numpy").attr("asarray")(value);
    const py::dtype type = array.dtype();
    const char kind = type.kind();
    if (!(kind == 'i' || kind == 'u' || (kind == 'f' && type.itemsize() <= 8)))
        throw py::type_error(name + ": expected real numbers, got an array of " +
                             std::string(py::str(type.attr("name"))));
    return py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(array);
}

// --- results ---------------------------------------------------------------------

using TArrayShape = std::vector<py::ssize_t>;

// An array over memory that `owner` holds; the array frees the owner when
// NumPy is done with it, so nothing is copied.
template <class T, class Owner>
py::array_t<T> ArrayOwnedBy(std::unique_ptr<Owner> owner, T* data, TArrayShape shape)
{
    py::capsule base(owner.get(), [](void* p) { delete static_cast<Owner*>(p); });
    owner.release();
    return py::array_t<T>(std::move(shape), data, base);
}

template <class T>
py::array_t<T> ArrayOf(std::vector<T>&& values, TArrayShape shape)
{
    auto owned = std::make_unique<std::vector<T>>(std::move(values));
    T* data = owned->data();
    return ArrayOwnedBy(std::move(owned), data, std::move(shape));
}

// --- faults --------------------------------------------------------------------

PyObject* kernelFault = nullptr;  // vormwaas.KernelFault, a FloatingPointError

// Ctrl-C during a render: Python's own handler only notes the signal, so the
// render asks between rows, every 50 ms at most, with the GIL taken for that
// moment. A signal's exception (KeyboardInterrupt) is then pending, and the
// render ends with TRenderStopped. Python runs signal handlers in its main
// thread alone; a render in another thread (a Dask worker) is not asked, and
// so never waits for the GIL. Made while the GIL is held.
Raster::TShouldStop SignalCheck()
{
    const py::object mainThread = py::module_::import("threading").attr("main_thread")();
    if (mainThread.attr("ident").cast<unsigned long>() != PyThread_get_thread_ident()) return nullptr;
    using Clock = std::chrono::steady_clock;
    return [last = Clock::now()]() mutable {
        const Clock::time_point now = Clock::now();
        if (now - last < std::chrono::milliseconds(50)) return false;
        last = now;
        py::gil_scoped_acquire held;
        return PyErr_CheckSignals() != 0;
    };
}

// --- kernels -------------------------------------------------------------------

// Runs a render of the scene; a kernel's fault raises KernelFault with the
// reason the scene's points give for it.
template <class Steps>
void KernelFaults(const TScene& scene, Steps steps)
{
    try {
        steps();
    } catch (const Wiskunde::FloatingPointError& e) {
        throw Scene::ShapeFault(scene, e);
    }
}

// Runs a render of a scene of many objects; a kernel's fault raises
// KernelFault naming the object (and a chain's edge) and its reason.
template <class Steps>
void KernelFaults(const Scene::TManyScene& scene, Steps steps)
{
    try {
        steps();
    } catch (const Raster::TObjectFault& e) {
        throw Scene::SceneFault(scene, e);
    }
}

struct TObjectScene;
template <class Steps>
void KernelFaults(const TObjectScene& scene, Steps steps);

// Runs a render of either scene without the GIL, handing it the signal check
// (SignalCheck): a kernel's fault raises KernelFault with the scene's reason
// (KernelFaults), a signal its pending exception (KeyboardInterrupt).
template <class AnyScene, class Render>
void RenderUnlocked(const AnyScene& scene, Render render)
{
    const Raster::TShouldStop stop = SignalCheck();
    try {
        KernelFaults(scene, [&] {
            py::gil_scoped_release unlocked;
            render(stop);
        });
    } catch (const Raster::TRenderStopped&) {
        throw py::error_already_set();
    }
}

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

// The caller's array for a picture: float64, C-ordered, writeable, of the
// picture's shape, so that a sweep can fill one buffer again and again.
py::array_t<double> OutOf(py::handle out, TSize wh)
{
    if (!py::isinstance<py::array>(out)) throw py::type_error("out: expected a NumPy array, got " + TypeName(out));
    const py::array array = py::reinterpret_borrow<py::array>(out);
    const py::dtype type = array.dtype();
    if (!type.is(py::dtype::of<double>())) {
        // '>f8' is named float64 too: say what else differs.
        if (type.kind() == 'f' && type.itemsize() == 8)
            throw py::type_error(std::string("out: expected native byte order float64 (got ") +
                                 (type.byteorder() == '>' ? "big" : "little") + "-endian " +
                                 std::string(py::repr(type.attr("str"))) + ")");
        throw py::type_error("out: expected an array of float64, got " + std::string(py::str(type.attr("name"))));
    }
    if (array.ndim() != 2 || array.shape(0) != wh.Height || array.shape(1) != wh.Width)
        throw py::value_error("out: expected shape (" + std::to_string(wh.Height) + ", " + std::to_string(wh.Width) +
                              "), got " + std::string(py::str(array.attr("shape"))));
    if (!(array.flags() & py::array::c_style)) throw py::value_error("out: the array is not C-contiguous");
    if (!array.writeable()) throw py::value_error("out: the array is read-only");
    return py::reinterpret_borrow<py::array_t<double>>(out);
}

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
    const py::sequence list = SequenceOf(points, "points", info.Points, info.PointsForm);
    std::vector<Wiskunde::TRealPoint> numbers;
    for (std::size_t i = 0; i < info.Points; ++i)
        numbers.push_back(PointOf(list[i], "points[" + std::to_string(i) + "]"));
    TScene scene = SceneOf(info.Shape, std::move(numbers), k);
    if (info.TakesDegrees) scene.Degrees = DegreesOf(degrees);
    return scene;
}

// picture(): any shape by its name, its points as one sequence, as
// density() takes them.
py::array_t<double> ShapePicture(py::handle shape, py::handle points, py::handle sigma, py::handle kernel,
                                 py::handle degrees, py::handle size, py::handle threads, py::handle out)
{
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

py::array_t<double> Density(py::handle shape, py::handle x, py::handle y, py::handle points, py::handle sigma,
                            py::handle kernel, py::handle degrees)
{
    TScene scene = SceneOfShape(shape, points, kernel, degrees);
    const KernelState s = StateOf(scene, SigmaOf(sigma));
    const py::array xs = RealArrayOf(x, "x"), ys = RealArrayOf(y, "y");
    py::tuple both;
    try {
        both = py::module_::import("numpy").attr("broadcast_arrays")(xs, ys);
    } catch (const py::error_already_set& e) {
        if (!e.matches(PyExc_ValueError)) throw;
        throw py::value_error("x and y: shapes " + std::string(py::str(xs.attr("shape"))) + " and " +
                              std::string(py::str(ys.attr("shape"))) + " do not broadcast together");
    }
    using TDoubles = py::array_t<double, py::array::c_style | py::array::forcecast>;
    const TDoubles bx = TDoubles::ensure(both[0]), by = TDoubles::ensure(both[1]);
    py::array_t<double> out(TArrayShape(bx.shape(), bx.shape() + bx.ndim()));
    const std::size_t count = std::size_t(bx.size());
    double* values = out.mutable_data();
    RequireFinite(bx.data(), count, "x");
    RequireFinite(by.data(), count, "y");
    KernelFaults(scene, [&] {
        py::gil_scoped_release unlocked;
        EvaluateAt(scene.Kind(), s, bx.data(), by.data(), count, values);
    });
    return out;
}

// --- scenes of many objects ------------------------------------------------------

using nlohmann::json;

py::handle NumpyType(const char* name) { return py::object(py::module_::import("numpy").attr(name)).release(); }

// A Python int as JSON: an integer where one fits, as the file's reader
// keeps it, else the nearest double (infinite past the largest), which the
// scene's rules then judge as they judge such a number in a file.
json IntegerJson(py::handle value)
{
    const py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
    if (!index) throw py::error_already_set();
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
    if (overflow == 0) return json(v);
    if (overflow > 0) {
        const unsigned long long u = PyLong_AsUnsignedLongLong(index.ptr());
        if (!PyErr_Occurred()) return json(u);
        PyErr_Clear();
    }
    const double d = PyLong_AsDouble(index.ptr());
    if (d == -1.0 && PyErr_Occurred()) {
        PyErr_Clear();
        return json(overflow > 0 ? HUGE_VAL : -HUGE_VAL);
    }
    return json(d);
}

// A dict, or any other mapping (collections.abc.Mapping).
bool IsMapping(py::handle value)
{
    static const py::handle mapping =
        py::object(py::module_::import("collections.abc").attr("Mapping")).release();
    return PyDict_Check(value.ptr()) || py::isinstance(value, mapping);
}

// The JSON tree of a scene given as Python values: dicts (mappings) with str
// keys are objects, lists and tuples (and NumPy arrays, by their tolist()) arrays,
// bools booleans, ints integers, floats (NumPy's up to float64 too) numbers,
// strs strings. `place` names the value as the scene's messages do.
// Where a value lies in the scene, written out only for a message: a scene
// of many objects holds many values, and nearly all of them are sound.
struct TJsonPlace {
    const TJsonPlace* Parent;
    std::string_view Key;  // a field's name, or empty for an item
    Py_ssize_t Index;

    std::string Text() const
    {
        if (!Parent) return "";
        const std::string above = Parent->Text();
        if (Key.empty()) return above + "[" + std::to_string(Index) + "]";
        return (above.empty() ? "" : above + ".") + Raster::Shown(Key);
    }
};

json JsonOf(py::handle value, const TJsonPlace& place)
{
    static const py::handle integer = NumpyType("integer"), floating = NumpyType("floating"),
                            ndarray = NumpyType("ndarray");
    if (Py_EnterRecursiveCall(" while reading a scene")) throw py::error_already_set();
    struct TLeave {
        ~TLeave() { Py_LeaveRecursiveCall(); }
    } leave;
    PyObject* p = value.ptr();
    // The common types first, by their exact types: a scene of many objects
    // is mostly lists and floats, and the checks for NumPy's types and for
    // mappings cost a Python call each.
    if (PyFloat_CheckExact(p)) return json(PyFloat_AS_DOUBLE(p));
    if (PyLong_CheckExact(p)) return IntegerJson(value);
    const auto items = [&](py::handle sequence, Py_ssize_t count) {
        json array = json::array();
        for (Py_ssize_t i = 0; i < count; ++i)
            array.push_back(JsonOf(PySequence_Fast_GET_ITEM(sequence.ptr(), i), {&place, {}, i}));
        return array;
    };
    if (PyList_Check(p) || PyTuple_Check(p)) return items(value, PySequence_Fast_GET_SIZE(p));
    if (IsBool(value)) return json(PyObject_IsTrue(p) == 1);
    if (PyUnicode_Check(p)) return json(TextOf(value));
    if (PyLong_Check(p) || py::isinstance(value, integer)) return IntegerJson(value);
    if (PyFloat_Check(p) || (py::isinstance(value, floating) && value.attr("itemsize").cast<int>() <= 8))
        return json(RealOf(value, "scene: " + place.Text()));
    if (IsMapping(value)) {
        json object = json::object();
        const auto field = [&](py::handle key, py::handle item) {
            if (!PyUnicode_Check(key.ptr())) {
                const std::string at = place.Text();
                throw py::type_error("scene: " + (at.empty() ? std::string("a key") : at + ": a key") +
                                     " is not a str but " + TypeName(key));
            }
            std::string name = TextOf(key);
            json inner = JsonOf(item, {&place, name, 0});
            object[std::move(name)] = std::move(inner);
        };
        if (PyDict_Check(p)) {
            PyObject *key, *item;
            for (Py_ssize_t at = 0; PyDict_Next(p, &at, &key, &item);) field(key, item);
        } else {
            for (const py::handle pair : value.attr("items")()) field(pair[py::int_(0)], pair[py::int_(1)]);
        }
        return object;
    }
    if (py::isinstance(value, ndarray)) return JsonOf(value.attr("tolist")(), place);
    throw py::type_error("scene: " + place.Text() + ": expected a number, list, dict, str or bool, got " +
                         TypeName(value));
}

// A scene argument as its JSON tree: a dict (any mapping) is the file's JSON
// form; a str or os.PathLike the path of a JSON file, whose refusals then
// start with the quoted path (`shown`), as the command line's do.
json TreeOf(py::handle scene, std::string& shown)
{
    if (IsMapping(scene)) return JsonOf(scene, TJsonPlace{nullptr, {}, 0});
    if (!PyUnicode_Check(scene.ptr()) && !PyObject_HasAttrString(scene.ptr(), "__fspath__"))
        throw py::type_error("scene: expected a dict in the scene file's JSON form or the path of a scene file, got " +
                             TypeName(scene));
    const py::object path = py::module_::import("os").attr("fsdecode")(scene);
    const std::string text = py::bytes(py::module_::import("pathlib").attr("Path")(path).attr("read_bytes")());
    shown = Raster::Quoted(TextOf(path)) + ": ";
    try {
        return Scene::ParseJson(text);
    } catch (const Scene::TSceneFileError& e) {
        throw py::value_error(shown + e.what());
    }
}

Scene::TManyScene ReadTree(const json& tree, const std::string& shown)
{
    try {
        return Scene::ReadScene(tree);
    } catch (const Scene::TSceneFileError& e) {
        throw py::value_error(shown + e.what());
    }
}

// A scene argument's scene, read by the core's reader; with `tree`, its
// JSON tree too.
Scene::TManyScene ManySceneOf(py::handle scene, json* tree = nullptr)
{
    std::string shown;
    json root = TreeOf(scene, shown);
    if (Scene::IsGeoJson(root))
        throw py::value_error(shown + "a GeoJSON map: scene() renders it whole, with its geotransform");
    Scene::TManyScene read = ReadTree(root, shown);
    if (tree) *tree = std::move(root);
    return read;
}

// The picture's size: the scene's unless `size` gives one.
TSize SceneSizeOf(const Scene::TManyScene& scene, py::handle size)
{
    return size.is_none() ? TSize{scene.Width, scene.Height} : SidesOf(size);
}

// A scene with its objects as the renderer takes them; a fault of a
// kernel's set-up raises KernelFault naming the object, or for a map the
// feature's place it came from.
struct TObjectScene {
    explicit TObjectScene(Scene::TManyScene scene, std::vector<std::string> places = {}, const char* points = "points")
        : Read(std::move(scene)), Places(std::move(places)), PointsWord(points),
          Picture(Scene::FuzzyObjects(Read, Names()))
    {
    }
    Scene::TManyScene Read;
    std::vector<std::string> Places;
    const char* PointsWord;
    Raster::TObjectPicture Picture;

    Scene::TObjectNames Names() const { return {Places.empty() ? nullptr : &Places, PointsWord}; }

    // The `columns` x `rows` window from (x0, y0) of the picture into
    // `values`; any window of the picture has the whole picture's bits.
    void Render(int x0, int y0, TSize wh, int threads, double* values) const
    {
        RenderUnlocked(*this, [&](const Raster::TShouldStop& stop) {
            Picture.Render(x0, y0, wh.Width, wh.Height, threads, values, nullptr, nullptr, stop);
        });
    }
};

template <class Steps>
void KernelFaults(const TObjectScene& scene, Steps steps)
{
    try {
        steps();
    } catch (const Raster::TObjectFault& e) {
        throw Scene::SceneFault(scene.Read, e, scene.Names());
    }
}

py::array_t<double> ObjectsPicture(TObjectScene objects, TSize wh, py::handle threads, py::handle out)
{
    const int threadCount = ThreadsOf(threads);
    py::array_t<double> picture =
        out.is_none() ? py::array_t<double>(TArrayShape{wh.Height, wh.Width}) : OutOf(out, wh);
    objects.Render(0, 0, wh, threadCount, picture.mutable_data());
    return picture;
}

// A map's arguments, each None unless given.
struct TMapArguments {
    py::handle PixelSize, Extent, Crs, Sigma, Kernel;
    bool Any() const
    {
        for (const py::handle h : {PixelSize, Extent, Crs, Sigma, Kernel})
            if (!h.is_none()) return true;
        return false;
    }
};

#if VORMWAAS_MAPS
Maps::TMapOptions MapOptionsOf(const TMapArguments& a)
{
    Maps::TMapOptions o;
    if (!a.PixelSize.is_none()) o.PixelSize = RealOf(a.PixelSize, "pixel_size");
    if (!a.Extent.is_none()) {
        if (!PySequence_Check(a.Extent.ptr()) || PyUnicode_Check(a.Extent.ptr()) || py::len(a.Extent) != 4)
            throw py::type_error("extent: expected (minx, miny, maxx, maxy), got " + TypeName(a.Extent));
        const py::sequence e = py::reinterpret_borrow<py::sequence>(a.Extent);
        double v[4];
        for (std::size_t i = 0; i < 4; ++i) v[i] = FiniteOf(e[i], "extent[" + std::to_string(i) + "]");
        o.Extent = Maps::TExtent{v[0], v[1], v[2], v[3]};
    }
    if (!a.Crs.is_none()) {
        // EPSG:N as the command line writes it, or the code N alone.
        if (PyLong_Check(a.Crs.ptr()) && !IsBool(a.Crs)) o.Epsg = int(WholeOf(a.Crs, "crs", 0, INT_MAX));
        else if (PyUnicode_Check(a.Crs.ptr())) o.Epsg = Maps::EpsgCode(TextOf(a.Crs));
        if (!o.Epsg)
            throw py::value_error("crs: expected 'EPSG:N' or the code N, got " + std::string(py::repr(a.Crs)));
    }
    if (!a.Sigma.is_none()) o.Sigma = FiniteOf(a.Sigma, "sigma");
    if (!a.Kernel.is_none()) o.Kernel = KernelOf(a.Kernel);
    return o;
}

const char* MapArgumentName(Maps::TMapField field)
{
    switch (field) {
    case Maps::TMapField::Extent: return "extent: ";
    case Maps::TMapField::PixelSize: return "pixel_size: ";
    case Maps::TMapField::Crs: return "crs: ";
    case Maps::TMapField::Sigma: return "sigma: ";
    case Maps::TMapField::File: break;
    }
    return "";
}

py::tuple MapPicture(const json& tree, const std::string& shown, const TMapArguments& arguments, py::handle size,
                     py::handle threads, py::handle out)
{
    if (!size.is_none()) throw py::value_error("size: a map's size follows from its extent and pixel_size");
    Maps::TMap map;
    try {
        map = Maps::ReadMap(tree, MapOptionsOf(arguments));
    } catch (const Maps::TMapError& e) {
        const char* argument = MapArgumentName(e.Field);
        throw py::value_error((*argument ? std::string(argument) : shown) + e.what());
    }
    const TSize wh = HeldSize({map.Scene.Width, map.Scene.Height});
    const std::array<double, 6> g = map.GeoTransform();
    const char* points = Maps::NamesOf(map).Points;
    py::array_t<double> picture =
        ObjectsPicture(TObjectScene(std::move(map.Scene), std::move(map.Places), points), wh, threads, out);
    return py::make_tuple(picture, py::make_tuple(g[0], g[1], g[2], g[3], g[4], g[5]));
}
#endif

py::object ScenePicture(py::handle scene, py::handle size, py::handle threads, py::handle out, py::handle pixelSize,
                        py::handle extent, py::handle crs, py::handle sigma, py::handle kernel)
{
    std::string shown;
    const json tree = TreeOf(scene, shown);
    const TMapArguments map{pixelSize, extent, crs, sigma, kernel};
    if (Scene::IsGeoJson(tree)) {
#if VORMWAAS_MAPS
        return MapPicture(tree, shown, map, size, threads, out);
#else
        throw py::value_error(shown + "a GeoJSON map, and this module was built without maps");
#endif
    }
    if (map.Any())
        throw py::value_error("pixel_size, extent, crs, sigma and kernel go with a GeoJSON map; a scene file's objects "
                              "carry their own kernels and widths");
    Scene::TManyScene s = ReadTree(tree, shown);
    const TSize wh = HeldSize(SceneSizeOf(s, size));
    return ObjectsPicture(TObjectScene(std::move(s)), wh, threads, out);
}

// scene_array's two steps: the scene checked once and written as canonical
// JSON text (sorted keys, numbers that read back as the same doubles) with
// the picture's size, and then each block rendered from that text.
py::tuple SceneJson(py::handle scene, py::handle size)
{
    json tree;
    const Scene::TManyScene s = ManySceneOf(scene, &tree);
    const TSize wh = SceneSizeOf(s, size);
    // Only "$schema" can hold text that is not UTF-8 (a lone surrogate) and
    // still be read; it names no part of the picture.
    const std::string text = tree.dump(-1, ' ', false, json::error_handler_t::replace);
    return py::make_tuple(text, py::make_tuple(wh.Width, wh.Height));
}

// A block is held whole in memory, as every array returned is.
void CheckBlock(py::handle size) { HeldSize(SidesOf(size, "chunks"), "chunks"); }

// Every block of a scene_array carries the same text: the scene last read is
// kept, so that a scene of many objects is read once in a process (a Dask
// worker), not once a block. Blocks rendered at once in several threads wait
// for the one that reads it. Called without the GIL.
std::shared_ptr<const TObjectScene> SceneOfText(std::string text)
{
    static std::mutex mutex;
    static std::string lastText;
    static std::shared_ptr<const TObjectScene> last;
    const std::lock_guard<std::mutex> lock(mutex);
    if (!last || text != lastText) {
        last.reset();  // not two scenes held at once
        last = std::make_shared<const TObjectScene>(Scene::ReadScene(std::string_view(text)));
        lastText = std::move(text);
    }
    return last;
}

py::array_t<double> SceneTile(py::handle text, py::handle x0, py::handle y0, py::handle size, py::handle threads)
{
    if (!PyUnicode_Check(text.ptr())) throw py::type_error("text: expected a str, got " + TypeName(text));
    const int left = int(WholeOf(x0, "x0", 0, Scene::MaxSide - 1)), top = int(WholeOf(y0, "y0", 0, Scene::MaxSide - 1));
    const TSize wh = SizeOf(size);
    const int threadCount = ThreadsOf(threads);
    std::string canonical = TextOf(text);
    std::shared_ptr<const TObjectScene> scene;
    try {
        py::gil_scoped_release unlocked;
        scene = SceneOfText(std::move(canonical));
    } catch (const Scene::TSceneFileError& e) {
        throw py::value_error(e.what());
    }
    py::array_t<double> tile(TArrayShape{wh.Height, wh.Width});
    scene->Render(left, top, wh, threadCount, tile.mutable_data());
    return tile;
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

// --- the brute-force experiment -------------------------------------------------

TSize PictureSizeOf(const py::array& picture, const char* name)
{
    if (picture.ndim() != 2)
        throw py::value_error(std::string(name) + ": expected a 2-D picture (height, width), got " +
                              std::to_string(picture.ndim()) + " dimensions");
    const long long height = picture.shape(0), width = picture.shape(1);
    // The sides a picture file may have, as --fuzz reads them.
    if (width > Scene::MaxSide || height > Scene::MaxSide)
        throw py::value_error(std::string(name) + ": " + std::to_string(width) + "x" + std::to_string(height) +
                              " is not 1 to " + std::to_string(Scene::MaxSide) + " pixels a side");
    if (width < 1 || height < 1 || !Scene::FitsInMemory(width, height))
        throw py::value_error(std::string(name) + ": " + std::to_string(width) + "x" + std::to_string(height) +
                              " is not 1 to " + Scene::MaxPixelsText + " pixels");
    return {int(width), int(height)};
}

// True, or a level other than 255 (white), is a source.
Raster::TBitmap SourcesOf(py::handle value)
{
    const py::array picture = py::module_::import("numpy").attr("asarray")(value);
    const py::dtype type = picture.dtype();
    const bool isBool = type.kind() == 'b';
    if (!isBool && !type.is(py::dtype::of<std::uint8_t>()))
        throw py::type_error("sources: expected a bool or uint8 picture, got an array of " +
                             std::string(py::str(type.attr("name"))));
    const TSize wh = PictureSizeOf(picture, "sources");
    const auto levels = py::array_t<std::uint8_t>(picture.attr("view")(py::dtype::of<std::uint8_t>()));
    const auto pixels = levels.unchecked<2>();
    const std::uint8_t white = isBool ? 0 : 255;
    Raster::TBitmap bitmap(wh.Width, wh.Height);
    for (int y = 0; y < wh.Height; ++y)
        for (int x = 0; x < wh.Width; ++x)
            bitmap.SetPixel(x, y, pixels(y, x) == white ? Raster::clWhite : Raster::clBlack);
    return bitmap;
}

py::array_t<double> PixelFuzz(py::handle sources, py::handle sigma)
{
    const double width = SigmaOf(sigma);
    const Raster::TBlur blur = [&] {
        try {
            return Raster::TBlur(width);
        } catch (const Raster::TBlurTooWide& e) {
            throw py::value_error(std::string("sigma: ") + e.what());
        }
    }();
    const Raster::TBitmap bitmap = SourcesOf(sources);
    auto grid = std::make_unique<Raster::TAccumGrid>(bitmap.Width(), bitmap.Height());
    {
        py::gil_scoped_release unlocked;
        blur.Spread(*grid, bitmap);
    }
    double* values = grid->Row(0);
    return ArrayOwnedBy(std::move(grid), values, TArrayShape{bitmap.Height(), bitmap.Width()});
}

py::tuple ThrowPixels(py::handle count, py::handle pixelSize, py::handle size, py::handle state)
{
    const int squares = int(WholeOf(count, "count", 0, 1 << 30));
    const int side = int(WholeOf(pixelSize, "pixel_size", 0, 1 << 15));
    const TSize wh = SizeOf(size);
    auto generator = std::uint32_t(WholeOf(state, "state", 0, 0xFFFFFFFFLL));
    Raster::TBitmap picture(wh.Width, wh.Height);
    py::array_t<bool> black(TArrayShape{wh.Height, wh.Width});
    bool* out = black.mutable_data();
    {
        py::gil_scoped_release unlocked;
        picture.BrushColor = Raster::clWhite;
        picture.FillRect(0, 0, wh.Width, wh.Height);
        Raster::ThrowSquares(picture, generator, side, squares);
        for (int y = 0; y < wh.Height; ++y)
            for (int x = 0; x < wh.Width; ++x) *out++ = picture.Pixel(x, y) == Raster::clBlack;
    }
    return py::make_tuple(black, generator);
}

// --- replay ----------------------------------------------------------------------

py::object SavedArray(Experiments::TSavedPicture& p)
{
    const TArrayShape shape{p.Height, p.Width};
    if (Raster::HoldsDensities(p.Format)) return ArrayOf(std::move(p.Densities), shape);
    return ArrayOf(std::move(p.Levels), shape);
}

py::list RunScript(py::handle text)
{
    if (!PyUnicode_Check(text.ptr())) throw py::type_error("text: expected a str, got " + TypeName(text));
    const std::string script = TextOf(text);
    std::vector<Experiments::TSavedPicture> saved;
    std::optional<Experiments::TReplayError> error;
    Experiments::TReplayOptions options;
    options.OnError = [&](const Experiments::TReplayError& e) { error = e; };
    {
        py::gil_scoped_release unlocked;
        Experiments::RunScript(script, options, [&](const Experiments::TSavedPicture& p) { saved.push_back(p); });
    }
    // Exit code 2: a line that is no command, or not available then. Every
    // other failure of a command is a kernel's fault.
    if (error && error->ExitCode == 2) throw py::value_error(error->Message);
    if (error) {
        PyErr_SetString(kernelFault, error->Message.c_str());
        throw py::error_already_set();
    }
    py::list pictures;
    for (Experiments::TSavedPicture& p : saved) pictures.append(py::make_tuple(p.Name, SavedArray(p)));
    return pictures;
}

// --- docstrings ----------------------------------------------------------------

// "'segment', 'triangle', 'arc' or 'skewed'"
std::string QuotedShapeNames()
{
    return Scene::ShapeList([](const char* name) { return "'" + std::string(name) + "'"; }, " or ");
}

// The width's range, the sizes' and the threads', from the limits every
// front end keeps (scene/Limits.h).
const std::string SigmaRange = "sigma is the kernel's width in pixels, " +
                               Raster::ShortestDouble(Scene::SmallestSigma) + " to " +
                               Raster::ShortestDouble(Scene::LargestSigma) +
                               " (beyond, the kernels' squares of the width underflow or overflow).";

const std::string PictureConventions =
    SigmaRange + " size is (width, height), as in the windows, each 1 to " + std::to_string(Scene::MaxSide) +
    " and at most " + Scene::MaxPixelsText +
    " pixels in all; points are (x, y) in picture coordinates (origin top-left, y down). The result is a "
    "float64 array of shape (height, width), indexed [y, x]; pixel [y, x] is the density at the point "
    "(x, y).\n\n"
    "threads: rows are shared among this many threads, 0 for one per core, up to " +
    std::to_string(Scene::LargestThreadCount) +
    "; every count gives the same bits.\n\n"
    "out: a float64 array of the machine's byte order, C-contiguous, writeable, of shape (height, width) "
    "to fill and return instead of a new one, so that a sweep reuses one buffer.\n\n"
    "Raises TypeError for an argument of the wrong type (a bool is not a number here) or a required "
    "one left out, ValueError for a bad value, each naming the argument, and KernelFault (a "
    "FloatingPointError) with the program's own message when the kernel faults, after the reason "
    "when the scene explains it (equal points, a width far from the shape's size).\n\n"
    "Called in the main thread, the render handles signals as it runs (every 50 ms, or a row's time "
    "if longer): Ctrl-C raises KeyboardInterrupt and no picture is returned; an out array is then "
    "partly filled.";

const std::string SegmentDoc =
    "The density picture of the segment from a to b blurred with width sigma (pixels), by the "
    "'cauchy' or 'gauss' kernel. A segment of length 0 faults: KernelFault('the two end points are "
    "the same point (Invalid floating point operation)').\n\n" +
    PictureConventions;

const std::string TriangleDoc =
    "The density picture of the outline of the triangle p1 p2 p3 blurred with width sigma "
    "(pixels), by the 'cauchy' or 'gauss' kernel: the sum of its three edges. Two equal corners "
    "fault: KernelFault('corners 1 and 2 are the same point (Invalid floating point operation)').\n\n" +
    PictureConventions;

const std::string ArcDoc =
    "The density picture of the arc of the circle whose diameter runs from a to b, from angle 0 to "
    "degrees (0 to 360; default 360), clockwise on the screen, blurred with width sigma (pixels). A circle of "
    "radius 0 faults: KernelFault(\"the diameter's two end points are the same point (Floating point "
    "division by zero)\") away from its centre.\n\n" +
    PictureConventions;

const std::string SkewedDoc =
    "The skewed Gaussian along the axis from a to b: an unnormalised bump on its midpoint, long "
    "along the axis and sigma (pixels) wide across it.\n\n" +
    PictureConventions;

const std::string PictureDoc =
    "The density picture of any shape by its name: shape is " + QuotedShapeNames() +
    ", with its points, kernel and degrees as for density(), and the picture as the function of that name "
    "makes it. A sweep over shapes calls this one.\n\n" +
    PictureConventions;

const std::string DensityDoc =
    "The kernel of a shape at arbitrary points (x, y), for sampling off the pixel grid. shape is " +
    QuotedShapeNames() + ", as the picture functions; points are its (x, y) "
    "points in picture coordinates (origin top-left, y down): two for a segment, an arc's diameter "
    "and a skewed axis, three for a triangle, one for a point (the kernel itself, centred there: "
    "Gauss exp(-r^2/(2 sigma^2))/(2 pi sigma^2), exactly 0 from r = 2 pi sigma on; Cauchy "
    "sigma/(2 pi (r^2 + sigma^2)^(3/2))). kernel ('cauchy' or 'gauss') is for segments, "
    "triangles and points, degrees for arcs. x and y are arrays of real coordinates, broadcast together; the "
    "result is float64 of their broadcast shape, bit for bit the pictures' value where x and y are "
    "whole numbers (a picture's [y, x]). " + SigmaRange + "\n\n"
    "Raises ValueError or TypeError naming a bad argument (NaN or infinite coordinates among "
    "them), and KernelFault with the program's own message when the kernel faults, after the "
    "reason when the scene explains it.";

const std::string CompareDoc =
    "How far the brute-force blur is from the closed form: the shape's outline drawn as the windows "
    "draw it (end points included, each outline pixel one unit source) and spread by the program's "
    "splat, against the Gauss kernel of the ideal shape at the same width. shape is 'segment', "
    "'triangle', 'arc' or 'point' (one outline pixel), with its points as for density(); a Cauchy kernel or the skewed Gaussian "
    "has no brute-force counterpart and raises ValueError.\n\n"
    "Returns a dict: 'closed_form', 'brute_force' and 'difference' (brute force - closed form) as "
    "float64 arrays of shape (height, width), indexed [y, x], and 'report', the figures that "
    "vormwaas-render --compare --report writes: the largest absolute difference and where ('at' is "
    "[x, y]), the root-mean-square difference, the mass of each and their ratio, over all pixels "
    "('all') and over those within 2 sigma of the outline ('near_outline'). " + SigmaRange +
    "\n\nCalled in the main thread, it handles signals while the closed form renders (every 50 ms, or a "
    "row's time if longer) and between its steps: Ctrl-C raises KeyboardInterrupt.";

const std::string SceneDoc =
    "The picture of a scene: many fuzzy objects in one picture, each a shape with its points, kernel, "
    "width and weight, as vormwaas-render --scene draws it, bit for bit.\n\n"
    "scene is a dict (or any mapping) in the scene file's JSON form (docs/SCENES.md, "
    "docs/scene.schema.json), or the path (str or os.PathLike) of such a JSON file. Points are [x, y] in pixels, x to the right, y "
    "down:\n\n"
    "    {\"size\": [322, 248], \"objects\": [\n"
    "        {\"shape\": \"polygon\", \"points\": [[40, 40], [280, 40], [160, 200]], \"kernel\": \"gauss\", \"sigma\": 2},\n"
    "        {\"shape\": \"arc\", \"points\": [[100, 120], [220, 120]], \"degrees\": 270, \"weight\": -0.5}]}\n\n"
    "An object's shape is 'segment', 'polyline', 'polygon' (its closing edge implied), 'triangle', "
    "'arc' (points: a diameter's ends), 'skewed' (the axis' ends) or 'point'; kernel is 'cauchy' "
    "(the default) or 'gauss' (not for arcs and skewed); sigma (pixels, " +
    Raster::ShortestDouble(Scene::SmallestSigma) + " to " + Raster::ShortestDouble(Scene::LargestSigma) +
    ") or fuzziness (tenths of a pixel, whole pixels for skewed) sets its width, not both, else 1 pixel "
    "(10 for skewed); degrees is an arc's extent (default 360); weight any finite number (default "
    "1). size is optional "
    "(default [" + std::to_string(Scene::PictureWidth) + ", " + std::to_string(Scene::PictureHeight) +
    "]). In the dict, lists and tuples (and NumPy arrays) are arrays; ints, floats and NumPy's "
    "numbers are numbers.\n\n"
    "Each pixel is a fold over the objects in their order: total = +0, then total = total + "
    "weight * density(object); a polyline's or polygon's density is the sum of its edges' segment "
    "densities in order from +0, the closing edge last.\n\n"
    "size=None takes the scene's size; (width, height) overrides it, each 1 to " +
    std::to_string(Scene::MaxSide) + " and at most " + Scene::MaxPixelsText +
    " pixels in all. The result is a float64 array of shape (height, width), indexed [y, x]. "
    "threads and out as for segment(); scene_array() gives the picture as a lazy Dask array, "
    "block by block.\n\n"
    "Raises ValueError with the reader's message for a scene it refuses, naming the place "
    "(\"objects[2].sigma: -1 is not above 0\"; after the quoted path for a file), TypeError "
    "naming the place of a value no JSON holds (\"scene: objects[0].points: expected a number, "
    "list, dict, str or bool, got set\"), OSError for a file that cannot be read, and KernelFault "
    "naming the object, a chain's edge and the reason when its kernel faults (\"objects[3]: the "
    "two end points are the same point (Invalid floating point operation)\"). Ctrl-C in the main "
    "thread raises KeyboardInterrupt, as for the other renders.\n\n"
    "Maps: a GeoJSON FeatureCollection (a dict with \"type\", or a .geojson path) in a projected "
    "CRS is rendered on a north-up grid of pixel_size map units over extent (minx, miny, maxx, maxy), "
    "a whole number of pixels each way, or without it the features' box grown by 4 times the largest "
    "sigma and out to whole pixels (docs/MAPS.md). crs ('EPSG:N' or N) names the CRS when the file's "
    "crs member does not; sigma (map units) and kernel fill in what a feature's properties leave out. "
    "Points, lines and polygon rings become fuzzy points, polylines and polygons. Then the result is "
    "(array, geotransform), the geotransform in GDAL's order (minx, pixel_size, 0, maxy, 0, "
    "-pixel_size). A file in longitude and latitude (no crs) is refused: a width in degrees is no "
    "width. pixel_size, extent, crs, sigma and kernel are refused for a scene file.";

const char* SceneJsonDoc =
    "scene_array()'s first step: the scene (as scene() takes it) read and checked, as canonical "
    "JSON text (sorted keys, numbers that read back as the same doubles), and the picture's size "
    "(width, height): the scene's, or size's. Raises as scene() does.";

const char* CheckBlockDoc =
    "scene_array()'s check of its largest block, (width, height): it must fit in memory as any "
    "picture returned; ValueError naming chunks if not.";

const char* SceneTileDoc =
    "scene_array()'s block: the window of size (width, height) from pixel (x0, y0) of the picture "
    "of the scene in text (scene_json's), float64 of shape (height, width), bit for bit those "
    "pixels of the whole picture. Raises KernelFault as scene() does for a fault in the window.";

const char* GrayDoc =
    "The gray level of every density, as the windows show it: (1 - d) * 255 in 80-bit precision, "
    "rounded half to even, with d clipped to [0, 1]. density is an array of any shape; the result "
    "is uint8 of the same shape. A NaN has no gray level and raises ValueError.";

const std::string PixelFuzzDoc =
    "The brute-force blur: every source pixel spreads a discrete Gaussian of width sigma (up to " +
    Raster::ShortestDouble(Raster::LargestFuzzWidth) +
    " pixels), cut off where it falls to 1/256 of its peak. sources is a 2-D picture of shape "
    "(height, width), indexed [y, x]: bool (True is a source) or uint8 gray levels (any level but "
    "255 is a source). Returns the float64 grid of densities, shape (height, width).";

const char* ThrowPixelsDoc =
    "Throws count black squares of (pixel_size + 1) x (pixel_size + 1) pixels at random on a white "
    "picture of size (width, height), with the program's generator started at state. Returns "
    "(picture, state): a bool array of shape (height, width), indexed [y, x], True where black, and "
    "the generator's state after the throw, to go on from where it stopped. With the defaults it is "
    "the windows' first throw.";

const std::string RunScriptDoc =
    "Replays the panel's commands, one a line, as vormwaas-render --script does, and returns what "
    "its save lines would write, in order: a list of (name, array), the array uint8 gray levels "
    "for .bmp, .png and .pgm names and float64 densities for .tif, .tiff and .npy names, shape "
    "(" + std::to_string(Scene::PictureHeight) + ", " + std::to_string(Scene::PictureWidth) +
    "), indexed [y, x]. No file is written. A line that is no command or not available "
    "raises ValueError, a kernel's fault KernelFault; both carry the replay's message, which names "
    "the line and shows control characters of the script escaped (\\x1b). A byte-order mark "
    "before the first line is skipped.";

// --- signatures ------------------------------------------------------------------

// A docstring's first line, "name(a, *, b=1)\n--\n\n", is the signature
// Python's inspect reads; it is written here from the very parameters
// pybind11 is given, defaults included, so the two cannot part.
//
// A required parameter has a default all the same, a marker that no caller
// can pass: without one, pybind11 refuses a call that leaves it out as
// "incompatible function arguments", listing every parameter as a handle;
// with it, the call reaches Define's check, which names what is missing.
PyObject* missingArgument = nullptr;

py::arg_v Required(const char* name) { return py::arg(name) = py::reinterpret_borrow<py::object>(missingArgument); }

std::string ParamText(const py::arg_v& a)
{
    if (a.value.ptr() == missingArgument) return a.name;
    return std::string(a.name) + "=" + std::string(py::repr(a.value));
}
std::string ParamText(py::kw_only) { return "*"; }

const char* ParamName(const py::arg_v& a) { return a.name; }
const char* ParamName(py::kw_only) { return nullptr; }

template <class Result, class... Args, class... Params>
void Define(py::module_& m, const char* name, Result (*f)(Args...), const std::string& doc, const Params&... params)
{
    std::string line = std::string(name) + "(";
    const char* separator = "";
    ((line += separator + ParamText(params), separator = ", "), ...);
    std::vector<std::string> names;
    for (const char* param : {ParamName(params)...})
        if (param) names.emplace_back(param);
    const std::string function = name;
    auto checked = [f, names, function](Args... args) -> Result {
        const py::handle given[] = {args...};
        for (std::size_t i = 0; i < names.size(); ++i)
            if (given[i].ptr() == missingArgument)
                throw py::type_error(names[i] + ": missing; " + function + "() requires it");
        return f(args...);
    };
    m.def(name, checked, (line + ")\n--\n\n" + doc).c_str(), params...);
}

}  // namespace

PYBIND11_MODULE(_core, m)
{
    m.doc() = "Fuzzy plane geometry: the C++ core of Vormwaas, bit for bit.";
    m.attr("__version__") = Vormwaas::Version;
    // Signatures come from the docstrings' first lines (Define), which
    // Python's inspect reads; pybind11's own would show every argument as a
    // handle.
    py::options options;
    options.disable_function_signatures();
    auto& fault = py::register_exception<Wiskunde::FloatingPointError>(m, "KernelFault", PyExc_FloatingPointError);
    fault.attr("__doc__") = "A kernel's floating-point fault, with the program's own message.";
    kernelFault = fault.ptr();
    missingArgument = py::module_::import("builtins").attr("object")().release().ptr();

    const py::tuple windowSize = py::make_tuple(Scene::PictureWidth, Scene::PictureHeight);
    const py::arg_v size = py::arg("size") = windowSize, threads = py::arg("threads") = 0,
                    out = py::arg("out") = py::none();
    const char* kernel = Scene::KernelName(Scene::DefaultKernel(false));
    const char* compareKernel = Scene::KernelName(Scene::DefaultKernel(true));
    Define(m, "segment", &Segment, SegmentDoc, Required("a"), Required("b"), py::kw_only(), Required("sigma"),
           py::arg("kernel") = kernel, size, threads, out);
    Define(m, "triangle", &Triangle, TriangleDoc, Required("p1"), Required("p2"), Required("p3"), py::kw_only(),
           Required("sigma"), py::arg("kernel") = kernel, size, threads, out);
    Define(m, "arc", &Arc, ArcDoc, Required("a"), Required("b"), py::kw_only(), py::arg("degrees") = Scene::AngleRange.Start,
           Required("sigma"), size, threads, out);
    Define(m, "skewed", &Skewed, SkewedDoc, Required("a"), Required("b"), py::kw_only(), Required("sigma"), size,
           threads, out);
    Define(m, "picture", &ShapePicture, PictureDoc, Required("shape"), py::kw_only(), Required("points"),
           Required("sigma"), py::arg("kernel") = kernel, py::arg("degrees") = Scene::AngleRange.Start, size, threads, out);
    Define(m, "density", &Density, DensityDoc, Required("shape"), Required("x"), Required("y"), py::kw_only(),
           Required("points"), Required("sigma"), py::arg("kernel") = kernel, py::arg("degrees") = Scene::AngleRange.Start);
    Define(m, "compare", &Compare, CompareDoc, Required("shape"), py::kw_only(), Required("points"), Required("sigma"),
           py::arg("kernel") = compareKernel, py::arg("degrees") = Scene::AngleRange.Start, size, threads);
    Define(m, "gray", &Gray, GrayDoc, Required("density"));
    Define(m, "pixel_fuzz", &PixelFuzz, PixelFuzzDoc, Required("sources"), py::kw_only(), Required("sigma"));
    Define(m, "throw_pixels", &ThrowPixels, ThrowPixelsDoc, py::kw_only(), py::arg("count") = 100,
           py::arg("pixel_size") = 5, size, py::arg("state") = 0);
    Define(m, "run_script", &RunScript, RunScriptDoc, Required("text"));
    Define(m, "scene", &ScenePicture, SceneDoc, Required("scene"), py::kw_only(), py::arg("size") = py::none(),
           threads, out, py::arg("pixel_size") = py::none(), py::arg("extent") = py::none(),
           py::arg("crs") = py::none(), py::arg("sigma") = py::none(), py::arg("kernel") = py::none());
    Define(m, "scene_json", &SceneJson, SceneJsonDoc, Required("scene"), py::kw_only(), py::arg("size") = py::none());
    Define(m, "check_block", &CheckBlock, CheckBlockDoc, Required("size"));
    Define(m, "scene_tile", &SceneTile, SceneTileDoc, Required("text"), py::kw_only(), Required("x0"), Required("y0"),
           Required("size"), py::arg("threads") = 1);
}
