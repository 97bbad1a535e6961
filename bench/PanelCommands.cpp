// Every command of the panel at the panel's defaults, through the panel
// model as the windows, the replay and the page run it: the median and the
// fastest of many runs of each. The same source is built natively and to
// WebAssembly (run under node), so the two columns of docs/BENCHMARKS.md
// are the same work measured side by side.
//
//   build/bench/vormwaas_panel_bench
//   node --no-experimental-fetch build-web/bench/vormwaas_panel_bench.js
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "panel/Experiment.h"
#include "panel/HeadlessPanel.h"
#include "panel/Replay.h"
#include "raster/BmpFile.h"

namespace {

using Raster::TBitmap;


// A headless panel, as the page runs one: a save encodes the windows' BMP
// and keeps it.
struct TPanel {
    TPanel()
        : panel([this](const std::string&, const TBitmap& shown, const Experiments::TDensityPicture*) {
              saved = Raster::EncodeBmp24(shown);
          })
    {
    }
    void Script(const char* script)
    {
        Experiments::TReplayOptions options;
        options.OnError = [](const Experiments::TReplayError& e) { std::fprintf(stderr, "%s\n", e.Message.c_str()); };
        Experiments::RunScriptOn(panel.Experiment(), panel.Controls(), script, options);
    }

    Experiments::THeadlessPanel panel;
    std::vector<std::uint8_t> saved;
};

struct TCase {
    const char* Name;
    const char* Before;      // once, before the runs
    const char* BeforeEach;  // before each run, not timed
    int Button;
};

// The first shapes of a run, a circle across most of the picture, a slanted
// axis; every control at its start value.
const TCase Cases[] = {
    {"New Line Segment", "", "", Experiments::NewLineSegment},
    {"New Triangle", "", "", Experiments::NewTriangle},
    {"Do the Fuzzy Optics, Cauchy segment", "new-segment", "", Experiments::FuzzyOptics},
    {"Do the Fuzzy Optics, Cauchy triangle", "new-triangle", "", Experiments::FuzzyOptics},
    {"Do the Fuzzy Optics, Gauss segment", "new-segment\nkind gauss", "", Experiments::FuzzyOptics},
    {"Do the Fuzzy Optics, Gauss triangle", "new-triangle\nkind gauss", "", Experiments::FuzzyOptics},
    {"Using Mouse to Define", "", "", Experiments::DefineCircle},
    {"Do the Fuzzy Circle", "define-circle 61 124 261 124", "", Experiments::FuzzyCircle},
    {"Show Skewed Gaussian", "define-skewed 100 60 220 190", "", Experiments::ShowSkewed},
    {"Throw Random Pixels", "", "", Experiments::ThrowRandomPixels},
    {"Do the Pixel Fuzzying", "", "throw", Experiments::PixelFuzzying},
    {"Save Picture", "new-segment\noptics", "", Experiments::SavePicture},
};

double Milliseconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 41;
    std::printf("%-40s %10s %10s   (%d runs, ms)\n", "command", "median", "fastest", runs);
    for (const TCase& c : Cases) {
        TPanel panel;
        panel.Script(c.Before);
        std::vector<double> times;
        for (int i = 0; i < runs; ++i) {
            panel.Script(c.BeforeEach);
            const auto start = std::chrono::steady_clock::now();
            panel.panel.Experiment().Run(c.Button, panel.panel.Controls());
            times.push_back(Milliseconds(std::chrono::steady_clock::now() - start));
        }
        std::sort(times.begin(), times.end());
        std::printf("%-40s %10.3f %10.3f\n", c.Name, times[times.size() / 2], times.front());
    }
    return 0;
}
