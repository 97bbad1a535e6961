// A pixel surface with the canvas of a classic paint API: a pen position,
// move-to and a line-to that stops one pixel short of its end point, a
// one-pixel pen, a brush for fills, and the ellipse of a bounding box.
// Pixels outside the surface are skipped by every drawing call.
#pragma once

#include <vector>

#include "Color.h"

namespace Raster {

struct TPoint {
    int X = 0;
    int Y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

class TBitmap {
public:
    TBitmap() = default;
    TBitmap(int width, int height);

    int Width() const { return width_; }
    int Height() const { return height_; }

    TColor Pixel(int x, int y) const { return pixels_[Index(x, y)]; }
    void SetPixel(int x, int y);  // with the pen colour, skipped outside
    void SetPixel(int x, int y, TColor c) { pixels_[Index(x, y)] = c; }
    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
    TColor* ScanLine(int y) { return pixels_.data() + std::size_t(y) * width_; }
    const TColor* ScanLine(int y) const { return pixels_.data() + std::size_t(y) * width_; }

    // A new bitmap with the same size and pixels and a fresh canvas (pen at
    // the origin, black pen, white brush).
    TBitmap Copy() const;

    // --- canvas ---
    TPoint PenPos;
    TColor PenColor = clBlack;
    TColor BrushColor = clWhite;

    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    // Fills [left, right) x [top, bottom) with the brush.
    void FillRect(int left, int top, int right, int bottom);
    // The ellipse inscribed in [left, right) x [top, bottom): its rim in the
    // pen colour, its inside in the brush colour.
    void Ellipse(int left, int top, int right, int bottom);

private:
    std::size_t Index(int x, int y) const { return std::size_t(y) * width_ + x; }

    int width_ = 0;
    int height_ = 0;
    std::vector<TColor> pixels_;
};

}  // namespace Raster
