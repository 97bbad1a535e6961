// Maps: a GeoJSON scene argument rendered on its grid, with its
// geotransform.
#include <array>
#include <climits>
#include <string>
#include <utility>

#include "Scenes.h"
#include "maps/MapScene.h"

namespace PyModule {

namespace {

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

}  // namespace

Maps::TMap MapOf(const json& tree, const std::string& shown, const TMapArguments& arguments, py::handle size)
{
    if (!size.is_none()) throw py::value_error("size: a map's size follows from its extent and pixel_size");
    try {
        return Maps::ReadMap(tree, MapOptionsOf(arguments));
    } catch (const Maps::TMapError& e) {
        const char* argument = MapArgumentName(e.Field);
        throw py::value_error((*argument ? std::string(argument) : shown) + e.what());
    }
}

py::tuple MapPicture(const json& tree, const std::string& shown, const TMapArguments& arguments, py::handle size,
                     py::handle threads, py::handle out)
{
    Maps::TMap map = MapOf(tree, shown, arguments, size);
    const TSize wh = HeldSize({map.Scene.Width, map.Scene.Height});
    const std::array<double, 6> g = map.GeoTransform();
    const char* points = Maps::NamesOf(map).Points;
    py::array_t<double> picture =
        ObjectsPicture(TObjectScene(std::move(map.Scene), std::move(map.Places), points), wh, threads, out);
    return py::make_tuple(picture, py::make_tuple(g[0], g[1], g[2], g[3], g[4], g[5]));
}
}  // namespace PyModule
