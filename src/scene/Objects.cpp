#include "Objects.h"

#include <cmath>
#include <set>

#include "SceneJson.h"
#include "raster/ShownText.h"

namespace Scene {

using nlohmann::json;
using Wiskunde::TRealPoint;

namespace {

std::string SceneShapeList()
{
    return ShapeList([](const char* n) { return std::string(n); }, " or ", nullptr, true);
}

std::string Shown(double v) { return Raster::ShortestDouble(v); }

long long WholeNumber(const json& value, const std::string& place)
{
    ExpectAt(value, value.is_number(), place, "a whole number");
    if (value.is_number_integer()) return value.get<long long>();
    const double v = NumberAt(value, place);
    if (v != std::floor(v) || std::fabs(v) > 0x1p53) FailAt(place, Shown(v) + " is not a whole number");
    return (long long)v;
}

void OnlyFields(const json& object, const std::string& place, std::initializer_list<const char*> fields)
{
    for (const auto& [key, value] : object.items()) {
        bool known = false;
        for (const char* field : fields) known |= key == field;
        if (known) continue;
        std::string list;
        for (const char* field : fields) list += std::string(list.empty() ? "" : ", ") + field;
        FailAt(place + (place.empty() ? "" : ".") + Raster::Shown(key), "unknown field; " +
                 std::string(place.empty() ? "a scene" : "an object") + " has " + list);
    }
}

const TShapeInfo& ShapeOf(const json& value, const std::string& place)
{
    ExpectAt(value, value.is_string(), place, "a string");
    const std::string name = value.get<std::string>();
    for (const TShapeInfo& shape : Shapes)
        if (name == shape.Name) return shape;
    FailAt(place, Raster::Quoted(name) + " is not " + SceneShapeList());
}

std::vector<TRealPoint> PointsOf(const json& value, const std::string& place, const TShapeInfo& shape)
{
    ExpectAt(value, value.is_array(), place, "an array of points [x, y]");
    const std::size_t count = value.size();
    if (count < shape.LeastPoints || count > shape.MostPoints)
        FailAt(place, std::string("a ") + shape.Name + " has " + PointCount(shape) + ", not " + std::to_string(count));
    std::vector<TRealPoint> points;
    points.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string at = place + "[" + std::to_string(i) + "]";
        const json& p = value[i];
        ExpectAt(p, p.is_array(), at, "a point [x, y]");
        if (p.size() != 2) FailAt(at, "a point [x, y] has 2 numbers, not " + std::to_string(p.size()));
        points.push_back({NumberAt(p[0], at + "[0]"), NumberAt(p[1], at + "[1]")});
    }
    return points;
}

TSceneObject ObjectOf(const json& value, const std::string& place)
{
    ExpectAt(value, value.is_object(), place, "an object");
    OnlyFields(value, place, {"shape", "points", "kernel", "sigma", "fuzziness", "degrees", "weight"});
    const TShapeInfo& shape = ShapeOf(RequiredAt(value, place, "shape"), place + ".shape");
    TSceneObject object;
    object.Chain = shape.Chain;
    TScene& s = object.Shape;
    s.Shape = shape.Shape;
    s.Points = PointsOf(RequiredAt(value, place, "points"), place + ".points", shape);
    if (const json* kernel = FieldOf(value, "kernel")) {
        ExpectAt(*kernel, kernel->is_string(), place + ".kernel", "a string");
        s.Kernel = CheckedAt(place + ".kernel", [&] { return KernelNamed(kernel->get<std::string>()); });
        CheckedAt(place + ".kernel", [&] { return CheckKernel(s.Shape, s.Kernel); });
    }
    const json* sigma = FieldOf(value, "sigma");
    const json* fuzziness = FieldOf(value, "fuzziness");
    if (sigma && fuzziness) FailAt(place, "both sigma and fuzziness are given; give one");
    if (sigma) {
        const double v = NumberAt(*sigma, place + ".sigma");
        s.Sigma = CheckedAt(place + ".sigma", [&] { return Sigma(v, Shown(v)); });
    }
    if (fuzziness) {
        const long long v = WholeNumber(*fuzziness, place + ".fuzziness");
        s.Fuzziness = CheckedAt(place + ".fuzziness", [&] { return Fuzziness(v, std::to_string(v)); });
    }
    if (const json* degrees = FieldOf(value, "degrees")) {
        if (!shape.TakesDegrees)
            FailAt(place + ".degrees", std::string("a ") + shape.Name + " has no degrees; only an arc has");
        const double v = NumberAt(*degrees, place + ".degrees");
        s.Degrees = CheckedAt(place + ".degrees", [&] { return Degrees(v, Shown(v)); });
    }
    if (const json* weight = FieldOf(value, "weight")) object.Weight = NumberAt(*weight, place + ".weight");
    return object;
}

void ReadSize(const json& value, TManyScene& scene)
{
    ExpectAt(value, value.is_array() && value.size() == 2, "size", "a size [width, height]");
    scene.Width = CheckedAt("size[0]", [&] { return Side(WholeNumber(value[0], "size[0]"), value[0].dump()); });
    scene.Height = CheckedAt("size[1]", [&] { return Side(WholeNumber(value[1], "size[1]"), value[1].dump()); });
}

// The path of the value being parsed, for a field given twice, which the
// tree itself would silently keep once.
class TPlaces {
public:
    bool operator()(int, json::parse_event_t event, json& parsed)
    {
        using E = json::parse_event_t;
        switch (event) {
        case E::object_start: frames_.push_back(TFrame{false, 0, {}, {}}); break;
        case E::array_start: frames_.push_back(TFrame{true, 0, {}, {}}); break;
        case E::key: {
            TFrame& top = frames_.back();
            top.Key = parsed.get<std::string>();
            if (!top.Keys.insert(top.Key).second) FailAt(Place(), "given twice");
            break;
        }
        case E::object_end:
        case E::array_end:
            frames_.pop_back();
            Done();
            break;
        case E::value: Done(); break;
        }
        return true;
    }

