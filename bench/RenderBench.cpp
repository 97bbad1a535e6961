// Speed of the headless core: a row evaluator against the kernel called per
// pixel, whole 4096 x 4096 pictures of densities on 1 and 2 threads (and the
// Gauss segment at 8192 x 8192), the brute-force blur of a 4096 x 4096
// picture, the vector exp of the Gauss rows, and the program's own exp, log
// and atan against the C library's.
//
//   tools/bench.sh --benchmark_filter='Row|Picture|Exp|Elementary'
#include <benchmark/benchmark.h>

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "BenchShapes.h"
#include "wiskunde/VectorRows.h"
#include "raster/FieldRender.h"
#include "raster/ObjectRender.h"
#include "wiskunde/Elementary.h"
#include "raster/PixelFuzzMath.h"
#include "raster/RandomSquares.h"
#include "wiskunde/RowEvaluators.h"
#include "wiskunde/VectorExp.h"

namespace {

using Wiskunde::KernelState;
using Wiskunde::TKernelKind;

using BenchShapes::ShapeFor;

// Per pixel over a window-sized picture: the kernel called for each pixel
// (no unit), or the row evaluator on a vector unit.
void BM_Row(benchmark::State& state, TKernelKind kind, std::optional<Wiskunde::TVectorUnit> unit)
{
    if (unit && !Wiskunde::VectorUnitAvailable(*unit)) return state.SkipWithError("no such unit here");
    constexpr int W = 322, H = 248;
    const KernelState s = ShapeFor(kind, W, H);
    std::vector<double> row(W);
    for (auto _ : state) {
        for (int y = 0; y < H; ++y) {
            if (unit)
                Wiskunde::EvaluateRowUsing(*unit, kind, s, y, 0, W, row.data());
            else
                for (int x = 0; x < W; ++x) row[std::size_t(x)] = Wiskunde::Evaluate(kind, s, {double(x), double(y)});
            benchmark::DoNotOptimize(row.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * W * H);
}

// A whole picture of densities, the headless renderer's work before its
// files; real time, since the threads are the point.
void BM_Picture(benchmark::State& state, TKernelKind kind)
{
    const int side = int(state.range(0)), threads = int(state.range(1));
    const KernelState s = ShapeFor(kind, side, side);
    std::vector<double> densities(std::size_t(side) * std::size_t(side));
    for (auto _ : state) {
        Raster::RenderDensities(kind, s, side, side, threads, densities.data());
        benchmark::DoNotOptimize(densities.data());
    }
    state.SetItemsProcessed(state.iterations() * side * side);
}

// A scene's picture of side x side on one thread, `itemsPerPixel` items a
// pixel.
void RenderOnOneThread(benchmark::State& state, int side, std::vector<Raster::TFuzzyObject> scene,
                       std::int64_t itemsPerPixel)
{
    const Raster::TObjectPicture picture(std::move(scene));
    std::vector<double> densities(std::size_t(side) * std::size_t(side));
    for (auto _ : state) {
        picture.Render(0, 0, side, side, 1, densities.data());
        benchmark::DoNotOptimize(densities.data());
    }
    state.SetItemsProcessed(state.iterations() * side * side * itemsPerPixel);
}

// A scene of Cauchy segments, every one reaching every pixel, on one thread:
// the fold's cost beside the rows'. Items are pixels times objects, to set
// beside Row/CauchySegment/row's pixels, which run at the divider's floor.
void BM_CauchyScene(benchmark::State& state)
{
    const int side = int(state.range(0)), objects = int(state.range(1));
    std::vector<Raster::TFuzzyObject> scene;
    for (int k = 0; k < objects; ++k) {
        Raster::TFuzzyObject o{TKernelKind::CauchySegment, {}, {}, false, 1.0 + k % 3};
        Wiskunde::SetSigma(o.State, 2);
        Wiskunde::SetSegment(o.State, {10.0 + 7 * k, 20.0 + 5 * k}, {300.0 - 3 * k, 90.0 + 11 * k});
        scene.push_back(o);
    }
    RenderOnOneThread(state, side, std::move(scene), objects);
}

// Gauss segments as bench/peers_bench.py draws them (sigma 2, lengths 10 to
// 100 pixels, at places and angles spread by the golden ratio), on one
// thread: the Gauss rows where the scene figures spend their time. Items
// are pixels.
void BM_GaussScene(benchmark::State& state)
{
    const int side = int(state.range(0)), objects = int(state.range(1));
    std::vector<Raster::TFuzzyObject> scene;
    for (int k = 0; k < objects; ++k) {
        const auto spread = [k](double step) { return double(k) * step - std::floor(double(k) * step); };
        const double length = 10 + 90 * spread(0.6180339887498949);
        const double angle = 6.283185307179586 * spread(0.7548776662466927);
        const Wiskunde::TRealPoint a{20 + (side - 40) * spread(0.5698402909980532),
                                     20 + (side - 40) * spread(0.3247179572447460)};
        Raster::TFuzzyObject o{TKernelKind::GaussSegment, {}, {}, false, 1.0};
        Wiskunde::SetSigma(o.State, 2);
        Wiskunde::SetSegment(o.State, a, {a.X + length * std::cos(angle), a.Y + length * std::sin(angle)});
        scene.push_back(o);
    }
    RenderOnOneThread(state, side, std::move(scene), 1);
}

// The brute-force blur of a 4096 x 4096 picture of thrown squares over its
// whole grid: the arithmetic of vormwaas-render --fuzz, without reading or
// writing files. The squares are those vormwaas.throw_pixels gives from
// state 0, which bench/process_bench.py hands to the program.
void BM_Blur(benchmark::State& state)
{
    const int side = int(state.range(0));
    Raster::TBitmap picture(side, side);
    picture.BrushColor = Raster::clWhite;
    picture.FillRect(0, 0, side, side);
    std::uint32_t generator = 0;
    Raster::ThrowSquares(picture, generator, int(state.range(2)), int(state.range(1)));
    Wiskunde::KernelState s{};
    Wiskunde::SetSigma(s, 1.0);
    const int R = Raster::FuzzRadius(1.0);
    const std::vector<double> w = Raster::WeightTable(s, R);
    Raster::TAccumGrid grid(side, side);
    for (auto _ : state) {
        state.PauseTiming();
        grid.Zero();
        state.ResumeTiming();
        for (int y = 0; y < side; ++y) Raster::SplatRow(grid, picture, y, R, w);
        benchmark::DoNotOptimize(grid.Row(0));
    }
    state.SetItemsProcessed(state.iterations() * side * side);
}

// The same with the Gauss and arc rows on the scalar kernels, as where no
// vector unit is there.
void BM_PictureScalarRows(benchmark::State& state, TKernelKind kind)
{
    Wiskunde::AllowVectorRows(false);
    BM_Picture(state, kind);
    Wiskunde::AllowVectorRows(true);
}

// exp per value over the Gauss kernels' range, from the cut-offs' -19.74 to 0.
void BM_Exp(benchmark::State& state, Wiskunde::TVectorUnit unit)
{
    if (!Wiskunde::VectorUnitAvailable(unit)) return state.SkipWithError("no such unit here");
    std::vector<double> x(4096), y(4096);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = -19.74 * (double(i) + 0.5) / double(x.size());
    for (auto _ : state) {
        Wiskunde::ExpRow(unit, x.data(), int(x.size()), y.data());
        benchmark::DoNotOptimize(y.data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(x.size()));
}

// The program's own exp, log and atan against the C library's, per call, on
// 4096 inputs from the range the kernels use: exp of -x^2/2 inside the
// cut-offs, log of the arc's rho (exp(-2 pi 50) to exp(2 pi 50)), atan of
// the arc's s / (1 + |c|) in [-1, 1]. The calls are independent, as the
// pixels of a row are.
template <double (*F)(double)>
void BM_Elementary(benchmark::State& state, double (*draw)(double u))
{
    std::vector<double> x(4096), y(4096);
    // u in [0, 1) by the golden ratio's multiples: spread, but not in order.
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double u = double(i) * 0.6180339887498949;
        x[i] = draw(u - std::floor(u));
    }
    for (auto _ : state) {
        for (std::size_t i = 0; i < x.size(); ++i) y[i] = F(x[i]);
        benchmark::DoNotOptimize(y.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(x.size()));
}

double StdExp(double x) { return std::exp(x); }
double StdLog(double x) { return std::log(x); }
double StdAtan(double x) { return std::atan(x); }
double GaussArgument(double u) { return -19.74 * u; }
double ArcRho(double u) { return std::exp(314.1592653589793 * (2 * u - 1)); }
double UnitInterval(double u) { return 2 * u - 1; }

// The kinds with rows of their own in vector registers (VectorRows.h).
bool HasVectorRow(TKernelKind kind) { return Wiskunde::VectorRow(Wiskunde::WidestVectorUnit(), kind) != nullptr; }

void RegisterAll()
{
    using Wiskunde::TVectorUnit;
    for (TKernelKind kind : Wiskunde::AllKernelKinds) {
        const std::string name = Wiskunde::KernelName(kind);
        benchmark::RegisterBenchmark(("Row/" + name + "/per-pixel").c_str(), BM_Row, kind, std::nullopt);
        benchmark::RegisterBenchmark(("Row/" + name + "/row").c_str(), BM_Row, kind, Wiskunde::WidestVectorUnit());
        if (HasVectorRow(kind)) {
            benchmark::RegisterBenchmark(("Row/" + name + "/row-avx2").c_str(), BM_Row, kind, TVectorUnit::Avx2);
            benchmark::RegisterBenchmark(("Row/" + name + "/row-scalar").c_str(), BM_Row, kind, TVectorUnit::Generic);
        }
        auto* picture = benchmark::RegisterBenchmark(("Picture/" + name).c_str(), BM_Picture, kind)
                            ->Args({4096, 1})
                            ->Args({4096, 2})
                            ->UseRealTime()
                            ->Unit(benchmark::kMillisecond);
        // The size of the whole-process benchmark of the segment.
        if (kind == TKernelKind::GaussSegment) picture->Args({8192, 1})->Args({8192, 2});
        if (HasVectorRow(kind))
            benchmark::RegisterBenchmark(("Picture/" + name + "/scalar-rows").c_str(), BM_PictureScalarRows, kind)
                ->Args({4096, 1})
                ->Args({4096, 2})
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("Scene/CauchySegments", BM_CauchyScene)->Args({1024, 20})->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Scene/GaussSegments", BM_GaussScene)
        ->Args({1024, 6000})
        ->Unit(benchmark::kMillisecond);
    // 20,000 squares of 6 x 6 pixels, about 4 % of the picture black.
    benchmark::RegisterBenchmark("Blur", BM_Blur)->Args({4096, 20000, 5})->UseRealTime()->Unit(benchmark::kMillisecond);
    const std::pair<const char*, TVectorUnit> expUnits[] = {
        {"scalar", TVectorUnit::Generic}, {"avx2", TVectorUnit::Avx2}, {"avx512", TVectorUnit::Avx512}};
    for (const auto& [unitName, unit] : expUnits)
        benchmark::RegisterBenchmark((std::string("Exp/") + unitName).c_str(), BM_Exp, unit);
    benchmark::RegisterBenchmark("Elementary/exp/own", BM_Elementary<Wiskunde::Exp>, GaussArgument);
    benchmark::RegisterBenchmark("Elementary/exp/std", BM_Elementary<StdExp>, GaussArgument);
    benchmark::RegisterBenchmark("Elementary/log/own", BM_Elementary<Wiskunde::Log>, ArcRho);
    benchmark::RegisterBenchmark("Elementary/log/std", BM_Elementary<StdLog>, ArcRho);
    benchmark::RegisterBenchmark("Elementary/atan/own", BM_Elementary<Wiskunde::Atan>, UnitInterval);
    benchmark::RegisterBenchmark("Elementary/atan/std", BM_Elementary<StdAtan>, UnitInterval);
}

}  // namespace

int main(int argc, char** argv)
{
    RegisterAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
