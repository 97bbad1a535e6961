// Python values to the core's and back: arguments checked and named as the
// messages name them, arrays handed over without copies, and renders run
// without the GIL with a kernel's fault or Ctrl-C raised as Python's.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "raster/ObjectRender.h"
#include "scene/Objects.h"
#include "scene/Scene.h"
#include "wiskunde/FloatFaults.h"

namespace PyModule {

namespace py = pybind11;

using Scene::TScene;
using Scene::TShape;
using Wiskunde::KernelState;
using Wiskunde::TKernelKind;

// --- arguments ----------------------------------------------------------------

// A str's text as UTF-8; a lone surrogate is kept as its bytes, which the
// messages then show escaped, rather than failing without naming anything.
std::string TextOf(py::handle text);

std::string TypeName(py::handle value);

// True and False (Python's and NumPy's) are numbers to Python, but a bool
// given for a width, a size or a count is a slip, not a 1 or a 0.
bool IsBool(py::handle value);

std::string Shown(double v);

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

double RealOf(py::handle value, const std::string& name);
double FiniteOf(py::handle value, const std::string& name);
double SigmaOf(py::handle value);

// A whole number as given, or one past either end of every range when it
// does not fit a long long; `text` is its decimal digits.
long long IndexOf(py::handle value, const std::string& name, std::string& text);

long long WholeOf(py::handle value, const std::string& name, long long low, long long high);

// A whole number that a scene's rule checks, its refusal naming the argument.
template <class Rule>
int WholeFor(py::handle value, const std::string& name, Rule rule)
{
    std::string text;
    const long long v = IndexOf(value, name, text);
    return Checked(name, [&] { return rule(v, text); });
}

// A sequence of exactly `count` items, or a TypeError naming the argument.
py::sequence SequenceOf(py::handle value, const std::string& name, std::size_t count, const char* form);

Wiskunde::TRealPoint PointOf(py::handle value, const std::string& name);

struct TSize {
    int Width, Height;
};

// A picture's sides, each as any picture's; a lazy picture (scene_array) is
// not held whole, so this is all that limits its size.
TSize SidesOf(py::handle value, const std::string& name = "size");

// A picture held whole in memory, as every array returned is.
TSize HeldSize(TSize wh, const std::string& name = "size");

TSize SizeOf(py::handle value);
int ThreadsOf(py::handle value);
Scene::TKernel KernelOf(py::handle kernel);
double DegreesOf(py::handle value);

// Numbers of any real dtype as a C-ordered float64 array; refuses complex,
// object and text arrays, and floats wider than a double.
py::array RealArrayOf(py::handle value, const std::string& name);

using TDoubles = py::array_t<double, py::array::c_style | py::array::forcecast>;
// An array as C-ordered float64, copied when it is not. Unlike
// TDoubles::ensure, whose empty result on a failed copy was then read as an
// array, a copy too big for memory raises NumPy's MemoryError.
TDoubles DoublesOf(py::handle array);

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

// The caller's array for a picture: float64, C-ordered, writeable, of the
// picture's shape, so that a sweep can fill one buffer again and again.
py::array_t<double> OutOf(py::handle out, TSize wh);

// --- faults --------------------------------------------------------------------

extern PyObject* kernelFault;  // vormwaas.KernelFault, a FloatingPointError

// Ctrl-C during a render: Python's own handler only notes the signal, so the
// render asks between rows, every 50 ms at most, with the GIL taken for that
// moment. A signal's exception (KeyboardInterrupt) is then pending, and the
// render ends with TRenderStopped. Python runs signal handlers in its main
// thread alone; a render in another thread (a Dask worker) is not asked, and
// so never waits for the GIL. Made while the GIL is held.
Raster::TShouldStop SignalCheck();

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

}  // namespace PyModule
