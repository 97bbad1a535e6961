// The scene file: what it reads, what it refuses and where it says the
// fault is, and how a render's fault names its object.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/Objects.h"
#include "raster/ShownText.h"
#include "scene/SceneJson.h"

namespace {

// The text's scene (the tree's reader takes a string too).
Scene::TManyScene Read(std::string_view text) { return Scene::ReadScene(text); }

// One read covers both fields written out and fields left out, so given values and filled-in ones
// are checked side by side. The objects must come back in the order of the file, as the checks go
// by index.
TEST(SceneFile, ReadsObjectsWithTheCommandLinesDefaults)
{
    // A fraction is accepted where its value is whole: the point's fuzziness is written 20.0,
    // while the next test has 2.5 refused. Coordinates and weights may be negative, and a $schema
    // beside the scene's own fields is let through.
    const Scene::TManyScene scene = Read(R"({"size": [640, 480], "$schema": "s.json", "objects": [
        {"shape": "polygon", "points": [[1, 2], [3.5, 4], [5, -6]], "kernel": "gauss", "sigma": 2.5, "weight": -0.5},
        {"shape": "skewed", "points": [[0, 0], [10, 0]]},
        {"shape": "arc", "points": [[0, 0], [10, 0]], "degrees": 90, "fuzziness": 7},
        {"shape": "point", "points": [[3, 3]], "fuzziness": 20.0}]})");
    EXPECT_EQ(scene.Width, 640);
    EXPECT_EQ(scene.Height, 480);
    // An ASSERT, since the lines below index up to Objects[3] and would read past the end of a
    // shorter vector.
    ASSERT_EQ(scene.Objects.size(), 4u);
    const Scene::TSceneObject& polygon = scene.Objects[0];
    // A polygon is a chain over a simpler shape: Chain and ShapeName() still say polygon, while
    // Kind() gives the segment's kernel, the one its edges are rendered with.
    EXPECT_EQ(polygon.Chain, Scene::TChain::Polygon);
    EXPECT_STREQ(polygon.ShapeName(), "polygon");
    EXPECT_EQ(polygon.Shape.Points.size(), 3u);
    EXPECT_EQ(polygon.Shape.Points[1].X, 3.5);
    EXPECT_EQ(polygon.Shape.Kind(), Wiskunde::TKernelKind::GaussSegment);
    EXPECT_EQ(polygon.Shape.KernelWidth(), 2.5);
    EXPECT_EQ(polygon.Weight, -0.5);
    // Widths left out are the command line's: 1 pixel, 10 for the skewed
    // Gaussian; the kernel Cauchy; the weight 1.
    EXPECT_EQ(scene.Objects[1].Shape.KernelWidth(), 10);
    EXPECT_EQ(scene.Objects[1].Weight, 1);
    EXPECT_EQ(scene.Objects[2].Shape.Degrees, 90);
    // The comparison is exact. In doubles 7 * 0.1 is 0.7000000000000001, one step above the 0.7
    // that 7 / 10.0 would give, so the width has to come from the multiplication.
    EXPECT_EQ(scene.Objects[2].Shape.KernelWidth(), 0.7000000000000001);  // the slider's 7 * 0.1
    EXPECT_EQ(scene.Objects[3].Shape.Kind(), Wiskunde::TKernelKind::CauchyPoint);
    EXPECT_EQ(Scene::Description(scene), "scene of 4 objects, size 640x480");
    // Without a size, the window's picture.
    EXPECT_EQ(Read(R"({"objects": []})").Width, Scene::PictureWidth);
}

