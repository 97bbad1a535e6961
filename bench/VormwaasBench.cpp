// Speed of the kernels, the field renderer, the brute-force blur and whole
// commands, with OpenCV's filter2D as a peer for the blur.
//
//   tools/bench.sh            (builds in Release and runs everything)
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <vector>

#include "program/Program.h"
#include "raster/GrayScale.h"
#include "raster/PixelFuzzMath.h"
#include "unit1/Unit1.h"
#include "unit2/Unit2.h"
#include "wiskunde/RowEvaluators.h"
#include "wiskunde/Wiskunde.h"

#ifdef VORMWAAS_WITH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr int W = 322, H = 248;
using Wiskunde::KernelState;
using Wiskunde::TKernelKind;
using Wiskunde::TRealPoint;

struct KernelCase {
    const char* name;
    TKernelKind kind;
    double sigma;
    void (*shape)(KernelState& k);
};

// Typical shapes: the first random segment and triangle of a run, a circle
// across most of the picture, a slanted skewed Gaussian.
void FirstSegment(KernelState& k)
{
    Wiskunde::SetSegment(k, {7.497146725654602e-08, 7.782225001603365}, {277.25760644627735, 50.24007935076952});
}
void FirstTriangle(KernelState& k)
{
    Wiskunde::SetTriangle(k, {7.497146725654602e-08, 7.782225001603365}, {277.25760644627735, 50.24007935076952},
                          {87.88064803788438, 166.57029580697417});
}
void WideCircle(KernelState& k)
{
    Wiskunde::SetSegment(k, {61, 124}, {261, 124});
    Wiskunde::SetCircle(k, 6.283185307179586);
}
void SlantedAxis(KernelState& k) { Wiskunde::SetSegment(k, {100, 60}, {220, 190}); }

const KernelCase kKernels[] = {
    {"CauchySegment", TKernelKind::CauchySegment, 1.0, FirstSegment},
    {"GaussSegment", TKernelKind::GaussSegment, 1.0, FirstSegment},
    {"CauchyTriangle", TKernelKind::CauchyTriangle, 1.0, FirstTriangle},
    {"GaussTriangle", TKernelKind::GaussTriangle, 1.0, FirstTriangle},
    {"FuzzyArc", TKernelKind::FuzzyArc, 1.0, WideCircle},
    {"SkewedGauss", TKernelKind::SkewedGauss, 10.0, SlantedAxis},
};

// The kernel alone, every pixel once, as the windows evaluate a point;
// reported per pixel.
void BM_Kernel(benchmark::State& state, const KernelCase& c)
{
    KernelState k{};
    c.shape(k);
    Wiskunde::SetSigma(k, c.sigma);
    for (auto _ : state) {
        double sum = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                sum += Wiskunde::EvaluateWritingSlot(c.kind, k, TRealPoint{double(x), double(y)});
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * W * H);
}

// The whole renderer: kernel, gray mapping, pixel writes, fault checks and
// one event pump per row, on the real main window.
void BM_RenderField(benchmark::State& state, const KernelCase& c)
{
    c.shape(Unit1::State().Kernel);
    Unit1::Experiment().SetFuzzSigma(c.sigma);
    for (auto _ : state) Unit1::Experiment().RenderField(c.kind);
    state.SetItemsProcessed(state.iterations() * W * H);
}

// A picture of thrown squares, made by the program's own routine from the
// generator's start, so every iteration and the peer see the same squares.
Raster::TBitmap ThrownSquares(int size, int count)
{
    Unit1::State().Generator = 0;
    Unit1::Experiment().ThrowPixels(size, count);
    return Unit1::State().Surface.WorkBitmap->Copy();
}

struct FuzzCase {
    const char* name;
    int size, count, slider;
};
const FuzzCase kFuzz[] = {{"default", 5, 100, 10}, {"worst", 100, 999, 50}};

Raster::TBitmap Blur(const Raster::TBitmap& thrown, double sigma, bool plain)
{
    KernelState k{};
    Wiskunde::SetSigma(k, sigma);
    const int R = Raster::FuzzRadius(sigma);
    const std::vector<double> w = Raster::WeightTable(k, R);
    Raster::TAccumGrid grid(W, H);
    for (int y = 0; y < H; ++y) (plain ? Raster::SplatRowPlain : Raster::SplatRow)(grid, thrown, y, R, w);
    Raster::TBitmap out = thrown.Copy();
    Raster::MapGrid(grid, out);
    return out;
}

void BM_Blur(benchmark::State& state, const FuzzCase& c, bool plain)
{
    const Raster::TBitmap thrown = ThrownSquares(c.size, c.count);
    for (auto _ : state) benchmark::DoNotOptimize(Blur(thrown, c.slider * 0.1, plain));
}

// PixelFuzz itself on the main window, pumps included.
void BM_PixelFuzz(benchmark::State& state, const FuzzCase& c)
{
    Unit1::Experiment().SetFuzzSigma(c.slider * 0.1);
    for (auto _ : state) {
        state.PauseTiming();
        ThrownSquares(c.size, c.count);  // the fuzz replaces its input
        state.ResumeTiming();
        Unit1::Experiment().PixelFuzz();
    }
}

