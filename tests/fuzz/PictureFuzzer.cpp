// Feeds arbitrary bytes to the picture readers (BMP, PNG, PGM), as anyone may
// hand a file to --fuzz: each must give a picture of the size its header
// declares or a one-line error naming the file, without a crash, a leak or
// undefined behaviour. A picture is read back after it was written as BMP,
// the format the windows save, and must come back pixel for pixel. Built for
// libFuzzer with clang; without it, FuzzMain.cpp runs the seed corpus as a
// test (seeds named broken-* must be refused, every other one read).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzMain.h"
#include "files/PictureFiles.h"
#include "raster/BmpFile.h"

namespace {

// Small enough that a header declaring a huge picture is refused before the
// fuzzer's memory limit is reached.
constexpr long long FuzzMaxPixels = 1 << 20;
const std::string Name = "input";

// True when the bytes were read as a picture.
bool Check(const std::vector<std::uint8_t>& bytes)
{
    Raster::TBitmap picture;
    try {
        picture = Files::DecodePicture(bytes, Name, FuzzMaxPixels);
    } catch (const Files::TUnreadablePicture& e) {
        const std::string message = e.what();
        if (message.rfind("cannot read picture '" + Name + "': ", 0) != 0 || message.find('\n') != std::string::npos)
            __builtin_trap();
        return false;
    }
    if (picture.Width() < 1 || picture.Height() < 1 || (long long)picture.Width() * picture.Height() > FuzzMaxPixels)
        __builtin_trap();
    const Raster::TBitmap again = Files::DecodePicture(Raster::EncodeBmp24(picture), Name, FuzzMaxPixels);
    if (again.Width() != picture.Width() || again.Height() != picture.Height()) __builtin_trap();
    for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x)
            if (again.Pixel(x, y) != picture.Pixel(x, y)) __builtin_trap();
    return true;
}

}  // namespace

bool Fuzz::ReadInput(std::string_view bytes) { return Check(std::vector<std::uint8_t>(bytes.begin(), bytes.end())); }
