// Feeds arbitrary text to the script reader: every line must become a command
// or a one-line error that shows the script's own text escaped (no control
// character or stray byte reaches the terminal), without a crash, a leak or undefined behaviour, and
// every command must read back as itself from the line the recorder would
// write for it. Built for libFuzzer with clang; the small driver below runs
// the seed corpus as an ordinary test, and replays each seed as well.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <algorithm>
#include <string>

#include "panel/Replay.h"
#include "panel/Script.h"
#include "raster/ShownText.h"

namespace {

// A message as a terminal may show it: one line, every byte its own glyph.
bool Printable(const std::string& message) { return Raster::Shown(message) == message; }

bool Same(const Experiments::TScriptCommand& a, const Experiments::TScriptCommand& b)
{
    const bool points = a.Points.has_value() == b.Points.has_value() &&
                        (!a.Points || (a.Points->first.X == b.Points->first.X && a.Points->first.Y == b.Points->first.Y &&
                                       a.Points->second.X == b.Points->second.X &&
                                       a.Points->second.Y == b.Points->second.Y));
    return a.Verb == b.Verb && a.Value == b.Value && a.At.X == b.At.X && a.At.Y == b.At.Y && a.Button == b.Button &&
           a.File == b.File && points;
}

void ReadEveryLine(const std::string& script)
{
    std::size_t start = 0;
    while (start <= script.size()) {
        const std::size_t end = std::min(script.find('\n', start), script.size());
        try {
            const auto command = Experiments::ParseScriptLine(std::string_view(script).substr(start, end - start), 322, 248);
            if (command) {
                const auto again = Experiments::ParseScriptLine(Experiments::FormatScriptCommand(*command), 322, 248);
                if (!again || !Same(*command, *again)) __builtin_trap();
            }
        } catch (const Experiments::TScriptSyntaxError& e) {
            if (!Printable(e.what())) __builtin_trap();
        }
        start = end + 1;
    }
}

#ifndef VORMWAAS_LIBFUZZER
void Replay(const std::string& script)
{
    Experiments::TReplayOptions options;
    options.KeepGoing = true;
    options.OnError = [](const Experiments::TReplayError& e) {
        if (!Printable(e.Message) || (e.ExitCode != 1 && e.ExitCode != 2)) __builtin_trap();
    };
    Experiments::RunScript(script, options, [](const Experiments::TSavedPicture& p) {
        if (p.Levels.size() != p.Densities.size()) __builtin_trap();
    });
}
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ReadEveryLine(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}

#ifndef VORMWAAS_LIBFUZZER
int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            return 1;
        }
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        Replay(text);
    }
    std::printf("%d passed, 0 failed\n", argc - 1);
    return 0;
}
#endif
