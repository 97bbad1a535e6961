#include "PixelFuzzMath.h"

#include <algorithm>
#include <string>

#include "../wiskunde/Extended.h"
#include "../wiskunde/Wiskunde.h"
#include "FieldRender.h"
#include "GrayScale.h"

namespace Raster {

int FuzzRadius(double sigma) { return Wiskunde::ExtendedFuzzRadius(sigma); }

std::vector<double> WeightTable(const Wiskunde::KernelState& s, int R)
{
    std::vector<double> w(std::size_t(2 * R + 1));
    for (int i = -R; i <= R; ++i) w[std::size_t(R + i)] = Wiskunde::Pure::Gauss1D(s, i);
    return w;
}

namespace {

std::vector<double> BlurWeights(double sigma, int R, double largest)
{
    if (sigma > largest)
        throw TBlurTooWide("the brute-force blur takes widths up to " + ShortestDouble(largest) + " pixels");
    Wiskunde::KernelState s{};
    Wiskunde::SetSigma(s, sigma);
    return WeightTable(s, R);
}

}  // namespace

TBlur::TBlur(double sigma, double largest)
    : Sigma(sigma), Radius(FuzzRadius(sigma)), Weights(BlurWeights(sigma, Radius, largest))
{
}

double TBlur::WeightSum() const
{
    double sum = 0;
    for (double v : Weights) sum += v;
    return sum;
}

void TBlur::Spread(TAccumGrid& grid, const TBitmap& sources, const std::function<void()>& afterRow) const
{
    grid.Zero();
    for (int y = 0; y < sources.Height(); ++y) {
        SplatRow(grid, sources, y, Radius, Weights);
        if (afterRow) afterRow();
    }
}

TRollingBlur TBlur::Rolling(int width, int height, int bandRows, TRollingBlur::TSourceRow sourceRow) const
{
    return TRollingBlur(width, height, Radius, Weights, bandRows, std::move(sourceRow));
}

TWindow ClampWindow(int x, int y, int R, int width, int height)
{
    return {std::max(-R, -x), std::min(R, width - 1 - x), std::max(-R, -y), std::min(R, height - 1 - y)};
}

void TAccumGrid::Resize(int width, int height, int windowRows)
{
    width_ = width;
    height_ = height;
    held_ = std::max(1, windowRows > 0 ? std::min(windowRows, height) : height);
    v_.assign(std::size_t(width) * std::size_t(held_), 0.0);
    if (width == 0 || height == 0) {
        v_.clear();
        v_.shrink_to_fit();
    }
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

// One block of B grid values of a row, held in registers while the 2R + 1
// terms of each arrive in order: acc[j] += t[k] * source[k + j] for k = 0, 1,
// ... B is 32: eight AVX2 or four AVX-512 registers of sums, enough
// independent additions to hide their latency.
constexpr int Block = 32;

template <int B>
[[gnu::always_inline]] inline void GatherBlock(double* __restrict acc, const double* __restrict source,
                                               const double* __restrict t, int span)
{
    double a[B];
    for (int j = 0; j < B; ++j) a[j] = acc[j];
    for (int k = 0; k < span; ++k) {
        const double tk = t[k];
        for (int j = 0; j < B; ++j) a[j] = a[j] + tk * source[k + j];
    }
    for (int j = 0; j < B; ++j) acc[j] = a[j];
}

[[gnu::always_inline]] inline void GatherRowBody(double* acc, const double* source, const double* t, int span, int n)
{
    int c = 0;
    for (; c + Block <= n; c += Block) GatherBlock<Block>(acc + c, source + c, t, span);
    for (; c < n; ++c) GatherBlock<1>(acc + c, source + c, t, span);
}

// The same body compiled for three vector units. None may fuse a multiply
// with its add (-ffp-contract=off), so all three give the same bits.
VORMWAAS_TARGET("avx512f") void GatherRowAvx512(double* acc, const double* source, const double* t, int span, int n)
{
    GatherRowBody(acc, source, t, span, n);
}
VORMWAAS_TARGET("avx2") void GatherRowAvx2(double* acc, const double* source, const double* t, int span, int n)
{
    GatherRowBody(acc, source, t, span, n);
}
void GatherRowGeneric(double* acc, const double* source, const double* t, int span, int n)
{
    GatherRowBody(acc, source, t, span, n);
}

using TGatherRow = void (*)(double*, const double*, const double*, int, int);

TGatherRow GatherRowFor(TVectorUnit unit)
{
    switch (unit) {
    case TVectorUnit::Avx512: return GatherRowAvx512;
    case TVectorUnit::Avx2: return GatherRowAvx2;
    case TVectorUnit::Simd128:  // the Generic loop, vectorised for the machine the program is built for
    case TVectorUnit::Generic: break;
    }
    return GatherRowGeneric;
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
// unchanged, so the result is the same to the bit while whole blocks of a
// grid row are summed in vector registers.
void SplatRowUsing(TVectorUnit unit, TAccumGrid& grid, const TBitmap& work, int y, int R, const std::vector<double>& w)
{
    SplatLineUsing(unit, grid, work.ScanLine(y), work.Width(), work.Height(), y, R, w);
}

void SplatLineUsing(TVectorUnit unit, TAccumGrid& grid, const TColor* line, int width, int height, int y, int R,
                    const std::vector<double>& w)
{
    const int span = 2 * R + 1;
    int count = 0;
    for (int x = 0; x < width; ++x) count += line[x] != clWhite;
    if (count == 0) return;

    // The products w[R + dx] * w[R + dy], formed once per weight table.
    // Reused across the rows of a blur; one set per thread, so blurs can run at once.
    thread_local std::vector<double> weights, products, sources, terms;
    if (weights != w) {
        weights = w;
        products.resize(std::size_t(span) * span);
        for (int dy = -R; dy <= R; ++dy)
            for (int dx = -R; dx <= R; ++dx) products[std::size_t((R + dy) * span + R + dx)] = w[R + dx] * w[R + dy];
    }

    // The gather costs the same whatever the row holds: about as much as
    // scattering sources over a quarter of the row. Sparser rows scatter.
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
    sources.assign(std::size_t(width + 2 * R), 0.0);
    for (int x = 0; x < width; ++x)
        if (line[x] != clWhite) sources[std::size_t(R + x)] = 1.0;
    const TGatherRow gather = GatherRowFor(unit);
    terms.resize(std::size_t(span));
    for (int dy = std::max(-R, -y); dy <= std::min(R, height - 1 - y); ++dy) {
        // terms[kk] weighs the source at x = c + kk - R, whose offset to the
        // grid value c is dx = R - kk.
        const double* product = &products[std::size_t((R + dy) * span)];
        for (int kk = 0; kk < span; ++kk) terms[std::size_t(kk)] = product[span - 1 - kk];
        gather(grid.Row(y + dy), sources.data(), terms.data(), span, width);
    }
}

void SplatRow(TAccumGrid& grid, const TBitmap& work, int y, int R, const std::vector<double>& w)
{
    SplatRowUsing(WidestVectorUnit(), grid, work, y, R, w);
}

// A source row touches the grid rows up to R above and below it, so the
// window spans a band and R rows on either side.
TRollingBlur::TRollingBlur(int width, int height, int R, std::vector<double> w, int bandRows, TSourceRow sourceRow)
    : width_(width), height_(height), R_(R), w_(std::move(w)), sourceRow_(std::move(sourceRow)),
      window_(width, height, bandRows + 2 * R), line_(std::size_t(width))
{
}

TRollingBlur::TRollingBlur(const TBitmap& picture, int R, std::vector<double> w, int bandRows)
    : TRollingBlur(picture.Width(), picture.Height(), R, std::move(w), bandRows,
                   [&picture](int y, TColor* line) { std::copy_n(picture.ScanLine(y), picture.Width(), line); })
{
}

void TRollingBlur::Band(int firstRow, int rows, double* out)
{
    const int needed = std::min(height_, firstRow + rows + R_);
    for (; spread_ < needed; ++spread_) {
        sourceRow_(spread_, line_.data());
        SplatLineUsing(WidestVectorUnit(), window_, line_.data(), width_, height_, spread_, R_, w_);
    }
    const std::size_t width = std::size_t(width_);
    for (int i = 0; i < rows; ++i) {
        double* row = window_.Row(firstRow + i);
        std::copy(row, row + width, out + std::size_t(i) * width);
        std::fill(row, row + width, 0.0);
    }
}

void MapGrid(const TAccumGrid& grid, TBitmap& work)
{
    for (int x = 0; x < work.Width(); ++x)
        for (int y = 0; y < work.Height(); ++y) work.SetPixel(x, y, DensityToGray(grid.At(x, y)));
}

}  // namespace Raster
