// Maps: a GeoJSON scene argument rendered on its grid, with its
// geotransform.
#include <array>
#include <climits>
#include <string>
#include <tuple>
#include <utility>

#include "Scenes.h"
#include "maps/MapScene.h"
#include "maps/VectorSource.h"
#include "raster/ShownText.h"

namespace PyModule {

namespace {

// A CRS as PROJ reads it (EPSG:N, WKT, ...), the EPSG code N alone, or an
// object that gives its WKT (pyproj's CRS, rasterio's) through to_wkt().
std::string CrsText(py::handle crs, const char* name)
{
    // Python's bool is a kind of int, so True has to be kept out, or it would read as EPSG:1. The
    // number 4326 becomes "EPSG:4326".
    if (PyLong_Check(crs.ptr()) && !IsBool(crs)) return "EPSG:" + std::to_string(WholeOf(crs, name, 0, INT_MAX));
    if (PyUnicode_Check(crs.ptr())) return TextOf(crs);
    if (py::hasattr(crs, "to_wkt")) return TextOf(crs.attr("to_wkt")());
    throw py::type_error(std::string(name) + ": expected a CRS as 'EPSG:N', WKT or PROJJSON, the code N, or an "
                                             "object with to_wkt(), got " + TypeName(crs));
}

std::string FieldName(py::handle value, const char* name)
{
    if (!PyUnicode_Check(value.ptr())) throw py::type_error(std::string(name) + ": expected a str, got " + TypeName(value));
    return TextOf(value);
}

Maps::TMapOptions MapOptionsOf(const TMapArguments& a)
{
    // An argument left as None is skipped, so the option keeps the default that TMapOptions gives
    // it.
    Maps::TMapOptions o;
    if (!a.PixelSize.is_none()) o.PixelSize = RealOf(a.PixelSize, "pixel_size");
    if (!a.Extent.is_none()) {
        // A str is a sequence as well, and "abcd" even has length 4, so it is ruled out by type.
        // The length is asked last, once the value is known to be a sequence.
        if (!PySequence_Check(a.Extent.ptr()) || PyUnicode_Check(a.Extent.ptr()) || py::len(a.Extent) != 4)
            throw py::type_error("extent: expected (minx, miny, maxx, maxy), got " + TypeName(a.Extent));
        const py::sequence e = py::reinterpret_borrow<py::sequence>(a.Extent);
        double v[4];
        // Each number is checked under its own index, so a NaN in third place is reported as
        // extent[2].
        for (std::size_t i = 0; i < 4; ++i) v[i] = FiniteOf(e[i], "extent[" + std::to_string(i) + "]");
        o.Extent = Maps::TExtent{v[0], v[1], v[2], v[3]};
    }
    if (!a.Crs.is_none()) o.Crs = CrsText(a.Crs, "crs");
    if (!a.SourceCrs.is_none()) o.SourceCrs = CrsText(a.SourceCrs, "source_crs");
    // Ties each argument to the option it fills and to its Python name, so the three share one
    // test and their refusals name the right argument.
    for (const auto& [given, field, name] : {std::tuple{a.SigmaField, &o.SigmaField, "sigma_field"},
                                             {a.WeightField, &o.WeightField, "weight_field"},
                                             {a.KernelField, &o.KernelField, "kernel_field"}})
        if (!given.is_none()) *field = FieldName(given, name);
    if (!a.Sigma.is_none()) o.Sigma = FiniteOf(a.Sigma, "sigma");
    if (!a.Kernel.is_none()) o.Kernel = KernelOf(a.Kernel);
    if (!a.Polygons.is_none()) o.Polygons = Maps::PolygonsNamed(FieldName(a.Polygons, "polygons"));
    return o;
}

const char* MapArgumentName(Maps::TMapField field)
{
    switch (field) {
    case Maps::TMapField::Extent: return "extent: ";
    case Maps::TMapField::PixelSize: return "pixel_size: ";
    case Maps::TMapField::Crs: return "crs: ";
    case Maps::TMapField::SourceCrs: return "source_crs: ";
    case Maps::TMapField::Sigma: return "sigma: ";
    case Maps::TMapField::Layer: return "layer: ";
    case Maps::TMapField::Polygons: return "polygons: ";
    // A fault of the file belongs to no argument; the empty string returned below tells RefuseMap
    // to name the source instead.
    case Maps::TMapField::File: break;
    }
    return "";
}

[[noreturn]] void RefuseMap(const Maps::TMapError& e, const std::string& shown)
{
    const char* argument = MapArgumentName(e.Field);
    // Starts with the argument at fault, as in "extent: ...", or else with `shown`, the quoted
    // path when the map came from a file.
    throw py::value_error((*argument ? std::string(argument) : shown) + e.what());
}

}  // namespace

// Gives nullopt when the argument is no path, or when the file starts as JSON and `afterJson` is
// not set, which leaves the scene to another reader. `shown` is changed only once the path is
// taken on here.
std::optional<json> VectorTreeOf(py::handle scene, const TMapArguments& arguments, std::string& shown,
                                 bool afterJson)
{
    if (!PyUnicode_Check(scene.ptr()) && !PyObject_HasAttrString(scene.ptr(), "__fspath__")) return std::nullopt;
    // os.fsdecode makes a str of a str, a bytes path or a path object alike.
    const std::string path = TextOf(py::module_::import("os").attr("fsdecode")(scene));
    if (!afterJson && Maps::StartsAsJson(path)) return std::nullopt;
    std::optional<std::string> layer;
    if (!arguments.Layer.is_none()) layer = FieldName(arguments.Layer, "layer");
    // Set before the reading starts, since a refusal may need it as its prefix.
    shown = Raster::Quoted(path) + ": ";
    try {
        return Maps::ReadVectorSource(path, layer, MapOptionsOf(arguments));
    } catch (const Maps::TMapError& e) {
        RefuseMap(e, shown);
    }
}

// The map, its notes given as warnings.
Maps::TMap MapOf(const json& tree, const std::string& shown, const TMapArguments& arguments, py::handle size)
{
    // Refused and not ignored: an extent 100 wide at pixel_size 10 already means 10 pixels, and a
    // second size could contradict it.
    if (!size.is_none()) throw py::value_error("size: a map's size follows from its extent and pixel_size");
    Maps::TMap map;
    try {
        map = Maps::ReadMap(tree, MapOptionsOf(arguments));
    } catch (const Maps::TMapError& e) {
        RefuseMap(e, shown);
    }
    for (const std::string& note : map.Notes)
        if (PyErr_WarnEx(PyExc_UserWarning, (shown + note).c_str(), 1) < 0) throw py::error_already_set();
    return map;
}

namespace {

py::tuple GeoTransformOf(const Maps::TMap& map)
{
    const std::array<double, 6> g = map.GeoTransform();
    return py::make_tuple(g[0], g[1], g[2], g[3], g[4], g[5]);
}

}  // namespace

py::tuple MapSceneJson(const json& tree, const std::string& shown, const TMapArguments& arguments, py::handle size)
{
    const Maps::TMap map = MapOf(tree, shown, arguments, size);
    // The order here is the one MapJsonDoc describes: scene text, (width, height), geotransform,
    // CRS.
    return py::make_tuple(Maps::PixelScene(map).dump(), py::make_tuple(map.Scene.Width, map.Scene.Height),
                          GeoTransformOf(map), map.Crs.Wkt);
}

py::tuple MapPicture(const json& tree, const std::string& shown, const TMapArguments& arguments, py::handle size,
                     py::handle threads, py::handle out)
{
    Maps::TMap map = MapOf(tree, shown, arguments, size);
    // The size, geotransform, CRS and point names are read from the map before the render call
    // below moves its scene and places out.
    const TSize wh = HeldSize({map.Scene.Width, map.Scene.Height});
    const py::tuple geotransform = GeoTransformOf(map);
    const std::string wkt = map.Crs.Wkt;
    const char* points = Maps::NamesOf(map).Points;
    py::array_t<double> picture = ScenePictureNamingWhatIsTooBig(std::move(map.Scene), std::move(map.Places), points,
                                                                 wh, threads, out, shown);
    return py::make_tuple(picture, geotransform, wkt);
}
}  // namespace PyModule
