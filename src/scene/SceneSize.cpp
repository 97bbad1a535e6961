/*
 * Counts a scene's objects and points, and words the out-of-memory message from the result. A SAX
 * pass over the text, a walk over a parsed tree and a walk over a scene already read all pass
 * their objects in order to Add, which keeps the totals and the largest object. TooBigMessage
 * turns the finished count into a sentence. No state outlives a call.
 */
#include "SceneSize.h"

#include <cstdio>
#include <vector>

#include <nlohmann/json.hpp>

#include "SceneJson.h"
#include "raster/ShownText.h"

namespace Scene {
namespace {

using json = nlohmann::json;

// Objects before its increment serves as this object's index, so calls must follow the scene's
// order. The strict > keeps the first of equals, and the zero test lets a first object without
// points still give its shape. Points of 3, 7 and 7 end as Largest 1, LargestPoints 7, Points 17,
// Objects 3.
void Add(TSceneCount& count, std::size_t points, std::string shape)
{
    if (count.Objects == 0 || points > count.LargestPoints) {
        count.Largest = count.Objects;
        count.LargestPoints = points;
        count.LargestShape = std::move(shape);
    }
    count.Points += points;
    ++count.Objects;
}

// Counts objects[i].points[j] and objects[i].rings[k][j] as the parser
// meets them, holding only the path it is on: no tree, and no recursion
// however deep the text nests.
class TCounter : public json::json_sax_t {
public:
    TTextObjects Counted;

    bool start_object(std::size_t) override { return Open('{'); }
    bool end_object() override { return Close(); }
    bool start_array(std::size_t) override
    {
        // Tested before Open pushes the new array, while path_ still describes the container the
        // point sits in.
        if (inObject_ && IsPoint()) ++object_.Points, object_.Field = key_;
        return Open('[');
    }
    bool end_array() override { return Close(); }
    bool key(string_t& name) override
    {
        // Depth 1 holds the root's fields and depth 3 an object's own. Deeper names are dropped,
        // so an "x" inside a point cannot replace "points".
        if (path_.size() == 1 || path_.size() == 3) key_ = name;
        return true;
    }
    bool string(string_t& value) override
    {
        if (inObject_ && path_.size() == 3 && key_ == "shape") object_.Shape = value;
        return true;
    }
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override
    {
        // Text cut off inside an object never reaches that object's Close, so the points met so
        // far are saved here. Returning false makes sax_parse return false, which leaves Whole
        // false.
        if (inObject_) Counted.Objects.push_back(object_);
        return false;
    }

private:
    // An array opened in objects[i].points, or in a ring of objects[i].rings.
    bool IsPoint() const
    {
        // A point in points opens while path_ is {[{[ and one in a ring while it is {[{[[, one
        // level deeper.
        if (key_ == "points") return path_.size() == 4 && path_[3] == '[';
        return key_ == "rings" && path_.size() == 5 && path_[3] == '[' && path_[4] == '[';
    }
    bool Open(char kind)
    {
        if (path_.size() == 2 && kind == '{' && objects_) {
            inObject_ = true;
            object_ = {};
        }
        // Each container opened directly under the root decides this anew, so the flag of
        // "objects" does not carry over to a later field.
        if (path_.size() == 1) objects_ = kind == '[' && key_ == "objects";
        path_.push_back(kind);
        return true;
    }
    bool Close()
    {
        path_.pop_back();
        // Depth 2 after the pop means that the element of objects itself has closed, not something
        // nested in it.
        if (path_.size() == 2 && inObject_) {
            Counted.Objects.push_back(object_);
            inObject_ = false;
        }
        return true;
    }

    std::vector<char> path_;
    std::string key_;
    TTextObject object_;
    bool objects_ = false, inObject_ = false;
};

std::size_t ArraySize(const json* value) { return value && value->is_array() ? value->size() : 0; }

// Anything below 1 MB is shown as 1 MB: 400000 bytes give "1 MB", 6.4e9 give "6.4 GB".
std::string Memory(double bytes)
{
    char text[32];
    if (bytes >= 1e9)
        std::snprintf(text, sizeof text, "%.1f GB", bytes / 1e9);
    else
        std::snprintf(text, sizeof text, "%.0f MB", bytes / 1e6 < 1 ? 1 : bytes / 1e6);
    return text;
}

}  // namespace

TTextObjects CountTextObjects(std::string_view text)
{
    TCounter counter;
    counter.Counted.Whole = json::sax_parse(text.begin(), text.end(), &counter, json::input_format_t::json, false);
    return std::move(counter.Counted);
}

TSceneCount CountSceneText(std::string_view text)
{
    TSceneCount count;
    // The loop's hidden reference binds to a direct member of the returned temporary, which keeps
    // the whole temporary alive until the loop ends.
    for (TTextObject& object : CountTextObjects(text).Objects) Add(count, object.Points, std::move(object.Shape));
    return count;
}

TSceneCount CountSceneTree(const json& root)
{
    TSceneCount count;
    const json* objects = root.is_object() ? FieldOf(root, "objects") : nullptr;
    if (!objects || !objects->is_array()) return count;
    // An element that is not an object is still added, with no points, so Largest stays an index
    // into this array.
    for (const json& object : *objects) {
        const json* shape = object.is_object() ? FieldOf(object, "shape") : nullptr;
        std::size_t points = object.is_object() ? ArraySize(FieldOf(object, "points")) : 0;
        if (const json* rings = object.is_object() ? FieldOf(object, "rings") : nullptr; rings && rings->is_array())
            for (const json& ring : *rings) points += ArraySize(&ring);
        Add(count, points, shape && shape->is_string() ? shape->get<std::string>() : "");
    }
    return count;
}

TSceneCount CountScene(const TManyScene& scene)
{
    TSceneCount count;
    for (const TSceneObject& object : scene.Objects) Add(count, PointCount(object), object.ShapeName());
    return count;
}

std::size_t PointCount(const TSceneObject& object)
{
    std::size_t points = object.Shape.Points.size();
    for (const std::vector<Wiskunde::TRealPoint>& ring : object.Rings) points += ring.size();
    return points;
}

std::string TooBigMessage(const TSceneCount& count, const std::vector<std::string>* places)
{
    // The product is taken in double, where a huge count cannot wrap around as it could in size_t.
    std::string message = "the scene's " + std::to_string(count.Points) + " points need about " +
                          Memory(double(count.Points) * BytesPerScenePoint) + " to read and render (about " +
                          std::to_string(BytesPerScenePoint) + " bytes each), more than this machine could give";
    if (count.Objects == 0) return message;
    const std::string shape = count.LargestShape.empty() ? "" : " " + Raster::Quoted(count.LargestShape);
    const std::string place = places && count.Largest < places->size() ? (*places)[count.Largest]
                                                                        : "objects[" + std::to_string(count.Largest) + "]";
    return message + "; the largest object is " + place + shape + ", of " + std::to_string(count.LargestPoints) +
           " points";
}

}  // namespace Scene
