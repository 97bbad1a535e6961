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

// A JSON value's kind as messages name it: "a number", "an array".
std::string KindOf(const nlohmann::json& value);

// The object's field `name`, or null.
inline const nlohmann::json* FieldOf(const nlohmann::json& object, const char* name)
{
    const auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

}  // namespace Scene
