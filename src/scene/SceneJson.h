// The scene file's reader over a JSON tree already parsed, for a front end
// that holds the scene as its own values (Python's dicts) and builds the
// tree itself; Objects.h reads the text.
#pragma once

#include <nlohmann/json.hpp>

#include "Objects.h"

namespace Scene {

TManyScene ReadScene(const nlohmann::json& root);

}  // namespace Scene
