// The page's panel: one more host of the panel model, beside the windows and
// the headless replay. The page owns the controls, the busy state and the
// dialogs; this owns the picture, the experiment and the session's record,
// so a click in the page runs the very steps a click in the windows runs.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Version.h"
#include "files/PictureFiles.h"
#include "panel/Experiment.h"
#include "panel/HeadlessPanel.h"
#include "panel/Recorder.h"
#include "panel/Replay.h"
#include "raster/BmpFile.h"
#include "raster/PictureFormats.h"
#include "scene/Objects.h"
#include "scene/Scene.h"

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

// The controls by the names the page gives them, with the ranges of those
// that have one (the kind is a pair of radio buttons).
struct TControlField {
    const char* Name;
    int TControls::*Value;
    const Experiments::TControlRange* Range;
};
constexpr TControlField ControlFields[] = {
    {"fuzziness", &TControls::Fuzziness, &Experiments::FuzzinessRange},
    {"kind", &TControls::KindIndex, nullptr},
    {"angle", &TControls::AngleDegrees, &Experiments::AngleRange},
    {"pixelSize", &TControls::PixelSize, &Experiments::PixelSizeRange},
    {"pixels", &TControls::PixelCount, &Experiments::PixelCountRange},
};

TControls ControlsOf(const val& c)
{
    TControls controls;
    for (const TControlField& field : ControlFields) controls.*field.Value = c[field.Name].as<int>();
    return controls;
}

val ValOf(const TControls& controls)
{
    val c = val::object();
    for (const TControlField& field : ControlFields) c.set(field.Name, controls.*field.Value);
    return c;
}

// What the page's widgets are set up with when the module has loaded: the
// picture's size, each control's range, and the controls as the panel opens.
val WidgetSettings()
{
    val ranges = val::object();
    for (const TControlField& field : ControlFields) {
        if (!field.Range) continue;
        val range = val::object();
        range.set("min", field.Range->Min);
        range.set("max", field.Range->Max);
        range.set("step", field.Range->Step);
        ranges.set(field.Name, range);
    }
    val settings = val::object();
    settings.set("width", Width);
    settings.set("height", Height);
    settings.set("ranges", ranges);
    settings.set("start", ValOf(TControls{}));
    return settings;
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

// A scene of many objects from its JSON text, rendered whole: {message,
// width, height, npy}, the message the command line gives after "--scene"
// when the scene is refused or faults (then no npy), empty otherwise.
val RenderScene(const std::string& text)
{
    val result = val::object();
    result.set("message", "");
    try {
        const Scene::TManyScene scene = Scene::ReadScene(text);
        Scene::CheckHeldPixels(scene.Width, scene.Height);
        const Raster::TObjectPicture picture(Scene::FuzzyObjects(scene));
        std::vector<double> densities(std::size_t(scene.Width) * std::size_t(scene.Height));
        try {
            // No threads here: the page's module is built without them.
            picture.Render(0, 0, scene.Width, scene.Height, 1, densities.data());
        } catch (const Raster::TObjectFault& fault) {
            throw Scene::SceneFault(scene, fault);
        }
        result.set("width", scene.Width);
        result.set("height", scene.Height);
        result.set("npy", Bytes(Files::EncodeNpy(scene.Width, scene.Height, densities.data())));
    } catch (const Scene::TSceneFileError& e) {
        result.set("message", std::string(e.what()));
    } catch (const Scene::TSceneError& e) {
        result.set("message", "size: " + std::string(e.what()));
    } catch (const Wiskunde::FloatingPointError& e) {
        result.set("message", std::string(e.what()));
    }
    return result;
}

}  // namespace

EMSCRIPTEN_BINDINGS(vormwaas)
{
    emscripten::function("widgetSettings", &WidgetSettings);
    emscripten::function("kernelWidth", &KernelWidth);
    emscripten::function("renderScene", &RenderScene);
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