// Each case pins the whole message: the place, the reason and the echo of the value. Places count
// from 0, so objects[0].points[1][1] is the y of the first object's second point.
TEST(SceneFile, RefusesWithTheFaultsPlace)
{
    // Puts the text between the array's brackets as it stands, so a case brings its own braces and
    // may also pass a bare 7, several objects, or text that closes the array and opens a second
    // one. The 13 characters put in front count in the columns of syntax messages: after them come
    // the 22 of {"shape": "circle"}, { and so the unexpected ] is at column 36.
    const auto one = [](const std::string& fields) { return R"({"objects": [)" + fields + "]}"; };
    // Has no braces, so that a case can append further fields before closing the object. It holds
    // all that a segment must have, which leaves the appended text as the source of the fault.
    const std::string segment = R"("shape": "segment", "points": [[0, 0], [9, 9]])";
    // The text is a std::string because the last two cases contain a NUL byte. They pass their
    // lengths, 23 and 17, as a string built from the bare literal would end before the NUL and be
    // a good scene.
    struct Case {
        std::string text, message;
    };
    // Some numbers sit at the limits of their types: 2e308 is above the largest double, about
    // 1.8e308, and 1e-400 is below the smallest, about 4.9e-324, so it reads as 0.
    // 18446744073709551615 is 2^64 - 1 and -9223372036854775808 is -2^63. In the unclosed string
    // the ]} that the helper adds becomes part of the string, so the fault is at the end of the
    // text: 13 + 11 + 1000 + 2 characters, then column 1027. Its opening quote counts towards the
    // cut at 100, which leaves 99 letters.
    const Case cases[] = {
        {"{\"objects\": [\n  {\"shape\": \"point\",}]}",
         "line 2, column 21: syntax error while parsing object key - unexpected '}'; expected string literal"},
        {"[1, 2]", "a scene is a JSON object {\"size\": [width, height], \"objects\": [...]}, not an array"},
        {R"({"objects": [], "colour": 1})", "colour: unknown field; a scene has size, objects, $schema"},
        // A name from the file is shown as every outside text is: escapes, not the raw bytes.
        {R"({"objects": [], "co\u001blour": 1})", "co\\x1blour: unknown field; a scene has size, objects, $schema"},
        {R"({"size": [3, 3]})", "no \"objects\""},
        {R"({"objects": {}})", "objects: an array, not an object"},
        {R"({"objects": [], "size": [0, 5]})", "size[0]: 0 is out of range 1-65536"},
        {R"({"objects": [], "size": [5, 2.5]})", "size[1]: 2.5 is not a whole number"},
        {R"({"objects": [], "size": [5]})", "size: a size [width, height], not an array"},
        {one("7"), "objects[0]: an object, not a number"},
        {one("{" + segment + R"(, "sigmaa": 2})"),
         "objects[0].sigmaa: unknown field; an object has shape, points, rings, kernel, sigma, fuzziness, degrees, weight"},
        {one(R"({"points": [[0, 0]]})"), "objects[0]: no \"shape\""},
        {one(R"({"shape": "circle", "points": []})"),
         "objects[0].shape: 'circle' is not segment, polyline, polygon, triangle, arc, skewed, point or region"},
        {one(R"({"shape": 3, "points": []})"), "objects[0].shape: a string, not a number"},
        {one(R"({"shape": "segment"})"), "objects[0]: no \"points\""},
        {one(R"({"shape": "segment", "points": [[0, 0], [1, 1], [2, 2]]})"),
         "objects[0].points: a segment has 2 points, not 3"},
        {one(R"({"shape": "point", "points": []})"), "objects[0].points: a point has 1 point, not 0"},
        {one(R"({"shape": "polygon", "points": [[0, 0], [1, 1]]})"),
         "objects[0].points: a polygon has 3 or more points, not 2"},
        {one(R"({"shape": "polyline", "points": [[0, 0]]})"),
         "objects[0].points: a polyline has 2 or more points, not 1"},
        {one(R"({"shape": "segment", "points": [[0, 0], [1, 1, 1]]})"),
         "objects[0].points[1]: a point [x, y] has 2 numbers, not 3"},
        {one(R"({"shape": "segment", "points": [[0, 0], [1, "2"]]})"),
         "objects[0].points[1][1]: a number, not a string"},
        {one(R"({"shape": "segment", "points": [[0, 1e999], [1, 1]]})"),
         "objects[0].points[0][1]: '1e999' is not a finite number"},
        {one("{" + segment + R"(, "weight": -2e308})"), "objects[0].weight: '-2e308' is not a finite number"},
        {one("{" + segment + R"(, "kernel": "box"})"), "objects[0].kernel: 'box' is not cauchy or gauss"},
        {one(R"({"shape": "arc", "points": [[0, 0], [9, 9]], "kernel": "gauss"})"),
         "objects[0].kernel: 'gauss' goes with segment, triangle and point; arc has a kernel of its own"},
        {one("{" + segment + R"(, "sigma": 1, "fuzziness": 3})"),
         "objects[0]: both sigma and fuzziness are given; give one"},
        {one("{" + segment + R"(, "sigma": -1})"), "objects[0].sigma: -1 is not above 0"},
        {one("{" + segment + R"(, "sigma": true})"), "objects[0].sigma: a number, not a boolean"},
        {one("{" + segment + R"(, "fuzziness": 2.5})"), "objects[0].fuzziness: 2.5 is not a whole number"},
        {one("{" + segment + R"(, "fuzziness": 60})"), "objects[0].fuzziness: 60 is out of range 1-50"},
        {one("{" + segment + R"(, "degrees": 90})"), "objects[0].degrees: a segment has no degrees; only an arc has"},
        {one(R"({"shape": "arc", "points": [[0, 0], [9, 9]], "degrees": 400})"),
         "objects[0].degrees: 400 is out of range 0-360"},
        {one("{" + segment + R"(, "weight": null})"), "objects[0].weight: a number, not a null"},
        {one("{" + segment + "}, {" + segment + R"(, "weight": 1, "weight": 2})"), "objects[1].weight: given twice"},
        {one("{" + segment + R"(, "w\u001b": 1, "w\u001b": 2})"), "objects[0].w\\x1b: given twice"},
        {one(R"({"shape": "region", "points": [[0, 0], [1, 0], [0, 1]]})"),
         "objects[0].points: a region has rings, not points"},
        {one(R"({"shape": "polygon", "points": [[0, 0], [1, 0], [0, 1]], "rings": []})"),
         "objects[0].rings: a polygon has points; only a region has rings"},
        {one(R"({"shape": "region", "rings": [[[0, 0], [4, 0], [0, 4]]], "degrees": 90})"),
         "objects[0].degrees: a region has no degrees; only an arc has"},
        {one(R"({"shape": "region"})"), "objects[0]: no \"rings\""},
        {one(R"({"shape": "region", "rings": []})"), "objects[0].rings: a region has 1 or more rings, not 0"},
        {one(R"({"shape": "region", "rings": [[[0, 0], [1, 0]]]})"),
         "objects[0].rings[0]: a ring has 3 or more points, not 2"},
        {one(R"({"shape": "region", "rings": [[[0, 0], [4, 0], [0, 4]], [[1, 1], [1, 1], [2, 2], [1, 1]]]})"),
         "objects[0].rings[1]: a ring needs at least 3 distinct points, not 2"},
        {one(R"({"shape": "region", "rings": [[[0, 0], [4, 0], [0, "4"]]]})"),
         "objects[0].rings[0][2][1]: a number, not a string"},
        {one(R"({"shape": "region", "rings": [[[0, 0], [4, 0], [0, 4]]], "sigma": -1})"),
         "objects[0].sigma: -1 is not above 0"},
        // Numbers echoed as the file wrote them, where the double read
        // would say something else.
        {one("{" + segment + R"(, "fuzziness": 18446744073709551615})"),
         "objects[0].fuzziness: 18446744073709551615 is out of range 1-50"},
        {one("{" + segment + R"(, "fuzziness": -9223372036854775808})"),
         "objects[0].fuzziness: -9223372036854775808 is out of range 1-50"},
        {one("{" + segment + R"(, "fuzziness": 1e300})"), "objects[0].fuzziness: 1e300 is out of range 1-50"},
        {R"({"objects": [], "size": [1e20, 5]})", "size[0]: 1e20 is out of range 1-65536"},
        {R"({"objects": [], "size": [5, 0.0]})", "size[1]: 0.0 is out of range 1-65536"},
        {one("{" + segment + R"(, "sigma": 1e-400})"), "objects[0].sigma: 1e-400 is not above 0"},
        {one("{" + segment + R"(, "sigma": -0.0})"), "objects[0].sigma: -0 is not above 0"},
        // The text is JSON first: a fault of its syntax anywhere, then the
        // scene's fields in their order, then its objects.
        {one(R"({"shape": "circle"}, {)"), "line 1, column 36: syntax error while parsing object key - unexpected ']'; "
                                            "expected string literal"},
        {R"({"objects": [{"shape": "circle"}], "size": [0, 1]})", "size[0]: 0 is out of range 1-65536"},
        {R"({"objects": [{"shape": "circle"}], "size": [1, 1], "colour": 1})",
         "colour: unknown field; a scene has size, objects, $schema"},
        {one("{" + segment + "}, 7, {" + segment + R"(, "sigma": 0})"), "objects[1]: an object, not a number"},
        {one("{" + segment + R"(}], "$schema": 1, "objects": [)"), "objects: given twice"},
        // Long names are cut in messages too.
        {R"({"objects": [], ")" + std::string(1000, 'k') + R"(": 1})",
         std::string(100, 'k') + "...: unknown field; a scene has size, objects, $schema"},
        {one(R"({"shape": ")" + std::string(1000, 's') + R"(", "points": []})"),
         "objects[0].shape: '" + std::string(100, 's') + "...' is not segment, polyline, polygon, triangle, arc, skewed, point or region"},
        {one("{" + segment + R"(, "kernel": ")" + std::string(1000, 'g') + R"("})"),
         "objects[0].kernel: '" + std::string(100, 'g') + "...' is not cauchy or gauss"},
        {one("{" + segment + R"(, ")" + std::string(1000, 'w') + R"(": 1, ")" + std::string(1000, 'w') + R"(": 2})"),
         "objects[0]." + std::string(100, 'w') + "...: given twice"},
        // ... and so are the tokens of the parser's messages.
        {one(R"({"shape": "point", "points": [[)" + std::string(1000, '9') + "e999, 1]]}"),
         "objects[0].points[0][0]: '" + std::string(100, '9') + "...' is not a finite number"},
        {one(R"({"shape": ")" + std::string(1000, 's')),
         "line 1, column 1027: syntax error while parsing value - invalid string: missing closing quote; last read: '\"" +
             std::string(99, 's') + "...'"},
        {one(std::string(1000, '1') + ".x"),
         "line 1, column 1015: syntax error while parsing value - invalid number; expected digit after '.'; last "
         "read: '" + std::string(100, '1') + "...'"},
        // nlohmann's parser ends the text at a NUL byte.
        {std::string("{\"objects\": []}\0garbage", 23), "line 1, column 16: a NUL byte (\\x00), which JSON text does not hold"},
        {std::string("{\"objects\": []}\n\0", 17), "line 2, column 1: a NUL byte (\\x00), which JSON text does not hold"},
    };
    for (const Case& c : cases) {
        // Only the scene's own error type is caught. Another exception, such as one of the JSON
        // parser's, would leave the loop and fail the test, so Read has to turn those into
        // TSceneFileError.
        try {
            Read(c.text);
            // Reached only when Read returns. Without it a text wrongly accepted would pass
            // unnoticed, as the message is compared only in the handler.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const Scene::TSceneFileError& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.text;
        }
    }
}

