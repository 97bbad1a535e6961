// The session recorder: writes a panel session down in the replay language
// as it happens, whichever front end drives the panel (the windows, the page,
// a script run on a running panel): every command button that runs, every
// press on the picture that the mouse definition takes, and just before a
// command the controls it reads (ControlsReadBy), where they differ from what
// the script last set. Replayed headless, the lines give the session's
// pictures and errors again.
#pragma once

#include <functional>
#include <string>

#include "Experiment.h"

namespace Experiments {

class TRecorder {
public:
    // `write` receives whole lines, each ending in a newline; `header` comes
    // before the first of them.
    TRecorder(std::string header, std::function<void(const std::string&)> write);

    // The button's command is about to run with the panel's controls; a
    // save writes `file`.
    void CommandStarts(int button, const TControls& controls, const std::string& file = PictureFileName);
    void PressTaken(TMouseButton button, int X, int Y);

    // "# Vormwaas 1.1.0, a session recorded on 2026-12-16 at 01:02:03 UTC", ...
    static std::string Header(const std::string& signature, const std::string& utcTime);

private:
    void Write(const std::string& lines);

    std::string header_;
    std::function<void(const std::string&)> write_;
    TControls scriptControls_;  // as the script has set them: the panel's start values at first
};

}  // namespace Experiments
