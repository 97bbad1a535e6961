// Scenes of many objects: a scene's picture, and scene_array's steps (the
// scene read once as canonical text, then its blocks).
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Functions.h"
#include "Scenes.h"
#include "raster/ShownText.h"
#include "scene/SceneSize.h"

namespace PyModule {

namespace {

py::handle NumpyType(const char* name) { return py::object(py::module_::import("numpy").attr(name)).release(); }

// A dict, or any other mapping (collections.abc.Mapping).
bool IsMapping(py::handle value)
{
    static const py::handle mapping =
        py::object(py::module_::import("collections.abc").attr("Mapping")).release();
    return PyDict_Check(value.ptr()) || py::isinstance(value, mapping);
}

// A Python int into the reader: an integer where one fits, as the file's
// reader keeps it, else the nearest double (infinite past the largest)
// with its digits as written, which the scene's rules then judge as they
// judge such a number in a file.
void WalkInteger(py::handle value, Scene::TJsonReader& reader)
{
    const py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
    if (!index) throw py::error_already_set();
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
    if (overflow == 0) {
        reader.number_integer(v);
        return;
    }
    if (overflow > 0) {
        const unsigned long long u = PyLong_AsUnsignedLongLong(index.ptr());
        if (!PyErr_Occurred()) {
            reader.number_unsigned(u);
            return;
        }
        PyErr_Clear();
    }
    double d = PyLong_AsDouble(index.ptr());
    if (d == -1.0 && PyErr_Occurred()) {
        PyErr_Clear();
        d = overflow > 0 ? HUGE_VAL : -HUGE_VAL;
    }
    reader.number_float(d, py::str(index));
}

// A str as UTF-8; a lone surrogate is kept as its bytes (WTF-8), which the
// messages show escaped.
void WalkText(py::handle text, Scene::TJsonReader& reader, bool key)
{
    std::string utf8 = TextOf(text);
    if (key) reader.key(utf8);
    else reader.string(utf8);
}

// Each item of a list or tuple. User code run while the items are read
// (a mapping's items(), a number's __index__) may change the list, so each
// item is held while it is read and the length is read again for each.
void WalkItems(py::handle sequence, Scene::TJsonReader& reader);

// Each field of a mapping: a dict's in place, holding each key and value
// while it is read and refusing a dict that changes size meanwhile, as
// Python's own iteration does; any other mapping's items() as a list of its
// own.
void WalkFields(py::handle mapping, Scene::TJsonReader& reader);

// A scene given as Python values, walked into the scene file's reader as
// the events of its JSON text: dicts (mappings) with str keys are objects,
// lists and tuples (and NumPy arrays, by their tolist()) arrays, bools
// booleans, ints integers, floats (NumPy's up to float64 too) numbers, strs
// strings. A message names the value's place as the reader keeps it.
void Walk(py::handle value, Scene::TJsonReader& reader)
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
    if (PyFloat_CheckExact(p)) reader.number_float(PyFloat_AS_DOUBLE(p), {});
    else if (PyLong_CheckExact(p)) WalkInteger(value, reader);
    else if (PyList_Check(p) || PyTuple_Check(p)) WalkItems(value, reader);
    else if (IsBool(value)) reader.boolean(PyObject_IsTrue(p) == 1);
    else if (value.is_none()) reader.null();  // JSON's null, which GeoJSON allows for properties
    else if (PyUnicode_Check(p)) WalkText(value, reader, false);
    else if (PyLong_Check(p) || py::isinstance(value, integer)) WalkInteger(value, reader);
    else if (PyFloat_Check(p) || (py::isinstance(value, floating) && value.attr("itemsize").cast<int>() <= 8))
        reader.number_float(RealOf(value, "scene: " + reader.Place()), {});
    else if (IsMapping(value)) WalkFields(value, reader);
    else if (py::isinstance(value, ndarray)) Walk(value.attr("tolist")(), reader);
    else
        throw py::type_error("scene: " + reader.Place() + ": expected a number, list, dict, str, bool or None, got " +
                             TypeName(value));
}

void WalkItems(py::handle sequence, Scene::TJsonReader& reader)
{
    reader.start_array();
    for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(sequence.ptr()); ++i)
        Walk(py::reinterpret_borrow<py::object>(PySequence_Fast_GET_ITEM(sequence.ptr(), i)), reader);
    reader.end_array();
}

