// The page's panel: one more host of the panel model, beside the windows and
// the headless replay. The page owns the controls, the busy state and the
// dialogs; this owns the picture, the experiment and the session's record,
// so a click in the page runs the very steps a click in the windows runs.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Version.h"
#include "files/LevelLinesFile.h"
#include "files/PictureFiles.h"
#include "panel/Experiment.h"
#include "panel/HeadlessPanel.h"
#include "panel/Recorder.h"
#include "panel/Replay.h"
#include "raster/BmpFile.h"
#include "raster/Color.h"
#include "raster/DisplayMap.h"
#include "raster/Legend.h"
#include "raster/LevelLines.h"
#include "raster/PointDensity.h"
#include "raster/ShownText.h"
#include "raster/PictureFormats.h"
#include "scene/Objects.h"
#include "scene/Scene.h"
#include "scene/SceneJson.h"
#include "scene/SceneSize.h"

namespace {

using emscripten::val;
using Experiments::TControls;
using Raster::TBitmap;

constexpr int Width = Experiments::PictureWidth;
constexpr int Height = Experiments::PictureHeight;

val Bytes(const std::vector<std::uint8_t>& bytes)
{
    // A copy: a view into the module's memory dies when the memory grows.
    val array = val::global("Uint8Array").new_(bytes.size());
    array.call<void>("set", val(emscripten::typed_memory_view(bytes.size(), bytes.data())));
    return array;
}

std::optional<Experiments::TMouseButton> MouseButtonOf(int button)
{
    switch (button) {
    case 0: return Experiments::TMouseButton::Left;
    case 1: return Experiments::TMouseButton::Middle;
    case 2: return Experiments::TMouseButton::Right;
    default: return std::nullopt;  // the browser's back and forward buttons
    }
}

TControls ControlsOf(const val& c)
{
    TControls controls;
    for (const Experiments::TControlInfo& field : Experiments::PanelControls)
        controls.*field.Value = c[field.Key].as<int>();
    return controls;
}

val ValOf(const TControls& controls)
{
    val c = val::object();
    for (const Experiments::TControlInfo& field : Experiments::PanelControls) c.set(field.Key, controls.*field.Value);
    return c;
}

// What the page's widgets are set up with when the module has loaded: the
// picture's size, each control's range, and the controls as the panel opens.
val WidgetSettings()
{
    val ranges = val::object();
    for (const Experiments::TControlInfo& field : Experiments::PanelControls) {
        if (!field.Range) continue;
        val range = val::object();
        range.set("min", field.Range->Min);
        range.set("max", field.Range->Max);
        range.set("step", field.Range->Step);
        ranges.set(field.Key, range);
    }
    val settings = val::object();
    settings.set("width", Width);
    settings.set("height", Height);
    settings.set("ranges", ranges);
    settings.set("start", ValOf(TControls{}));
    return settings;
}

// The panel's controls in the recorder's order, each {key, word, start}
// and either {min, max, step} or, for the kind, {items: [{caption, word}]}.
val PanelControls()
{
    val controls = val::array();
    const TControls start;
    for (const Experiments::TControlInfo& field : Experiments::PanelControls) {
        val control = val::object();
        control.set("key", field.Key);
        control.set("word", field.Word);
        control.set("start", start.*field.Value);
        if (field.Range) {
            control.set("min", field.Range->Min);
            control.set("max", field.Range->Max);
            control.set("step", field.Range->Step);
        } else {
            val items = val::array();
            for (const Experiments::TKindItem& item : Experiments::KindItems) {
                val entry = val::object();
                entry.set("caption", item.Caption);
                entry.set("word", item.Word);
                items.call<void>("push", entry);
            }
            control.set("items", items);
        }
        controls.call<void>("push", control);
    }
    return controls;
}

// The scene's shapes in the table's order (Scene::Shapes), each {name,
// chain: whether it is a chain of edges (a polyline, a polygon), leastPoints, mostPoints (null for
// no most), kernels: the kernel words it takes (only the default for a
// shape with a kernel of its own), degrees: whether it takes an arc's
// extent, sliderScale: pixels per fuzziness position, closed: whether its
// outline closes (a polygon, a triangle), rings: whether its points come in
// rings (a region: the outer boundary, then holes), pointsNote}.
val SceneShapes()
{
    val shapes = val::array();
    for (const Scene::TShapeInfo& info : Scene::Shapes) {
        val shape = val::object();
        shape.set("name", info.Name);
        shape.set("chain", info.IsChain());
        shape.set("leastPoints", int(info.LeastPoints));
        shape.set("mostPoints", info.MostPoints == Scene::NoMostPoints ? val::null() : val(int(info.MostPoints)));
        val kernels = val::array();
        for (const Scene::TKernelFamily& family : Scene::KernelFamilies)
            if (Scene::TakesEitherKernel(info) || std::string_view(family.Word) == Scene::KernelName(Scene::DefaultKernel(false)))
                kernels.call<void>("push", val(family.Word));
        shape.set("kernels", kernels);
        shape.set("degrees", info.TakesDegrees);
        shape.set("sliderScale", info.SliderScale);
        shape.set("closed", info.Closed);
        shape.set("rings", info.Chain == Scene::TChain::Region);
        shape.set("pointsNote", info.PointsNote);
        shapes.call<void>("push", shape);
    }
    return shapes;
}

// The kernel width, in pixels, that "Amount of Fuzzyness :" at `position`
// gives a command: the skewed Gaussian's, or every other command's.
double KernelWidth(int position, bool skewed)
{
    Scene::TScene scene;
    scene.Shape = skewed ? Scene::TShape::Skewed : Scene::TShape::Segment;
    scene.Fuzziness = position;
    return scene.KernelWidth();
}

class TWebPanel {
public:
    // `recordedAt`: the session's start, UTC, for the record's first line.
    explicit TWebPanel(const std::string& recordedAt)
        : panel_([this](const std::string& name, const TBitmap& shown,
                        const Experiments::TDensityPicture* densities) { Save(name, shown, densities); }),
          recorder_(Experiments::TRecorder::Header(Vormwaas::Signature, recordedAt),
                    [this](const std::string& lines) { script_ += lines; })
    {
    }

