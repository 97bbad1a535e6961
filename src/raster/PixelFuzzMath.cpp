#include "PixelFuzzMath.h"

#include <algorithm>
#include <cmath>

#include "../wiskunde/Wiskunde.h"
#include "GrayScale.h"

namespace Raster {

int FuzzRadius(double sigma)
{
    const long double perSigma = std::sqrt(2.0L * std::log(256.0L));
    return static_cast<int>(std::lrintl(perSigma * static_cast<long double>(sigma)));
}

std::vector<double> WeightTable(int R)
{
    std::vector<double> w(std::size_t(2 * R + 1));
    for (int i = -R; i <= R; ++i) w[std::size_t(R + i)] = Wiskunde::Gauss1D(i);
    return w;
}

TWindow ClampWindow(int x, int y, int R, int width, int height)
{
    return {std::max(-R, -x), std::min(R, width - 1 - x), std::max(-R, -y), std::min(R, height - 1 - y)};
}

void TAccumGrid::Resize(int width, int height)
{
    width_ = width;
    height_ = height;
    v_.assign(std::size_t(width) * height, 0.0);
    if (v_.empty()) v_.shrink_to_fit();
}

void TAccumGrid::Zero() { std::fill(v_.begin(), v_.end(), 0.0); }

void SplatRowPlain(TAccumGrid& grid, const TBitmap& work, int y, int R, const std::vector<double>& w)
{
    for (int x = 0; x < work.Width(); ++x) {
        if (work.Pixel(x, y) == clWhite) continue;
        const TWindow win = ClampWindow(x, y, R, work.Width(), work.Height());
        for (int dy = win.DyLow; dy <= win.DyHigh; ++dy)
            for (int dx = win.DxLow; dx <= win.DxHigh; ++dx)
                grid.At(x + dx, y + dy) = grid.At(x + dx, y + dy) + (w[R + dx] * w[R + dy]);
    }
}

namespace {

// acc[c] := acc[c] + t * source[c]. Cloned for wider vector units and picked
// at run time; no clone may fuse the multiply and the add, so every
// processor gives the same bits.
__attribute__((target_clones("avx2", "default"))) void AddScaledRow(double* __restrict acc,
                                                                    const double* __restrict source, double t, int n)
{
    for (int c = 0; c < n; ++c) acc[c] = acc[c] + t * source[c];
}

}  // namespace

// Two forms, both adding every grid value's terms in source order (row by
// row, then by increasing x), which is all the plain loop fixes: a source's
// own terms all land in different grid values.
//
// Few sources: each source adds its window, as the plain loop does.
// Many sources: each grid value gathers its row's terms instead, for k =
// -R .. R (the source at x = c + k, so again in increasing x), as
// acc += w2 * s with s = 1 for a source and 0 otherwise. Multiplying by 1 is
// exact, and adding the +0 of a non-source leaves a sum that is never -0
// unchanged, so the result is the same to the bit while whole rows of the
// grid are updated by vector instructions.
void SplatRow(TAccumGrid& grid, const TBitmap& work, int y, int R, const std::vector<double>& w)
{
    const int width = work.Width(), height = work.Height(), span = 2 * R + 1;
    static std::vector<double> products, sources;  // reused: the blur calls this once per row
    sources.assign(std::size_t(width + 2 * R), 0.0);
    const TColor* line = work.ScanLine(y);
    int count = 0;
    for (int x = 0; x < width; ++x)
        if (line[x] != clWhite) {
            sources[std::size_t(R + x)] = 1.0;
            ++count;
        }
    if (count == 0) return;
    products.resize(std::size_t(span) * span);
    for (int dy = -R; dy <= R; ++dy)
        for (int dx = -R; dx <= R; ++dx) products[std::size_t((R + dy) * span + R + dx)] = w[R + dx] * w[R + dy];

    const int dyLow = std::max(-R, -y), dyHigh = std::min(R, height - 1 - y);
    // A gathered row costs about as much as a quarter of its width in
    // scattered sources (measured).
    if (4 * count < width) {
        for (int x = 0; x < width; ++x) {
            if (line[x] == clWhite) continue;
            const TWindow win = ClampWindow(x, y, R, width, height);
            for (int dy = win.DyLow; dy <= win.DyHigh; ++dy) {
                double* acc = grid.Row(y + dy) + x;
                const double* product = &products[std::size_t((R + dy) * span + R)];
                for (int dx = win.DxLow; dx <= win.DxHigh; ++dx) acc[dx] = acc[dx] + product[dx];
            }
        }
        return;
    }
    for (int dy = dyLow; dy <= dyHigh; ++dy) {
        double* acc = grid.Row(y + dy);
        const double* product = &products[std::size_t((R + dy) * span + R)];
        for (int k = -R; k <= R; ++k) AddScaledRow(acc, &sources[std::size_t(R + k)], product[-k], width);
    }
}

void MapGrid(const TAccumGrid& grid, TBitmap& work)
{
    for (int x = 0; x < work.Width(); ++x)
        for (int y = 0; y < work.Height(); ++y) work.SetPixel(x, y, DensityToGray(grid.At(x, y)));
}

}  // namespace Raster
