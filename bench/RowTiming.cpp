// The kernels' rows on the widest vector unit against their scalar rows, for
// the machines Google Benchmark is not built for: ARM64 under qemu-aarch64
// and WebAssembly under node. Under an emulator only the ratios mean
// anything. Each figure is the least of RUNS passes over a window-sized
// picture (322 x 248), in ns per pixel.
//
//   qemu-aarch64 build-arm64/bench/vormwaas_row_timing [RUNS]
//   node build-web/bench/vormwaas_row_timing.js [RUNS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include "BenchShapes.h"
#include "wiskunde/RowEvaluators.h"
#include "wiskunde/VectorExp.h"

namespace {

using Wiskunde::TKernelKind;
using Wiskunde::TVectorUnit;

constexpr int Width = 322, Height = 248;

template <class Pass>
double LeastNsPerPixel(int runs, Pass pass)
{
    double least = std::numeric_limits<double>::infinity();
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        pass();
        const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
        least = std::min(least, took.count());
    }
    return least / (Width * Height);
}

// The kernel called for each pixel, checked.
double PerPixelNs(int runs, TKernelKind kind)
{
    const Wiskunde::KernelState s = BenchShapes::ShapeFor(kind, Width, Height);
    std::vector<double> row(Width);
    return LeastNsPerPixel(runs, [&] {
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x) row[std::size_t(x)] = Wiskunde::Evaluate(kind, s, {double(x), double(y)});
    });
}

// The picture row by row on `unit`, with the vector Gauss rows allowed or not.
double RowsNsPerPixel(int runs, TKernelKind kind, TVectorUnit unit, bool vectorGauss)
{
    const Wiskunde::KernelState s = BenchShapes::ShapeFor(kind, Width, Height);
    std::vector<double> row(Width);
    Wiskunde::AllowVectorGaussRows(vectorGauss);
    const double ns = LeastNsPerPixel(runs, [&] {
        for (int y = 0; y < Height; ++y) Wiskunde::EvaluateRowUsing(unit, kind, s, y, 0, Width, row.data());
    });
    Wiskunde::AllowVectorGaussRows(true);
    return ns;
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::atoi(argv[1]) : 21;
    if (runs < 1) {
        std::fprintf(stderr, "vormwaas_row_timing: RUNS must be a whole number from 1 on, not \"%s\"\n", argv[1]);
        return 2;
    }
    const TVectorUnit widest = Wiskunde::WidestVectorUnit();
    const char* unit = Wiskunde::VectorUnitName(widest);
    // Scalar rows: the Generic unit with the scalar Gauss rows. Its Cauchy
    // loops are vectorised where the machine the program is built for has
    // vectors: the same code as the widest unit's there.
    std::printf("kernel,per pixel ns,scalar rows ns,%s rows ns,scalar / %s\n", unit, unit);
    for (TKernelKind kind : Wiskunde::AllKernelKinds) {
        const double perPixel = PerPixelNs(runs, kind);
        const double scalar = RowsNsPerPixel(runs, kind, TVectorUnit::Generic, false);
        const double vector = RowsNsPerPixel(runs, kind, widest, true);
        std::printf("%s,%.2f,%.2f,%.2f,%.2f\n", Wiskunde::KernelName(kind), perPixel, scalar, vector, scalar / vector);
    }
}
