// Scenes of many objects as the module holds them: a scene argument read,
// and the scene with its objects ready to render, shared by
// the scene functions (Scenes.cpp) and the maps (Maps.cpp).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Convert.h"
#include "scene/Objects.h"
#include "scene/SceneJson.h"
#if VORMWAAS_MAPS
#include "maps/MapScene.h"
#endif

namespace PyModule {

using nlohmann::json;

// A scene with its objects as the renderer takes them; a fault of a
// kernel's set-up raises KernelFault naming the object, or for a map the
// feature's place it came from.
struct TObjectScene {
    explicit TObjectScene(Scene::TManyScene scene, std::vector<std::string> places = {}, const char* points = "points")
        : Read(std::move(scene)), Places(std::move(places)), PointsWord(points),
          Picture(Scene::FuzzyObjects(Read, Names()))
    {
    }
    Scene::TManyScene Read;
    std::vector<std::string> Places;
    const char* PointsWord;
    Raster::TObjectPicture Picture;

    Scene::TObjectNames Names() const { return {Places.empty() ? nullptr : &Places, PointsWord}; }

    // The `columns` x `rows` window from (x0, y0) of the picture into
    // `values`; any window of the picture has the whole picture's bits.
    void Render(int x0, int y0, TSize wh, int threads, double* values) const
    {
        RenderUnlocked(*this, [&](const Raster::TShouldStop& stop) {
            Picture.Render(x0, y0, wh.Width, wh.Height, threads, values, nullptr, nullptr, stop);
        });
    }
};

template <class Steps>
void KernelFaults(const TObjectScene& scene, Steps steps)
{
    try {
        steps();
    } catch (const Raster::TObjectFault& e) {
        throw Scene::SceneFault(scene.Read, e, scene.Names());
    }
}

py::array_t<double> ObjectsPicture(TObjectScene objects, TSize wh, py::handle threads, py::handle out);
// The picture of a scene (or a map's, its objects named by `places`); when
// memory runs out, MemoryError names the points when they, not the picture,
// need the most, as the command line does.
py::array_t<double> ScenePictureNamingWhatIsTooBig(Scene::TManyScene scene, std::vector<std::string> places,
                                                   const char* pointsWord, TSize wh, py::handle threads,
                                                   py::handle out, const std::string& shown);

// A map's arguments, each None unless given.
struct TMapArguments {
    // None unless given, also for a front end that takes only some.
    py::handle PixelSize = py::none(), Extent = py::none(), Crs = py::none(), SourceCrs = py::none(),
               Sigma = py::none(), Kernel = py::none(), Layer = py::none(), SigmaField = py::none(),
               WeightField = py::none(), KernelField = py::none(), Polygons = py::none();
    bool Any() const
    {
        for (const py::handle h :
             {PixelSize, Extent, Crs, SourceCrs, Sigma, Kernel, Layer, SigmaField, WeightField, KernelField, Polygons})
            if (!h.is_none()) return true;
        return false;
    }
};

// A scene argument read by the scene file's reader: a dict (any mapping) in
// the file's JSON form, or a str or os.PathLike naming a JSON file, whose
// refusals then start with the quoted path (`Shown`), as the command
// line's do, or vector data that OGR reads. It is a scene, or a map and its
// tree; map arguments for a scene that is none are refused, and a map where
// this build has no maps. Text that is no JSON is refused here; the scene's own refusal waits
// for SceneOf, after the caller's checks of its other arguments.
struct TSceneArgument {
    json Tree;  // a map's
    std::string Shown;
    bool IsMap = false;
    Scene::TManyScene Scene;
    std::string Refused;
};
TSceneArgument SceneArgumentOf(py::handle scene, const TMapArguments& map);
Scene::TManyScene SceneOf(TSceneArgument& argument);

#if VORMWAAS_MAPS
// The tree of vector data OGR reads at a path, when the path is one and
// not JSON text (or JSON text that is no one JSON value, as GeoJSONSeq);
// nothing otherwise.
std::optional<json> VectorTreeOf(py::handle scene, const TMapArguments& arguments, std::string& shown,
                                 bool afterJson);
// The map of a GeoJSON tree on its grid; refusals name the argument.
Maps::TMap MapOf(const json& tree, const std::string& shown, const TMapArguments& arguments, py::handle size);
py::tuple MapPicture(const json& tree, const std::string& shown, const TMapArguments& arguments, py::handle size,
                     py::handle threads, py::handle out);
// scene_array's first step for a map: the pixel-coordinate scene's text, its
// size, the geotransform and the grid's CRS (WKT).
py::tuple MapSceneJson(const json& tree, const std::string& shown, const TMapArguments& arguments, py::handle size);
#endif

}  // namespace PyModule
