// What the scene and map fuzzers ask of every scene that is read: its objects
// are lowered and a corner of its picture rendered without a crash, and every
// refusal or fault is one line. Shared
// by SceneFuzzer.cpp and MapFuzzer.cpp.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "raster/ObjectRender.h"
#include "scene/Limits.h"
#include "scene/Objects.h"

namespace FuzzChecks {

// A message the front ends can give as it is: one line, not cut by a NUL.
// (Their own Raster::Shown escapes what a terminal would not show.)
inline void CheckMessage(const std::string& message)
{
    if (message.empty() || message.find_first_of(std::string("\n\r\0", 3)) != std::string::npos) __builtin_trap();
}

// A scene within the limits, and eight by eight pixels of it at two corners:
// enough to reach every object's lowering, its rows' support and the fold,
// at a cost the fuzzer can pay for any size.
inline void CheckScene(const Scene::TManyScene& scene, const Scene::TObjectNames& names = {})
{
    if (scene.Width < 1 || scene.Height < 1 || scene.Width > Scene::MaxSide || scene.Height > Scene::MaxSide ||
        scene.Objects.size() > Scene::MaxObjects)
        __builtin_trap();
    try {
        const Raster::TObjectPicture picture(Scene::FuzzyObjects(scene, names));
        const int columns = std::min(scene.Width, 8), rows = std::min(scene.Height, 8);
        std::vector<double> densities(std::size_t(columns) * std::size_t(rows));
        std::vector<std::uint8_t> levels(densities.size());
        for (const auto& [x0, y0] : {std::pair{0, 0}, {scene.Width - columns, scene.Height - rows}}) {
            try {
                picture.Render(x0, y0, columns, rows, 1, densities.data(), levels.data());
            } catch (const Raster::TObjectFault& e) {
                CheckMessage(Scene::SceneFault(scene, e, names).what());
                return;
            }
            for (const double d : densities)
                if (!std::isfinite(d)) __builtin_trap();
        }
    } catch (const Scene::TObjectSceneFault& e) {
        CheckMessage(e.what());
    }
}

}  // namespace FuzzChecks
