/*
 * Parses a whole script first and then runs its commands in order against a panel, either a fresh
 * headless one or one already running. RunLines holds the shared error policy: it collects parse
 * errors per line, numbers them and keeps the exit code of the first. RunCommand carries out one
 * command, and both a refusal and a failure leave it as a TReplayError still without a line
 * number. A save ends in SavedPicture, which copies the picture into plain arrays for the sink.
 */
#include "Replay.h"

#include <optional>
#include <stdexcept>

#include "Experiment.h"
#include "HeadlessPanel.h"
#include "Recorder.h"
#include "Script.h"
#include "raster/ShownText.h"
#include "wiskunde/FloatFaults.h"

namespace Experiments {

using Raster::TBitmap;

TSavedPicture SavedPicture(const std::string& name, const TBitmap& shown, const TDensityPicture* densities)
{
    TSavedPicture picture;
    picture.Name = name;
    // A name whose format is not recognised is saved as BMP.
    picture.Format = Raster::FormatOfFileName(name).value_or(Raster::TPictureFormat::Bmp);
    picture.Width = shown.Width();
    picture.Height = shown.Height();
    const std::size_t count = std::size_t(picture.Width) * std::size_t(picture.Height);
    picture.Levels.resize(count);
    // Indexes the whole picture from row 0, so it relies on the rows lying one after another in
    // memory. The red channel stands for the gray level.
    for (std::size_t i = 0; i < count; ++i) picture.Levels[i] = std::uint8_t(Raster::RedOf(shown.ScanLine(0)[i]));
    if (densities) {
        picture.Densities = densities->Values;
        picture.Description = densities->Description;
    } else {
        picture.Densities.resize(count);
        // Black gives 1, white gives 0, and level 204 gives 51 / 255 = 0.2.
        for (std::size_t i = 0; i < count; ++i) picture.Densities[i] = (255 - picture.Levels[i]) / 255.0;
        picture.Description = "gray levels as (255 - level) / 255";
    }
    return picture;
}

namespace {

// Runs one command; a failure raises TReplayError without the line.
void RunCommand(TExperiment& experiment, TControls& controls, const TScriptCommand& c, TRecorder* recorder)
{
    // Setting a control only stores the value; the recorder learns of it when a later command
    // reads it.
    if (int TControls::*control = ControlOfVerb(c.Verb)) {
        controls.*control = c.Value;
        return;
    }
    if (c.Verb == TVerb::Press) {
        const bool taken = experiment.Press(c.Button, c.At.X, c.At.Y);
        // A press the mouse definition does not take is no error, and leaves no line in the
        // record.
        if (taken && recorder) recorder->PressTaken(c.Button, c.At.X, c.At.Y);
        return;
    }
    const int button = ButtonOfVerb(c.Verb);
    // Checked before the recorder is told, so a refused command is not written down.
    const std::string reason = experiment.UnavailableReason(button);
    if (!reason.empty()) throw TReplayError{0, 2, std::string(VerbName(c.Verb)) + ": " + reason};
    const std::string file = c.File.empty() ? PictureFileName : c.File;
    // Recorded before it runs, so a command that then fails is in the record too.
    if (recorder) recorder->CommandStarts(button, controls, file);
    try {
        if (c.Verb == TVerb::Save)
            experiment.RunSavePicture(file);
        else
            experiment.Run(button, controls);
    } catch (const std::exception& error) {
        // A save's message names the script's file, outside text.
        throw TReplayError{0, 1, std::string(VerbName(c.Verb)) + ": " + Raster::Shown(error.what())};
    }
    // The points become two left presses after the command has run. With a recorder,
    // "define-circle 10 20 30 40" is therefore written as "define-circle", "press 10 20 left" and
    // "press 30 40 left".
    if (c.Points)
        for (const TPoint at : {c.Points->first, c.Points->second}) {
            const TScriptCommand press{TVerb::Press, 0, at, TMouseButton::Left, std::nullopt, {}};
            RunCommand(experiment, controls, press, recorder);
        }
}

// Holds either a command or an error, never both; blank and comment lines get no entry.
struct TParsedLine {
    int Number;
    std::optional<TScriptCommand> Command;
    std::optional<TReplayError> Error;
};

// Editors on some systems start a UTF-8 file with a byte-order mark; it is
// no part of the first line.
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

std::vector<TParsedLine> ParseScript(std::string_view script, int firstLine)
{
    if (script.substr(0, ByteOrderMark.size()) == ByteOrderMark) script.remove_prefix(ByteOrderMark.size());
    std::vector<TParsedLine> lines;
    int number = firstLine - 1;
    while (!script.empty() || number == firstLine - 1) {
        ++number;
        const std::size_t end = script.find('\n');
        const std::string_view text = script.substr(0, end);
        script.remove_prefix(end == std::string_view::npos ? script.size() : end + 1);
        try {
            if (auto command = ParseScriptLine(text, PictureWidth, PictureHeight))
                lines.push_back({number, std::move(command), std::nullopt});
        } catch (const TScriptSyntaxError& error) {
            lines.push_back({number, std::nullopt, TReplayError{number, 2, error.what()}});
        }
        if (script.empty()) break;
    }
    return lines;
}

TReplayError AtLine(TReplayError error, int line)
{
    error.Line = line;
    error.Message = "line " + std::to_string(line) + ": " + error.Message;
    return error;
}

// Without KeepGoing, a line that is no command stops the run before `start`.
template <class Start, class Run>
int RunLines(std::string_view script, const TReplayOptions& options, Start start, Run run)
{
    const std::vector<TParsedLine> lines = ParseScript(script, options.FirstLine);
    int status = 0;
    auto report = [&](const TReplayError& error) {
        // Later errors are reported but do not change the status: a 2 followed by a 1 returns 2.
        if (status == 0) status = error.ExitCode;
        if (options.OnError) options.OnError(error);
    };
    if (!options.KeepGoing) {
        for (const TParsedLine& line : lines)
            if (line.Error) {
                report(AtLine(*line.Error, line.Number));
                return status;
            }
    }
    start();
    for (const TParsedLine& line : lines) {
        try {
            // Reached only with KeepGoing, where a line that did not parse is reported in its turn
            // among the lines that run.
            if (line.Error) throw *line.Error;
            run(*line.Command);
        } catch (const TReplayError& error) {
            report(AtLine(error, line.Number));
            if (!options.KeepGoing) return status;
        }
    }
    return status;
}

}  // namespace

int RunScript(std::string_view script, const TReplayOptions& options, const TSaveSink& save)
{
    // Filled by `start`, which RunLines calls before the first command, so the lambda below can
    // dereference it.
    std::optional<THeadlessPanel> replay;
    auto start = [&] {
        replay.emplace([&save](const std::string& name, const TBitmap& shown, const TDensityPicture* densities) {
            save(SavedPicture(name, shown, densities));
        });
    };
    return RunLines(script, options, start, [&](const TScriptCommand& c) {
        RunCommand(replay->Experiment(), replay->Controls(), c, nullptr);
    });
}

int RunScriptOn(TExperiment& experiment, TControls& controls, std::string_view script,
                const TReplayOptions& options, TRecorder* recorder)
{
    return RunLines(script, options, [] {},
                    [&](const TScriptCommand& c) { RunCommand(experiment, controls, c, recorder); });
}

}  // namespace Experiments
