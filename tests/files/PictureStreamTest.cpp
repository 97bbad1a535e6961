// Pictures written band by band against the whole-picture writer they
// replace (WritePicture over a whole picture, kept as the reference): the
// same bytes for every format, size, band height and thread count, and no
// file at all when the computation fails halfway.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "files/AtomicFile.h"
#include "files/PictureFiles.h"
#include "files/PictureStream.h"
#include "raster/FieldRender.h"
#include "raster/PixelFuzzMath.h"
#include "wiskunde/FloatFaults.h"
#include "wiskunde/Wiskunde.h"

namespace fs = std::filesystem;
using Raster::TPictureFormat;
using Wiskunde::TKernelKind;

namespace {

constexpr TPictureFormat AllFormats[] = {TPictureFormat::Bmp, TPictureFormat::Png, TPictureFormat::Pgm,
                                         TPictureFormat::Tiff, TPictureFormat::Npy};
const char* Extension(TPictureFormat f)
{
    switch (f) {
    case TPictureFormat::Bmp: return ".bmp";
    case TPictureFormat::Png: return ".png";
    case TPictureFormat::Pgm: return ".pgm";
    case TPictureFormat::Tiff: return ".tif";
    case TPictureFormat::Npy: break;
    }
    return ".npy";
}

std::string Bytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class PictureStream : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("vormwaas-stream-test-" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string In(const std::string& name) const { return (dir_ / name).string(); }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
        return names;
    }

    fs::path dir_;
};

Wiskunde::KernelState Triangle(double sigma, int width, int height)
{
    Wiskunde::KernelState s{};
    Wiskunde::SetSigma(s, sigma);
    Wiskunde::SetTriangle(s, {-3.5, 0.25 * height}, {0.9 * width, 1.0}, {0.4 * width, height + 2.0});
    return s;
}

}  // namespace

// Bands of one row, of a few rows, a band's last one short, and the whole
// picture in one band; one, two and three threads sharing each band's rows;
// pictures one pixel wide or high, and widths whose BMP rows need padding.
// Densities above 1 and below 0 come from the Cauchy kernel's sum and from
// a far-away shape, so the gray mapping's clamps are on the way.
TEST_F(PictureStream, BandsGiveTheWholePicturesBytes)
{
    struct Size {
        int width, height;
    };
    for (const Size size : {Size{1, 1}, Size{1, 9}, Size{13, 1}, Size{97, 61}, Size{34, 130}})
        for (TKernelKind kind : {TKernelKind::CauchyTriangle, TKernelKind::GaussTriangle}) {
            const Wiskunde::KernelState s = Triangle(kind == TKernelKind::CauchyTriangle ? 0.3 : 2.5, size.width,
                                                     size.height);
            const std::size_t count = std::size_t(size.width) * std::size_t(size.height);
            std::vector<double> densities(count);
            std::vector<std::uint8_t> levels(count);
            Raster::RenderDensities(kind, s, size.width, size.height, 1, densities.data());
            Raster::GrayLevels(densities.data(), count, levels.data());
            const std::string description = Raster::DescribeField(kind, s, Raster::DescribeTriangle);
            // libpng's own compression (the files of earlier versions) and
            // the program's default.
            const int pngLevel = size.width % 2 ? Files::LibpngDefaultLevel : Files::DefaultPngLevel;
            std::vector<std::string> reference;
            for (TPictureFormat f : AllFormats) {
                Files::WritePicture(In(std::string("whole") + Extension(f)), f,
                                    {size.width, size.height, levels.data(), densities.data(), description, pngLevel});
                reference.push_back(Bytes(In(std::string("whole") + Extension(f))));
            }
            for (int bandRows : {1, 3, 64, size.height})
                for (int threads : {1, 2, 3}) {
                    std::vector<Files::TOutputFile> outputs;
                    for (TPictureFormat f : AllFormats) outputs.push_back({In(std::string("band") + Extension(f)), f});
                    Files::StreamPicture(outputs, {size.width, size.height, description, pngLevel, {}}, bandRows,
                                         [&](int first, int rows, double* d, std::uint8_t* l) {
                                             Raster::RenderBand(kind, s, size.width, first, rows, threads, d, l);
                                         });
                    for (std::size_t i = 0; i < outputs.size(); ++i)
                        EXPECT_TRUE(Bytes(outputs[i].Path) == reference[i])
                            << Extension(AllFormats[i]) << " " << size.width << "x" << size.height << " "
                            << Wiskunde::KernelName(kind) << ", bands of " << bandRows << ", " << threads
                            << " threads";
                }
        }
}

