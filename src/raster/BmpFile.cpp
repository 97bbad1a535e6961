/*
 * Builds BMP files in memory. EncodeBmp24 takes the headers from BmpHeaders and appends the pixel
 * rows; EncodeGrayBmp24 first turns gray levels into a bitmap and passes that on. Headers and rows
 * both use BmpStride, so the sizes they assume agree.
 */
#include "BmpFile.h"

#include "Color.h"

namespace Raster {
namespace {
// Low byte first, as BMP requires: 0x1234 becomes 34 12. Bits above the lowest 16 are dropped.
void Put16(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}
}  // namespace

std::vector<std::uint8_t> BmpHeaders(std::uint32_t w, std::uint32_t h)
{
    // For 3 x 2 pixels, a row of 9 bytes is padded to 12, the image takes 24 and the file size
    // field says 78.
    const std::uint32_t stride = BmpStride(w);
    const std::uint32_t headers = BmpHeaderBytes, image = stride * h;
    std::vector<std::uint8_t> out;
    out.reserve(headers);
    out.push_back('B');
    out.push_back('M');
    Put32(out, headers + image);
    Put32(out, 0);        // reserved
    Put32(out, headers);  // offset of the pixels
    Put32(out, 40);       // BITMAPINFOHEADER
    Put32(out, w);
    Put32(out, h);  // positive: bottom-up rows
    Put16(out, 1);  // planes
    Put16(out, 24);
    Put32(out, 0);  // BI_RGB
    Put32(out, image);
    Put32(out, 3780);  // 96 dpi in pixels per metre
    Put32(out, 3780);
    Put32(out, 0);
    Put32(out, 0);
    return out;
}

std::vector<std::uint8_t> EncodeBmp24(const TBitmap& picture)
{
    const std::uint32_t w = std::uint32_t(picture.Width()), h = std::uint32_t(picture.Height());
    const std::uint32_t stride = BmpStride(w);
    std::vector<std::uint8_t> out = BmpHeaders(w, h);
    out.reserve(BmpHeaderBytes + stride * h);
    // row is unsigned, so it is tested before it is decremented: it runs from h - 1 down to 0, and
    // a height of 0 writes no rows.
    for (std::uint32_t row = h; row-- > 0;) {
        const TColor* line = picture.ScanLine(int(row));
        for (std::uint32_t x = 0; x < w; ++x) {
            // BMP stores blue first, while TColor has red in its low byte.
            out.push_back(std::uint8_t(BlueOf(line[x])));
            out.push_back(std::uint8_t(GreenOf(line[x])));
            out.push_back(std::uint8_t(RedOf(line[x])));
        }
        for (std::uint32_t pad = w * 3; pad < stride; ++pad) out.push_back(0);
    }
    return out;
}

std::vector<std::uint8_t> EncodeGrayBmp24(int width, int height, const std::uint8_t* levels)
{
    TBitmap gray(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) gray.SetPixel(x, y, GrayColor(levels[std::size_t(y) * std::size_t(width) + x]));
    return EncodeBmp24(gray);
}

}  // namespace Raster
