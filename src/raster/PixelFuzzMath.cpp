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

void SplatRow(TAccumGrid& grid, const TBitmap& work, int y, int R, const std::vector<double>& w)
{
    SplatRowPlain(grid, work, y, R, w);
}

void MapGrid(const TAccumGrid& grid, TBitmap& work)
{
    for (int x = 0; x < work.Width(); ++x)
        for (int y = 0; y < work.Height(); ++y) work.SetPixel(x, y, DensityToGray(grid.At(x, y)));
}

}  // namespace Raster
