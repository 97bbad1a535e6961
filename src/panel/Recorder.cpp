#include "Recorder.h"

#include "Script.h"

namespace Experiments {
namespace {

// The controls that a button's command reads when it starts; the others
// keep the script's values, so no line is written for them.
TControls ReadBy(int button, const TControls& panel, const TControls& script)
{
    TControls read = script;
    switch (button) {
    case FuzzyOptics:
        read.Fuzziness = panel.Fuzziness;
        read.KindIndex = panel.KindIndex;
        break;
    case FuzzyCircle:
        read.Fuzziness = panel.Fuzziness;
        read.AngleDegrees = panel.AngleDegrees;
        break;
    case ShowSkewed:
    case PixelFuzzying: read.Fuzziness = panel.Fuzziness; break;
    case ThrowRandomPixels:
        read.PixelSize = panel.PixelSize;
        read.PixelCount = panel.PixelCount;
        break;
    default: break;
    }
    return read;
}

}  // namespace

TRecorder::TRecorder(std::string header, std::function<void(const std::string&)> write)
    : header_(std::move(header)), write_(std::move(write))
{
}

void TRecorder::Write(const std::string& lines)
{
    write_(header_ + lines);
    header_.clear();
}

void TRecorder::CommandStarts(int button, const TControls& controls, const std::string& file)
{
    const TControls read = ReadBy(button, controls, scriptControls_);
    std::string lines = FormatControlChanges(scriptControls_, read);
    scriptControls_ = read;
    TScriptCommand command;
    command.Verb = VerbOfButton(button);
    if (button == SavePicture) command.File = file;
    lines += FormatScriptCommand(command) + "\n";
    Write(lines);
}

void TRecorder::PressTaken(TMouseButton button, int X, int Y)
{
    TScriptCommand press;
    press.Verb = TVerb::Press;
    press.At = {X, Y};
    press.Button = button;
    Write(FormatScriptCommand(press) + "\n");
}

std::string TRecorder::Header(const std::string& signature, const std::string& utcTime)
{
    return "# " + signature + ", a session recorded at " + utcTime +
           "\n# Replay it with: vormwaas-render --script THIS-FILE --keep-going\n";
}

}  // namespace Experiments
