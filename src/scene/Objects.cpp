#include "Objects.h"

#include <algorithm>
#include <climits>
#include <cmath>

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

// `text` cut to at most MaxEchoBytes, at a character's start.
std::string Cut(std::string text)
{
    if (text.size() <= MaxEchoBytes) return text;
    std::size_t end = MaxEchoBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
    return text + "...";
}

// A number as a message echoes it: as the file wrote it where the double
// read says something else, else as its shortest double; a size's as
// json::dump writes it ("0.0"), as its messages always have.
std::string Echo(const json& value, const std::string& place, const TWrittenNumbers* written, bool dumped = false)
{
    if (written && value.is_number_float())
        if (const auto it = written->find(place); it != written->end()) return Cut(Raster::Shown(it->second));
    if (value.is_number_float() && !dumped) return Raster::ShortestDouble(value.get<double>());
    return EchoOf(value);
}

// A whole number; one past the range of long long is held at its end, so
// that the rule refuses it as out of range with its echo.
long long WholeNumber(const json& value, const std::string& place, const TWrittenNumbers* written)
{
    ExpectAt(value, value.is_number(), place, "a whole number");
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>() > std::uint64_t(LLONG_MAX) ? LLONG_MAX : value.get<long long>();
    if (value.is_number_integer()) return value.get<long long>();
    const double v = NumberAt(value, place);
    if (v != std::floor(v)) FailAt(place, Echo(value, place, written) + " is not a whole number");
    return std::fabs(v) < 0x1p62 ? (long long)v : v < 0 ? LLONG_MIN : LLONG_MAX;
}

void OnlyFields(const json& object, const std::string& place, std::span<const char* const> fields)
{
    for (const auto& [key, value] : object.items()) {
        bool known = false;
        for (const char* field : fields) known |= key == field;
        if (known) continue;
        std::string list;
        for (const char* field : fields) list += std::string(list.empty() ? "" : ", ") + field;
        FailAt(place + (place.empty() ? "" : ".") + Cut(Raster::Shown(key)), "unknown field; " +
                 std::string(place.empty() ? "a scene" : "an object") + " has " + list);
    }
}

