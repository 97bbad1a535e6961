// The replay language: the panel's controls, buttons and presses on the
// picture, one command a line.
//
//   fuzziness N        the slider "Amount of Fuzzyness :" (FuzzinessRange)
//   kind cauchy|gauss  " Kind of Fuzzying : "
//   angle D            "Angle in Degrees :" (AngleRange)
//   pixels N           "Number of Pixels :" (PixelCountRange)
//   pixel-size N       "Pixel Size : " (PixelSizeRange)
//   new-segment, new-triangle, optics, define-circle, define-skewed,
//   circle, skewed, throw, fuzz          the buttons
//   define-circle X1 Y1 X2 Y2 (and define-skewed): the button, then left
//                      presses at the two points
//   press X Y [left|middle|right]        a press on the picture
//   save [FILE]        "Save Picture"; the format follows FILE's extension
//
// '#' starts a comment, blank lines are skipped, words are case-insensitive;
// a UTF-8 byte-order mark before the first line is skipped. A message quotes
// the script's words as Raster::Shown shows them, control characters escaped.
// The ranges are in PanelControls.h.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "Experiment.h"

namespace Experiments {

enum class TVerb {
    Fuzziness,
    Kind,
    Angle,
    Pixels,
    PixelSize,
    NewSegment,
    NewTriangle,
    Optics,
    DefineCircle,
    DefineSkewed,
    Press,
    Circle,
    Skewed,
    Throw,
    Fuzz,
    Save,
};

struct TPoint {
    int X = 0;
    int Y = 0;
};

struct TScriptCommand {
    TVerb Verb{};
    int Value = 0;                               // a control's new value
    TPoint At{};                                 // press
    TMouseButton Button = TMouseButton::Left;    // press
    std::optional<std::pair<TPoint, TPoint>> Points;  // define-* shorthand
    std::string File;                            // save; empty: the panel's file
};

// A line that is not a command: what is wrong, without the line number.
class TScriptSyntaxError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// The command of one line, nothing for a blank or comment line; a line that
// is no command raises TScriptSyntaxError ("fuzziness: 60 is out of range
// 1-50").
std::optional<TScriptCommand> ParseScriptLine(std::string_view line, int pictureWidth, int pictureHeight);

const char* VerbName(TVerb verb);
// The button a verb presses, 0 for the controls and presses.
int ButtonOfVerb(TVerb verb);
// The control a verb sets, nullptr for the buttons and presses.
int TControls::*ControlOfVerb(TVerb verb);
// The verb of a button.
TVerb VerbOfButton(int button);

// The line that ParseScriptLine reads back as `command`.
std::string FormatScriptCommand(const TScriptCommand& command);
// The lines that set the controls from `from` to `to`, in a fixed order.
std::string FormatControlChanges(const TControls& from, const TControls& to);

}  // namespace Experiments