    // The place of the value being read.
    std::string Place() const
    {
        std::string place;
        for (const TFrame& f : frames_)
            place += f.Array ? "[" + std::to_string(f.Index) + "]" : (place.empty() ? "" : ".") + Raster::Shown(f.Key);
        return place;
    }

private:
    struct TFrame {
        bool Array;
        std::size_t Index = 0;
        std::string Key;
        std::set<std::string> Keys;
    };
    void Done()
    {
        if (!frames_.empty() && frames_.back().Array) ++frames_.back().Index;
    }
    std::vector<TFrame> frames_;
};

// nlohmann's "[json.exception.parse_error.101] parse error at line 1,
// column 2: syntax error while parsing value - ..." as "line 1, column 2:
// ...".
std::string ParseMessage(const json::parse_error& e)
{
    std::string text = e.what();
    const std::string at = "parse error at ";
    if (const auto p = text.find(at); p != std::string::npos) text = text.substr(p + at.size());
    return Raster::Shown(text);
}

}  // namespace

bool IsGeoJson(const json& root) { return root.is_object() && root.contains("type"); }

void FailAt(const std::string& place, const std::string& what)
{
    throw TSceneFileError(place.empty() ? what : place + ": " + what);
}

void ExpectAt(const json& value, bool ok, const std::string& place, const std::string& wanted)
{
    if (!ok) FailAt(place, wanted + ", not " + KindOf(value));
}

double NumberAt(const json& value, const std::string& place)
{
    ExpectAt(value, value.is_number(), place, "a number");
    const double v = value.get<double>();
    if (!std::isfinite(v)) FailAt(place, Raster::ShortestDouble(v) + " is not a finite number");
    return v;
}

const json& RequiredAt(const json& object, const std::string& place, const char* name)
{
    const json* value = FieldOf(object, name);
    if (!value) FailAt(place, std::string("no \"") + name + "\"");
    return *value;
}

std::string KindOf(const json& value)
{
    if (value.is_number()) return "a number";
    return (value.is_array() || value.is_object() ? "an " : "a ") + std::string(value.type_name());
}

const char* TSceneObject::ShapeName() const
{
    return InfoOf(Chain, Shape.Shape).Name;
}