void WalkFields(py::handle mapping, Scene::TJsonReader& reader)
{
    reader.start_object();
    const auto field = [&](py::handle key, py::handle item) {
        if (!PyUnicode_Check(key.ptr())) {
            const std::string at = reader.OpenPlace();
            throw py::type_error("scene: " + (at.empty() ? std::string("a key") : at + ": a key") +
                                 " is not a str but " + TypeName(key));
        }
        WalkText(key, reader, true);
        Walk(item, reader);
    };
    PyObject* p = mapping.ptr();
    if (PyDict_Check(p)) {
        const Py_ssize_t size = PyDict_GET_SIZE(p);
        PyObject *key, *item;
        for (Py_ssize_t at = 0; PyDict_Next(p, &at, &key, &item);) {
            field(py::reinterpret_borrow<py::object>(key), py::reinterpret_borrow<py::object>(item));
            if (PyDict_GET_SIZE(p) != size)
                throw py::value_error("scene: " + reader.OpenPlace() + (reader.OpenPlace().empty() ? "" : ": ") +
                                      "the dict changed size while it was read");
        }
    } else {
        const py::list pairs(mapping.attr("items")());
        for (const py::handle pair : pairs) {
            const py::object held = py::reinterpret_borrow<py::object>(pair);
            const py::object key = held[py::int_(0)], item = held[py::int_(1)];
            field(key, item);
        }
    }
    reader.end_object();
}

// A scene argument's input: a dict (any mapping) in the file's JSON form,
// or a str or os.PathLike naming a JSON file, whose refusals then start
// with the quoted path (`Shown`), as the command line's do.
struct TSceneInput {
    py::handle Mapping;  // null for a file
    std::string Text, Shown;
};

// A file's bytes, up to the bound of every scene file.
std::string BoundedFileText(const py::object& path, const std::string& shown)
{
    const py::object file = py::module_::import("io").attr("open")(path, "rb");
    const auto tooLong = [&] { return py::value_error(shown + Scene::SceneFileTooLong); };
    try {
        const long long size = py::module_::import("os").attr("fstat")(file.attr("fileno")()).attr("st_size").cast<long long>();
        if (size > Scene::MaxSceneFileBytes) throw tooLong();
        // In slices: read(n) reserves all n bytes first, a gigabyte for the
        // bound, which a process under a memory limit may not have.
        constexpr long long slice = 1 << 24;
        std::string text;
        for (;;) {
            const std::string part = py::bytes(file.attr("read")(slice));
            if (part.empty()) break;
            if ((long long)(text.size() + part.size()) > Scene::MaxSceneFileBytes) throw tooLong();
            text += part;
        }
        file.attr("close")();
        return text;
    } catch (...) {
        file.attr("close")();
        throw;
    }
}

TSceneInput InputOf(py::handle scene)
{
    if (IsMapping(scene)) return {scene, {}, {}};
    if (!PyUnicode_Check(scene.ptr()) && !PyObject_HasAttrString(scene.ptr(), "__fspath__"))
        throw py::type_error("scene: expected a dict in the scene file's JSON form or the path of a scene file, got " +
                             TypeName(scene));
    const py::object path = py::module_::import("os").attr("fsdecode")(scene);
    const std::string shown = Raster::Quoted(TextOf(path)) + ": ";
    return {{}, BoundedFileText(path, shown), shown};
}

// MemoryError with the scene's count: what is too big and about how much;
// the largest object named by its place in `places` (a map's feature) where given.
[[noreturn]] void TooBig(const std::string& shown, const Scene::TSceneCount& count,
                         const std::vector<std::string>* places = nullptr)
{
    PyErr_SetString(PyExc_MemoryError, (shown + Scene::TooBigMessage(count, places)).c_str());
    throw py::error_already_set();
}