    // --- what the page asks ---
    // A button's command with the controls as the page shows them: its error
    // message, empty when it ran through. A disabled button does nothing.
    std::string Run(int button, const val& controls)
    {
        if (button < 1 || button > Experiments::ButtonCount || !panel_.Experiment().ButtonEnabled(button)) return {};
        panel_.Controls() = ControlsOf(controls);
        recorder_.CommandStarts(button, panel_.Controls());
        try {
            panel_.Experiment().Run(button, panel_.Controls());
        } catch (const std::exception& error) {
            return error.what();
        }
        return {};
    }

    // A press on the picture; true when the mouse definition took it.
    bool Press(int button, int x, int y)
    {
        const auto which = MouseButtonOf(button);
        if (!which || !panel_.Experiment().Press(*which, x, y)) return false;
        recorder_.PressTaken(*which, x, y);
        return true;
    }

    // Replays a script from the page's controls on: the messages of the
    // lines that failed, as the headless replay words them.
    val Replay(const std::string& script, const val& controls)
    {
        StartReplay(script, controls);
        val messages = val::array();
        while (ReplayedLines() < ReplayLineCount())
            for (const std::string& message : RunReplayLine()) messages.call<void>("push", message);
        return messages;
    }

    // The same replay a line at a time, so that the page can draw, show how
    // far it got and stop between lines: StartReplay, then ReplayLine until
    // ReplayedLines reaches ReplayLineCount. What ran stays run.
    void StartReplay(const std::string& script, const val& controls)
    {
        panel_.Controls() = ControlsOf(controls);
        replayScript_ = script;
        replayLines_.clear();
        // The script reader's lines: each ends at a '\n'; a final one starts no line.
        std::size_t start = 0;
        for (std::size_t end; (end = script.find('\n', start)) != std::string::npos; start = end + 1)
            replayLines_.push_back({start, end - start});
        if (start < script.size() || replayLines_.empty()) replayLines_.push_back({start, script.size() - start});
        replayed_ = 0;
    }

    val ReplayLine()
    {
        val messages = val::array();
        for (const std::string& message : RunReplayLine()) messages.call<void>("push", message);
        return messages;
    }

    int ReplayedLines() const { return int(replayed_); }
    int ReplayLineCount() const { return int(replayLines_.size()); }
    // The controls as the last command or script left them.
    val Controls() const { return ValOf(panel_.Controls()); }

