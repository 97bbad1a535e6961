// The brute-force blur: every pixel that is not white spreads a discrete,
// separable Gaussian of width sigma, cut off at R pixels where it has fallen
// to 1/256 of its peak, into a grid of densities.
#pragma once

#include <cmath>
#include <functional>
#include <stdexcept>
#include <vector>

#include "../wiskunde/VectorUnits.h"
#include "../wiskunde/Wiskunde.h"
#include "Bitmap.h"

namespace Raster {

// The blur's table of products grows with the square of the width; past
// this its memory, not the picture, would be the limit.
inline constexpr double LargestFuzzWidth = 100;

// R = round(sqrt(2 ln 256) * sigma), every step in extended precision, the
// rounding half to even (Wiskunde::ExtendedFuzzRadius). sqrt(2 ln 256) =
// 4 sqrt(ln 2) = 3.33021844...
int FuzzRadius(double sigma);

// The 2R + 1 weights Gauss1D(-R) .. Gauss1D(R), filled in increasing order;
// needs the kernel width of `s` set with SetSigma.
std::vector<double> WeightTable(const Wiskunde::KernelState& s, int R);

struct TWindow {
    int DxLow, DxHigh, DyLow, DyHigh;  // inclusive offsets that stay inside
};
TWindow ClampWindow(int x, int y, int R, int width, int height);

// Densities indexed [x][y], zero when made. A grid may hold fewer rows than
// its height: a window of `windowRows` rows through which rows y,
// y + windowRows, ... pass in turn, each zeroed before the next uses it.
class TAccumGrid {
public:
    TAccumGrid() = default;
    TAccumGrid(int width, int height, int windowRows = 0) { Resize(width, height, windowRows); }
    void Resize(int width, int height, int windowRows = 0);
    void Release() { Resize(0, 0); }
    int Columns() const { return width_; }
    int Rows() const { return height_; }
    double At(int x, int y) const { return Row(y)[x]; }
    double& At(int x, int y) { return Row(y)[x]; }
    double* Row(int y) { return v_.data() + std::size_t(y % held_) * width_; }
    const double* Row(int y) const { return v_.data() + std::size_t(y % held_) * width_; }
    const std::vector<double>& RowsFirst() const { return v_; }
    void Zero();

private:
    int width_ = 0, height_ = 0, held_ = 1;
    std::vector<double> v_;  // stored by rows so a splat row is contiguous
};

// Adds the splat of every source pixel of picture row y, sources in
// increasing x, each one's window by rows (dy outer, dx inner). Every grid
// value receives its terms in the same order as the plain loop would.
void SplatRow(TAccumGrid& grid, const TBitmap& work, int y, int R, const std::vector<double>& w);

// The vector unit SplatRow sums dense rows with: the widest the processor
// has, chosen at run time. Every unit gives the same bits.
using Wiskunde::TVectorUnit;
using Wiskunde::VectorUnitAvailable;
using Wiskunde::WidestVectorUnit;
void SplatRowUsing(TVectorUnit unit, TAccumGrid& grid, const TBitmap& work, int y, int R,
                   const std::vector<double>& w);

// SplatRowUsing for row y of a picture of width x height whose row is `line`.
void SplatLineUsing(TVectorUnit unit, TAccumGrid& grid, const TColor* line, int width, int height, int y, int R,
                    const std::vector<double>& w);

// The plain form of SplatRow, kept as the reference for the fast one.
void SplatRowPlain(TAccumGrid& grid, const TBitmap& work, int y, int R, const std::vector<double>& w);

// The blur of a whole picture handed out band by band, in row order, with a
// window of the grid: a grid row is complete once the source rows up to R
// below it are spread, and its place is then taken by a later row. The
// values are SplatRow's over the whole grid, bit for bit.
class TRollingBlur {
public:
    // Puts source row y's colours into `line`; asked for each row once, in
    // order, so a picture can be read as it is blurred.
    using TSourceRow = std::function<void(int y, TColor* line)>;
    TRollingBlur(int width, int height, int R, std::vector<double> w, int bandRows, TSourceRow sourceRow);
    TRollingBlur(const TBitmap& picture, int R, std::vector<double> w, int bandRows);
    // Grid rows [firstRow, firstRow + rows), rows first, rows <= bandRows;
    // the bands must come in order.
    void Band(int firstRow, int rows, double* out);

private:
    int width_, height_, R_;
    std::vector<double> w_;
    TSourceRow sourceRow_;
    TAccumGrid window_;
    std::vector<TColor> line_;
    int spread_ = 0;  // source rows spread so far
};

// A width past LargestFuzzWidth.
class TBlurTooWide : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// The brute-force blur of width sigma, set up once for the panel's command,
// the renderer, the Python module and the comparison alike: its radius R and
// its 2R + 1 weights. Refuses a width past `largest` (TBlurTooWide); a width
// whose kernel faults raises FloatingPointError.
struct TBlur {
    // The comparison has always taken any width its caller can afford.
    static constexpr double AnyWidth = HUGE_VAL;
    explicit TBlur(double sigma, double largest = LargestFuzzWidth);
    double Sigma;
    int Radius;
    std::vector<double> Weights;

    // S, the weights' sum, added in increasing order.
    double WeightSum() const;
    // The whole grid: zeroed, then every row of `sources` spread in order,
    // `afterRow` called after each.
    void Spread(TAccumGrid& grid, const TBitmap& sources, const std::function<void()>& afterRow = {}) const;
    // The same band by band (TRollingBlur), the source read a row at a time.
    TRollingBlur Rolling(int width, int height, int bandRows, TRollingBlur::TSourceRow sourceRow) const;
};

// Every pixel := DensityToGray(grid value), by columns.
void MapGrid(const TAccumGrid& grid, TBitmap& work);

}  // namespace Raster
