#include "Run.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "Progress.h"
#include "files/DifferenceMap.h"
#include "raster/Comparison.h"
#include "files/AtomicFile.h"
#include "files/PictureFiles.h"
#include "panel/Replay.h"
#include "raster/FieldRender.h"
#include "raster/PixelFuzzMath.h"
#include "raster/SliderScales.h"
#include "wiskunde/FloatFaults.h"

namespace Render {

using Wiskunde::TRealPoint;

namespace {

std::string WidthFlag(const TRequest& r) { return r.Sigma ? "--sigma" : "--fuzziness"; }

std::string ReadScript(const std::string& path)
{
    if (path == "-") return {std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    std::ifstream in(path, std::ios::binary);
    if (!in) throw TUsageError("cannot read script '" + path + "'");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string SizeText(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

// Gray levels are made only when a gray file is asked for.
bool WantsLevels(const std::vector<TOutput>& outputs)
{
    for (const TOutput& o : outputs)
        if (!Raster::HoldsDensities(o.Format)) return true;
    return false;
}

void WriteOutputs(const TRequest& r, int width, int height, const std::vector<double>& densities,
                  const std::string& description)
{
    std::vector<std::uint8_t> levels;
    if (WantsLevels(r.Outputs)) {
        levels.resize(densities.size());
        Raster::ForEachRow(height, Raster::ThreadCount(r.Threads), [&](int y) {
            const std::size_t at = std::size_t(y) * std::size_t(width);
            Raster::GrayLevels(densities.data() + at, std::size_t(width), levels.data() + at);
        });
    }
    const Files::TPictureData data{width, height, levels.data(), densities.data(), description};
    for (const TOutput& o : r.Outputs) {
        try {
            Files::WritePicture(o.Path, o.Format, data);
        } catch (const Files::TCannotCreateFile& e) {
            throw TRunError(e.what());
        }
    }
}

template <class Steps>
auto FaultsNamed(const std::string& flag, Steps steps)
{
    try {
        return steps();
    } catch (const Wiskunde::FloatingPointError& e) {
        throw TRunError(flag + ": " + e.what());
    }
}

}  // namespace

int RunScriptRequest(const TRequest& r)
{
    const std::string script = ReadScript(*r.Script);
    Experiments::TReplayOptions options;
    options.KeepGoing = r.KeepGoing;
    options.OnError = [](const Experiments::TReplayError& e) {
        std::fprintf(stderr, "vormwaas-render: %s\n", e.Message.c_str());
    };
    return Experiments::RunScript(script, options, [](const Experiments::TSavedPicture& p) {
        Files::WritePicture(p.Name, p.Format, {p.Width, p.Height, p.Levels.data(), p.Densities.data(), p.Description});
    });
}

void SetSceneShape(Wiskunde::KernelState& s, const TScene& scene)
{
    const std::vector<double>& n = scene.Numbers;
    switch (scene.Shape) {
    case TShape::Segment:
    case TShape::Skewed: Wiskunde::SetSegment(s, {n[0], n[1]}, {n[2], n[3]}); break;
    case TShape::Triangle: Wiskunde::SetTriangle(s, {n[0], n[1]}, {n[2], n[3]}, {n[4], n[5]}); break;
    case TShape::Arc:
        Wiskunde::SetSegment(s, {n[0], n[1]}, {n[2], n[3]});
        Wiskunde::SetCircle(s, Raster::RadiansOfDegrees(ArcDegrees(scene)));
        break;
    }
}

double ArcDegrees(const TScene& scene) { return scene.Numbers.size() > 4 ? scene.Numbers[4] : 360.0; }

Wiskunde::KernelState SceneState(const TRequest& r)
{
    Wiskunde::KernelState s{};
    FaultsNamed(WidthFlag(r), [&] { Wiskunde::SetSigma(s, r.KernelWidth()); });
    const TScene& scene = *r.Scene;
    const double degrees = ArcDegrees(scene);
    if (scene.Shape == TShape::Arc && (degrees < 0 || degrees > 360))
        throw TUsageError("--arc: " + Raster::ShortestDouble(degrees) + " degrees is out of range 0-360");
    FaultsNamed(scene.Flag, [&] { SetSceneShape(s, scene); });
    return s;
}

int RunSceneRequest(const TRequest& r)
{
    const Wiskunde::KernelState s = SceneState(r);
    const Wiskunde::TKernelKind kind = r.Scene->Kind();
    std::vector<double> densities(std::size_t(r.Width) * std::size_t(r.Height));
    std::atomic<long> rows{0};
    try {
        TProgress progress("rendering", rows, r.Height);
        Raster::RenderDensities(kind, s, r.Width, r.Height, r.Threads, densities.data(), &rows);
    } catch (const Wiskunde::FloatingPointError& e) {
        throw TRunError(r.Scene->Flag + ": " + e.what());
    }
    WriteOutputs(r, r.Width, r.Height, densities, Raster::DescribeField(kind, s) + ", size " + SizeText(r.Width, r.Height));
    return 0;
}

int RunFuzzRequest(const TRequest& r)
{
    Raster::TBitmap picture;
    try {
        picture = Files::ReadPicture(*r.FuzzInput);
    } catch (const Files::TUnreadablePicture& e) {
        throw TUsageError(std::string("--fuzz: ") + e.what());
    }
    const double sigma = r.KernelWidth();
    if (sigma > Raster::LargestFuzzWidth)
        throw TUsageError(WidthFlag(r) + ": the brute-force blur takes widths up to 100 pixels");
    Wiskunde::KernelState s{};
    FaultsNamed(WidthFlag(r), [&] { Wiskunde::SetSigma(s, sigma); });
    const int R = Raster::FuzzRadius(sigma);
    const std::vector<double> w = FaultsNamed(WidthFlag(r), [&] { return Raster::WeightTable(s, R); });
    Raster::TAccumGrid grid(picture.Width(), picture.Height());
    std::atomic<long> rows{0};
    {
        TProgress progress("blurring", rows, picture.Height());
        for (int y = 0; y < picture.Height(); ++y, ++rows) Raster::SplatRow(grid, picture, y, R, w);
    }
    WriteOutputs(r, picture.Width(), picture.Height(), grid.RowsFirst(),
                 Raster::DescribeFuzz(sigma) + ", input " + *r.FuzzInput);
    return 0;
}

namespace {

void PrintTable(const Raster::TComparison& c)
{
    std::printf("%-22s %16s %16s\n", "brute force - closed", "all pixels", "within 2 sigma");
    auto row = [](const char* name, double all, double near) { std::printf("%-22s %16.6g %16.6g\n", name, all, near); };
    row("largest |difference|", c.All.MaxAbsDifference, c.NearOutline.MaxAbsDifference);
    auto at = [](const Raster::TComparisonFigures& f) {
        char text[32];
        std::snprintf(text, sizeof text, "(%d, %d)", f.MaxX, f.MaxY);
        return std::string(text);
    };
    std::printf("%-22s %16s %16s\n", "  at (x, y)", at(c.All).c_str(), at(c.NearOutline).c_str());
    row("rms difference", c.All.RmsDifference, c.NearOutline.RmsDifference);
    row("mass, closed form", c.All.MassClosedForm, c.NearOutline.MassClosedForm);
    row("mass, brute force", c.All.MassBruteForce, c.NearOutline.MassBruteForce);
    row("mass ratio", c.All.MassRatio, c.NearOutline.MassRatio);
    std::printf("splat radius R = %d, weight sum S = %.9f, S^2 = %.9f, %ld outline pixels\n", c.Radius, c.WeightSum,
                c.WeightSum * c.WeightSum, c.OutlinePixels);
}

void WriteComparison(const TRequest& r, const Raster::TComparison& c, const std::string& description)
{
    try {
        for (const TOutput& o : r.Outputs) {
            if (o.Format == Raster::TPictureFormat::Png)
                Files::WriteFileAtomically(o.Path, Files::EncodeDifferencePng(c.Width, c.Height, c.Difference.data(),
                                                                              "brute force - closed form: " + description));
            else
                Files::WritePicture(o.Path, o.Format,
                                    {c.Width, c.Height, nullptr, c.Difference.data(),
                                     "brute force - closed form: " + description});
        }
        if (r.Report) {
            const std::string json = Raster::ReportJson(c, description, Files::ProgramSignature());
            Files::WriteFileAtomically(*r.Report, std::vector<std::uint8_t>(json.begin(), json.end()));
        }
    } catch (const Files::TCannotCreateFile& e) {
        throw TRunError(e.what());
    }
}

}  // namespace

int RunCompareRequest(const TRequest& r)
{
    const Wiskunde::KernelState s = SceneState(r);
    const Wiskunde::TKernelKind kind = r.Scene->Kind();
    Raster::TComparison c;
    try {
        c = Raster::Compare(kind, s, r.Width, r.Height, r.Threads);
    } catch (const Raster::TNoBruteForceCounterpart& e) {
        throw TUsageError(std::string("--compare: ") + e.what());
    } catch (const Wiskunde::FloatingPointError& e) {
        throw TRunError(r.Scene->Flag + ": " + e.what());
    }
    const std::string description = Raster::DescribeField(kind, s) + ", size " + SizeText(r.Width, r.Height);
    WriteComparison(r, c, description);
    PrintTable(c);
    return 0;
}

}  // namespace Render