    bool ButtonEnabled(int button) const { return panel_.Experiment().ButtonEnabled(button); }
    std::string UnavailableReason(int button) const { return panel_.Experiment().UnavailableReason(button); }

    // The shown picture as the canvas takes it: red, green, blue, alpha.
    val Pixels()
    {
        const TBitmap& shown = panel_.ShownCanvas();
        rgba_.resize(std::size_t(Width) * Height * 4);
        for (std::size_t i = 0; i < std::size_t(Width) * Height; ++i) {
            const Raster::TColor c = shown.ScanLine(0)[i];
            rgba_[4 * i] = std::uint8_t(c);
            rgba_[4 * i + 1] = std::uint8_t(c >> 8);
            rgba_[4 * i + 2] = std::uint8_t(c >> 16);
            rgba_[4 * i + 3] = 255;
        }
        return val(emscripten::typed_memory_view(rgba_.size(), rgba_.data()));
    }

    // The density and gray level at a pixel. `measured` is false where the
    // picture is more than a render's densities (an outline, squares, click
    // marks): the density is then read back from the gray level.
    val At(int x, int y)
    {
        if (x < 0 || y < 0 || x >= Width || y >= Height) return val::null();
        val at = val::object();
        const TBitmap& shown = panel_.ShownCanvas();
        const int level = int(Raster::RedOf(shown.Pixel(x, y)));
        const Experiments::TDensityPicture* densities = panel_.Experiment().ShownDensities();
        at.set("level", level);
        at.set("measured", densities != nullptr);
        at.set("density", densities ? densities->Values[std::size_t(y) * Width + std::size_t(x)] : (255 - level) / 255.0);
        return at;
    }

    // The densities of the shown picture as NumPy reads them.
    val ShownNpy() { return Bytes(Npy("shown.npy", panel_.ShownCanvas(), panel_.Experiment().ShownDensities())); }

    // The files that saves wrote since the last call: {name, bytes}.
    val TakeSaved()
    {
        val files = val::array();
        for (const auto& [name, bytes] : saved_) {
            val file = val::object();
            file.set("name", name);
            file.set("bytes", Bytes(bytes));
            files.call<void>("push", file);
        }
        saved_.clear();
        return files;
    }

    std::string Script() const { return script_; }

    // How many presses on the picture the mouse definition still waits for:
    // 2 after "Using Mouse to Define", 1 after the first press, else 0.
    int PressesWanted() const { return panel_.Experiment().PressesWanted(); }

private:
    // The next line of the replay, run as a script of its own that starts
    // at the line's number in the whole script.
    std::vector<std::string> RunReplayLine()
    {
        std::vector<std::string> messages;
        if (replayed_ >= replayLines_.size()) return messages;
        const auto [start, length] = replayLines_[replayed_];
        Experiments::TReplayOptions options;
        options.KeepGoing = true;
        options.FirstLine = int(++replayed_);
        options.OnError = [&](const Experiments::TReplayError& e) { messages.push_back(e.Message); };
        Experiments::RunScriptOn(panel_.Experiment(), panel_.Controls(),
                                 std::string_view(replayScript_).substr(start, length), options, &recorder_);
        return messages;
    }

    static std::vector<std::uint8_t> Npy(const std::string& name, const TBitmap& shown,
                                         const Experiments::TDensityPicture* densities)
    {
        const Experiments::TSavedPicture picture = Experiments::SavedPicture(name, shown, densities);
        return Files::EncodeNpy(picture.Width, picture.Height, picture.Densities.data());
    }

    void Save(const std::string& name, const TBitmap& shown, const Experiments::TDensityPicture* densities)
    {
        switch (Raster::FormatOfFileName(name).value_or(Raster::TPictureFormat::Bmp)) {
        case Raster::TPictureFormat::Bmp: saved_.push_back({name, Raster::EncodeBmp24(shown)}); return;
        case Raster::TPictureFormat::Npy: saved_.push_back({name, Npy(name, shown, densities)}); return;
        default: throw std::runtime_error("Cannot create file " + name + " (the page writes .bmp and .npy files)");
        }
    }

