// Feeds arbitrary text to the GeoJSON map reader, as the command line and
// Python read a FeatureCollection: it must give a map on a grid within the
// limits or a one-line refusal naming the place or the option, and every map
// read must render without a crash, a leak or undefined behaviour. A first
// line "#PIXEL SIGMA EPSG" ('-' for none) gives the options the command line
// would add (--pixel-size, --sigma, --crs EPSG:N), so that the fuzzer reaches
// them too. Built for libFuzzer with clang; without it, FuzzMain.cpp runs
// the seed corpus as a test.
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "FuzzMain.h"
#include "SceneChecks.h"
#include "maps/MapScene.h"
#include "scene/SceneJson.h"

namespace {

std::optional<double> NumberOf(const std::string& word)
{
    char* end = nullptr;
    const double value = std::strtod(word.c_str(), &end);
    if (word.empty() || *end != '\0') return std::nullopt;
    return value;
}

// The options line, and the text after it.
Maps::TMapOptions OptionsOf(std::string_view& text)
{
    Maps::TMapOptions options;
    if (text.empty() || text[0] != '#') return options;
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::istringstream words{std::string(text.substr(1, end - 1))};
    text.remove_prefix(std::min(end + 1, text.size()));
    std::string pixel, sigma, epsg;
    words >> pixel >> sigma >> epsg;
    options.PixelSize = NumberOf(pixel);
    options.Sigma = NumberOf(sigma);
    if (const auto code = NumberOf(epsg); code && *code >= 1 && *code <= 999999999)
        options.SourceCrs = "EPSG:" + std::to_string(int(*code));
    return options;
}

}  // namespace

bool Fuzz::ReadInput(std::string_view text)
{
    const Maps::TMapOptions options = OptionsOf(text);
    Maps::TMap map;
    try {
        const nlohmann::json root = Scene::ParseJson(text);
        if (!Scene::IsGeoJson(root)) return false;
        map = Maps::ReadMap(root, options);
    } catch (const Scene::TSceneFileError& e) {
        FuzzChecks::CheckMessage(e.what());
        return false;
    } catch (const Maps::TMapError& e) {
        FuzzChecks::CheckMessage(e.what());
        return false;
    }
    if (map.Places.size() != map.Scene.Objects.size() || !(map.PixelSize > 0)) __builtin_trap();
    FuzzChecks::CheckScene(map.Scene, Maps::NamesOf(map));
    return true;
}
