// The functions vormwaas._core binds, by idea: single pictures
// (Pictures.cpp), scenes and their tiles (Scenes.cpp), how densities are
// shown (Display.cpp), and the experiments (Experiments.cpp). Each takes its arguments as Python gives them and checks
// them itself (Convert.h), so that every refusal names the argument.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>

namespace PyModule {

namespace py = pybind11;

// --- single pictures -------------------------------------------------------------

py::array_t<double> Segment(py::handle a, py::handle b, py::handle sigma, py::handle kernel, py::handle size,
                            py::handle threads, py::handle out);
py::array_t<double> Triangle(py::handle p1, py::handle p2, py::handle p3, py::handle sigma, py::handle kernel,
                             py::handle size, py::handle threads, py::handle out);
py::array_t<double> Arc(py::handle a, py::handle b, py::handle degrees, py::handle sigma, py::handle size,
                        py::handle threads, py::handle out);
py::array_t<double> Skewed(py::handle a, py::handle b, py::handle sigma, py::handle size, py::handle threads,
                           py::handle out);
// A shape by its name: its points, or a region's rings.
py::array_t<double> ShapePicture(py::handle shape, py::handle points, py::handle rings, py::handle sigma,
                                 py::handle kernel, py::handle degrees, py::handle size, py::handle threads,
                                 py::handle out);
py::array_t<double> Density(py::handle shape, py::handle x, py::handle y, py::handle points, py::handle rings,
                            py::handle sigma, py::handle kernel, py::handle degrees);
py::dict Compare(py::handle shape, py::handle points, py::handle sigma, py::handle kernel, py::handle degrees,
                 py::handle size, py::handle threads);
py::array_t<std::uint8_t> Gray(py::handle density);

// --- scenes of many objects ------------------------------------------------------

py::object ScenePicture(py::handle scene, py::handle size, py::handle threads, py::handle out, py::handle pixelSize,
                        py::handle extent, py::handle crs, py::handle sourceCrs, py::handle sigma, py::handle kernel,
                        py::handle layer, py::handle sigmaField, py::handle weightField, py::handle kernelField,
                        py::handle polygons);
py::tuple SceneJson(py::handle scene, py::handle size);
py::tuple MapJson(py::handle scene, py::handle size, py::handle pixelSize, py::handle extent, py::handle crs, py::handle sourceCrs,
                  py::handle sigma, py::handle kernel, py::handle layer, py::handle sigmaField,
                  py::handle weightField, py::handle kernelField, py::handle polygons);
void CheckBlock(py::handle size);
py::array_t<double> SceneTile(py::handle text, py::handle x0, py::handle y0, py::handle size, py::handle threads);

// --- how densities are shown ------------------------------------------------------

py::array_t<std::uint8_t> Colorize(py::handle densities, py::handle colormap, py::handle range);
py::object Contours(py::handle scene, py::handle levels, py::handle mass, py::handle size, py::handle geojson,
                    py::handle threads, py::handle pixelSize, py::handle extent, py::handle crs, py::handle sigma,
                    py::handle kernel, py::handle polygons);

// --- the brute-force experiment and replay ---------------------------------------

py::array_t<double> PixelFuzz(py::handle sources, py::handle sigma);
py::tuple ThrowPixels(py::handle count, py::handle pixelSize, py::handle size, py::handle state);
py::list RunScript(py::handle text);

}  // namespace PyModule