    Experiments::THeadlessPanel panel_;
    Experiments::TRecorder recorder_;
    std::string script_;
    std::vector<std::uint8_t> rgba_;
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> saved_;
    std::string replayScript_;
    std::vector<std::pair<std::size_t, std::size_t>> replayLines_;  // start and length in replayScript_
    std::size_t replayed_ = 0;
};

// --- scenes ---------------------------------------------------------------

// What the scene editor takes besides the shapes (sceneShapes): the kernels'
// words, the object's fields, and what an object or a scene is given unless
// told.
val SceneVocabulary()
{
    val kernels = val::array();
    for (const Scene::TKindItem& item : Scene::KindItems) kernels.call<void>("push", std::string(item.Word));
    val fields = val::array();
    for (const char* field : Scene::ObjectFields) fields.call<void>("push", std::string(field));
    const Scene::TScene shape;
    const Scene::TSceneObject object;
    val vocabulary = val::object();
    vocabulary.set("kernels", kernels);
    vocabulary.set("fields", fields);
    vocabulary.set("kernel", Scene::KernelName(shape.Kernel));
    vocabulary.set("degrees", shape.Degrees);
    vocabulary.set("weight", object.Weight);
    vocabulary.set("width", Scene::PictureWidth);
    vocabulary.set("height", Scene::PictureHeight);
    return vocabulary;
}

// The page's memory (2 GB) holds the objects and the rows of a scene of
// about 2,000,000 points, not of 4,000,000 (measured on a polygon at 64 x 64:
// 2,000,000 points render, 4,000,000 run out in the rows, and 16,777,215
// abort the module while they are read). The command line and Python read up
// to Scene::MaxScenePoints.
constexpr std::size_t PageMostPoints = 2'000'000;

// The object whose points take the scene past what the page's memory holds.
void CheckPagePoints(const std::string& text)
{
    const Scene::TTextObjects counted = Scene::CountTextObjects(text);
    if (!counted.Whole) return;  // the reader names what is wrong
    std::size_t total = 0;
    for (std::size_t i = 0; i < counted.Objects.size(); ++i) {
        const std::size_t points = counted.Objects[i].Points;
        if ((total += points) <= PageMostPoints) continue;
        throw Scene::TSceneFileError(
            "objects[" + std::to_string(i) + "]." + counted.Objects[i].Field + ": " + std::to_string(points) + " points" +
            (total == points ? "" : ", " + std::to_string(total) + " in the scene so far") +
            ", more than the page's memory holds (" + std::to_string(PageMostPoints) +
            " in all; the command line and Python take up to " + std::to_string(Scene::MaxScenePoints) + ")");
    }
}

// A scene's text as the page reads it: the reader's refusals, a map named
// as one, and a scene too big for the page's memory.
Scene::TManyScene PageScene(const std::string& text)
{
    CheckPagePoints(text);
    try {
        return Scene::ReadScene(std::string_view(text));
    } catch (const Scene::TSceneFileError&) {
        bool map = false;
        try {
            map = Scene::IsGeoJson(Scene::ParseJson(text));
        } catch (const Scene::TSceneFileError&) {
        }
        if (map)
            throw Scene::TSceneFileError("a GeoJSON map; the page renders scene files, and maps are rendered by the "
                                         "command line (vormwaas-render --scene FILE) and Python (vormwaas.scene)");
        throw;
    }
}

// Messages of a scene that is too big for the page: what was being held.
std::string MemoryMessage(const Scene::TManyScene& scene, bool picture)
{
    if (picture)
        return "size: " + std::to_string(scene.Width) + "x" + std::to_string(scene.Height) +
               " is more than the page's memory holds";
    const std::size_t points = Scene::CountScene(scene).Points;
    return "objects: " + std::to_string(points) + " points in " + std::to_string(scene.Objects.size()) +
           (scene.Objects.size() == 1 ? " object are" : " objects are") + " more than the page's memory holds";
}

// A scene read as the editor takes it: {message, width, height, objects,
// coordinates}. Each object is {shape, points (how many), weight}, with its
// kernel where the shape takes either, its width where one is given and an
// arc's degrees; a region's has rings (each ring's number of points) and its
// points in all. `coordinates` holds every point's x and y in order, a
// region's ring by ring, as the file gave them.
val ReadPageScene(const std::string& text)
{
    val result = val::object();
    Scene::TManyScene scene;
    try {
        scene = PageScene(text);
        Scene::CheckHeldPixels(scene.Width, scene.Height);
    } catch (const Scene::TSceneFileError& e) {
        result.set("message", std::string(e.what()));
        return result;
    } catch (const Scene::TSceneError& e) {
        result.set("message", "size: " + std::string(e.what()));
        return result;
    } catch (const std::bad_alloc&) {
        result.set("message", MemoryMessage(scene, false));
        return result;
    }
    val objects = val::array();
    std::vector<double> coordinates;
    for (const Scene::TSceneObject& o : scene.Objects) {
        const Scene::TShapeInfo& info = Scene::InfoOf(o.Chain, o.Shape.Shape);
        val object = val::object();
        object.set("shape", std::string(o.ShapeName()));
        std::size_t points = o.Shape.Points.size();
        for (const Wiskunde::TRealPoint& p : o.Shape.Points) coordinates.insert(coordinates.end(), {p.X, p.Y});
        if (o.Chain == Scene::TChain::Region) {
            val rings = val::array();
            for (const std::vector<Wiskunde::TRealPoint>& ring : o.Rings) {
                rings.call<void>("push", ring.size());
                points += ring.size();
                for (const Wiskunde::TRealPoint& p : ring) coordinates.insert(coordinates.end(), {p.X, p.Y});
            }
            object.set("rings", rings);
        }
        object.set("points", points);
        if (Scene::TakesEitherKernel(info)) object.set("kernel", std::string(Scene::KernelName(o.Shape.Kernel)));
        if (o.Shape.Sigma) object.set("sigma", *o.Shape.Sigma);
        if (o.Shape.Fuzziness) object.set("fuzziness", *o.Shape.Fuzziness);
        if (info.TakesDegrees) object.set("degrees", o.Shape.Degrees);
        object.set("weight", o.Weight);
        objects.call<void>("push", object);
    }
    result.set("message", std::string());
    result.set("width", scene.Width);
    result.set("height", scene.Height);
    result.set("objects", objects);
    val array = val::global("Float64Array").new_(coordinates.size());
    array.call<void>("set", val(emscripten::typed_memory_view(coordinates.size(), coordinates.data())));
    result.set("coordinates", array);
    return result;
}

// A scene of many objects from its JSON text, read once and rendered some
// pixels at a time, so that the page can show its progress and stop between
// two slices: the whole picture, or a band of its rows (the page's workers
// each render bands). The densities and gray levels are its own, so a
// render that is stopped leaves the shown picture as it was. Every refusal
// and fault is the message the command line gives after "--scene", and the
// object keeps it.
class TSceneRender {
public:
    explicit TSceneRender(const std::string& text)
    {
        Guarded([&] {
            scene_ = PageScene(text);
            Scene::CheckHeldPixels(scene_.Width, scene_.Height);
            picture_.emplace(Scene::FuzzyObjects(scene_));
        });
        bandRows_ = scene_.Height;
    }

