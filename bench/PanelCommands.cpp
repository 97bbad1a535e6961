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
#include "panel/Replay.h"
#include "raster/BmpFile.h"

namespace {

using Experiments::TControls;
using Raster::TBitmap;

constexpr int W = Experiments::PictureWidth, H = Experiments::PictureHeight;

// As the page's host: the shown picture in memory, a save encoded as the
// windows' BMP and kept.
class TBenchHost : public Experiments::THost {
public:
    TBitmap& ShownCanvas() override { return shown_; }
    void ShownPictureChanged() override {}
    void ShowPicture(TBitmap picture) override { shown_ = std::move(picture); }
    void PumpMessages() override {}
    void ApplyAvailability() override {}
    void Save(const std::string&, const Experiments::TDensityPicture*) override { saved_ = Raster::EncodeBmp24(shown_); }

private:
    TBitmap shown_{W, H};
    std::vector<std::uint8_t> saved_;
};

struct TPanel {
    TPanel() : experiment(surface, kernel, generator, host)
    {
        surface.PicWidth = W;
        surface.PicHeight = H;
        surface.WorkBitmap = std::make_unique<TBitmap>(W, H);
        surface.AccumGrid.Resize(W, H);
        experiment.Start();
    }
    void Script(const char* script)
    {
        Experiments::TReplayOptions options;
        options.OnError = [](const Experiments::TReplayError& e) { std::fprintf(stderr, "%s\n", e.Message.c_str()); };
        Experiments::RunScriptOn(experiment, controls, script, options);
    }

    Experiments::TSurface surface;
    Wiskunde::KernelState kernel{};
    std::uint32_t generator = 0;
    TBenchHost host;
    Experiments::TExperiment experiment;
    TControls controls;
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
            panel.experiment.Run(c.Button, panel.controls);
            times.push_back(Milliseconds(std::chrono::steady_clock::now() - start));
        }
        std::sort(times.begin(), times.end());
        std::printf("%-40s %10.3f %10.3f\n", c.Name, times[times.size() / 2], times.front());
    }
    return 0;
}
