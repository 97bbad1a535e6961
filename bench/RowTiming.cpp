// The kernels' rows on the widest vector unit against their scalar rows, for
// the machines Google Benchmark is not built for: ARM64 under qemu-aarch64
// and WebAssembly under node. Under an emulator only the ratios mean
// anything. Each row of a window-sized picture (322 x 248) is timed RUNS
// times in each form, the forms taking turns, and the least time of each row
// counts: a row is short enough to run whole between two interruptions on a
// loaded machine. Figures in ns per pixel; last, the vector exp against the
// scalar one, in ns per value.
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

template <class Row>
double Nanoseconds(Row row)
{
    const auto start = std::chrono::steady_clock::now();
    row();
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

struct TTimes {
    double perPixel = 0, scalarRows = 0, vectorRows = 0;
};

// The kernel called for each pixel (checked), the Generic unit's rows with
// the scalar Gauss rows, and the rows of `unit`.
TTimes NsPerPixel(int runs, TKernelKind kind, TVectorUnit unit)
{
    const Wiskunde::KernelState s = BenchShapes::ShapeFor(kind, Width, Height);
    std::vector<double> out(Width);
    const auto inf = std::numeric_limits<double>::infinity();
    std::vector<TTimes> least(Height, TTimes{inf, inf, inf});
    for (int run = 0; run < runs; ++run) {
        for (int y = 0; y < Height; ++y) {
            TTimes& row = least[std::size_t(y)];
            row.perPixel = std::min(row.perPixel, Nanoseconds([&] {
                for (int x = 0; x < Width; ++x) out[std::size_t(x)] = Wiskunde::Evaluate(kind, s, {double(x), double(y)});
            }));
            const auto scalarRow = [&] {
                Wiskunde::AllowVectorRows(false);
                row.scalarRows = std::min(row.scalarRows, Nanoseconds([&] {
                    Wiskunde::EvaluateRowUsing(TVectorUnit::Generic, kind, s, y, 0, Width, out.data());
                }));
                Wiskunde::AllowVectorRows(true);
            };
            const auto vectorRow = [&] {
                row.vectorRows = std::min(row.vectorRows, Nanoseconds([&] {
                    Wiskunde::EvaluateRowUsing(unit, kind, s, y, 0, Width, out.data());
                }));
            };
            // Turn about, so that neither gains from coming second.
            if (run % 2 == 0) {
                scalarRow();
                vectorRow();
            } else {
                vectorRow();
                scalarRow();
            }
        }
    }
    TTimes total;
    for (const TTimes& row : least) {
        total.perPixel += row.perPixel / (Width * Height);
        total.scalarRows += row.scalarRows / (Width * Height);
        total.vectorRows += row.vectorRows / (Width * Height);
    }
    return total;
}

// exp per value over the Gauss kernels' range, the scalar Exp against the
// vector exp of `unit`, timed as the rows are.
TTimes ExpNsPerValue(int runs, TVectorUnit unit)
{
    std::vector<double> x(Width), y(Width);
    for (int i = 0; i < Width; ++i) x[std::size_t(i)] = -19.74 * (i + 0.5) / Width;
    TTimes least{0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
    for (int run = 0; run < runs * Height; ++run) {
        least.scalarRows = std::min(least.scalarRows, Nanoseconds([&] {
            Wiskunde::ExpRow(TVectorUnit::Generic, x.data(), Width, y.data());
        }));
        least.vectorRows = std::min(least.vectorRows, Nanoseconds([&] {
            Wiskunde::ExpRow(unit, x.data(), Width, y.data());
        }));
    }
    return {0, least.scalarRows / Width, least.vectorRows / Width};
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
    // The Generic unit's Cauchy loops are vectorised where the machine the
    // program is built for has vectors: the same code as the widest unit's.
    std::printf("kernel,per pixel ns,scalar rows ns,%s rows ns,scalar / %s\n", unit, unit);
    for (TKernelKind kind : Wiskunde::AllKernelKinds) {
        const TTimes t = NsPerPixel(runs, kind, widest);
        std::printf("%s,%.2f,%.2f,%.2f,%.2f\n", Wiskunde::KernelName(kind), t.perPixel, t.scalarRows, t.vectorRows,
                    t.scalarRows / t.vectorRows);
    }
    const TTimes exp = ExpNsPerValue(runs, widest);
    std::printf("exp,,%.2f,%.2f,%.2f\n", exp.scalarRows, exp.vectorRows, exp.scalarRows / exp.vectorRows);
}
