/*
 * Turns lines of script text into commands and commands back into text, with the table Verbs
 * serving both directions. ParseScriptLine cuts off the comment, splits the rest into words, looks
 * up the first one in the table and checks the arguments that verb takes; a bad argument ends the
 * parse with a TScriptSyntaxError. FormatScriptCommand writes the spelling the parser reads, and
 * FormatControlChanges uses it to write the difference between two control states. No state is
 * kept between calls, and no command is carried out here.
 */
#include "Script.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <vector>

#include "raster/PictureFormats.h"
#include "raster/ShownText.h"

namespace Experiments {
namespace {

// A verb, the button it presses and, for a control, the control it sets
// (PanelControls), whose word the verb is.
struct TVerbInfo {
    TVerb Verb;
    const char* Name;
    int Button = 0;
    // Null for buttons and presses; ParseScriptLine and the formatting functions branch on this to
    // tell a control from the rest.
    const TControlInfo* Control = nullptr;
};
// Takes the verb's word from the control's own entry, so that the script and the control table
// cannot drift apart.
constexpr TVerbInfo ControlVerb(TVerb verb, int TControls::*value)
{
    const TControlInfo& control = ControlOf(value);
    return {verb, control.Word, 0, &control};
}
// Every TVerb needs a row here, because InfoOf dereferences its search result unchecked. The row
// order is also the order in which FormatControlChanges writes its lines.
constexpr TVerbInfo Verbs[] = {
    ControlVerb(TVerb::Fuzziness, &TControls::Fuzziness),
    ControlVerb(TVerb::Kind, &TControls::KindIndex),
    ControlVerb(TVerb::Angle, &TControls::AngleDegrees),
    ControlVerb(TVerb::Pixels, &TControls::PixelCount),
    ControlVerb(TVerb::PixelSize, &TControls::PixelSize),
    {TVerb::NewSegment, "new-segment", NewLineSegment},
    {TVerb::NewTriangle, "new-triangle", NewTriangle},
    {TVerb::Optics, "optics", FuzzyOptics},
    {TVerb::DefineCircle, "define-circle", DefineCircle},
    {TVerb::DefineSkewed, "define-skewed", DefineSkewed},
    {TVerb::Press, "press"},
    {TVerb::Circle, "circle", FuzzyCircle},
    {TVerb::Skewed, "skewed", ShowSkewed},
    {TVerb::Throw, "throw", ThrowRandomPixels},
    {TVerb::Fuzz, "fuzz", PixelFuzzying},
    {TVerb::Save, "save", SavePicture},
};

// Fields not set here keep their defaults: left button, no points, empty file name.
TScriptCommand CommandOf(TVerb verb, int value = 0)
{
    TScriptCommand c;
    c.Verb = verb;
    c.Value = value;
    return c;
}

std::string Lower(std::string_view s)
{
    std::string out(s);
    // The cast matters for bytes above 127, as in UTF-8 text: std::tolower is undefined for a
    // negative char.
    for (char& c : out) c = char(std::tolower((unsigned char)c));
    return out;
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && std::isspace((unsigned char)s.front())) s.remove_prefix(1);
    while (!s.empty() && std::isspace((unsigned char)s.back())) s.remove_suffix(1);
    return s;
}

// The words are views into the caller's text and hold only as long as it does. Trimming before
// each word makes a run of spaces count as one separator.
std::vector<std::string_view> Words(std::string_view s)
{
    std::vector<std::string_view> words;
    while (true) {
        s = Trim(s);
        if (s.empty()) return words;
        std::size_t end = 0;
        while (end < s.size() && !std::isspace((unsigned char)s[end])) ++end;
        words.push_back(s.substr(0, end));
        s.remove_prefix(end);
    }
}

[[noreturn]] void Fail(std::string_view verb, const std::string& what)
{
    throw TScriptSyntaxError(std::string(verb) + ": " + what);
}

// A whole number in [range.Min, range.Max]; "nan", "1e3" and "2.5" are not.
int Number(std::string_view verb, std::string_view word, TControlRange range, const char* what)
{
    int value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    const bool whole = end == word.data() + word.size();
    // A number too large for an int is out of any range.
    const long long seen = error == std::errc::result_out_of_range ? LLONG_MAX : value;
    if (whole && (error == std::errc{} || error == std::errc::result_out_of_range))
        if (const std::string problem = RangeProblem(word, seen, range.Min, range.Max); !problem.empty())
            Fail(verb, std::string(what) + " " + problem);
    if (error != std::errc{} || !whole)
        Fail(verb, std::string(what) + " " + Raster::Quoted(word) + " is not a whole number");
    return value;
}

// The limits count arguments only, without the verb at words[0]. The list must not be empty, or
// the subtraction would wrap around; ParseScriptLine returns early on a blank line.
void ExpectWords(std::string_view verb, const std::vector<std::string_view>& words, std::size_t low, std::size_t high,
                 const char* usage)
{
    const std::size_t given = words.size() - 1;
    if (given < low || given > high) Fail(verb, std::string("expected ") + usage);
}

TPoint PointOf(std::string_view verb, std::string_view x, std::string_view y, int width, int height)
{
    // The upper limits are exclusive sizes made inclusive: a width of 200 allows x from 0 to 199.
    // Braces evaluate left to right, so a bad x is reported before a bad y.
    return {Number(verb, x, {0, width - 1}, "x"), Number(verb, y, {0, height - 1}, "y")};
}

TMouseButton ButtonOfWord(std::string_view verb, std::string_view word)
{
    const std::string w = Lower(word);
    if (w == "left") return TMouseButton::Left;
    if (w == "middle") return TMouseButton::Middle;
    if (w == "right") return TMouseButton::Right;
    Fail(verb, "button " + Raster::Quoted(word) + " is not left, middle or right");
}

const TVerbInfo& InfoOf(TVerb verb) { return *std::find_if(std::begin(Verbs), std::end(Verbs), [verb](auto& i) { return i.Verb == verb; }); }

TScriptCommand ParseControl(TVerb verb, std::string_view name, const std::vector<std::string_view>& words)
{
    TScriptCommand c = CommandOf(verb);
    // The kind is given as a word and stored as its index; the other controls take a number within
    // their own range.
    if (verb == TVerb::Kind) {
        const std::string kinds = KindWords(" or ");
        ExpectWords(name, words, 1, 1, kinds.c_str());
        c.Value = KindIndexOfWord(Lower(words[1]));
        if (c.Value < 0) Fail(name, Raster::Quoted(words[1]) + " is not " + kinds);
        return c;
    }
    ExpectWords(name, words, 1, 1, "one whole number");
    c.Value = Number(name, words[1], *InfoOf(verb).Control->Range, "value");
    return c;
}

}  // namespace

