// Speed of the headless core: a row evaluator against the kernel called per
// pixel, and whole 4096 x 4096 pictures of densities on 1 and 2 threads.
//
//   tools/bench.sh --benchmark_filter='Row|Picture'
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "raster/FieldRender.h"
#include "wiskunde/RowEvaluators.h"

namespace {

using Wiskunde::KernelState;
using Wiskunde::TKernelKind;

// Shapes that fill a picture of either size: the picture's own diagonal, a
// triangle across it, a circle most of its width across; sigma as the
// panel's default (10 pixels for the skewed Gaussian).
KernelState ShapeFor(TKernelKind kind, int width, int height)
{
    KernelState s{};
    Wiskunde::SetSigma(s, kind == TKernelKind::SkewedGauss ? 10.0 : 1.0);
    const double w = width, h = height;
    Wiskunde::SetTriangle(s, {0.02 * w, 0.03 * h}, {0.86 * w, 0.2 * h}, {0.27 * w, 0.67 * h});
    Wiskunde::SetSegment(s, {0.19 * w, 0.5 * h}, {0.81 * w, 0.5 * h});
    Wiskunde::SetCircle(s, 6.283185307179586);
    if (kind != TKernelKind::FuzzyArc) Wiskunde::SetSegment(s, {0.31 * w, 0.24 * h}, {0.68 * w, 0.77 * h});
    return s;
}

// Per pixel over a window-sized picture: the kernel called for each pixel,
// or the row evaluator on the widest vector unit.
void BM_Row(benchmark::State& state, TKernelKind kind, bool rows)
{
    constexpr int W = 322, H = 248;
    const KernelState s = ShapeFor(kind, W, H);
    std::vector<double> row(W);
    for (auto _ : state) {
        for (int y = 0; y < H; ++y) {
            if (rows)
                Wiskunde::EvaluateRow(kind, s, y, 0, W, row.data());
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

void RegisterAll()
{
    for (TKernelKind kind : Wiskunde::AllKernelKinds) {
        const std::string name = Wiskunde::KernelName(kind);
        benchmark::RegisterBenchmark(("Row/" + name + "/per-pixel").c_str(), BM_Row, kind, false);
        benchmark::RegisterBenchmark(("Row/" + name + "/row").c_str(), BM_Row, kind, true);
        benchmark::RegisterBenchmark(("Picture/" + name).c_str(), BM_Picture, kind)
            ->Args({4096, 1})
            ->Args({4096, 2})
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }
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
