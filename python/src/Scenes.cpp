// Scenes of many objects: a scene's picture, and scene_array's steps (the
// scene read once as canonical text, then its blocks).
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "Functions.h"
#include "Scenes.h"
#include "raster/ShownText.h"

namespace PyModule {

namespace {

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

}  // namespace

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

py::array_t<double> ObjectsPicture(TObjectScene objects, TSize wh, py::handle threads, py::handle out)
{
    const int threadCount = ThreadsOf(threads);
    py::array_t<double> picture =
        out.is_none() ? py::array_t<double>(TArrayShape{wh.Height, wh.Width}) : OutOf(out, wh);
    objects.Render(0, 0, wh, threadCount, picture.mutable_data());
    return picture;
}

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
}  // namespace PyModule
