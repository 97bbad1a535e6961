// The pixel surface's canvas (lines, fills, the marker ellipse, copies) and
// the BMP encoding, which is decoded here by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "raster/Bitmap.h"
#include "raster/BmpFile.h"

using namespace Raster;

namespace {

using PixelSet = std::set<std::pair<int, int>>;

// Fills every pixel itself, so that Marked() starts out empty whatever a new bitmap holds. The
// brush stays white and the pen keeps its default colour, which the line tests rely on being
// black.
TBitmap WhiteBitmap(int w, int h)
{
    TBitmap b(w, h);
    b.BrushColor = clWhite;
    b.FillRect(0, 0, w, h);
    return b;
}

// Every pixel that is not white.
PixelSet Marked(const TBitmap& b)
{
    // A pixel drawn in white does not count, and neither does the colour of the others, so tests
    // that care about the colour check it separately.
    PixelSet s;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            if (b.Pixel(x, y) != clWhite) s.insert({x, y});
    return s;
}

TEST(BitmapCanvas, LineStopsBeforeItsEndPointAndMovesThePen)
{
    // A line has as many pixels as its longer side, the larger of |dx| and |dy|. The start is
    // drawn and the end is not, so direction matters: from (6, 3) to (2, 3) pixel 6 is set and
    // pixel 2 is not, and the other way round it is the reverse.
    const struct {
        const char* what;
        TPoint from, to;
        PixelSet pixels;
    } cases[] = {
        {"horizontal", {2, 3}, {6, 3}, {{2, 3}, {3, 3}, {4, 3}, {5, 3}}},
        {"horizontal, leftwards", {6, 3}, {2, 3}, {{6, 3}, {5, 3}, {4, 3}, {3, 3}}},
        {"vertical", {4, 1}, {4, 5}, {{4, 1}, {4, 2}, {4, 3}, {4, 4}}},
        {"vertical, upwards", {4, 5}, {4, 1}, {{4, 5}, {4, 4}, {4, 3}, {4, 2}}},
        {"diagonal", {1, 1}, {4, 4}, {{1, 1}, {2, 2}, {3, 3}}},
        {"anti-diagonal", {5, 2}, {2, 5}, {{5, 2}, {4, 3}, {3, 4}}},
        {"one pixel long", {7, 7}, {8, 7}, {{7, 7}}},
        {"to the pen position itself", {3, 3}, {3, 3}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TBitmap b = WhiteBitmap(10, 10);
        b.MoveTo(c.from.X, c.from.Y);
        EXPECT_TRUE(Marked(b).empty()) << "a move draws nothing";
        b.LineTo(c.to.X, c.to.Y);
        EXPECT_EQ(Marked(b), c.pixels);
        // The pen goes to the end point although no pixel is drawn there. The next LineTo()
        // depends on this to continue without a gap.
        EXPECT_EQ(b.PenPos, c.to);
        for (const auto& [x, y] : c.pixels) EXPECT_EQ(b.Pixel(x, y), clBlack);
    }
}

TEST(BitmapCanvas, ClosedOutlineHasEveryCorner)
{
    // Each line stops short of its end, and the next one starts there.
    TBitmap b = WhiteBitmap(20, 20);
    b.MoveTo(2, 2);
    b.LineTo(15, 2);
    b.LineTo(15, 12);
    b.LineTo(2, 2);
    for (const auto& corner : {std::pair{2, 2}, std::pair{15, 2}, std::pair{15, 12}})
        EXPECT_EQ(b.Pixel(corner.first, corner.second), clBlack) << corner.first << ", " << corner.second;
    // The sides from (2, 2) to (15, 2) and on to (15, 12) have 13 and 10 pixels. The slanted one
    // spans 13 columns and 10 rows and so has 13. The set holds a pixel once, so the full sum also
    // proves that no two sides share one.
    EXPECT_EQ(Marked(b).size(), 13u + 10u + 13u);
}

// A line drawn one pixel per column along its major axis, each pixel within
// half a pixel of the ideal line.
void ExpectFollowsLine(const TBitmap& b, TPoint from, TPoint to, int firstColumn, int lastColumn)
{
    // The two ends must differ in x, as this divides by the distance. One pixel per column also
    // holds only for lines at least as wide as they are high.
    const double slope = double(to.Y - from.Y) / (to.X - from.X);
    std::vector<int> perColumn(b.Width(), 0);
    for (const auto& [x, y] : Marked(b)) {
        ++perColumn[x];
        EXPECT_LE(std::fabs(y - (from.Y + slope * (x - from.X))), 0.5) << "pixel " << x << ", " << y;
    }
    // Columns outside the given range must be empty, which catches pixels drawn past either end.
    for (int x = 0; x < b.Width(); ++x)
        EXPECT_EQ(perColumn[x], (x >= firstColumn && x <= lastColumn) ? 1 : 0) << "column " << x;
}

TEST(BitmapCanvas, FirstRandomSegmentOutline)
{
    TBitmap b = WhiteBitmap(322, 248);
    b.MoveTo(0, 8);
    b.LineTo(277, 50);
    EXPECT_EQ(b.Pixel(0, 8), clBlack);
    // The last column is 276, because the end point at 277 is left out.
    ExpectFollowsLine(b, {0, 8}, {277, 50}, 0, 276);
    EXPECT_EQ(b.Pixel(277, 50), clWhite);
}

TEST(BitmapCanvas, PixelsOutsideThePictureAreSkipped)
{
    // Crosses the picture from beyond its top-left to beyond its
    // bottom-right; a point can round to one past the last pixel.
    TBitmap b = WhiteBitmap(322, 248);
    b.MoveTo(-20, -10);
    b.LineTo(340, 260);
    // The pen keeps the point as given, not clipped to the picture. A clipped position would
    // change the slope of a line drawn on from there.
    EXPECT_EQ(b.PenPos, (TPoint{340, 260}));
    // y = -10 + (x + 20) * 270 / 360 enters row 0 at x = -6.67 and leaves
    // row 247 at x = 322.67: every column is crossed.
    ExpectFollowsLine(b, {-20, -10}, {340, 260}, 0, 321);

    // The first line stays in rows 12 to 20, below the last row 9, and the second runs on further
    // right and down. Nothing is drawn, yet the pen must follow both.
    TBitmap outside = WhiteBitmap(10, 10);
    outside.MoveTo(-5, 20);
    outside.LineTo(30, 12);
    outside.LineTo(322, 248);
    EXPECT_TRUE(Marked(outside).empty());
    EXPECT_EQ(outside.PenPos, (TPoint{322, 248}));
}

TEST(BitmapCanvas, FillRectIsClippedToThePicture)
{
    constexpr TColor brush = 0x123456;
    // Rows that expect no fill have 0, 0, 0, 0, a range that holds no pixel. An inverted rectangle
    // belongs to them: its sides are not swapped to make it valid.
    const struct {
        const char* what;
        int left, top, right, bottom;
        int x0, y0, x1, y1;  // the expected filled area, [x0, x1) x [y0, y1)
    } cases[] = {
        {"inside, right and bottom excluded", 2, 3, 5, 4, 2, 3, 5, 4},
        {"over the top-left", -5, -5, 3, 2, 0, 0, 3, 2},
        {"over the bottom-right", 8, 6, 20, 20, 8, 6, 10, 8},
        {"larger than the picture", -1, -1, 11, 9, 0, 0, 10, 8},
        {"inverted", 5, 5, 2, 2, 0, 0, 0, 0},
        {"empty", 4, 4, 4, 6, 0, 0, 0, 0},
        {"entirely outside", 12, 2, 15, 5, 0, 0, 0, 0},
        {"entirely above", 1, -9, 5, -2, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TBitmap b = WhiteBitmap(10, 8);
        b.BrushColor = brush;
        b.FillRect(c.left, c.top, c.right, c.bottom);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 10; ++x) {
                const bool inside = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
                // ASSERT stops at the first wrong pixel, so one bad edge does not report up to 80
                // of them.
                ASSERT_EQ(b.Pixel(x, y), inside ? brush : clWhite) << x << ", " << y;
            }
    }
}

TEST(BitmapCanvas, ClickMarkerIsATwoByTwoDot)
{
    // Besides a point well inside, these put the dot exactly into the top-left and bottom-right
    // corners of the 20 x 16 picture, where it must still be whole.
    for (const TPoint at : {TPoint{10, 7}, TPoint{1, 1}, TPoint{19, 15}}) {
        SCOPED_TRACE(testing::Message() << at.X << ", " << at.Y);
        TBitmap b = WhiteBitmap(20, 16);
        b.PenColor = clBlack;
        b.BrushColor = clWhite;
        // Right and bottom are excluded: around (10, 7) the box runs from 9 to 11 and from 6 to 8,
        // which leaves columns 9 and 10 and rows 6 and 7. That is too small for an interior, so
        // the white brush must not show.
        b.Ellipse(at.X - 1, at.Y - 1, at.X + 1, at.Y + 1);
        const PixelSet dot{{at.X - 1, at.Y - 1}, {at.X, at.Y - 1}, {at.X - 1, at.Y}, {at.X, at.Y}};
        EXPECT_EQ(Marked(b), dot);
        for (const auto& [x, y] : dot) EXPECT_EQ(b.Pixel(x, y), clBlack);
    }
    // At the corner only the one pixel inside is drawn.
    TBitmap corner = WhiteBitmap(20, 16);
    corner.Ellipse(-1, -1, 1, 1);
    EXPECT_EQ(Marked(corner), (PixelSet{{0, 0}}));
}

TEST(BitmapCanvas, CopyHasThePixelsAndAFreshCanvas)
{
    TBitmap b = WhiteBitmap(12, 9);
    b.SetPixel(3, 4, 0x00ABCDEF);
    b.SetPixel(11, 8, clBlack);
    // Pen colour, brush colour and position all get values other than the defaults, so that any of
    // them carried over into the copy would show in the checks below.
    b.PenColor = 0x0000FF;
    b.BrushColor = 0xFF0000;
    b.MoveTo(5, 6);

    TBitmap copy = b.Copy();
    ASSERT_EQ(copy.Width(), 12);
    ASSERT_EQ(copy.Height(), 9);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 12; ++x) ASSERT_EQ(copy.Pixel(x, y), b.Pixel(x, y)) << x << ", " << y;
    EXPECT_EQ(copy.PenPos, (TPoint{0, 0}));
    EXPECT_EQ(copy.PenColor, clBlack);
    EXPECT_EQ(copy.BrushColor, clWhite);

    // The two are independent from then on.
    copy.SetPixel(0, 0, clBlack);
    // Writing to the copy must not reach the original's pixels, and making the copy must not have
    // reset the original's pen.
    EXPECT_EQ(b.Pixel(0, 0), clWhite);
    EXPECT_EQ(b.PenPos, (TPoint{5, 6}));
}

// --- BMP file ---------------------------------------------------------------

std::uint32_t U32(const std::vector<std::uint8_t>& f, std::size_t at)
{
    // Each byte is widened before its shift: as a plain int, a top byte of 128 or more shifted by
    // 24 would run into the sign bit. The caller makes sure that four bytes are there.
    return std::uint32_t(f[at]) | std::uint32_t(f[at + 1]) << 8 | std::uint32_t(f[at + 2]) << 16 |
           std::uint32_t(f[at + 3]) << 24;
}
std::uint16_t U16(const std::vector<std::uint8_t>& f, std::size_t at)
{
    return std::uint16_t(f[at] | f[at + 1] << 8);
}

// A different colour at every pixel, with red, green and blue all distinct.
struct Rgb {
    std::uint8_t r, g, b;
};
// For the sizes used below, red reaches at most 130, green 113 and blue 206, so no value wraps in
// its byte. Larger pictures could repeat colours and hide a swapped pixel. At (2, 1) the colour is
// 51, 105, 201.
Rgb ColourAt(int x, int y) { return {std::uint8_t(10 + 20 * x + y), std::uint8_t(100 + 3 * y + x), std::uint8_t(200 + x - y)}; }
// Red goes into the lowest byte: 51, 105, 201 becomes 0x00C96933. The file stores blue first, so
// an encoder that copied these bytes in memory order would fail the test.
TColor AsColor(Rgb c) { return TColor(c.r) | TColor(c.g) << 8 | TColor(c.b) << 16; }

TEST(BmpFile, DecodesToThePicture)
{
    // The widths cover every possible padding: rows of 15, 12, 3, 6 and 21 bytes need 1, 0, 1, 2
    // and 3 bytes to reach a multiple of 4.
    const struct {
        int w, h;
    } sizes[] = {{5, 3}, {4, 2}, {1, 1}, {2, 5}, {7, 1}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.w << " x " << size.h);
        TBitmap picture(size.w, size.h);
        for (int y = 0; y < size.h; ++y)
            for (int x = 0; x < size.w; ++x) picture.SetPixel(x, y, AsColor(ColourAt(x, y)));

        const std::vector<std::uint8_t> file = EncodeBmp24(picture);
        // Rounds up to a multiple of 4 in integer arithmetic: for width 5, (15 + 3) / 4 * 4 = 16.
        const std::size_t stride = (std::size_t(size.w) * 3 + 3) / 4 * 4;
        // This has to be an ASSERT, since all the reads below index the file without checking its
        // length.
        ASSERT_EQ(file.size(), 54 + stride * size.h);
        EXPECT_EQ(file[0], 'B');
        EXPECT_EQ(file[1], 'M');
        EXPECT_EQ(U32(file, 2), file.size()) << "file size";
        EXPECT_EQ(U32(file, 10), 54u) << "pixel offset";
        EXPECT_EQ(U32(file, 14), 40u) << "info header size";
        EXPECT_EQ(std::int32_t(U32(file, 18)), size.w);
        EXPECT_EQ(std::int32_t(U32(file, 22)), size.h) << "positive: bottom-up";
        EXPECT_EQ(U16(file, 26), 1u) << "planes";
        EXPECT_EQ(U16(file, 28), 24u) << "bits per pixel";
        EXPECT_EQ(U32(file, 30), 0u) << "compression";
        EXPECT_EQ(U32(file, 46), 0u) << "no palette";

        for (int y = 0; y < size.h; ++y) {
            // The rows are stored from the bottom up: in the 5 x 3 picture, row 0 is the last one
            // and starts at 54 + 2 * 16 = 86.
            const std::size_t row = 54 + std::size_t(size.h - 1 - y) * stride;
            for (int x = 0; x < size.w; ++x) {
                const Rgb c = ColourAt(x, y);
                const std::size_t at = row + 3 * std::size_t(x);
                EXPECT_EQ(file[at], c.b) << x << ", " << y;
                EXPECT_EQ(file[at + 1], c.g) << x << ", " << y;
                EXPECT_EQ(file[at + 2], c.r) << x << ", " << y;
            }
            // The padding must be zero, not leftover memory, so that equal pictures give equal
            // files. In that same row it is the single byte at 86 + 15 = 101.
            for (std::size_t pad = row + 3 * std::size_t(size.w); pad < row + stride; ++pad)
                EXPECT_EQ(file[pad], 0) << "padding of row " << y;
        }
    }
}

}  // namespace