// The value `depth` arrays deep at the scene's size.
std::string NestedSize(int depth)
{
    // A depth of 2 gives "size": [[]], so the innermost value is an empty array. The root object
    // adds one level, which makes the whole text depth + 1 levels deep.
    return R"({"objects": [], "size": )" + std::string(std::size_t(depth), '[') + std::string(std::size_t(depth), ']') + "}";
}

TEST(SceneFile, RefusesValuesNestedTooDeepWithoutRecursing)
{
    // The root object and 255 arrays are 256 levels: read, and refused as a size.
    try {
        // This depth is still allowed, so the refusal comes from the check of the size itself: the
        // outer array has one element, not two.
        Read(NestedSize(255));
        ADD_FAILURE() << "accepted";
    } catch (const Scene::TSceneFileError& e) {
        EXPECT_STREQ(e.what(), "size: a size [width, height], not an array");
    }
    // One more, and a hundred thousand, which once overflowed the stack.
    std::string place = "size";
    // The name size alone stands for the array at level 2, below the root. Each [0] goes one level
    // further in, so 255 of them lead to level 257, the first one over the limit.
    for (int i = 0; i < 255; ++i) place += "[0]";
    // Both depths must give the same place: the fault is reported at the first level too deep,
    // however many follow.
    for (const int depth : {256, 100'000}) {
        try {
            Read(NestedSize(depth));
            ADD_FAILURE() << "accepted " << depth;
        } catch (const Scene::TSceneFileError& e) {
            EXPECT_EQ(std::string(e.what()), place + ": nested more than 256 deep") << depth;
        }
    }
}

TEST(SceneFile, EchoesAreEscapedAndCut)
{
    using nlohmann::json;
    EXPECT_EQ(Scene::EchoOf(json("Feature\x1b")), "\"Feature\\x1b\"");
    EXPECT_EQ(Scene::EchoOf(json("a\"b\\")), R"("a\"b\\")");
    EXPECT_EQ(Scene::EchoOf(json::parse(R"([1, 2.0, {"k": null}])")), json::parse(R"([1, 2.0, {"k": null}])").dump());
    // Invalid UTF-8 (a lone surrogate as WTF-8), which dump() refuses to write.
    EXPECT_EQ(Scene::EchoOf(json("\xed\xa0\x80")), "\"\\xed\\xa0\\x80\"");
    // A long value is cut at a character's start, and says so.
    const std::string echo = Scene::EchoOf(json(std::vector<std::string>(100'000, "\u00e9\u00e9")));
    // The 3 is for the dots, which come on top of MaxEchoBytes. Each é takes two bytes in UTF-8,
    // so a cut by byte count alone could split one.
    EXPECT_LE(echo.size(), Scene::MaxEchoBytes + 3);
    EXPECT_EQ(echo.substr(echo.size() - 3), "...");
    EXPECT_EQ(Raster::Shown(echo), echo);  // still well-formed UTF-8
}

TEST(SceneFile, AMapIsTheWholeTreeWhereverItsTypeIs)
{
    // The two texts have the same members and differ in order. In the second, "objects" stands
    // before the "type" that makes the text a map, and its contents must still be in the tree. The
    // comparison ignores member order, as nlohmann's objects are sorted by key.
    for (const char* text : {R"({"type": "FeatureCollection", "objects": [{"a": 1}], "features": []})",
                             R"({"objects": [{"a": 1}], "type": "FeatureCollection", "features": []})"}) {
        const Scene::TSceneOrMap read = Scene::ReadSceneOrMap(text);
        ASSERT_TRUE(read.Map.has_value()) << text;
        EXPECT_EQ(*read.Map, nlohmann::json::parse(text)) << text;
        // Refused must stay empty although {"a": 1} could not pass as an object of a scene.
        EXPECT_EQ(read.Refused, "");
    }
}

// Coinciding points are no fault of the file: Read accepts them, and they come to light only in
// Render. SceneFault gets the scene the picture was made from, so that the fault's place can be
// put in that scene's own indices.
TEST(SceneFile, FaultsNameTheObjectAndTheEdge)
{
    // The first object is good, so a right answer cannot be an index left at 0. The second and
    // third would both fail, and the fault must name the second, whose last edge runs from (9, 9)
    // to (9, 9).
    const Scene::TManyScene scene = Read(R"({"size": [20, 20], "objects": [
        {"shape": "point", "points": [[3, 3]]},
        {"shape": "polyline", "points": [[1, 1], [9, 9], [9, 9]], "kernel": "gauss"},
        {"shape": "triangle", "points": [[1, 1], [9, 9], [1, 1]]}]})");
    const Raster::TObjectPicture picture(Scene::FuzzyObjects(scene));
    // One double for each of the 20 x 20 pixels. Render gets a bare pointer, so the size has to be
    // right here.
    std::vector<double> out(400);
    try {
        picture.Render(0, 0, 20, 20, 1, out.data());
        ADD_FAILURE() << "no fault";
    } catch (const Raster::TObjectFault& fault) {
        EXPECT_STREQ(Scene::SceneFault(scene, fault).what(),
                     "objects[1], edge points[1]-points[2]: the two end points are the same point (Invalid floating "
                     "point operation)");
    }
    Scene::TManyScene triangle = scene;
    // Without this the polyline would fail first and the triangle would not be named. Removing it
    // moves the triangle from index 2 to 1, hence objects[1] in the message.
    triangle.Objects.erase(triangle.Objects.begin() + 1);
    try {
        Raster::TObjectPicture(Scene::FuzzyObjects(triangle)).Render(0, 0, 20, 20, 1, out.data());
        ADD_FAILURE() << "no fault";
    } catch (const Raster::TObjectFault& fault) {
        // Corners count from 1, unlike the points[i] of a chain: corners 3 and 1 are points[2] and
        // points[0], both at (1, 1), the ends of the closing edge.
        EXPECT_STREQ(Scene::SceneFault(triangle, fault).what(),
                     "objects[1]: corners 3 and 1 are the same point (Invalid floating point operation)");
    }
}

}  // namespace

namespace {

// A region scene's picture is its density at every pixel times its weight,
// folded as any object's: on any threads, in any band.
TEST(SceneFile, RegionsRenderAsTheirDensityOnAnyThreadsAndTiles)
{
    // The outer ring repeats its first point at the end and the others do not; both forms are
    // read. The second ring lies inside the first and cuts a hole, x from 20 to 40 and y from 14
    // to 30.
    const Scene::TManyScene scene = Read(R"({"size": [64, 48], "objects": [
        {"shape": "region", "kernel": "gauss", "sigma": 1.5, "weight": 0.75,
         "rings": [[[4, 4], [60, 6], [58, 44], [30, 40], [6, 44], [4, 4]], [[20, 14], [40, 14], [40, 30], [20, 30]]]},
        {"shape": "region", "kernel": "cauchy", "fuzziness": 12, "rings": [[[30, 10], [50, 20], [35, 35.5]]]}]})");
    ASSERT_EQ(scene.Objects.size(), 2u);
    EXPECT_STREQ(scene.Objects[0].ShapeName(), "region");
    const Raster::TObjectPicture picture(Scene::FuzzyObjects(scene));
    const int w = scene.Width, h = scene.Height;
    std::vector<double> one(std::size_t(w * h)), many(one.size()), band(std::size_t(w * 7));
    picture.Render(0, 0, w, h, 1, one.data());
    picture.Render(0, 0, w, h, 5, many.data());
    // Equal to the last bit, without a tolerance: the number of threads may not change the order
    // in which a pixel's sum is made.
    EXPECT_EQ(one, many);
    // Left 9, top 20, width 55, height 7, on 3 threads. The rows are packed at the band's own
    // width, not the scene's, so pixel (10, 21) is at 1 * 55 + 1 = 56. The buffer, sized for full
    // rows of 64, is larger than needed.
    picture.Render(9, 20, w - 9, 7, 3, band.data());
    // The expected regions are built straight from the rings read, without FuzzyObjects or the
    // picture. The second width is the fuzziness 12 times 0.1, which in doubles is
    // 1.2000000000000002.
    const Wiskunde::TRegion gauss = Wiskunde::MakeRegion(scene.Objects[0].Rings, true, 1.5);
    const Wiskunde::TRegion cauchy = Wiskunde::MakeRegion(scene.Objects[1].Rings, false, 1.2000000000000002);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Wiskunde::TRealPoint p{double(x), double(y)};
            // The grouping matters: start at 0.0, add the first object, then the second.
            // Floating-point addition is not associative and the check is exact, so another order
            // could differ in the last bit. The 1 is the weight the second object leaves out.
            const double want = (0.0 + 0.75 * Wiskunde::RegionDensity(gauss, p)) + 1 * Wiskunde::RegionDensity(cauchy, p);
            // An ASSERT ends the test at the first wrong pixel, where an EXPECT could print a
            // failure for each of the 64 * 48 = 3072.
            ASSERT_EQ(one[std::size_t(y * w + x)], want) << x << ", " << y;
            if (y >= 20 && y < 27 && x >= 9) {
                ASSERT_EQ(band[std::size_t((y - 20) * (w - 9) + x - 9)], want);
            }
        }
    // The loop compares the picture with RegionDensity and would miss an error both share; these
    // two bounds come from the geometry instead. Pixel (50, 25) is 10 pixels from the hole and
    // about 9 from the outer edge, at least 6 sigmas, so it has nearly the full weight of 0.75.
    EXPECT_GT(one[std::size_t(25 * w + 50)], 0.74);  // inside the outer ring, away from the hole
    // Pixel (23, 22) is 3 pixels, or 2 sigmas, inside the hole's left edge and about 9 from the
    // second object's triangle. Both still add a little, hence a bound and not 0.
    EXPECT_LT(one[std::size_t(22 * w + 23)], 0.1);   // in the hole
}

}  // namespace
