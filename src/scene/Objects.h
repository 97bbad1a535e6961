// A scene of many objects: a picture's size and an ordered list of fuzzy
// objects, each a shape with its points, kernel, width and weight, with the
// rules every front end applies to them and the file that holds them
// (docs/SCENES.md). The command line, the Python module and the page read
// scenes only through here and translate only its errors into theirs.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Scene.h"
#include "raster/ObjectRender.h"

namespace Scene {

// A scene may hold this many objects and this many points in all.
inline constexpr std::size_t MaxObjects = 1'000'000;
inline constexpr std::size_t MaxScenePoints = 1 << 24;
// An object's fields, in the order the page writes them.
inline constexpr const char* ObjectFields[] = {"shape", "points", "rings", "kernel", "sigma", "fuzziness", "degrees", "weight"};

struct TSceneObject {
    // The shape's own scene: its points, kernel, width and an arc's degrees.
    // A polyline's and a polygon's are those of a segment, with all its points.
    TScene Shape;
    TChain Chain = TChain::None;
    double Weight = 1;
    // A region's rings: the outer boundary, then the holes.
    std::vector<std::vector<Wiskunde::TRealPoint>> Rings;

    // "polyline", or the shape table's name.
    const char* ShapeName() const;
};

struct TManyScene {
    int Width = PictureWidth, Height = PictureHeight;
    std::vector<TSceneObject> Objects;
};

// A refused scene: what() names the place, "objects[2].sigma: -1 is not
// above 0", or "line 3, column 5: ..." for text that is not JSON.
class TSceneFileError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// Why a region's density faults: only its coordinates or edges can make it so.
inline constexpr const char* RegionNotFinite =
    "the region's density is not a finite number: its coordinates are too large, or its edges too short, for doubles";

// A fault while rendering, naming the object (and a chain's edge) before the
// fault's reason: "objects[3]: the two end points are the same point
// (Invalid floating point operation)".
class TObjectSceneFault : public Wiskunde::FloatingPointError {
public:
    TObjectSceneFault(const Wiskunde::FloatingPointError& fault, std::string message)
        : Wiskunde::FloatingPointError(fault), message_(std::move(message))
    {
    }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// A region object of `rings` (the outer boundary, then holes), the kernel,
// width and weight left at their defaults for the caller to set: what the
// scene file's "region" becomes, and what a map's Polygon feature becomes
// when its area is drawn. A ring of fewer than 3 distinct points raises
// TSceneFileError at "place[i]".
TSceneObject RegionObject(std::vector<std::vector<Wiskunde::TRealPoint>> rings, const std::string& place);

// The scene a JSON text holds, read strictly: unknown fields, wrong types,
// wrong numbers of points, numbers that are not finite and values the rules
// refuse raise TSceneFileError.
TManyScene ReadScene(std::string_view json);

// How a fault names objects and their points: "objects[3]" and "points" in
// a scene file; a map names the feature each came from (Maps::TMap).
struct TObjectNames {
    const std::vector<std::string>* Places = nullptr;  // null: "objects[i]"
    const char* Points = "points";
};

// The objects as the renderer takes them; a fault of a kernel's set-up
// raises TObjectSceneFault.
std::vector<Raster::TFuzzyObject> FuzzyObjects(const TManyScene& scene, const TObjectNames& names = {});

// The renderer's fault as the scene's: which object, which edge, and why.
TObjectSceneFault SceneFault(const TManyScene& scene, const Raster::TObjectFault& fault,
                             const TObjectNames& names = {});

// "scene of 3 objects, size 322x248": a scene picture's description.
std::string Description(const TManyScene& scene);

}  // namespace Scene