// The argument's scene, or its map's tree, read by the core's reader; a
// refusal of the text (not JSON, a field given twice, ...) is raised here,
// the scene's own kept in Refused.
Scene::TSceneOrMap SceneOrMapOf(const TSceneInput& a)
{
    try {
        if (a.Mapping) return Scene::ReadSceneOrMap([&](Scene::TJsonReader& reader) { Walk(a.Mapping, reader); });
        return Scene::ReadSceneOrMap(a.Text);
    } catch (const Scene::TSceneFileError& e) {
        throw py::value_error(a.Shown + e.what());
    } catch (const std::bad_alloc&) {
        if (a.Mapping) throw;
        TooBig(a.Shown, Scene::CountSceneText(a.Text));
    }
}


// The argument's whole JSON tree, for the canonical text of scene_array.
json TreeOf(const TSceneInput& a)
{
    if (!a.Mapping) return Scene::ParseJson(a.Text);
    Scene::TJsonReader reader;
    Walk(a.Mapping, reader);
    return std::move(reader.Root());
}

// The picture's size: the scene's unless `size` gives one.
TSize SceneSizeOf(const Scene::TManyScene& scene, py::handle size)
{
    return size.is_none() ? TSize{scene.Width, scene.Height} : SidesOf(size);
}

}  // namespace

py::array_t<double> ObjectsPicture(TObjectScene objects, TSize wh, py::handle threads, py::handle out)
{
    const int threadCount = ThreadsOf(threads);
    py::array_t<double> picture =
        out.is_none() ? py::array_t<double>(TArrayShape{wh.Height, wh.Width}) : OutOf(out, wh);
    objects.Render(0, 0, wh, threadCount, picture.mutable_data());
    return picture;
}

py::array_t<double> ScenePictureNamingWhatIsTooBig(Scene::TManyScene scene, std::vector<std::string> places,
                                                   const char* pointsWord, TSize wh, py::handle threads,
                                                   py::handle out, const std::string& shown)
{
    const Scene::TSceneCount count = Scene::CountScene(scene);
    try {
        return ObjectsPicture(TObjectScene(std::move(scene), places, pointsWord), wh, threads, out);
    } catch (const std::bad_alloc&) {
        // The picture is held whole; its need against the points' decides
        // which one is named.
        if (double(count.Points) * Scene::BytesPerScenePoint < double(wh.Width) * wh.Height * sizeof(double)) throw;
        TooBig(shown, count, places.empty() ? nullptr : &places);
    }
}

namespace {

// Vector data that OGR reads, as the command line tries it: a path that does
// not start as JSON goes to OGR first, and JSON text that is no one JSON
// value (GeoJSONSeq) when the scene reader refuses it.
bool ReadVectorArgument(py::handle scene, const TMapArguments& map, TSceneArgument& argument, bool afterJson)
{
#if VORMWAAS_MAPS
    if (std::optional<json> vector = VectorTreeOf(scene, map, argument.Shown, afterJson)) {
        argument.Tree = std::move(*vector);
        argument.IsMap = true;
        return true;
    }
#else
    (void)scene, (void)map, (void)argument, (void)afterJson;
#endif
    return false;
}

void ReadArgument(py::handle scene, const TMapArguments& map, TSceneArgument& argument)
{
    if (ReadVectorArgument(scene, map, argument, false)) return;
    const TSceneInput input = InputOf(scene);
    argument.Shown = input.Shown;
    Scene::TSceneOrMap read;
    try {
        read = SceneOrMapOf(input);
    } catch (const py::value_error&) {
        if (!input.Mapping && ReadVectorArgument(scene, map, argument, true)) return;
        throw;
    }
    argument.IsMap = read.Map.has_value();
    if (argument.IsMap) argument.Tree = std::move(*read.Map);
    argument.Scene = std::move(read.Scene);
    argument.Refused = std::move(read.Refused);
}

}  // namespace

TSceneArgument SceneArgumentOf(py::handle scene, const TMapArguments& map)
{
    TSceneArgument argument;
    ReadArgument(scene, map, argument);
#if !VORMWAAS_MAPS
    if (argument.IsMap) throw py::value_error(argument.Shown + "a GeoJSON map, and this module was built without maps");
#endif
    if (!argument.IsMap && map.Any())
        throw py::value_error("pixel_size, extent, crs, source_crs, sigma, kernel, layer and the fields go with a "
                              "map; a scene file's objects carry their own kernels and widths");
    return argument;
}

