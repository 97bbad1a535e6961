// A kernel over a whole picture of any size, as densities, on several
// threads; and the words that say what made a picture.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "../wiskunde/RowEvaluators.h"

namespace Raster {

// The number of threads for a request: 0 means one per core.
int ThreadCount(int requested);

// Runs rowJob(y) for every y in [0, height) on `threads` threads (the caller's
// among them), taking rows in increasing order. Each row is one job, so what
// a job writes does not depend on the thread count.
template <class RowJob>
void ForEachRow(int height, int threads, RowJob&& rowJob);

// ForEachRow that the calling thread asks `shouldStop()` after each of its
// rows: once it says true, no thread starts another row, and the result is
// false.
template <class RowJob, class ShouldStop>
bool ForEachRowUntil(int height, int threads, RowJob&& rowJob, ShouldStop&& shouldStop);

// A render's question, asked between rows by the thread that called it,
// whether to give up: how a front end lets its user interrupt a long render
// (Python's Ctrl-C). It is asked often; a costly answer should be rationed by
// the front end. A render that is told to stop raises TRenderStopped, its
// output partly written.
using TShouldStop = std::function<bool()>;

class TRenderStopped : public std::runtime_error {
public:
    TRenderStopped() : std::runtime_error("the render was stopped") {}
};

// ForEachRowUntil for rows that may fail with a Fault (an exception type
// rowJob(i) throws): rows past a known fault are skipped and every row
// before it is finished, so the Fault raised afterwards is that of the
// lowest failing row, the first in row order as one thread would meet it,
// whatever the threads. `rowsDone`, when given, counts the rows run;
// `shouldStop`, when given, ends it early with TRenderStopped.
template <class Fault, class RowJob>
void RowsToFirstFault(int rows, int threads, RowJob&& rowJob, std::atomic<long>* rowsDone,
                      const TShouldStop& shouldStop);

// The kernel's density at every pixel (x, y) of a width x height picture,
// rows first into `out` (width * height values). The values are the same for
// every thread count. A fault raises the FloatingPointError of the first fault
// in row order, as one thread would meet it; `out` then holds no useful rows.
// `rowsDone`, when given, counts finished rows for a progress display;
// `shouldStop`, when given, can end the render early (TRenderStopped).
void RenderDensities(Wiskunde::TKernelKind kind, const Wiskunde::KernelState& s, int width, int height, int threads,
                     double* out, std::atomic<long>* rowsDone = nullptr, const TShouldStop& shouldStop = nullptr);

// RenderDensities for the band of `rows` picture rows from `firstRow` on, into
// `out` (width * rows values); with `levels`, also their gray levels, each
// row mapped as soon as it is done. A fault raises as RenderDensities does,
// the first in the band's row order.
void RenderBand(Wiskunde::TKernelKind kind, const Wiskunde::KernelState& s, int width, int firstRow, int rows,
                int threads, double* out, std::uint8_t* levels = nullptr, std::atomic<long>* rowsDone = nullptr,
                const TShouldStop& shouldStop = nullptr);

// DensityToGray's level of each density.
void GrayLevels(const double* densities, std::size_t count, std::uint8_t* levels);

// ", segment (0, 0)-(10, 0)": the shape's part of a description, with every
// number in its shortest form that reads back to the same double. The shape
// table (scene/Scene.cpp) names each shape's.
using TDescribeShape = std::string (*)(const Wiskunde::KernelState& s);
std::string DescribeSegment(const Wiskunde::KernelState& s);
std::string DescribeTriangle(const Wiskunde::KernelState& s);
std::string DescribeArc(const Wiskunde::KernelState& s);
std::string DescribePoint(const Wiskunde::KernelState& s);

// "CauchySegment, sigma 1, segment (0, 0)-(10, 0)".
std::string DescribeField(Wiskunde::TKernelKind kind, const Wiskunde::KernelState& s, TDescribeShape describeShape);
std::string DescribeFuzz(double sigma);
std::string ShortestDouble(double v);

}  // namespace Raster

#include "FieldRender.inl"
