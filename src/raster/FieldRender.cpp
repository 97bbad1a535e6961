#include "FieldRender.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "../wiskunde/FloatFaults.h"
#include "GrayScale.h"

namespace Raster {

using Wiskunde::KernelState;
using Wiskunde::TKernelKind;

int ThreadCount(int requested)
{
    if (requested > 0) return requested;
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? int(cores) : 1;
}

// Each row finds its own first fault (EvaluateRow), and RowsToFirstFault the
// first row's.
void RenderBand(TKernelKind kind, const KernelState& s, int width, int firstRow, int rows, int threads, double* out,
                std::uint8_t* levels, std::atomic<long>* rowsDone, const TShouldStop& shouldStop)
{
    RowsToFirstFault<Wiskunde::FloatingPointError>(
        rows, ThreadsForWork(threads, double(width) * rows),
        [&](int i) {
            const std::size_t at = std::size_t(i) * std::size_t(width);
            Wiskunde::EvaluateRow(kind, s, firstRow + i, 0, width, out + at);
            // Mapped while the row is still in this core's cache.
            if (levels) GrayLevels(out + at, std::size_t(width), levels + at);
        },
        rowsDone, shouldStop);
}

void RenderDensities(TKernelKind kind, const KernelState& s, int width, int height, int threads, double* out,
                     std::atomic<long>* rowsDone, const TShouldStop& shouldStop)
{
    RenderBand(kind, s, width, 0, height, threads, out, nullptr, rowsDone, shouldStop);
}

void GrayLevels(const double* densities, std::size_t count, std::uint8_t* levels)
{
    for (std::size_t i = 0; i < count; ++i) levels[i] = std::uint8_t(RedOf(DensityToGray(densities[i])));
}

std::string ShortestDouble(double v)
{
    char text[32];
#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 14000
    // libc++ before 14 (emscripten's) cannot write a double: the fewest
    // digits that read back the same.
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, v);
        if (std::strtod(text, nullptr) == v) break;
    }
    return text;
#else
    const auto end = std::to_chars(text, text + sizeof text, v).ptr;
    return std::string(text, end);
#endif
}

namespace {

// Appended piece by piece: GCC 12 warns falsely (-Wrestrict) about a literal
// that starts a chain of string additions.
std::string Point(Wiskunde::TRealPoint p)
{
    std::string text = "(";
    text += ShortestDouble(p.X);
    text += ", ";
    text += ShortestDouble(p.Y);
    text += ")";
    return text;
}

}  // namespace

std::string DescribeSegment(const KernelState& s) { return ", segment " + Point(s.SegA) + "-" + Point(s.SegB); }

std::string DescribeTriangle(const KernelState& s)
{
    return ", triangle " + Point(s.TriP1) + " " + Point(s.TriP2) + " " + Point(s.TriP3);
}

std::string DescribeArc(const KernelState& s)
{
    return ", arc centre " + Point(s.ArcCenter) + " radius " + ShortestDouble(s.ArcRadius) + " angle " +
           ShortestDouble(s.ArcAngle) + " rad";
}

std::string DescribePoint(const KernelState& s) { return ", point " + Point(s.Point); }

std::string DescribeField(TKernelKind kind, const KernelState& s, TDescribeShape describeShape)
{
    std::string text = Wiskunde::KernelName(kind);
    text += ", sigma ";
    text += ShortestDouble(s.Sigma);
    text += describeShape(s);
    return text;
}

std::string DescribeFuzz(double sigma) { return "pixel fuzz, sigma " + ShortestDouble(sigma); }

}  // namespace Raster