#ifdef VORMWAAS_WITH_OPENCV
// The same blur done by OpenCV: sources as 1.0, the truncated separable
// Gaussian as a full 2D kernel, zero outside the picture.
Raster::TBitmap OpenCvBlur(const Raster::TBitmap& thrown, double sigma)
{
    KernelState k{};
    Wiskunde::SetSigma(k, sigma);
    const int R = Raster::FuzzRadius(sigma);
    const std::vector<double> w = Raster::WeightTable(k, R);
    cv::Mat kernel(2 * R + 1, 2 * R + 1, CV_64F);
    for (int i = 0; i <= 2 * R; ++i)
        for (int j = 0; j <= 2 * R; ++j) kernel.at<double>(i, j) = w[i] * w[j];
    cv::Mat src(H, W, CV_64F), dst;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) src.at<double>(y, x) = thrown.Pixel(x, y) != Raster::clWhite ? 1.0 : 0.0;
    cv::filter2D(src, dst, CV_64F, kernel, cv::Point(-1, -1), 0, cv::BORDER_CONSTANT);
    Raster::TBitmap out = thrown.Copy();
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) out.SetPixel(x, y, Raster::DensityToGray(dst.at<double>(y, x)));
    return out;
}

void BM_OpenCvBlur(benchmark::State& state, const FuzzCase& c)
{
    const Raster::TBitmap thrown = ThrownSquares(c.size, c.count);
    int differing = 0;
    const Raster::TBitmap ours = Blur(thrown, c.slider * 0.1, false), theirs = OpenCvBlur(thrown, c.slider * 0.1);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) differing += ours.Pixel(x, y) != theirs.Pixel(x, y);
    state.counters["pixels_differing"] = differing;  // equal work: expected 0
    for (auto _ : state) benchmark::DoNotOptimize(OpenCvBlur(thrown, c.slider * 0.1));
}
#endif

// From the button's click to the picture shown, at the panel's defaults.
void ClickButton(int number) { QTest::mouseClick(Unit2::Form2->ButtonNumber(number), Qt::LeftButton); }

void DefineWithMouse(int armButton)
{
    ClickButton(armButton);
    QTest::mouseClick(Unit1::Form1->Image1, Qt::LeftButton, Qt::NoModifier, QPoint(61, 124));
    QTest::mouseClick(Unit1::Form1->Image1, Qt::LeftButton, Qt::NoModifier, QPoint(261, 124));
}

void BM_Command(benchmark::State& state, std::function<void()> prepare, int command)
{
    for (auto _ : state) {
        state.PauseTiming();
        if (prepare) prepare();
        state.ResumeTiming();
        ClickButton(command);
    }
}

void RegisterAll()
{
    for (const KernelCase& c : kKernels) {
        benchmark::RegisterBenchmark((std::string("Kernel/") + c.name).c_str(), BM_Kernel, c)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("RenderField/") + c.name).c_str(), BM_RenderField, c)
            ->Unit(benchmark::kMillisecond);
    }
    for (const FuzzCase& c : kFuzz) {
        benchmark::RegisterBenchmark((std::string("Blur/plain/") + c.name).c_str(), BM_Blur, c, true)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("Blur/ours/") + c.name).c_str(), BM_Blur, c, false)
            ->Unit(benchmark::kMillisecond);
#ifdef VORMWAAS_WITH_OPENCV
        benchmark::RegisterBenchmark((std::string("Blur/opencv/") + c.name).c_str(), BM_OpenCvBlur, c)
            ->Unit(benchmark::kMillisecond);
#endif
        benchmark::RegisterBenchmark((std::string("PixelFuzz/") + c.name).c_str(), BM_PixelFuzz, c)
            ->Unit(benchmark::kMillisecond);
    }
    struct CommandCase {
        const char* name;
        std::function<void()> prepare;
        int command;
    };
    const CommandCase commands[] = {
        {"NewLineSegment", nullptr, 1},
        {"NewTriangle", nullptr, 3},
        {"FuzzyOptics(segment)", [] { ClickButton(1); }, 2},
        {"FuzzyOptics(triangle)", [] { ClickButton(3); }, 2},
        {"UsingMouseToDefine", nullptr, 6},
        {"FuzzyCircle", [] { DefineWithMouse(6); }, 9},
        {"SkewedGaussian", [] { DefineWithMouse(5); }, 8},
        {"ThrowRandomPixels", nullptr, 4},
        {"PixelFuzzying", [] { ClickButton(4); }, 7},
        {"SavePicture", nullptr, 10},
    };
    for (const CommandCase& c : commands)
        benchmark::RegisterBenchmark((std::string("Command/") + c.name).c_str(), BM_Command, c.prepare, c.command)
            ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Program::CreateForms(app);
    RegisterAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Program::DestroyForms();
    return 0;
}