Scene::TManyScene SceneOf(TSceneArgument& argument)
{
    if (!argument.Refused.empty()) throw py::value_error(argument.Shown + argument.Refused);
    return std::move(argument.Scene);
}

py::object ScenePicture(py::handle scene, py::handle size, py::handle threads, py::handle out, py::handle pixelSize,
                        py::handle extent, py::handle crs, py::handle sourceCrs, py::handle sigma, py::handle kernel,
                        py::handle layer, py::handle sigmaField, py::handle weightField, py::handle kernelField,
                        py::handle polygons)
{
    const TMapArguments map{pixelSize, extent, crs,   sourceCrs,  sigma,
                            kernel,    layer,  sigmaField, weightField, kernelField, polygons};
    TSceneArgument argument = SceneArgumentOf(scene, map);
#if VORMWAAS_MAPS
    if (argument.IsMap) return MapPicture(argument.Tree, argument.Shown, map, size, threads, out);
#endif
    Scene::TManyScene s = SceneOf(argument);
    const TSize wh = HeldSize(SceneSizeOf(s, size));
    return ScenePictureNamingWhatIsTooBig(std::move(s), {}, "points", wh, threads, out, argument.Shown);
}

// scene_array's two steps: the scene checked once and written as canonical
// JSON text (sorted keys, numbers that read back as the same doubles) with
// the picture's size, and then each block rendered from that text.
py::tuple SceneJson(py::handle scene, py::handle size)
{
    const TSceneInput input = InputOf(scene);
    Scene::TSceneOrMap read = SceneOrMapOf(input);
    if (read.Map) throw py::value_error(input.Shown + "a GeoJSON map: scene() renders it whole, with its geotransform");
    if (!read.Refused.empty()) throw py::value_error(input.Shown + read.Refused);
    const TSize wh = SceneSizeOf(read.Scene, size);
    // Only "$schema" can hold text that is not UTF-8 (a lone surrogate) and
    // still be read; it names no part of the picture.
    const std::string text = TreeOf(input).dump(-1, ' ', false, json::error_handler_t::replace);
    return py::make_tuple(text, py::make_tuple(wh.Width, wh.Height));
}

py::tuple MapJson(py::handle scene, py::handle size, py::handle pixelSize, py::handle extent, py::handle crs,
                  py::handle sourceCrs, py::handle sigma, py::handle kernel, py::handle layer, py::handle sigmaField,
                  py::handle weightField, py::handle kernelField, py::handle polygons)
{
    const TMapArguments map{pixelSize, extent, crs,   sourceCrs,  sigma,
                            kernel,    layer,  sigmaField, weightField, kernelField, polygons};
    const TSceneArgument argument = SceneArgumentOf(scene, map);
#if VORMWAAS_MAPS
    if (argument.IsMap) return MapSceneJson(argument.Tree, argument.Shown, map, size);
#endif
    throw py::value_error(argument.Shown + "not a map: pixel_size and the map's arguments go with GeoJSON or "
                                           "vector data");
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
    // A worker hands every block of one array the same str: that str's scene
    // is kept with it (under the GIL), so that a block after the first costs
    // neither a copy of the text nor a comparison of it.
    static PyObject* heldText = nullptr;
    static std::shared_ptr<const TObjectScene>* heldScene = new std::shared_ptr<const TObjectScene>;
    std::shared_ptr<const TObjectScene> scene;
    if (text.ptr() == heldText) scene = *heldScene;
    if (!scene) {
        heldScene->reset();
        std::string canonical = TextOf(text);
        try {
            py::gil_scoped_release unlocked;
            scene = SceneOfText(std::move(canonical));
        } catch (const Scene::TSceneFileError& e) {
            throw py::value_error(e.what());
        }
        Py_XDECREF(heldText);
        heldText = text.ptr();
        Py_INCREF(heldText);
        *heldScene = scene;
    }
    py::array_t<double> tile(TArrayShape{wh.Height, wh.Width});
    scene->Render(left, top, wh, threadCount, tile.mutable_data());
    return tile;
}
}  // namespace PyModule
