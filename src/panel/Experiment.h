// The experiments behind the panel, free of any window framework: the ten
// commands' steps, their availability, the mouse definition of a segment and
// the raster routines that write the picture. The windows and the headless
// replay both drive one TExperiment; each supplies a THost for what only it
// can do (show a picture, run pending window messages, write a file).
//
// A command here is the part between the busy bracket's BeginBusy and
// EndBusy: the front end closes the bracket, also when a step throws.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "PanelControls.h"
#include "raster/Bitmap.h"
#include "raster/PixelFuzzMath.h"
#include "scene/Scene.h"
#include "wiskunde/RowEvaluators.h"
#include "wiskunde/Wiskunde.h"

namespace Experiments {

using Wiskunde::TRealPoint;

// The ten command buttons by number.
enum TButton : int {
    NewLineSegment = 1,
    FuzzyOptics = 2,
    NewTriangle = 3,
    ThrowRandomPixels = 4,
    DefineSkewed = 5,
    DefineCircle = 6,
    PixelFuzzying = 7,
    ShowSkewed = 8,
    FuzzyCircle = 9,
    SavePicture = 10,
};
inline constexpr int ButtonCount = 10;

// The file "Save Picture" writes, in the working directory.
inline constexpr const char* PictureFileName = "vaagbld.bmp";

// The controls a button's command reads when it starts; it sees nothing
// else of the panel. The commands and the recorder both go by this list.
using TControlField = int TControls::*;
std::span<const TControlField> ControlsReadBy(int button);
// `others` with the controls that `button`'s command reads taken from `panel`.
TControls ControlsSeenBy(int button, const TControls& panel, const TControls& others);

enum class TMouseButton { Left, Middle, Right };

// The drawing surface and the mouse definition: zero, false or empty at start.
struct TSurface {
    int PicWidth = 0;
    int PicHeight = 0;
    std::unique_ptr<Raster::TBitmap> WorkBitmap;
    Raster::TAccumGrid AccumGrid;
    double FuzzSigma = 0;
    bool MouseActive = false;
    int MouseTarget = 0;
    bool FirstClickDone = false;
    TRealPoint ClickStart{};
    TRealPoint ClickEnd{};
};

// The densities behind the shown picture when it is a finished render or
// fuzzing, rows first; what made them, in words, for exported files.
struct TDensityPicture {
    std::vector<double> Values;
    std::string Description;
};

class THost {
public:
    virtual ~THost() = default;
    // The shown picture for drawing, created with the picture's size on the
    // first access; changes show at the next paint.
    virtual Raster::TBitmap& ShownCanvas() = 0;
    virtual void ShownPictureChanged() = 0;
    // Replaces the shown picture and shows it at once.
    virtual void ShowPicture(Raster::TBitmap picture) = 0;
    // Once per row of the long loops.
    virtual void PumpMessages() = 0;
    // EndBusy: sets every button from its availability.
    virtual void ApplyAvailability() = 0;
    // Writes the shown picture (and its densities, when it has them) to the
    // file `name`; throws "Cannot create file NAME" when it cannot.
    virtual void Save(const std::string& name, const TDensityPicture* densities) = 0;
};

class TExperiment {
public:
    TExperiment(TSurface& surface, Wiskunde::KernelState& kernel, std::uint32_t& generator, THost& host);

    // --- availability ---
    bool ButtonEnabled(int button) const;
    void SetButtonEnabled(int button, bool enabled);
    bool TriangleMode() const { return triangleMode_; }
    // Why a button is unavailable, in the user's words ("no segment or
    // triangle yet"); empty while it is available.
    std::string UnavailableReason(int button) const;

    // The panel's creation: clears the picture and sets the availability at
    // start (the caller applies it).
    void Start();

    // --- the ten commands ---
    // Runs the button's command with the controls it reads taken from `panel`.
    void Run(int button, const TControls& panel);
    void RunNewLineSegment();
    void RunFuzzyOptics(const TControls& controls);
    void RunNewTriangle();
    void RunThrowRandomPixels(const TControls& controls);
    void RunDefine(int target);
    void RunPixelFuzzying(const TControls& controls);
    void RunShowSkewed(const TControls& controls);
    void RunFuzzyCircle(const TControls& controls);
    void RunSavePicture(const std::string& name);

    // A press on the picture: the mouse definition. True when it was taken.
    bool Press(TMouseButton button, int X, int Y);
    // How many presses the mouse definition still waits for: 2 after "Using
    // Mouse to Define", 1 after the first press, else 0.
    int PressesWanted() const;

    // --- the raster routines ---
    void SetFuzzSigma(double width) { surface_.FuzzSigma = width; }
    void SetMouseMode(bool active, int target);
    void ClearPicture();
    void ShowWorkBitmap();
    void RenderField(Wiskunde::TKernelKind kind);
    void RandomSegment();
    void RandomTriangle();
    void ThrowPixels(int pixelSize, int count);
    void PixelFuzz();

    const TDensityPicture* ShownDensities() const { return shownDensities_ ? &*shownDensities_ : nullptr; }

private:
    Raster::TBitmap& Canvas();
    void SetKernelWidth();
    [[noreturn]] void RenderFaultingRow(Wiskunde::TKernelKind kind, int y);
    void ShowWorkBitmap(std::optional<TDensityPicture> densities);

    TSurface& surface_;
    Wiskunde::KernelState& kernel_;
    std::uint32_t& generator_;
    THost& host_;
    std::array<bool, ButtonCount + 1> buttonEnabled_{};  // indexed 1 .. 10
    bool triangleMode_ = false;
    std::optional<TDensityPicture> shownDensities_;
};

// The scene a render command renders: the shape with the kernel, width and
// extent the panel's controls give it. Its points are the windows' kernel
// state, set by the commands that drew or defined the shape.
Scene::TScene PanelScene(Scene::TShape shape, const TControls& controls);

}  // namespace Experiments