const TShapeInfo& ShapeOf(const json& value, const std::string& place)
{
    ExpectAt(value, value.is_string(), place, "a string");
    const std::string name = value.get<std::string>();
    for (const TShapeInfo& shape : Shapes)
        if (name == shape.Name) return shape;
    FailAt(place, "'" + Cut(Raster::Shown(name)) + "' is not " + SceneShapeList());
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

// A region's rings as points; RegionObject checks each ring's own rule.
std::vector<std::vector<TRealPoint>> RingsOf(const json& value, const std::string& place)
{
    ExpectAt(value, value.is_array(), place, "an array of rings [[x, y], ...]");
    if (value.empty()) FailAt(place, "a region has 1 or more rings, not 0");
    // Each ring is read as the region's points are counted, and named a ring.
    static const TShapeInfo Ring = [] {
        TShapeInfo ring = InfoOf(TChain::Region, TShape::Segment);
        ring.Name = "ring";
        return ring;
    }();
    std::vector<std::vector<TRealPoint>> rings;
    for (std::size_t i = 0; i < value.size(); ++i)
        rings.push_back(PointsOf(value[i], place + "[" + std::to_string(i) + "]", Ring));
    return rings;
}

TSceneObject ObjectOf(const json& value, const std::string& place, const TWrittenNumbers* written)
{
    ExpectAt(value, value.is_object(), place, "an object");
    OnlyFields(value, place, ObjectFields);
    const TShapeInfo& shape = ShapeOf(RequiredAt(value, place, "shape"), place + ".shape");
    const bool region = shape.Chain == TChain::Region;
    if (FieldOf(value, region ? "points" : "rings"))
        FailAt(place + (region ? ".points" : ".rings"),
               region ? "a region has rings, not points" : std::string("a ") + shape.Name + " has points; only a region has rings");
    TSceneObject object;
    object.Chain = shape.Chain;
    TScene& s = object.Shape;
    s.Shape = shape.Shape;
    if (shape.Chain == TChain::Region)
        object = RegionObject(RingsOf(RequiredAt(value, place, "rings"), place + ".rings"), place + ".rings");
    else
        s.Points = PointsOf(RequiredAt(value, place, "points"), place + ".points", shape);
    if (const json* kernel = FieldOf(value, "kernel")) {
        ExpectAt(*kernel, kernel->is_string(), place + ".kernel", "a string");
        // No kernel's name is long: a long one is refused by its start.
        s.Kernel = CheckedAt(place + ".kernel", [&] { return KernelNamed(Cut(kernel->get<std::string>())); });
        CheckedAt(place + ".kernel", [&] { return CheckKernel(s.Shape, s.Kernel); });
    }
    const json* sigma = FieldOf(value, "sigma");
    const json* fuzziness = FieldOf(value, "fuzziness");
    if (sigma && fuzziness) FailAt(place, "both sigma and fuzziness are given; give one");
    if (sigma) {
        const std::string at = place + ".sigma";
        const double v = NumberAt(*sigma, at);
        s.Sigma = CheckedAt(at, [&] { return Sigma(v, Echo(*sigma, at, written)); });
    }
    if (fuzziness) {
        const std::string at = place + ".fuzziness";
        const long long v = WholeNumber(*fuzziness, at, written);
        s.Fuzziness = CheckedAt(at, [&] { return Fuzziness(v, Echo(*fuzziness, at, written)); });
    }
    if (const json* degrees = FieldOf(value, "degrees")) {
        if (!shape.TakesDegrees)
            FailAt(place + ".degrees", std::string("a ") + shape.Name + " has no degrees; only an arc has");
        const std::string at = place + ".degrees";
        const double v = NumberAt(*degrees, at);
        s.Degrees = CheckedAt(at, [&] { return Degrees(v, Echo(*degrees, at, written)); });
    }
    if (const json* weight = FieldOf(value, "weight"))
        object.Weight = NumberAt(*weight, place + ".weight");
    return object;
}

int SideOf(const json& value, const std::string& place, const TWrittenNumbers* written)
{
    return CheckedAt(place, [&] { return Side(WholeNumber(value, place, written), Echo(value, place, written, true)); });
}

void ReadSize(const json& value, TManyScene& scene, const TWrittenNumbers* written)
{
    ExpectAt(value, value.is_array() && value.size() == 2, "size", "a size [width, height]");
    scene.Width = SideOf(value[0], "size[0]", written);
    scene.Height = SideOf(value[1], "size[1]", written);
}

// The object objects[i] of a scene, after the points of those before it.
void AddObject(const json& value, std::size_t i, std::size_t& points, TManyScene& scene,
               const TWrittenNumbers* written)
{
    const std::string place = "objects[" + std::to_string(i) + "]";
    if (const json* p = value.is_object() ? FieldOf(value, "points") : nullptr; p && p->is_array())
        if ((points += p->size()) > MaxScenePoints)
            FailAt(place + ".points", "more than " + std::to_string(MaxScenePoints) + " points in the scene");
    if (const json* r = value.is_object() ? FieldOf(value, "rings") : nullptr; r && r->is_array())
        for (const json& ring : *r)
            if (ring.is_array() && (points += ring.size()) > MaxScenePoints)
                FailAt(place + ".rings", "more than " + std::to_string(MaxScenePoints) + " points in the scene");
    scene.Objects.push_back(ObjectOf(value, place, written));
}

// The objects of a scene as the reader hands them over, one at a time: the
// first refusal is kept, and given once the whole text is known to be JSON
// and the scene's fields before its objects have been read.
struct TStreamedObjects {
    TManyScene& Scene;
    std::size_t Count = 0, Points = 0;
    std::string Refusal;

    void Add(const json& value, std::size_t i, const TWrittenNumbers& written)
    {
        Count = i + 1;
        if (!Refusal.empty() || i >= MaxObjects) return;
        try {
            AddObject(value, i, Points, Scene, &written);
        } catch (const TSceneFileError& e) {
            Refusal = e.what();
            Scene.Objects = {};
        }
    }
};

// The scene's checks in their order: its kind, its fields, its size, then
// its objects (read here from the tree, or already streamed) and $schema.
void ReadRoot(const json& root, TStreamedObjects* streamed, const TWrittenNumbers* written, TManyScene& scene)
{
    ExpectAt(root, root.is_object(), "", "a scene is a JSON object {\"size\": [width, height], \"objects\": [...]}");
    constexpr const char* SceneFields[] = {"size", "objects", "$schema"};
    OnlyFields(root, "", SceneFields);
    if (const json* size = FieldOf(root, "size")) ReadSize(*size, scene, written);
    const json& objects = RequiredAt(root, "", "objects");
    ExpectAt(objects, objects.is_array(), "objects", "an array");
    const std::size_t count = streamed ? streamed->Count : objects.size();
    if (count > MaxObjects)
        FailAt("objects", std::to_string(count) + " objects, more than " + std::to_string(MaxObjects));
    if (streamed && !streamed->Refusal.empty()) throw TSceneFileError(streamed->Refusal);
    std::size_t points = 0;
    if (!streamed)
        for (std::size_t i = 0; i < count; ++i) AddObject(objects[i], i, points, scene, written);
    if (const json* schema = FieldOf(root, "$schema")) ExpectAt(*schema, schema->is_string(), "$schema", "a string");
}

// Where byte `at` of the text is, as the parser's messages say it.
std::string LineAndColumn(std::string_view text, std::size_t at)
{
    const std::string_view before = text.substr(0, at);
    const std::size_t line = std::size_t(std::count(before.begin(), before.end(), '\n')) + 1;
    const std::size_t start = before.rfind('\n');
    const std::size_t column = at - (start == std::string_view::npos ? 0 : start + 1) + 1;
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// A message of the parser whose token, quoted after `opening` up to the
// message's last quote, is cut: a string or number can be as long as the
// file.
std::string QuotedCut(const std::string& message, const std::string& opening)
{
    const std::size_t from = message.find(opening);
    if (from == std::string::npos) return message;
    const std::size_t start = from + opening.size();
    const std::size_t to = message.rfind('\'');
    if (to == std::string::npos || to < start) return message;
    return message.substr(0, start) + Cut(message.substr(start, to - start)) + message.substr(to);
}

// nlohmann's "[json.exception.parse_error.101] parse error at line 1,
// column 2: syntax error while parsing value - ..." as "line 1, column 2:
// ...".
std::string ParseMessage(const json::parse_error& e)
{
    std::string text = e.what();
    const std::string at = "parse error at ";
    if (const auto p = text.find(at); p != std::string::npos) text = text.substr(p + at.size());
    return QuotedCut(Raster::Shown(text), "last read: '");
}

// The text's JSON events into `reader`. nlohmann's lexer takes a NUL byte
// for the end of the text, so a NUL is refused here, after the parse, where
// it would otherwise hide what follows it.
void ParseText(std::string_view text, TJsonReader& reader)
{
    try {
        json::sax_parse(text.begin(), text.end(), &reader);
    } catch (const json::parse_error& e) {
        throw TSceneFileError(ParseMessage(e));
    } catch (const json::out_of_range& e) {
        // "number overflow parsing '1e999'": a number past the largest double.
        const std::string what = Raster::Shown(e.what());
        const std::size_t quote = what.find('\'');
        FailAt(reader.Place(), QuotedCut(quote == std::string::npos ? what : what.substr(quote), "'") +
                                   " is not a finite number");
    }
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos)
        FailAt(LineAndColumn(text, nul), "a NUL byte (\\x00), which JSON text does not hold");
}

// Whether a number's double says something else than its text: an
// underflow to 0, or a whole number past the integers.
bool Lossy(double v, const std::string& written)
{
    if (std::fabs(v) >= 0x1p62) return true;
    if (v != 0) return false;
    for (const char c : written) {
        if (c == 'e' || c == 'E') break;
        if (c >= '1' && c <= '9') return true;
    }
    return false;
}

// A value as json::dump writes it, with strings shown as every outside text
// is, stopping once the echo is long enough to be cut.
void AppendEcho(const json& value, std::string& out)
{
    if (out.size() > MaxEchoBytes) return;
    if (value.is_string()) {
        std::string quoted;
        for (const char c : value.get_ref<const std::string&>()) {
            if (c == '"' || c == '\\') quoted += '\\';
            quoted += c;
        }
        out += "\"" + Raster::Shown(quoted) + "\"";
    } else if (value.is_array() || value.is_object()) {
        out += value.is_array() ? '[' : '{';
        bool first = true;
        for (const auto& [key, item] : value.items()) {
            if (out.size() > MaxEchoBytes) break;
            if (!first) out += ',';
            first = false;
            if (value.is_object()) {
                AppendEcho(json(key), out);
                out += ':';
            }
            AppendEcho(item, out);
        }
        out += value.is_array() ? ']' : '}';
    } else {
        out += value.dump();
    }
}

}  // namespace

