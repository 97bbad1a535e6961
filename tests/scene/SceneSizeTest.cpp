// The count behind the message for a scene too big for memory: the same from
// the text, the tree and the scene read, also from text cut short, and the
// message's figures worked out by hand.
#include <gtest/gtest.h>

#include <string>

#include "scene/SceneJson.h"
#include "scene/SceneSize.h"

namespace {

const std::string Text = R"({"size": [9, 9], "objects": [
    {"shape": "segment", "points": [[0, 0], [4, 4]], "weight": 2},
    {"points": [[1, 1], [2, 2], [3, 1], [8, 8]], "shape": "polygon", "sigma": 1},
    {"shape": "polyline", "points": [[0, 8], [1, 7], [2, 8], [3, 7]]},
    {"shape": "point", "points": [[5, 5]], "kernel": "gauss"}]})";

void ExpectCount(const Scene::TSceneCount& c, std::size_t objects, std::size_t points, std::size_t largest,
                 std::size_t largestPoints, const std::string& shape)
{
    EXPECT_EQ(c.Objects, objects);
    EXPECT_EQ(c.Points, points);
    EXPECT_EQ(c.Largest, largest);
    EXPECT_EQ(c.LargestPoints, largestPoints);
    EXPECT_EQ(c.LargestShape, shape);
}

}  // namespace

TEST(SceneSize, TextTreeAndSceneCountAlike)
{
    ExpectCount(Scene::CountSceneText(Text), 4, 11, 1, 4, "polygon");
    ExpectCount(Scene::CountSceneTree(Scene::ParseJson(Text)), 4, 11, 1, 4, "polygon");
    ExpectCount(Scene::CountScene(Scene::ReadScene(std::string_view(Text))), 4, 11, 1, 4, "polygon");
}

TEST(SceneSize, RegionsCountTheirRingsPoints)
{
    // 3 + 4 ring points, beside a segment's 2; a point array elsewhere in
    // the object is none of the region's.
    const std::string regions = R"({"objects": [{"shape": "segment", "points": [[0, 0], [1, 1]]},
        {"shape": "region", "rings": [[[0, 0], [9, 0], [0, 9]], [[1, 1], [2, 1], [2, 2], [1, 2]]]}]})";
    ExpectCount(Scene::CountSceneText(regions), 2, 9, 1, 7, "region");
    ExpectCount(Scene::CountSceneTree(Scene::ParseJson(regions)), 2, 9, 1, 7, "region");
    ExpectCount(Scene::CountScene(Scene::ReadScene(std::string_view(regions))), 2, 9, 1, 7, "region");
    const Scene::TTextObjects objects = Scene::CountTextObjects(regions);
    ASSERT_TRUE(objects.Whole);
    ASSERT_EQ(objects.Objects.size(), 2u);
    EXPECT_EQ(objects.Objects[0].Field, "points");
    EXPECT_EQ(objects.Objects[1].Field, "rings");
    EXPECT_FALSE(Scene::CountTextObjects(regions.substr(0, 40)).Whole);
}

TEST(SceneSize, TextCutShortCountsWhatItHolds)
{
    // Cut inside the polygon's third point, before its shape: two objects
    // begun, 2 + 3 points, the polygon's shape not yet known.
    const std::string cut = Text.substr(0, Text.find("[3, 1]") + 2);
    ExpectCount(Scene::CountSceneText(cut), 2, 5, 1, 3, "");
    // Points outside objects[i].points are no scene's points.
    ExpectCount(Scene::CountSceneText(R"({"points": [[1, 1]], "objects": [{"size": [[1, 2]]}]})"), 1, 0, 0, 0, "");
    ExpectCount(Scene::CountSceneText("not json"), 0, 0, 0, 0, "");
}

TEST(SceneSize, MessageNamesPointsMemoryAndTheLargestObject)
{
    Scene::TSceneCount count;
    count.Objects = 3;
    count.Points = 16'000'000;
    count.Largest = 2;
    count.LargestPoints = 15'999'000;
    count.LargestShape = "polygon";
    // 16e6 points at 400 bytes: 6.4e9 bytes.
    EXPECT_EQ(Scene::TooBigMessage(count),
              "the scene's 16000000 points need about 6.4 GB to read and render (about 400 bytes each), more than "
              "this machine could give; the largest object is objects[2] 'polygon', of 15999000 points");
    const std::vector<std::string> places{"a", "b", "features[7].geometry.coordinates[1]"};
    count.LargestShape = "\x1b[2J";
    count.Points = 1000;  // 400 kB, shown as the least figure, 1 MB
    EXPECT_EQ(Scene::TooBigMessage(count, &places),
              "the scene's 1000 points need about 1 MB to read and render (about 400 bytes each), more than this "
              "machine could give; the largest object is features[7].geometry.coordinates[1] '\\x1b[2J', of "
              "15999000 points");
}
