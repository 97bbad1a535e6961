// The scene file's reader over a JSON tree already parsed, for a front end
// that holds the scene as its own values (Python's dicts) and builds the
// tree itself; Objects.h reads the text.
#pragma once

#include <nlohmann/json.hpp>

#include "Objects.h"

namespace Scene {

TManyScene ReadScene(const nlohmann::json& root);

// JSON text as a tree, strictly: text that is not JSON, a field given twice
// and a number past the largest double raise TSceneFileError at their place.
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
