#include "FieldRender.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "../wiskunde/FloatFaults.h"
#include "GrayScale.h"

namespace Raster {

using Wiskunde::KernelState;
using Wiskunde::TKernelKind;

int ThreadCount(int requested)
{
    // A negative request counts as 0. hardware_concurrency may return 0 when it cannot tell, so
    // the result is still at least 1.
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
#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 14000
    // libc++ before 14 (emscripten's) cannot write a double: to_chars's rule
    // by printf, the fewest characters that read back the same, of the
    // scientific form's fewest digits and the fixed form's fewest decimals,
    // the fixed form on a tie ("40", not "4e+01"). It agrees with to_chars on
    // 1.2 million doubles but for some powers of two, where printf's nearest
    // digits fall outside the value's lopsided interval and a digit more is
    // written (2^-24: 5.9604644775390625e-08 for 5.960464477539063e-08).
    char text[400];
    auto readsBack = [&](const char* format, int precision) {
        std::snprintf(text, sizeof text, format, precision, v);
        return std::strtod(text, nullptr) == v;
    };
    int digits = 0;
    while (!readsBack("%.*e", digits) && digits < 17) ++digits;
    std::string shortest = text;
    for (int decimals = 0; decimals + 1 < int(shortest.size()); ++decimals)
        if (readsBack("%.*f", decimals)) {
            if (std::strlen(text) <= shortest.size()) shortest = text;
            break;
        }
    return shortest;
#else
    char text[32];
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
    // The shape's text brings its own leading comma, so none is added here.
    text += describeShape(s);
    return text;
}

std::string DescribeFuzz(double sigma) { return "pixel fuzz, sigma " + ShortestDouble(sigma); }

}  // namespace Raster