bool TJsonReader::number_float(double v, const std::string& written)
{
    // Held for the messages of the few numbers whose double misleads.
    constexpr std::size_t MostWritten = 1024;
    if (!written.empty() && Lossy(v, written) && written_.size() < MostWritten) written_[Place()] = written;
    return Value(v);
}

bool TJsonReader::start_array(std::size_t)
{
    const bool objects = frames_.size() == 1 && item_ && frames_.back().Key == "objects" && root_.is_object() &&
                         !root_.contains("type");
    if (!objects) return Open(json::array());
    Place(json::array());
    frames_.push_back({nullptr, 0, {}});
    streamed_ = true;
    return true;
}

bool TJsonReader::key(std::string& name)
{
    TFrame& top = frames_.back();
    top.Key = std::move(name);
    if (top.Value->contains(top.Key)) FailAt(Place(), "given twice");
    return true;
}

bool TJsonReader::parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e)
{
    if (const auto* parse = dynamic_cast<const json::parse_error*>(&e)) throw *parse;
    if (const auto* range = dynamic_cast<const json::out_of_range*>(&e)) throw *range;
    throw TSceneFileError(Raster::Shown(e.what()));
}

std::string TJsonReader::PlaceOf(std::size_t frames) const
{
    std::string place;
    for (std::size_t i = 0; i < frames; ++i) {
        const TFrame& f = frames_[i];
        if (!f.Value || f.Value->is_array()) place += "[" + std::to_string(f.Index) + "]";
        else place += (place.empty() ? "" : ".") + Cut(Raster::Shown(f.Key));
    }
    return place;
}