    // From now on, rows `first` to `first + rows - 1` only, none done yet.
    void Band(int first, int rows)
    {
        first_ = std::clamp(first, 0, scene_.Height);
        bandRows_ = std::clamp(rows, 0, scene_.Height - first_);
        rowsDone_ = column_ = 0;
        densities_ = {};
        levels_ = {};
    }

    std::string Message() const { return message_; }
    int Width() const { return scene_.Width; }
    int Height() const { return scene_.Height; }
    int FirstRow() const { return first_; }
    int BandRows() const { return bandRows_; }
    int RowsDone() const { return rowsDone_; }
    int ObjectCount() const { return int(scene_.Objects.size()); }

    // About the next `count` pixels of the band in row order (fewer at its
    // bottom): whole rows, or a part of one, so that a slice stays short
    // however costly a row is. False once the scene was refused or faulted,
    // with the message set.
    bool RenderPixels(double count)
    {
        if (!message_.empty() || !picture_) return false;
        if (rowsDone_ >= bandRows_) return true;
        const int width = scene_.Width;
        const bool wholeRows = column_ == 0 && count >= width;
        const int rows = wholeRows ? int(std::min<double>(std::floor(count / width), bandRows_ - rowsDone_)) : 1;
        const int columns = wholeRows ? width : int(std::clamp<double>(std::floor(count), 1, width - column_));
        const std::size_t first = std::size_t(rowsDone_) * std::size_t(width) + std::size_t(column_);
        return Guarded([&] {
            // Taken at the first pixels, so that reading a scene to check it costs no picture.
            const std::size_t pixels = std::size_t(width) * std::size_t(bandRows_);
            holdingPicture_ = true;
            densities_.resize(pixels);
            levels_.resize(pixels);
            holdingPicture_ = false;
            try {
                // No threads here: the page's module is built without them.
                picture_->Render(column_, first_ + rowsDone_, columns, rows, 1, densities_.data() + first,
                                 levels_.data() + first);
            } catch (const Raster::TObjectFault& fault) {
                throw Scene::SceneFault(scene_, fault);
            }
            column_ += columns;
            if (column_ == width) column_ = 0, rowsDone_ += rows;
        });
    }