const char* VerbName(TVerb verb) { return InfoOf(verb).Name; }
int ButtonOfVerb(TVerb verb) { return InfoOf(verb).Button; }
int TControls::*ControlOfVerb(TVerb verb)
{
    const TControlInfo* control = InfoOf(verb).Control;
    return control ? control->Value : nullptr;
}

TVerb VerbOfButton(int button)
{
    for (const TVerbInfo& i : Verbs)
        if (i.Button == button) return i.Verb;
    throw std::invalid_argument("no verb for button " + std::to_string(button));
}

std::optional<TScriptCommand> ParseScriptLine(std::string_view line, int width, int height)
{
    // This comes before any splitting, so a file name after save also ends at a '#'.
    line = line.substr(0, line.find('#'));
    const std::vector<std::string_view> words = Words(line);
    if (words.empty()) return std::nullopt;
    const std::string name = Lower(words[0]);
    const auto info = std::find_if(std::begin(Verbs), std::end(Verbs), [&](auto& i) { return name == i.Name; });
    // Quotes the word as the user typed it, not the lowered copy used for the lookup.
    if (info == std::end(Verbs)) throw TScriptSyntaxError("unknown command " + Raster::Quoted(words[0]));
    const TVerb verb = info->Verb;
    if (info->Control) return ParseControl(verb, name, words);
    switch (verb) {
    case TVerb::Press: {
        ExpectWords(name, words, 2, 3, "X Y [left|middle|right]");
        TScriptCommand c = CommandOf(verb);
        c.At = PointOf(name, words[1], words[2], width, height);
        // Without a third argument the button stays at its default, left.
        if (words.size() == 4) c.Button = ButtonOfWord(name, words[3]);
        return c;
    }
    case TVerb::DefineCircle:
    case TVerb::DefineSkewed: {
        // Only zero or four arguments will do, which a low and high limit for ExpectWords could
        // not express.
        if (words.size() != 1 && words.size() != 5) Fail(name, "expected nothing or X1 Y1 X2 Y2");
        TScriptCommand c = CommandOf(verb);
        if (words.size() == 5)
            c.Points = {PointOf(name, words[1], words[2], width, height),
                        PointOf(name, words[3], words[4], width, height)};
        return c;
    }
    case TVerb::Save: {
        // The file name is the rest of the line, spaces and all.
        TScriptCommand c = CommandOf(verb);
        // The inner Trim puts the verb at the front, so dropping its length leaves the name: "
        // save  my pic.bmp" becomes "save  my pic.bmp" and then "my pic.bmp".
        const std::string_view rest = Trim(Trim(line).substr(words[0].size()));
        c.File = std::string(rest);
        // An unknown extension is refused while parsing; an empty name is accepted and means the
        // panel's file.
        if (!c.File.empty() && !Raster::FormatOfFileName(c.File))
            Fail(name, Raster::UnknownFormatMessage(c.File));
        return c;
    }
    default: ExpectWords(name, words, 0, 0, "no arguments"); return CommandOf(verb);
    }
}

std::string FormatScriptCommand(const TScriptCommand& c)
{
    const std::string name = VerbName(c.Verb);
    // An index outside KindItems is written as the Cauchy word, which keeps the array access in
    // bounds.
    if (c.Verb == TVerb::Kind)
        return name + " " + KindItems[c.Value >= 0 && c.Value < int(std::size(KindItems)) ? c.Value : CauchyIndex].Word;
    if (InfoOf(c.Verb).Control) return name + " " + std::to_string(c.Value);
    switch (c.Verb) {
    case TVerb::Press: {
        const char* button = c.Button == TMouseButton::Left ? "left" : c.Button == TMouseButton::Middle ? "middle" : "right";
        // The button is always written out, even the default left.
        return name + " " + std::to_string(c.At.X) + " " + std::to_string(c.At.Y) + " " + button;
    }
    case TVerb::DefineCircle:
    case TVerb::DefineSkewed:
        if (!c.Points) return name;
        return name + " " + std::to_string(c.Points->first.X) + " " + std::to_string(c.Points->first.Y) + " " +
               std::to_string(c.Points->second.X) + " " + std::to_string(c.Points->second.Y);
    case TVerb::Save: return c.File.empty() ? name : name + " " + c.File;
    default: return name;
    }
}

// Compares each control through its member pointer. If only the angle went from 30 to 45, the
// result is the single line "angle 45"; equal states give an empty string.
std::string FormatControlChanges(const TControls& from, const TControls& to)
{
    std::string lines;
    for (const TVerbInfo& i : Verbs)
        if (i.Control && from.*i.Control->Value != to.*i.Control->Value)
            lines += FormatScriptCommand(CommandOf(i.Verb, to.*i.Control->Value)) + "\n";
    return lines;
}

}  // namespace Experiments
