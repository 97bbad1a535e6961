#include "RandomSquares.h"

#include <cmath>

#include "UniformRandom.h"

namespace Raster {

void ThrowSquares(TBitmap& picture, std::uint32_t& generator, int pixelSize, int count)
{
    for (int n = 0; n < count; ++n) {
        // Half to even, as every conversion of a real to a pixel.
        const int cx = static_cast<int>(std::lrint(RandomDraw(generator) * (picture.Width() - 1)));
        const int cy = static_cast<int>(std::lrint(RandomDraw(generator) * (picture.Height() - 1)));
        for (int i = 0; i <= pixelSize; ++i) {
            for (int j = 0; j <= pixelSize; ++j) {
                const int x = cx - pixelSize + i, y = cy - pixelSize + j;
                if (picture.Contains(x, y)) picture.SetPixel(x, y, clBlack);
            }
        }
    }
}

}  // namespace Raster
