// vormwaas._core: the C++ core for Python. Everything here checks arguments
// and moves arrays; every number comes from the core, so a picture made here
// is bit for bit the one the windows and vormwaas-render make.
//
// Conventions, as in the windows: a size is (width, height), a point (x, y)
// in picture coordinates (origin top-left, y down, pixel (x, y) evaluated at
// its whole-number point), and a picture an array of shape (height, width)
// indexed [y, x].
//
// The functions live by idea: conversion (Convert.cpp), single pictures
// (Pictures.cpp), scenes and tiles (Scenes.cpp), maps (Maps.cpp), how
// densities are shown (Display.cpp), the
// experiments (Experiments.cpp) and the docstrings (Docs.cpp); here they
// are bound, each with its signature.

#include <pybind11/pybind11.h>

#include <string>
#include <vector>

#include "Convert.h"
#include "Docs.h"
#include "Functions.h"
#include "Version.h"
#include "raster/DisplayMap.h"
#include "scene/Scene.h"

using namespace PyModule;

namespace {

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
    const auto points = py::arg("points") = py::none(), rings = py::arg("rings") = py::none();
    Define(m, "picture", &ShapePicture, PictureDoc, Required("shape"), py::kw_only(), points, rings, Required("sigma"),
           py::arg("kernel") = kernel, py::arg("degrees") = Scene::AngleRange.Start, size, threads, out);
    Define(m, "density", &Density, DensityDoc, Required("shape"), Required("x"), Required("y"), py::kw_only(), points,
           rings, Required("sigma"), py::arg("kernel") = kernel, py::arg("degrees") = Scene::AngleRange.Start);
    Define(m, "compare", &Compare, CompareDoc, Required("shape"), py::kw_only(), Required("points"), Required("sigma"),
           py::arg("kernel") = compareKernel, py::arg("degrees") = Scene::AngleRange.Start, size, threads);
    Define(m, "gray", &Gray, GrayDoc, Required("density"));
    Define(m, "colorize", &Colorize, ColorizeDoc, Required("densities"), py::kw_only(),
           py::arg("colormap") = Raster::InfoOf(Raster::TColorMap::Gray).Name, py::arg("range") = py::make_tuple(0.0, 1.0));
    Define(m, "contours", &Contours, ContoursDoc, Required("scene"), py::kw_only(), py::arg("levels") = py::none(),
           py::arg("mass") = py::none(), py::arg("size") = py::none(), py::arg("geojson") = false, threads,
           py::arg("pixel_size") = py::none(), py::arg("extent") = py::none(), py::arg("crs") = py::none(),
           py::arg("sigma") = py::none(), py::arg("kernel") = py::none(), py::arg("polygons") = py::none());
    Define(m, "pixel_fuzz", &PixelFuzz, PixelFuzzDoc, Required("sources"), py::kw_only(), Required("sigma"));
    Define(m, "throw_pixels", &ThrowPixels, ThrowPixelsDoc, py::kw_only(), py::arg("count") = 100,
           py::arg("pixel_size") = 5, size, py::arg("state") = 0);
    Define(m, "run_script", &RunScript, RunScriptDoc, Required("text"));
    Define(m, "scene", &ScenePicture, SceneDoc, Required("scene"), py::kw_only(), py::arg("size") = py::none(),
           threads, out, py::arg("pixel_size") = py::none(), py::arg("extent") = py::none(),
           py::arg("crs") = py::none(), py::arg("source_crs") = py::none(), py::arg("sigma") = py::none(),
           py::arg("kernel") = py::none(), py::arg("layer") = py::none(), py::arg("sigma_field") = py::none(),
           py::arg("weight_field") = py::none(), py::arg("kernel_field") = py::none(),
           py::arg("polygons") = py::none());
    Define(m, "scene_json", &SceneJson, SceneJsonDoc, Required("scene"), py::kw_only(), py::arg("size") = py::none());
    Define(m, "map_json", &MapJson, MapJsonDoc, Required("scene"), py::kw_only(), py::arg("size") = py::none(),
           py::arg("pixel_size") = py::none(),
           py::arg("extent") = py::none(), py::arg("crs") = py::none(), py::arg("source_crs") = py::none(),
           py::arg("sigma") = py::none(), py::arg("kernel") = py::none(), py::arg("layer") = py::none(),
           py::arg("sigma_field") = py::none(), py::arg("weight_field") = py::none(),
           py::arg("kernel_field") = py::none(), py::arg("polygons") = py::none());
    Define(m, "check_block", &CheckBlock, CheckBlockDoc, Required("size"));
    Define(m, "scene_tile", &SceneTile, SceneTileDoc, Required("text"), py::kw_only(), Required("x0"), Required("y0"),
           Required("size"), py::arg("threads") = 1);
}