TManyScene ReadScene(const json& root)
{
    ExpectAt(root, root.is_object(), "", "a scene is a JSON object {\"size\": [width, height], \"objects\": [...]}");
    OnlyFields(root, "", {"size", "objects", "$schema"});
    TManyScene scene;
    if (const json* size = FieldOf(root, "size")) ReadSize(*size, scene);
    const json& objects = RequiredAt(root, "", "objects");
    ExpectAt(objects, objects.is_array(), "objects", "an array");
    if (objects.size() > MaxObjects)
        FailAt("objects", std::to_string(objects.size()) + " objects, more than " + std::to_string(MaxObjects));
    std::size_t points = 0;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const std::string place = "objects[" + std::to_string(i) + "]";
        if (const json* p = objects[i].is_object() ? FieldOf(objects[i], "points") : nullptr; p && p->is_array())
            if ((points += p->size()) > MaxScenePoints)
                FailAt(place + ".points", "more than " + std::to_string(MaxScenePoints) + " points in the scene");
        scene.Objects.push_back(ObjectOf(objects[i], place));
    }
    if (const json* schema = FieldOf(root, "$schema")) ExpectAt(*schema, schema->is_string(), "$schema", "a string");
    return scene;
}

TManyScene ReadScene(std::string_view text) { return ReadScene(ParseJson(text)); }

json ParseJson(std::string_view text)
{
    json root;
    TPlaces places;
    try {
        root = json::parse(text.begin(), text.end(), [&](int depth, json::parse_event_t event, json& parsed) {
            return places(depth, event, parsed);
        });
    } catch (const json::parse_error& e) {
        throw TSceneFileError(ParseMessage(e));
    } catch (const json::out_of_range& e) {
        // "number overflow parsing '1e999'": a number past the largest double.
        const std::string what = e.what();
        const std::size_t quote = what.find('\'');
        FailAt(places.Place(), Raster::Shown(quote == std::string::npos ? what : what.substr(quote)) +
                                 " is not a finite number");
    }
    return root;
}

namespace {

std::string ObjectPlace(const TObjectNames& names, std::size_t i)
{
    return names.Places ? (*names.Places)[i] : "objects[" + std::to_string(i) + "]";
}

}  // namespace

std::vector<Raster::TFuzzyObject> FuzzyObjects(const TManyScene& scene, const TObjectNames& names)
{
    std::vector<Raster::TFuzzyObject> objects;
    objects.reserve(scene.Objects.size());
    for (std::size_t i = 0; i < scene.Objects.size(); ++i) {
        const TSceneObject& object = scene.Objects[i];
        Raster::TFuzzyObject fuzzy{object.Shape.Kind(), {}, {}, object.Chain == TChain::Polygon, object.Weight};
        try {
            fuzzy.State = StateOf(object.Shape);
        } catch (const TSceneFault& fault) {
            throw TObjectSceneFault(fault, ObjectPlace(names, i) + ": " + fault.what());
        }
        // A triangle is its three edges, as a polygon of its corners: the
        // same sums, and each edge can be left out where it is +0.
        if (object.Chain != TChain::None || object.Shape.Shape == TShape::Triangle) {
            fuzzy.Chain = object.Shape.Points;
            fuzzy.Closed = InfoOf(object.Chain, object.Shape.Shape).Closed;
            fuzzy.Kind = InfoOf(TShape::Segment).Kinds[int(object.Shape.Kernel)];
        }
        objects.push_back(std::move(fuzzy));
    }
    return objects;
}

TObjectSceneFault SceneFault(const TManyScene& scene, const Raster::TObjectFault& fault, const TObjectNames& names)
{
    const TSceneObject& object = scene.Objects[std::size_t(fault.Object)];
    std::string place = ObjectPlace(names, std::size_t(fault.Object));
    if (fault.Part < 0)
        return TObjectSceneFault(fault, place + ": its weighted density overflows the sum (" +
                                            Wiskunde::FaultMessage(fault.Fault()) + ")");
    TScene shape = object.Shape;
    if (object.Chain != TChain::None) {
        const std::size_t a = std::size_t(fault.Part), b = (a + 1) % shape.Points.size();
        shape.Points = {shape.Points[a], shape.Points[b]};
        place += std::string(", edge ") + names.Points + "[" + std::to_string(a) + "]-" + names.Points + "[" +
                 std::to_string(b) + "]";
    }
    return TObjectSceneFault(fault, place + ": " + ShapeFault(shape, fault).what());
}

std::string Description(const TManyScene& scene)
{
    return "scene of " + std::to_string(scene.Objects.size()) +
           (scene.Objects.size() == 1 ? " object" : " objects") + ", size " + std::to_string(scene.Width) + "x" +
           std::to_string(scene.Height);
}

}  // namespace Scene
