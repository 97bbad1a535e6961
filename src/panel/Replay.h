// Replays a script of the panel's commands headless: the same experiments as
// the windows, on a picture of their size, with the controls as the panel
// starts and the same unseeded generator, so a script gives byte for byte
// the pictures that the same clicks give in the windows.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Experiment.h"
#include "raster/PictureFormats.h"

namespace Experiments {

class TRecorder;

// What a `save` line would write.
struct TSavedPicture {
    std::string Name;
    Raster::TPictureFormat Format{};
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Levels;  // gray levels, rows first
    // The densities behind the picture, rows first: the kernel's values or
    // the blur's grid when the picture is a finished render or fuzzing,
    // (255 - level) / 255 otherwise.
    std::vector<double> Densities;
    std::string Description;  // what made the picture
};

// What a `save` line named `name` writes of the shown picture.
TSavedPicture SavedPicture(const std::string& name, const Raster::TBitmap& shown, const TDensityPicture* densities);

// Writes a saved picture; throws std::runtime_error("Cannot create file
// NAME") when it cannot.
using TSaveSink = std::function<void(const TSavedPicture&)>;

struct TReplayError {
    int Line = 0;
    int ExitCode = 0;      // 2: the line is no command or not available then; 1: it failed
    std::string Message;   // "line 3: optics: no segment or triangle yet"
};

struct TReplayOptions {
    bool KeepGoing = false;  // report each error and go on, as the windows go on after a message box
    int FirstLine = 1;       // the number of the script's first line, for a script run a piece at a time
    std::function<void(const TReplayError&)> OnError;
};

// Runs every line of `script`; returns 0, or the exit code of the first
// error. Without KeepGoing, a line that is no command stops the run before
// any line has run, and any other error stops it at that line.
int RunScript(std::string_view script, const TReplayOptions& options, const TSaveSink& save);

// Runs every line of `script` on a panel that is already running, with its
// controls as `controls` holds them (and leaves them as the script set
// them); a recorder, when given, writes the lines down as the panel's own
// clicks would be. Errors as RunScript.
int RunScriptOn(TExperiment& experiment, TControls& controls, std::string_view script,
                const TReplayOptions& options, TRecorder* recorder = nullptr);

}  // namespace Experiments
