#include "Bitmap.h"

#include <algorithm>
#include <cstdlib>

namespace Raster {

TBitmap::TBitmap(int width, int height)
    : width_(width), height_(height), pixels_(std::size_t(width) * height, clBlack)
{
}

void TBitmap::SetPixel(int x, int y)
{
    if (Contains(x, y)) pixels_[Index(x, y)] = PenColor;
}

TBitmap TBitmap::Copy() const
{
    TBitmap copy;
    copy.width_ = width_;
    copy.height_ = height_;
    copy.pixels_ = pixels_;
    return copy;
}

void TBitmap::MoveTo(int x, int y) { PenPos = {x, y}; }

// Bresenham along the major axis; the minor coordinate is the ideal one
// rounded half away from the start point. The end point itself is not drawn,
// so consecutive lines of an outline meet without a doubled pixel.
void TBitmap::LineTo(int x, int y)
{
    const int x0 = PenPos.X, y0 = PenPos.Y;
    const int dx = std::abs(x - x0), dy = std::abs(y - y0);
    const int sx = x >= x0 ? 1 : -1, sy = y >= y0 ? 1 : -1;
    const int steps = std::max(dx, dy);
    for (int i = 0; i < steps; ++i) {
        // Offsets along the minor axis: round(i * minor / major).
        if (dx >= dy) {
            const int off = int((2LL * i * dy + dx) / (2LL * dx));
            SetPixel(x0 + sx * i, y0 + sy * off);
        } else {
            const int off = int((2LL * i * dx + dy) / (2LL * dy));
            SetPixel(x0 + sx * off, y0 + sy * i);
        }
    }
    PenPos = {x, y};
}

void TBitmap::FillRect(int left, int top, int right, int bottom)
{
    const int x0 = std::max(left, 0), x1 = std::min(right, width_);
    const int y0 = std::max(top, 0), y1 = std::min(bottom, height_);
    for (int y = y0; y < y1; ++y) std::fill(ScanLine(y) + x0, ScanLine(y) + std::max(x0, x1), BrushColor);
}

void TBitmap::Ellipse(int left, int top, int right, int bottom)
{
    // In units of half pixels, so the centre and radii stay whole numbers: a
    // pixel belongs to the ellipse when its centre lies inside the ellipse
    // through the box's edges; it is rim when a 4-neighbour does not.
    const long long cx2 = left + right - 1, cy2 = top + bottom - 1;  // 2 * centre
    const long long rx2 = right - left, ry2 = bottom - top;          // 2 * radius
    if (rx2 <= 0 || ry2 <= 0) return;
    auto inside = [&](int x, int y) {
        const long long ex = 2LL * x - cx2, ey = 2LL * y - cy2;
        return ex * ex * ry2 * ry2 + ey * ey * rx2 * rx2 <= rx2 * rx2 * ry2 * ry2;
    };
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            if (!inside(x, y) || !Contains(x, y)) continue;
            const bool rim = !inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) || !inside(x, y + 1);
            pixels_[Index(x, y)] = rim ? PenColor : BrushColor;
        }
    }
}

}  // namespace Raster