json* TJsonReader::Place(json&& value)
{
    if (frames_.empty()) {
        root_ = std::move(value);
        return &root_;
    }
    TFrame& top = frames_.back();
    if (!top.Value) {
        item_root_ = std::move(value);
        return &item_root_;
    }
    if (top.Value->is_array()) {
        top.Value->push_back(std::move(value));
        return &top.Value->back();
    }
    return &top.Value->get_ref<json::object_t&>().emplace(top.Key, std::move(value)).first->second;
}

bool TJsonReader::Open(json&& container)
{
    if (frames_.size() >= std::size_t(MaxNesting))
        FailAt(Place(), "nested more than " + std::to_string(MaxNesting) + " deep");
    json* opened = Place(std::move(container));
    frames_.push_back({opened, 0, {}});
    return true;
}

bool TJsonReader::Close()
{
    if (!frames_.back().Value) streamedCount_ = frames_.back().Index;
    frames_.pop_back();
    Done();
    return true;
}

// A value has ended: the next item of its array, and a streamed item is
// handed over with the numbers written in it.
void TJsonReader::Done()
{
    if (frames_.empty()) return;
    TFrame& top = frames_.back();
    if (!top.Value) {
        item_(std::move(item_root_), top.Index, written_);
        item_root_ = nullptr;
        // Only the root's own numbers are kept past their item.
        written_.erase(written_.lower_bound("objects["), written_.lower_bound("objects\\"));
    }
    if (!top.Value || top.Value->is_array()) ++top.Index;
}

