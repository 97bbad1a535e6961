// Python values to the core's and back (Convert.h).
#include "Convert.h"

#include <chrono>
#include <climits>
#include <string>

#include "raster/ShownText.h"

namespace PyModule {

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

// A picture's sides, each as any picture's; a lazy picture (scene_array) is
// not held whole, so this is all that limits its size.
TSize SidesOf(py::handle value, const std::string& name)
{
    const py::sequence wh = SequenceOf(value, name, 2, "(width, height)");
    const int width = WholeFor(wh[0], name + " width", Scene::Side);
    const int height = WholeFor(wh[1], name + " height", Scene::Side);
    return {width, height};
}

// A picture held whole in memory, as every array returned is.
TSize HeldSize(TSize wh, const std::string& name)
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
    return DoublesOf(array);
}

TDoubles DoublesOf(py::handle array)
{
    return TDoubles(py::reinterpret_borrow<py::object>(array));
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

}  // namespace PyModule
