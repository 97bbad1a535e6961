/*
 * Turns commands and taken presses into script lines, with scriptControls_ holding what the lines
 * written so far have set.
 */
#include "Recorder.h"

#include "Script.h"

namespace Experiments {

TRecorder::TRecorder(std::string header, std::function<void(const std::string&)> write)
    : header_(std::move(header)), write_(std::move(write))
{
}

void TRecorder::Write(const std::string& lines)
{
    // The header leaves with the first lines and is empty from then on, so a session without
    // commands writes nothing.
    write_(header_ + lines);
    header_.clear();
}

void TRecorder::CommandStarts(int button, const TControls& controls, const std::string& file)
{
    // A changed control that this command does not read keeps the script's value here, so its line
    // waits for a command that reads it.
    const TControls read = ControlsSeenBy(button, controls, scriptControls_);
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