// ReadScene lets a scene's root hold only size, objects and $schema, so a "type" there, which
// GeoJSON requires, tells the two apart.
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
    // ParseJson refuses overflowing numbers in a text, but a tree built by a caller can hold an
    // infinity or a NaN.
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

std::string EchoOf(const json& value)
{
    std::string echo;
    AppendEcho(value, echo);
    return Cut(std::move(echo));
}

TSceneObject RegionObject(std::vector<std::vector<TRealPoint>> rings, const std::string& place)
{
    try {
        Wiskunde::MakeRegion(rings, true, 1);
    } catch (const Wiskunde::TRegionError& e) {
        FailAt(place + "[" + std::to_string(e.Ring) + "]", e.what());
    }
    TSceneObject object;
    object.Chain = TChain::Region;
    object.Rings = std::move(rings);
    return object;
}

const char* TSceneObject::ShapeName() const
{
    return InfoOf(Chain, Shape.Shape).Name;
}

TManyScene ReadScene(const json& root, const TWrittenNumbers* written)
{
    TManyScene scene;
    ReadRoot(root, nullptr, written, scene);
    return scene;
}

TManyScene ReadScene(std::string_view text)
{
    TSceneOrMap read = ReadSceneOrMap(text);
    // A map's "type" is then a field a scene does not have.
    if (read.Map) return ReadScene(*read.Map);
    if (!read.Refused.empty()) throw TSceneFileError(read.Refused);
    return std::move(read.Scene);
}

TSceneOrMap ReadSceneOrMap(const std::function<void(TJsonReader&)>& walk)
{
    TSceneOrMap read;
    TStreamedObjects objects{read.Scene, 0, 0, {}};
    TJsonReader reader([&](json&& item, std::size_t i, const TWrittenNumbers& written) { objects.Add(item, i, written); });
    walk(reader);
    if (IsGeoJson(reader.Root())) {
        read.Scene = {};
        if (!reader.Streamed()) {
            read.Map = std::move(reader.Root());
            return read;
        }
        // Its "objects" came before its "type": read it again, whole.
        TJsonReader whole;
        walk(whole);
        read.Map = std::move(whole.Root());
        return read;
    }
    try {
        ReadRoot(reader.Root(), reader.Streamed() ? &objects : nullptr, &reader.Written(), read.Scene);
    } catch (const TSceneFileError& e) {
        read.Scene = {};
        read.Refused = e.what();
    }
    return read;
}

TSceneOrMap ReadSceneOrMap(std::string_view text)
{
    return ReadSceneOrMap([&](TJsonReader& reader) { ParseText(text, reader); });
}

json ParseJson(std::string_view text)
{
    TJsonReader reader;
    ParseText(text, reader);
    return std::move(reader.Root());
}

namespace {

std::string ObjectPlace(const TObjectNames& names, std::size_t i)
{
    // Places, when given, is indexed without a check and needs an entry for each object of the
    // scene.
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
        if (object.Chain == TChain::Region) {
            fuzzy.State.Sigma = object.Shape.KernelWidth();
            fuzzy.Region = std::make_shared<const Wiskunde::TRegion>(
                Wiskunde::MakeRegion(object.Rings, object.Shape.Kernel == TKernel::Gauss, fuzzy.State.Sigma));
            objects.push_back(std::move(fuzzy));
            continue;
        }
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
    if (object.Chain == TChain::Region)
        return TObjectSceneFault(fault, place + ": " + RegionNotFinite + " (" + Wiskunde::FaultMessage(fault.Fault()) + ")");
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
