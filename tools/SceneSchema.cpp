// Writes the scene file's JSON Schema (docs/scene.schema.json) from the shape
// table, the kernel families and the limits, so that the schema names what
// the reader takes and nothing else. Run: scene-schema > docs/scene.schema.json
// (the SceneSchemaCurrent test fails while the committed file differs).
#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "raster/ShownText.h"
#include "scene/Objects.h"

namespace {

using Json = nlohmann::ordered_json;
using Scene::TShapeInfo;

// "16,777,216"
std::string Grouped(unsigned long long n)
{
    // Inserts commas from the right end, so the positions still to visit on the left don't shift.
    // For 16777216 (8 digits) the first comma goes in at 5, giving 16777,216, and the next at 2,
    // giving 16,777,216. The loop stops before 0, so 100 gets no leading comma. The signed cast
    // matters: a count of one or two digits starts below 0 and must end the loop at once.
    std::string digits = std::to_string(n);
    for (int at = int(digits.size()) - 3; at > 0; at -= 3) digits.insert(std::size_t(at), ",");
    return digits;
}

// Puts the shapes that `keep` accepts into running text, as the descriptions in ObjectSchema need
// them. Each name goes in as it stands, since the lambda adds no quotes or other marks. NamesArray
// gives the same kind of selection as data for the rules.
std::string Names(const char* last, bool (*keep)(const TShapeInfo&))
{
    return Scene::ShapeList([](const char* name) { return std::string(name); }, last, keep, true);
}

// A null `keep` takes every shape, which is how the "shape" property gets its full enum. The names
// stay in table order, so the output changes only when the table does.
std::vector<std::string> NamesArray(bool (*keep)(const TShapeInfo&))
{
    std::vector<std::string> names;
    for (const TShapeInfo& info : Scene::Shapes)
        if (!keep || keep(info)) names.push_back(info.Name);
    return names;
}

// {"const": name} for one shape, {"enum": [...]} for several.
Json OneOf(const std::vector<std::string>& names)
{
    if (names.size() == 1) return Json{{"const", names[0]}};
    return Json{{"enum", names}};
}

// The `if` requires "shape" as well as testing its value. In JSON Schema, "properties" says
// nothing about a field that is absent, so without the "required" an object with no shape would
// match every such rule and be reported for all of them.
Json IfShape(const std::vector<std::string>& names, Json then)
{
    return Json{{"if", {{"required", {"shape"}}, {"properties", {{"shape", OneOf(names)}}}}}, {"then", std::move(then)}};
}

// These predicates are plain functions because Names and NamesArray take function pointers.
// OwnKernel is the exact negation of EitherKernel, so the two lists in the kernel's description
// divide the table with no shape in both or in neither.
bool OwnKernel(const TShapeInfo& info) { return !Scene::TakesEitherKernel(info); }
bool EitherKernel(const TShapeInfo& info) { return Scene::TakesEitherKernel(info); }
bool TakesDegrees(const TShapeInfo& info) { return info.TakesDegrees; }
bool WholePixelSlider(const TShapeInfo& info) { return info.SliderScale == Scene::WholePixels; }
bool HasRings(const TShapeInfo& info) { return info.Chain == Scene::TChain::Region; }

std::string ShapeDescription()
{
    std::string list;
    for (std::size_t i = 0; i < std::size(Scene::Shapes); ++i) {
        const TShapeInfo& info = Scene::Shapes[i];
        // The first entry is tested before the last, so a table of one shape would get no " or ".
        // Three shapes A, B and C read "A (...), B (...) or C (...)".
        list += std::string(i == 0 ? "" : i + 1 == std::size(Scene::Shapes) ? " or " : ", ") + info.Name + " (" +
                Scene::PointsDescription(info) + ")";
    }
    return "What the points draw: " + list + ".";
}

// The shapes' point counts, the shapes with equal counts together.
std::vector<Json> PointRules()
{
    // A vector searched from the front, not a map, so that the groups come out in the order their
    // counts first appear in the shape table rather than sorted by count.
    std::vector<std::pair<std::pair<std::size_t, std::size_t>, std::vector<std::string>>> groups;
    for (const TShapeInfo& info : Scene::Shapes) {
        // A shape with rings has no "points" to count: ObjectSchema forbids that field for it and
        // puts the least count on each ring instead.
        if (HasRings(info)) continue;
        const auto counts = std::make_pair(info.LeastPoints, info.MostPoints);
        auto group = groups.begin();
        while (group != groups.end() && group->first != counts) ++group;
        // Inserting may move the vector's storage, so `group` is taken afresh from the insert's
        // result before the name is added through it.
        if (group == groups.end()) group = groups.insert(groups.end(), {counts, {}});
        group->second.push_back(info.Name);
    }
    std::vector<Json> rules;
    for (const auto& [counts, names] : groups) {
        Json points = {{"minItems", counts.first}};
        // Without an upper limit "maxItems" is left out altogether, so the sentinel never reaches
        // the schema as a number. A shape with equal least and most counts, say 2 and 2, gets both
        // keywords and so an exact length.
        if (counts.second != Scene::NoMostPoints) points["maxItems"] = counts.second;
        rules.push_back(IfShape(names, {{"properties", {{"points", points}}}}));
    }
    return rules;
}

Json ObjectSchema()
{
    const std::string defaultKernel = Scene::KernelName(Scene::DefaultKernel(false));
    Json kernels = Json::array();
    for (const Scene::TKernelFamily& family : Scene::KernelFamilies) kernels.push_back(family.Word);
    const Scene::TControlRange& fuzz = Scene::FuzzinessRange;
    // The width used when an object gives neither sigma nor fuzziness, worked out from the
    // slider's start position. It is needed at both scales, because the sigma description quotes
    // one for most shapes and the other for the whole-pixel ones.
    const std::string width = Raster::ShortestDouble(Scene::SliderWidth(fuzz.Start, Scene::Tenths));
    const std::string wholeWidth = Raster::ShortestDouble(Scene::SliderWidth(fuzz.Start, Scene::WholePixels));
    Json properties = {
        {"shape", {{"description", ShapeDescription()}, {"enum", NamesArray(nullptr)}}},
        {"points",
         {{"description", "The shape's points, each [x, y] in pixels; how many depends on the shape."},
          {"type", "array"},
          {"items", {{"$ref", "#/$defs/point"}}}}},
        {"rings",
         {{"description", "Only for " + Names(" and ", HasRings) +
                              ": its rings, the outer boundary first, then any holes; each " +
                              std::to_string(Scene::InfoOf(Scene::TChain::Region, Scene::TShape::Segment).LeastPoints) +
                              " or more points [x, y], the closing edge implied, repeated points dropped, either "
                              "orientation. Each ring needs that many distinct points, which this schema cannot check."},
          {"type", "array"},
          {"minItems", 1},
          {"items",
           {{"type", "array"},
            {"minItems", Scene::InfoOf(Scene::TChain::Region, Scene::TShape::Segment).LeastPoints},
            {"items", {{"$ref", "#/$defs/point"}}}}}}},
        {"kernel",
         {{"description", "The blur: " + Scene::KindWords(" or ") + ", " + defaultKernel + " the default. " +
                              "Any of them for " + Names(" and ", EitherKernel) + "; " + Names(" and ", OwnKernel) +
                              " have kernels of their own and take only " + defaultKernel + "."},
          {"enum", kernels},
          {"default", defaultKernel}}},
        {"sigma",
         {{"description", "The kernel's width in pixels, above 0, from " +
                              Raster::ShortestDouble(Scene::SmallestSigma) + " to " +
                              Raster::ShortestDouble(Scene::LargestSigma) +
                              ". Not together with fuzziness; with neither the width is " + width + " pixel (" +
                              wholeWidth + " for " + Names(" and ", WholePixelSlider) + ")."},
          {"type", "number"},
          {"exclusiveMinimum", 0},
          {"minimum", Scene::SmallestSigma},
          {"maximum", Scene::LargestSigma}}},
        {"fuzziness",
         {{"description", "The kernel's width as the windows' slider sets it: a whole number from " +
                              std::to_string(fuzz.Min) + " to " + std::to_string(fuzz.Max) +
                              ", in tenths of a pixel (whole pixels for " + Names(" and ", WholePixelSlider) +
                              "). Not together with sigma."},
          {"type", "integer"},
          {"minimum", fuzz.Min},
          {"maximum", fuzz.Max}}},
        {"degrees",
         {{"description", "Only for " + Names(" and ", TakesDegrees) + ": how much of the circle the arc covers, " +
                              std::to_string(Scene::AngleRange.Min) + " to " + std::to_string(Scene::AngleRange.Max) +
                              " degrees."},
          {"type", "number"},
          {"minimum", Scene::AngleRange.Min},
          {"maximum", Scene::AngleRange.Max},
          {"default", Scene::AngleRange.Start}}},
        {"weight",
         {{"description", "The factor of this object's density in the sum; any finite number, negative to take "
                          "density away."},
          {"type", "number"},
          {"default", 1}}},
    };
    std::vector<Json> rules;
    // Both branches are needed: ringed shapes must have "rings" and neither "points" nor
    // "degrees", and the `else` makes the others have "points" and no "rings". The extra braces
    // inside "anyOf" make each alternative an object of its own; with one pair fewer, the JSON
    // library would read the two as members of a single object with the key "required" twice.
    Json ringed = IfShape(NamesArray(HasRings), {{"required", {"rings"}},
                                                 {"not", {{"anyOf", {{{"required", {"points"}}}, {{"required", {"degrees"}}}}}}}});
    ringed["else"] = {{"required", {"points"}}, {"not", {{"required", {"rings"}}}}};
    rules.push_back(ringed);
    for (Json& rule : PointRules()) rules.push_back(std::move(rule));
    std::vector<std::string> own = NamesArray(OwnKernel), degrees = NamesArray(TakesDegrees);
    // Constrains "kernel" only where it is given, so these shapes may leave it out or name the
    // default.
    rules.push_back(IfShape(own, {{"properties", {{"kernel", {{"const", defaultKernel}}}}}}));
    // This one runs from field to shape: giving "degrees" limits which shapes are allowed, while a
    // shape that takes degrees may still omit them and get the default. IfShape doesn't fit, since
    // the condition here is not a shape.
    rules.push_back({{"if", {{"required", {"degrees"}}}}, {"then", {{"properties", {{"shape", OneOf(degrees)}}}}}});
    // The sigma entry under "dependentSchemas" needs no twin for fuzziness, because an object with
    // both fields always has sigma and is refused there. An object with neither passes. With
    // "additionalProperties" false, a new field must be added to `properties` or the schema will
    // refuse it.
    return {
        {"description", "One fuzzy object: its shape, its points and how wide and how heavy its blur is."},
        {"type", "object"},
        {"required", {"shape"}},
        {"additionalProperties", false},
        {"properties", properties},
        {"dependentSchemas",
         {{"sigma", {{"$comment", "Both set the width: one or the other."}, {"not", {{"required", {"fuzziness"}}}}}}}},
        {"allOf", rules},
    };
}

Json SceneSchema()
{
    const std::string side = std::to_string(Scene::MaxSide);
    // "$schema" is listed among the properties because "additionalProperties" is false here too; a
    // scene file that names its schema would otherwise be refused. The "$ref" paths must match the
    // names under "$defs", including the "point" that ObjectSchema refers to.
    return {
        {"$schema", "https://json-schema.org/draft/2020-12/schema"},
        {"title", "Vormwaas scene"},
        {"description",
         "Many fuzzy objects in one picture, for vormwaas-render --scene FILE and vormwaas.scene(). The density at "
         "a pixel is the sum, in file order from +0, of each object's weight times its density. Coordinates are "
         "pixels: x to the right, y down; pixel (i, j) is evaluated at the point (i, j). A scene holds at most " +
             Grouped(Scene::MaxScenePoints) + " points in all, which this schema cannot check."},
        {"type", "object"},
        {"required", {"objects"}},
        {"additionalProperties", false},
        {"properties",
         {{"$schema",
           {{"description", "Where an editor finds this schema; the renderer ignores it."}, {"type", "string"}}},
          {"size",
           {{"description", "The picture's width and height in pixels, [W, H], each a whole number from 1 to " +
                                side + "."},
            {"type", "array"},
            {"items", {{"type", "integer"}, {"minimum", 1}, {"maximum", Scene::MaxSide}}},
            {"minItems", 2},
            {"maxItems", 2},
            {"default", {Scene::PictureWidth, Scene::PictureHeight}}}},
          {"objects",
           {{"description", "The fuzzy objects, summed in this order (may be empty; at most " +
                                Grouped(Scene::MaxObjects) + ")."},
            {"type", "array"},
            {"maxItems", Scene::MaxObjects},
            {"items", {{"$ref", "#/$defs/object"}}}}}}},
        {"$defs",
         {{"point",
           {{"description", "A point [x, y] in pixels: x to the right, y down; two finite numbers."},
            {"type", "array"},
            {"items", {{"type", "number"}}},
            {"minItems", 2},
            {"maxItems", 2}}},
          {"object", ObjectSchema()}}},
    };
}

}  // namespace

int main()
{
    // The whole text is built before anything is written, so an exception while building or
    // dumping it prints no partial schema.
    std::cout << SceneSchema().dump(2) << "\n";
    return std::cout.good() ? 0 : 1;
}