// The blur's bands against its whole grid: the window must hold every row a
// source reaches, also when the radius is larger than the picture or than a
// band.
TEST_F(PictureStream, BlurBandsGiveTheWholeGridsBytes)
{
    Raster::TBitmap picture(41, 57);
    std::uint32_t random = 12345;
    for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x) {
            random = random * 1103515245u + 12345u;
            // Some rows dense enough for the gather, some sparse, some empty.
            const unsigned threshold = y % 5 == 0 ? 0 : (y % 3 == 0 ? 200 : 20);
            picture.SetPixel(x, y, (random >> 24) < threshold ? Raster::clBlack : Raster::clWhite);
        }
    for (double sigma : {0.1, 1.0, 3.0, 20.0}) {
        Wiskunde::KernelState s{};
        Wiskunde::SetSigma(s, sigma);
        const int R = Raster::FuzzRadius(sigma);
        const std::vector<double> w = Raster::WeightTable(s, R);
        Raster::TAccumGrid whole(picture.Width(), picture.Height());
        for (int y = 0; y < picture.Height(); ++y) Raster::SplatRow(whole, picture, y, R, w);
        for (int bandRows : {1, 4, 19, 57}) {
            Raster::TRollingBlur blur(picture, R, w, bandRows);
            std::vector<double> band(std::size_t(picture.Width()) * std::size_t(bandRows));
            for (int first = 0; first < picture.Height(); first += bandRows) {
                const int rows = std::min(bandRows, picture.Height() - first);
                blur.Band(first, rows, band.data());
                for (int i = 0; i < rows; ++i)
                    for (int x = 0; x < picture.Width(); ++x)
                        ASSERT_EQ(std::bit_cast<std::uint64_t>(band[std::size_t(i * picture.Width() + x)]),
                                  std::bit_cast<std::uint64_t>(whole.At(x, first + i)))
                            << "R " << R << ", bands of " << bandRows << ", at " << x << ", " << first + i;
            }
        }
    }
}

// A fault in a late band, or a file that cannot be written, abandons every
// output: no file under its name, no temporary file beside it, and an older
// file of that name as it was.
TEST_F(PictureStream, AFailureLeavesNoFileBehind)
{
    std::ofstream(In("old.pgm")) << "earlier";
    const std::vector<Files::TOutputFile> outputs{{In("old.pgm"), TPictureFormat::Pgm},
                                                  {In("new.png"), TPictureFormat::Png},
                                                  {In("new.tif"), TPictureFormat::Tiff},
                                                  {In("new.bmp"), TPictureFormat::Bmp}};
    Wiskunde::KernelState s{};
    Wiskunde::SetSigma(s, 1.0);
    Wiskunde::SetSegment(s, {5, 5}, {5, 5});  // length 0: every row faults
    const auto faultingLate = [&](int first, int rows, double* d, std::uint8_t* l) {
        if (first >= 20) return Raster::RenderBand(TKernelKind::GaussSegment, s, 20, first, rows, 2, d, l);
        std::fill_n(d, 20 * rows, 0.5);
        std::fill_n(l, 20 * rows, std::uint8_t(128));
    };
    EXPECT_THROW(Files::StreamPicture(outputs, {20, 30, "x", Files::DefaultPngLevel, {}}, 4, faultingLate), Wiskunde::FloatingPointError);
    EXPECT_EQ(Names(), std::vector<std::string>{"old.pgm"});
    EXPECT_EQ(Bytes(In("old.pgm")), "earlier");

    // An output that cannot be created abandons the ones opened before it.
    try {
        Files::StreamPicture({{In("a.npy"), TPictureFormat::Npy}, {In("no/such/b.npy"), TPictureFormat::Npy}},
                             {3, 3, "x", Files::DefaultPngLevel, {}}, 1, [](int, int rows, double* d, std::uint8_t*) { std::fill_n(d, 3 * rows, 0.0); });
        ADD_FAILURE() << "no error for a file in a missing folder";
    } catch (const Files::TCannotCreateFile& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot create file " + In("no/such/b.npy") + ": No such file or directory");
    }
    EXPECT_EQ(Names(), std::vector<std::string>{"old.pgm"});
}
