// How big a scene is, for the one message every front end gives when its
// memory runs out while reading or rendering a scene: which object is the
// largest, how many points the scene holds and about how much memory they
// need. Counted from the text without building its tree, from the tree, or
// from the scene read, whichever the front end still holds.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Objects.h"

namespace Scene {

// About what a scene's point costs from its text to its rendered picture:
// the parsed tree, the scene's own copy and the lowered objects (measured
// with a polygon of 2,000,000 points: 741 MB at the peak, 370 bytes a point).
inline constexpr std::size_t BytesPerScenePoint = 400;

struct TSceneCount {
    std::size_t Objects = 0, Points = 0;
    std::size_t Largest = 0, LargestPoints = 0;  // the first object of the most points
    std::string LargestShape;                   // as the file names it; may be empty
};

// An object's points, a region's in all its rings.
std::size_t PointCount(const TSceneObject& object);

// Each object of a scene's text as counted without its tree: its points and
// the field that holds them ("points", or a region's "rings"); `Whole` when
// the text was JSON to its end, else what came before the fault.
struct TTextObject {
    std::size_t Points = 0;
    std::string Field = "points", Shape;
};
struct TTextObjects {
    std::vector<TTextObject> Objects;
    bool Whole = false;
};
TTextObjects CountTextObjects(std::string_view text);

// What can be counted of a text that may be cut short or not a scene at all.
TSceneCount CountSceneText(std::string_view text);
TSceneCount CountSceneTree(const nlohmann::json& root);
TSceneCount CountScene(const TManyScene& scene);

// "the scene's 16000000 points need about 6.4 GB to read and render (about
// 400 bytes each), more than this machine could give; the largest object is
// objects[3] 'polygon', of 15999000 points".
// With `places`, the largest object is named by its place there (a map's
// feature) instead of objects[i].
std::string TooBigMessage(const TSceneCount& count, const std::vector<std::string>* places = nullptr);

}  // namespace Scene