    // Every pixel of the band's rows done, and of the row under way.
    double PixelsDone() const { return double(rowsDone_) * scene_.Width + column_; }

    bool Complete() const { return message_.empty() && picture_ && rowsDone_ == bandRows_; }

    // The band's densities and gray levels, copies the page can keep.
    val Densities() const
    {
        val array = val::global("Float64Array").new_(densities_.size());
        array.call<void>("set", val(emscripten::typed_memory_view(densities_.size(), densities_.data())));
        return array;
    }
    val Levels() const { return Bytes(levels_); }

    val At(int x, int y) const
    {
        if (!Complete() || x < 0 || y < first_ || x >= scene_.Width || y >= first_ + bandRows_) return val::null();
        const std::size_t i = std::size_t(y - first_) * std::size_t(scene_.Width) + std::size_t(x);
        val at = val::object();
        at.set("density", densities_[i]);
        at.set("level", int(levels_[i]));
        return at;
    }

    // The files of the command line's -o for the whole picture.
    val Npy() const { return EncodedNpy(scene_.Width, scene_.Height, densities_); }

private:
    template <class F> bool Guarded(F&& work)
    {
        try {
            work();
            return true;
        } catch (const Scene::TSceneFileError& e) {
            message_ = e.what();
        } catch (const Scene::TSceneError& e) {
            message_ = "size: " + std::string(e.what());
        } catch (const Wiskunde::FloatingPointError& e) {
            message_ = e.what();
        } catch (const std::bad_alloc&) {
            message_ = MemoryMessage(scene_, holdingPicture_);
        }
        densities_ = {};
        levels_ = {};
        return false;
    }

public:
    // The densities as NumPy reads them, or null when the page's memory
    // cannot hold the file beside the picture.
    static val EncodedNpy(int width, int height, const std::vector<double>& densities)
    {
        return Encoded([&] { return Files::EncodeNpy(width, height, densities.data()); });
    }
    template <class F> static val Encoded(F&& encode)
    {
        try {
            return Bytes(encode());
        } catch (const std::bad_alloc&) {
            return val::null();
        }
    }

private:
    Scene::TManyScene scene_;
    std::optional<Raster::TObjectPicture> picture_;
    std::vector<double> densities_;
    std::vector<std::uint8_t> levels_;
    int first_ = 0, bandRows_ = 0;  // the rows rendered
    int rowsDone_ = 0, column_ = 0;  // the next pixel to compute, in the band
    bool holdingPicture_ = false;
    std::string message_;
};

// The command line's files of a picture the page put together from bands:
// the densities as NumPy reads them, the gray levels as a 24-bit BMP; null
// when the page's memory cannot hold the file.
val ScenePictureNpy(int width, int height, const val& densities)
{
    return TSceneRender::Encoded([&] {
        std::vector<double> values(densities["length"].as<std::size_t>());
        val(emscripten::typed_memory_view(values.size(), values.data())).call<void>("set", densities);
        return Files::EncodeNpy(width, height, values.data());
    });
}
val ScenePictureBmp(int width, int height, const val& levels)
{
    return TSceneRender::Encoded([&] {
        std::vector<std::uint8_t> values(levels["length"].as<std::size_t>());
        val(emscripten::typed_memory_view(values.size(), values.data())).call<void>("set", levels);
        return Raster::EncodeGrayBmp24(width, height, values.data());
    });
}

// --- how the scene's densities are shown ----------------------------------

// The colour maps' names, the default (the windows' gray) first.
val ColorMaps()
{
    val names = val::array();
    for (const Raster::TColorMapInfo& info : Raster::ColorMaps) names.call<void>("push", std::string(info.Name));
    return names;
}

// The display map of a colour map's name and a range, or why it is none:
// the command line's words after --colormap and --range.
std::optional<Raster::TDisplayMap> DisplayMapOf(const std::string& name, double lo, double hi, std::string& problem)
{
    const std::optional<Raster::TColorMap> map = Raster::ColorMapNamed(name);
    if (!map) problem = "colour map: " + Raster::Quoted(name) + " is not " + Raster::ColorMapNames();
    else problem = Raster::RangeProblem(lo, hi);
    if (!problem.empty()) return std::nullopt;
    return Raster::TDisplayMap{*map, lo, hi};
}

// Red, green, blue and opaque alpha of each pixel, as a canvas's ImageData
// holds them, from `channels` bytes a pixel.
val Rgba(const std::uint8_t* pixels, std::size_t count, int channels)
{
    std::vector<std::uint8_t> rgba(count * 4);
    for (std::size_t i = 0; i < count; ++i, pixels += channels)
        for (int c = 0; c < 3; ++c) rgba[4 * i + c] = pixels[channels == 3 ? c : 0], rgba[4 * i + 3] = 255;
    val array = val::global("Uint8ClampedArray").new_(rgba.size());
    array.call<void>("set", val(emscripten::typed_memory_view(rgba.size(), rgba.data())));
    return array;
}

// The densities painted by a colour map over lo..hi, with the colour bar of
// the command line's --legend for a picture `height` rows high:
// {message, picture (RGBA), legend: {width, rgba}}; only the message when
// the map or the range is refused, or the page's memory does not hold it.
val PaintScene(const val& densities, int height, const std::string& map, double lo, double hi)
{
    val result = val::object();
    std::string problem;
    const std::optional<Raster::TDisplayMap> display = DisplayMapOf(map, lo, hi, problem);
    result.set("message", problem);
    if (!display) return result;
    try {
        std::vector<double> values(densities["length"].as<std::size_t>());
        val(emscripten::typed_memory_view(values.size(), values.data())).call<void>("set", densities);
        std::vector<std::uint8_t> pixels(values.size() * std::size_t(display->Channels()));
        display->Paint(values.data(), values.size(), pixels.data());
        result.set("picture", Rgba(pixels.data(), values.size(), display->Channels()));
        const Raster::TLegend legend(*display, height);
        val bar = val::object();
        bar.set("width", legend.Width());
        bar.set("rgba", Rgba(legend.Row(0), std::size_t(legend.Width()) * std::size_t(height), display->Channels()));
        result.set("legend", bar);
    } catch (const std::bad_alloc&) {
        result.set("message", std::string("the page's memory does not hold the picture in colour"));
    }
    return result;
}

// The level lines of a scene's exact density at `levels`, from the densities
// the page rendered of its text, as the command line's --contours finds
// them: {message, geojson (the command line's .geojson text), sets: [{level,
// lines: [{closed, points (x, y, ... as a Float64Array)}]}]}; only the
// message when the scene is refused or faults.
val SceneLevelLines(const std::string& text, const val& densities, const val& levels)
{
    val result = val::object();
    Scene::TManyScene scene;
    try {
        scene = PageScene(text);
        std::vector<double> grid(densities["length"].as<std::size_t>());
        val(emscripten::typed_memory_view(grid.size(), grid.data())).call<void>("set", densities);
        const std::vector<double> at = emscripten::vecFromJSArray<double>(levels);
        const Raster::TObjectPicture picture(Scene::FuzzyObjects(scene));
        const std::vector<Raster::TLevelSet> found =
            Raster::LevelSets(grid.data(), scene.Width, scene.Height, at, {},
                              [&](const Wiskunde::TRealPoint& p) { return Raster::DensityAt(picture.Objects(), p); });
        val sets = val::array();
        for (const Raster::TLevelSet& set : found) {
            val lines = val::array();
            for (const Raster::TLevelLine& line : set.Lines) {
                std::vector<double> xy;
                for (const Wiskunde::TRealPoint& p : line.Points) xy.insert(xy.end(), {p.X, p.Y});
                val points = val::global("Float64Array").new_(xy.size());
                points.call<void>("set", val(emscripten::typed_memory_view(xy.size(), xy.data())));
                val shown = val::object();
                shown.set("closed", line.Closed);
                shown.set("points", points);
                lines.call<void>("push", shown);
            }
            val shown = val::object();
            shown.set("level", set.Level);
            shown.set("lines", lines);
            sets.call<void>("push", shown);
        }
        result.set("sets", sets);
        result.set("geojson", Files::LevelLinesGeoJson(found, Scene::Description(scene)));
        result.set("message", std::string());
    } catch (const Scene::TSceneFileError& e) {
        result.set("message", std::string(e.what()));
    } catch (const Raster::TObjectFault& fault) {
        result.set("message", std::string(Scene::SceneFault(scene, fault).what()));
    } catch (const Wiskunde::FloatingPointError& e) {
        result.set("message", std::string(e.what()));
    } catch (const std::bad_alloc&) {
        result.set("message", std::string("the page's memory does not hold the level lines"));
    }
    return result;
}

// A scene rendered whole: {message, width, height, npy}, no npy when the
// scene is refused or faults.
val RenderScene(const std::string& text)
{
    TSceneRender render(text);
    val result = val::object();
    if (render.RenderPixels(double(render.Width()) * render.Height())) {
        result.set("width", render.Width());
        result.set("height", render.Height());
        result.set("npy", render.Npy());
    }
    result.set("message", render.Message());
    return result;
}

}  // namespace

