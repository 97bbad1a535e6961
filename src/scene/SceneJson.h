// The scene file's reader over JSON events, for the text of a file and for a
// front end that holds the scene as its own values (Python's dicts) and
// walks them into the same reader; Objects.h reads the text.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <nlohmann/json.hpp>

#include "Objects.h"

namespace Scene {

// The numbers of a file as it wrote them, by place ("objects[2].sigma"),
// where the double read says something else: an underflow to 0 ("1e-400")
// or a whole number past the integers ("1e20").
using TWrittenNumbers = std::map<std::string, std::string>;

// A strict JSON reader driven by SAX events (nlohmann::json::sax_parse's,
// or a front end's walk of its own values): it builds the tree, refuses a
// field given twice and a value nested deeper than MaxNesting at their
// place, and keeps the place of the value being read for any message. The
// items of the root's "objects" array, when that is an array, are handed to
// `item` one at a time as each ends and left out of the tree (kept empty),
// so that a scene of a million objects is never a tree of them all.
class TJsonReader {
public:
    using json = nlohmann::json;
    using TItem = std::function<void(json&& item, std::size_t index, const TWrittenNumbers& written)>;

    explicit TJsonReader(TItem item = {}) : item_(std::move(item)) {}

    bool null() { return Value(nullptr); }
    bool boolean(bool v) { return Value(v); }
    bool number_integer(std::int64_t v) { return Value(v); }
    bool number_unsigned(std::uint64_t v) { return Value(v); }
    bool number_float(double v, const std::string& written);
    bool string(std::string& v) { return Value(std::move(v)); }
    bool binary(json::binary_t& v) { return Value(std::move(v)); }
    bool start_object(std::size_t = 0) { return Open(json::object()); }
    bool start_array(std::size_t = 0);
    bool key(std::string& name);
    bool end_object() { return Close(); }
    bool end_array() { return Close(); }
    [[noreturn]] bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e);

    // The place of the value being read, as messages name it; or of the
    // object or array that holds it.
    std::string Place() const { return PlaceOf(frames_.size()); }
    std::string OpenPlace() const { return PlaceOf(frames_.empty() ? 0 : frames_.size() - 1); }
    // Whether the root's "objects" went to `item`, and how many items it had.
    bool Streamed() const { return streamed_; }
    std::size_t StreamedCount() const { return streamedCount_; }
    json& Root() { return root_; }
    const TWrittenNumbers& Written() const { return written_; }

private:
    struct TFrame {
        json* Value;  // the open container; null for a streamed array
        std::size_t Index = 0;
        std::string Key;
    };
    template <class T>
    bool Value(T&& v)
    {
        Place(json(std::forward<T>(v)));
        Done();
        return true;
    }
    std::string PlaceOf(std::size_t frames) const;
    json* Place(json&& value);
    bool Open(json&& container);
    bool Close();
    bool InStreamed() const { return !frames_.empty() && !frames_.back().Value; }
    void Done();

    TItem item_;
    json root_;
    json item_root_;
    std::vector<TFrame> frames_;
    bool streamed_ = false;
    std::size_t streamedCount_ = 0;
    TWrittenNumbers written_;
};

// A scene file's text read at once: a scene, or the tree of a GeoJSON map
// (maps/MapScene.h), which is not a scene file. Text that is not JSON, a
// NUL byte in it, a field given twice, a value nested too deep and a number
// past the largest double raise TSceneFileError at their place; the scene's
// own refusal is kept in Refused, for the front end to give after its checks
// of its own arguments.
struct TSceneOrMap {
    TManyScene Scene;
    std::optional<nlohmann::json> Map;
    std::string Refused;
};
TSceneOrMap ReadSceneOrMap(std::string_view text);
// The same for a front end's own values: `walk` feeds them to the reader
// (once, or twice for a map whose "type" follows its "objects").
TSceneOrMap ReadSceneOrMap(const std::function<void(TJsonReader&)>& walk);

// The scene of a tree that TJsonReader built whole, with the numbers it
// kept as written.
TManyScene ReadScene(const nlohmann::json& root, const TWrittenNumbers* written = nullptr);

// JSON text as a tree, strictly, with ReadSceneOrMap's refusals.
nlohmann::json ParseJson(std::string_view text);

// Whether a parsed file is GeoJSON (it has a "type" member, which no scene
// file has): a map (maps/MapScene.h), not a scene file.
bool IsGeoJson(const nlohmann::json& root);

// The steps of a strict reader of JSON files, the scene file's and the
// map's: each refusal is a TSceneFileError naming the place ("objects[2]
// .sigma: ..."; the whole file when `place` is empty).
[[noreturn]] void FailAt(const std::string& place, const std::string& what);
// A JSON value's kind as messages name it: "a number", "an array".
std::string KindOf(const nlohmann::json& value);
// A value as a message shows it: as json::dump writes it, but with strings
// escaped as every outside text is, and cut after MaxEchoBytes.
std::string EchoOf(const nlohmann::json& value);
// Refuses a value that is not `wanted` ("a number, not a string").
void ExpectAt(const nlohmann::json& value, bool ok, const std::string& place, const std::string& wanted);
// A finite number.
double NumberAt(const nlohmann::json& value, const std::string& place);
// The object's field `name`, or null; or refused when it is missing.
inline const nlohmann::json* FieldOf(const nlohmann::json& object, const char* name)
{
    const auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}
const nlohmann::json& RequiredAt(const nlohmann::json& object, const std::string& place, const char* name);

// A rule of Scene.h, its refusal (TSceneError) at the place.
template <class Rule>
auto CheckedAt(const std::string& place, Rule rule)
{
    try {
        return rule();
    } catch (const TSceneError& e) {
        FailAt(place, e.what());
    }
}

}  // namespace Scene
