// Feeds arbitrary bytes to the picture readers (BMP, PNG, PGM), as anyone may
// hand a file to --fuzz: each must give a picture of the size its header
// declares or a one-line error naming the file, without a crash, a leak or
// undefined behaviour. A picture is read back after it was written as BMP,
// the format the windows save, and must come back pixel for pixel. Built for
// libFuzzer with clang; the driver below runs the seed corpus as a test.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Check(std::vector<std::uint8_t>(data, data + size));
    return 0;
}

#ifndef VORMWAAS_LIBFUZZER
// Seeds named broken-* must be refused, every other one read.
int main(int argc, char** argv)
{
    int failed = 0;
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            return 1;
        }
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const std::string name = argv[i];
        const bool broken = name.substr(name.find_last_of('/') + 1).rfind("broken-", 0) == 0;
        if (Check(bytes) == broken) {
            std::fprintf(stderr, "%s: %s\n", argv[i], broken ? "read, though broken" : "refused");
            ++failed;
        }
    }
    std::printf("%d passed, %d failed\n", argc - 1 - failed, failed);
    return failed == 0 ? 0 : 1;
}
#endif