EMSCRIPTEN_BINDINGS(vormwaas)
{
    emscripten::function("widgetSettings", &WidgetSettings);
    emscripten::function("panelControls", &PanelControls);
    emscripten::function("sceneShapes", &SceneShapes);
    emscripten::function("kernelWidth", &KernelWidth);
    emscripten::function("sceneVocabulary", &SceneVocabulary);
    emscripten::function("readScene", &ReadPageScene);
    emscripten::function("renderScene", &RenderScene);
    emscripten::function("scenePictureNpy", &ScenePictureNpy);
    emscripten::function("scenePictureBmp", &ScenePictureBmp);
    emscripten::function("colorMaps", &ColorMaps);
    emscripten::function("paintScene", &PaintScene);
    emscripten::function("sceneLevelLines", &SceneLevelLines);
    emscripten::class_<TSceneRender>("SceneRender")
        .constructor<const std::string&>()
        .function("band", &TSceneRender::Band)
        .function("message", &TSceneRender::Message)
        .function("width", &TSceneRender::Width)
        .function("height", &TSceneRender::Height)
        .function("firstRow", &TSceneRender::FirstRow)
        .function("bandRows", &TSceneRender::BandRows)
        .function("objectCount", &TSceneRender::ObjectCount)
        .function("rowsDone", &TSceneRender::RowsDone)
        .function("renderPixels", &TSceneRender::RenderPixels)
        .function("pixelsDone", &TSceneRender::PixelsDone)
        .function("complete", &TSceneRender::Complete)
        .function("densities", &TSceneRender::Densities)
        .function("levels", &TSceneRender::Levels)
        .function("at", &TSceneRender::At);
    emscripten::class_<TWebPanel>("Panel")
        .constructor<const std::string&>()
        .function("run", &TWebPanel::Run)
        .function("press", &TWebPanel::Press)
        .function("replay", &TWebPanel::Replay)
        .function("startReplay", &TWebPanel::StartReplay)
        .function("replayLine", &TWebPanel::ReplayLine)
        .function("replayedLines", &TWebPanel::ReplayedLines)
        .function("replayLineCount", &TWebPanel::ReplayLineCount)
        .function("pressesWanted", &TWebPanel::PressesWanted)
        .function("controls", &TWebPanel::Controls)
        .function("buttonEnabled", &TWebPanel::ButtonEnabled)
        .function("unavailableReason", &TWebPanel::UnavailableReason)
        .function("pixels", &TWebPanel::Pixels)
        .function("at", &TWebPanel::At)
        .function("shownNpy", &TWebPanel::ShownNpy)
        .function("takeSaved", &TWebPanel::TakeSaved)
        .function("script", &TWebPanel::Script);
}
