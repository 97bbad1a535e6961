// vormwaas-render as a user runs it: a separate process, its exit status,
// its one-line errors, and its files decoded by readers that share nothing
// with its writers (libtiff, and an NPY reader written from NumPy's format
// description).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <png.h>
#include <tiffio.h>
#include <unistd.h>

#include <bit>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "files/PictureFiles.h"
#include "raster/FieldRender.h"
#include "raster/GrayScale.h"
#include "raster/PixelFuzzMath.h"
#include "raster/SliderScales.h"
#include "wiskunde/FloatFaults.h"
#include "wiskunde/Wiskunde.h"

namespace fs = std::filesystem;

namespace {

struct Result {
    int status = -1;
    std::string err;
};

// In a child process: the program with `args` (no shell), standard output
// to /dev/null, and the signals that end a program at their default action,
// as from a terminal, whatever the test runner left (a background job
// ignores SIGINT).
[[noreturn]] void ExecRender(const std::vector<std::string>& args)
{
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, 1);
    sigset_t ending;
    sigemptyset(&ending);
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) {
        signal(s, SIG_DFL);
        sigaddset(&ending, s);
    }
    sigprocmask(SIG_UNBLOCK, &ending, nullptr);
    std::vector<char*> argv{const_cast<char*>(VORMWAAS_RENDER)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(VORMWAAS_RENDER, argv.data());
    _exit(127);
}

// Runs the program with `args`, standard input from `input`; with
// `fileSizeLimit`, no file it writes may grow past that many bytes.
Result RunRender(const std::vector<std::string>& args, const std::string& input = "", rlim_t fileSizeLimit = 0,
                 rlim_t addressSpaceLimit = 0)
{
    int in[2], err[2];
    if (pipe(in) != 0 || pipe(err) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(err[1], 2);
        close(in[1]);
        close(err[0]);
        if (fileSizeLimit) {
            // A write past the limit then fails with EFBIG instead of killing.
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{fileSizeLimit, fileSizeLimit};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
        }
        if (addressSpaceLimit) {
            const rlimit limit{addressSpaceLimit, addressSpaceLimit};
            if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
        }
        ExecRender(args);
    }
    close(in[0]);
    close(err[1]);
    if (!input.empty()) (void)!write(in[1], input.data(), input.size());
    close(in[1]);
    Result r;
    char buffer[4096];
    for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;) r.err.append(buffer, std::size_t(n));
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

std::string Bytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Array {
    std::vector<long> shape;
    std::vector<double> values;
};

// NumPy's format 1.0: "\x93NUMPY", 1, 0, a little-endian uint16 header
// length, a dict literal, data from a multiple of 64 bytes.
Array ReadNpy(const fs::path& p)
{
    const std::string b = Bytes(p);
    EXPECT_EQ(b.substr(0, 8), std::string("\x93NUMPY\x01\x00", 8));
    const std::size_t length = std::uint8_t(b[8]) | std::size_t(std::uint8_t(b[9])) << 8;
    const std::string header = b.substr(10, length);
    EXPECT_EQ((10 + length) % 64, 0u);
    EXPECT_EQ(header.back(), '\n');
    std::smatch m;
    EXPECT_TRUE(std::regex_search(header, m, std::regex("'descr': '<f8'")));
    EXPECT_TRUE(std::regex_search(header, m, std::regex("'fortran_order': False")));
    Array a;
    if (std::regex_search(header, m, std::regex(R"('shape': \((\d+), (\d+)\))")))
        a.shape = {std::stol(m[1]), std::stol(m[2])};
    const std::size_t count = b.size() - 10 - length;
    a.values.resize(count / 8);
    std::memcpy(a.values.data(), b.data() + 10 + length, count);
    return a;
}

class RenderProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("vormwaas-render-test-" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string In(const std::string& name) const { return (dir_ / name).string(); }

    fs::path dir_;
};

struct SceneCase {
    const char* name;
    std::vector<std::string> args;
    Wiskunde::TKernelKind kind;
    void (*shape)(Wiskunde::KernelState& k);
    double sigma;
};

}  // namespace

// Other sizes than the window's, against the windows' own kernels evaluated
// here pixel by pixel.
TEST_F(RenderProgram, ScenesGiveTheKernelsBitsAtAnySize)
{
    const SceneCase cases[] = {
        {"cauchy segment", {"--segment", "3.5,60,90,2"}, Wiskunde::TKernelKind::CauchySegment,
         [](Wiskunde::KernelState& k) { Wiskunde::SetSegment(k, {3.5, 60}, {90, 2}); }, 1.3},
        {"gauss triangle", {"--triangle", "5,5,90,10,40,58", "--kernel", "gauss"}, Wiskunde::TKernelKind::GaussTriangle,
         [](Wiskunde::KernelState& k) { Wiskunde::SetTriangle(k, {5, 5}, {90, 10}, {40, 58}); }, 2.0},
        {"arc", {"--arc", "10,30,80,30,250"}, Wiskunde::TKernelKind::FuzzyArc,
         [](Wiskunde::KernelState& k) {
             Wiskunde::SetSegment(k, {10, 30}, {80, 30});
             Wiskunde::SetCircle(k, Raster::AngleRadiansOf(250));
         },
         0.7},
        {"skewed", {"--skewed", "20,10,70,50"}, Wiskunde::TKernelKind::SkewedGauss,
         [](Wiskunde::KernelState& k) { Wiskunde::SetSegment(k, {20, 10}, {70, 50}); }, 6.0},
    };
    for (const SceneCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.args;
        for (const char* a : {"--size", "97x61", "-o"}) args.push_back(a);
        args.push_back(In("scene.npy"));
        args.insert(args.end(), {"--sigma", std::to_string(c.sigma)});
        ASSERT_EQ(RunRender(args).status, 0);
        const Array a = ReadNpy(dir_ / "scene.npy");
        ASSERT_EQ(a.shape, (std::vector<long>{61, 97}));
        Wiskunde::KernelState k{};
        c.shape(k);
        Wiskunde::SetSigma(k, std::stod(std::to_string(c.sigma)));
        int mismatches = 0;
        for (int y = 0; y < 61; ++y)
            for (int x = 0; x < 97; ++x)
                mismatches += std::bit_cast<std::uint64_t>(
                                  Wiskunde::EvaluateWritingSlot(c.kind, k, {double(x), double(y)})) !=
                              std::bit_cast<std::uint64_t>(a.values[std::size_t(y) * 97 + std::size_t(x)]);
        EXPECT_EQ(mismatches, 0);
    }
}

// The float TIFF as ImageJ wants it, its values the NPY's rounded to float,
// and the PGM's levels the program's gray mapping of the same densities.
// A scene of one object of weight 1 is that shape's picture, and a chain's
// edges are summed in order: its file equals the sum of its edges' files.
TEST_F(RenderProgram, SceneFilesHoldTheShapesDensities)
{
    std::ofstream(In("one.json")) << R"({"size": [333, 517], "objects": [{"shape": "segment",
        "points": [[20, 30], [300, 200.5]], "kernel": "gauss", "sigma": 2.5}]})";
    ASSERT_EQ(RunRender({"--scene", In("one.json"), "--threads", "3", "-o", In("scene.npy")}).status, 0);
    ASSERT_EQ(RunRender({"--segment", "20,30,300,200.5", "--kernel", "gauss", "--sigma", "2.5", "--size", "333x517",
                         "-o", In("segment.npy")})
                  .status,
              0);
    EXPECT_EQ(Bytes(dir_ / "scene.npy"), Bytes(dir_ / "segment.npy"));

    std::ofstream(In("chain.json")) << R"({"objects": [{"shape": "polyline",
        "points": [[10, 10], [200, 40], [60, 230]], "sigma": 1.5, "weight": -2}]})";
    ASSERT_EQ(RunRender({"--scene", In("chain.json"), "-o", In("chain.npy")}).status, 0);
    ASSERT_EQ(RunRender({"--segment", "10,10,200,40", "--sigma", "1.5", "-o", In("e1.npy")}).status, 0);
    ASSERT_EQ(RunRender({"--segment", "200,40,60,230", "--sigma", "1.5", "-o", In("e2.npy")}).status, 0);
    const Array chain = ReadNpy(dir_ / "chain.npy"), e1 = ReadNpy(dir_ / "e1.npy"), e2 = ReadNpy(dir_ / "e2.npy");
    ASSERT_EQ(chain.values.size(), e1.values.size());
    for (std::size_t i = 0; i < chain.values.size(); ++i)
        ASSERT_EQ(std::bit_cast<std::uint64_t>(chain.values[i]),
                  std::bit_cast<std::uint64_t>(0.0 + -2 * ((0.0 + e1.values[i]) + e2.values[i])))
            << i;
}

TEST_F(RenderProgram, TiffAndPgmHoldTheSameDensities)
{
    ASSERT_EQ(RunRender({"--triangle", "10,10,300,40,150,230", "--kernel", "gauss", "--fuzziness", "20", "-o", In("t.npy"),
                   "-o", In("t.tif"), "-o", In("t.pgm")})
                  .status,
              0);
    const Array a = ReadNpy(dir_ / "t.npy");
    TIFF* tif = TIFFOpen(In("t.tif").c_str(), "r");
    ASSERT_NE(tif, nullptr);
    std::uint32_t width = 0, height = 0;
    std::uint16_t bits = 0, format = 0, photometric = 9, compression = 0, planar = 0;
    char* description = nullptr;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(tif, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetField(tif, TIFFTAG_IMAGEDESCRIPTION, &description);
    EXPECT_EQ(width, 322u);
    EXPECT_EQ(height, 248u);
    EXPECT_EQ(bits, 32);
    EXPECT_EQ(format, SAMPLEFORMAT_IEEEFP);
    EXPECT_EQ(photometric, PHOTOMETRIC_MINISWHITE);
    EXPECT_EQ(compression, COMPRESSION_NONE);  // and so no predictor
    EXPECT_EQ(planar, PLANARCONFIG_CONTIG);
    EXPECT_FALSE(TIFFIsTiled(tif));
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(std::string(description).rfind("ImageJ=", 0), 0u);
    EXPECT_NE(std::string(description).find("\nmin=0.0\nmax=1.0\n"), std::string::npos);
    EXPECT_NE(std::string(description).find("GaussTriangle, sigma 2"), std::string::npos);
    std::vector<float> row(width);
    int mismatches = 0;
    for (std::uint32_t y = 0; y < height; ++y) {
        ASSERT_EQ(TIFFReadScanline(tif, row.data(), y, 0), 1);
        for (std::uint32_t x = 0; x < width; ++x) mismatches += row[x] != float(a.values[y * width + x]);
    }
    TIFFClose(tif);
    EXPECT_EQ(mismatches, 0);

    const std::string pgm = Bytes(dir_ / "t.pgm");
    const std::size_t data = pgm.size() - 322 * 248;
    EXPECT_EQ(pgm.substr(0, 3), "P5\n");
    EXPECT_NE(pgm.substr(0, data).find("\n322 248\n255\n"), std::string::npos);
    mismatches = 0;
    for (std::size_t i = 0; i < a.values.size(); ++i)
        mismatches += std::uint8_t(pgm[data + i]) != Raster::RedOf(Raster::DensityToGray(a.values[i]));
    EXPECT_EQ(mismatches, 0);
}

// Rows are spread over threads; the files may not tell how many.
TEST_F(RenderProgram, ThreadCountsGiveIdenticalFiles)
{
    std::string first;
    // 0 is one per core, as in Python.
    for (const char* threads : {"1", "2", "7", "0"}) {
        ASSERT_EQ(RunRender({"--triangle", "3,200,310,20,40,7", "--size", "333x517", "--threads", threads, "-o",
                       In(std::string("t") + threads + ".npy"), "-o", In(std::string("t") + threads + ".png")})
                      .status,
                  0);
        const std::string both = Bytes(dir_ / (std::string("t") + threads + ".npy")) +
                                 Bytes(dir_ / (std::string("t") + threads + ".png"));
        if (first.empty()) first = both;
        EXPECT_TRUE(both == first) << threads << " threads";
    }
}

// The program writes its files a band of rows at a time, from bands shared
// by every output; the whole-picture writer, fed here with the whole
// picture, is the reference. 1500 pixels wide, 800 rows are three bands and
// a short fourth one; a blur 3000 wide passes its bands through a window.
TEST_F(RenderProgram, StreamedFilesAreTheWholePicturesFiles)
{
    const char* extensions[] = {".bmp", ".png", ".pgm", ".tif", ".npy"};
    auto compare = [&](const std::vector<std::string>& args, int width, int height, const std::vector<double>& densities,
                       const std::string& description) {
        std::vector<std::uint8_t> levels(densities.size());
        Raster::GrayLevels(densities.data(), densities.size(), levels.data());
        for (const char* threads : {"1", "2"}) {
            std::vector<std::string> all = args;
            all.insert(all.end(), {"--threads", threads});
            for (const char* e : extensions) all.insert(all.end(), {"-o", In(std::string("band") + e)});
            ASSERT_EQ(RunRender(all).status, 0);
            for (const char* e : extensions) {
                const std::string whole = In(std::string("whole") + e);
                Files::WritePicture(whole, *Raster::FormatOfFileName(whole),
                                    {width, height, levels.data(), densities.data(), description,
                                     Files::DefaultPngLevel});
                EXPECT_TRUE(Bytes(In(std::string("band") + e)) == Bytes(whole)) << e << ", " << threads << " threads";
            }
        }
    };
    {
        SCOPED_TRACE("gauss triangle");
        Wiskunde::KernelState s{};
        Wiskunde::SetSigma(s, 2.5);
        Wiskunde::SetTriangle(s, {-20, 30}, {1490, 400}, {600, 790});
        std::vector<double> densities(1500 * 800);
        Raster::RenderDensities(Wiskunde::TKernelKind::GaussTriangle, s, 1500, 800, 1, densities.data());
        const std::vector<std::string> args{"--triangle", "-20,30,1490,400,600,790", "--kernel", "gauss",
                                            "--sigma", "2.5", "--size", "1500x800"};
        const std::string description =
            Raster::DescribeField(Wiskunde::TKernelKind::GaussTriangle, s, Raster::DescribeTriangle) + ", size 1500x800";
        compare(args, 1500, 800, densities, description);
        // The smallest PNG files, at the slowest level.
        std::vector<std::string> smallest = args;
        smallest.insert(smallest.end(), {"--png-level", "9", "-o", In("band9.png")});
        ASSERT_EQ(RunRender(smallest).status, 0);
        std::vector<std::uint8_t> levels(densities.size());
        Raster::GrayLevels(densities.data(), densities.size(), levels.data());
        Files::WritePicture(In("whole9.png"), Raster::TPictureFormat::Png,
                            {1500, 800, levels.data(), densities.data(), description, 9});
        EXPECT_TRUE(Bytes(In("band9.png")) == Bytes(In("whole9.png")));
        EXPECT_LT(fs::file_size(In("band9.png")), fs::file_size(In("band.png")));
    }
    {
        SCOPED_TRACE("fuzz");
        std::string pgm = "P5\n3000 400\n255\n";
        for (long i = 0; i < 3000 * 400; ++i) pgm += (i * 7919) % 6133 < 40 ? '\0' : '\xff';
        std::ofstream(In("dots.pgm"), std::ios::binary) << pgm;
        const Raster::TBitmap picture = Files::ReadPicture(In("dots.pgm"));
        Wiskunde::KernelState s{};
        Wiskunde::SetSigma(s, 4.0);
        const int R = Raster::FuzzRadius(4.0);
        Raster::TAccumGrid grid(3000, 400);
        for (int y = 0; y < 400; ++y) Raster::SplatRow(grid, picture, y, R, Raster::WeightTable(s, R));
        compare({"--fuzz", In("dots.pgm"), "--sigma", "4"}, 3000, 400, grid.RowsFirst(),
                Raster::DescribeFuzz(4.0) + ", input " + In("dots.pgm"));
    }
}

// A disk that fills up mid-file: the run fails naming the file and the
// reason, and leaves no file, not even a temporary one, while an older file
// of that name stays as it was. A small tmpfs when this test may mount one,
// else a limit on the size of the files the program writes.
TEST_F(RenderProgram, AFullDiskLeavesNoFileBehind)
{
    const fs::path disk = dir_ / "disk";
    fs::create_directories(disk);
    rlim_t limit = 0;
    std::string reason = "No space left on device";
    if (geteuid() != 0 || mount("vormwaas-test", disk.c_str(), "tmpfs", 0, "size=2m") != 0) {
        rlimit current{};
        if (getrlimit(RLIMIT_FSIZE, &current) != 0 || (current.rlim_max != RLIM_INFINITY && current.rlim_max < (2 << 20)))
            GTEST_SKIP() << "cannot mount a tmpfs (not root, or not allowed here) nor limit the file size";
        limit = 2 << 20;
        reason = "File too large";
    }
    const std::string old = (disk / "old.npy").string();
    std::ofstream(old) << "earlier";
    struct Case {
        const char* name;
        const char* size;
        std::vector<std::string> outputs;
    };
    // Past 2 MB: 8 MB of densities, 4 MB of floats, 3 MB of gray or BGR.
    const Case cases[] = {{"npy", "1000x1000", {old}},
                          {"tif", "1000x1000", {(disk / "new.tif").string()}},
                          {"bmp", "1000x1000", {(disk / "new.bmp").string()}},
                          {"pgm and npy", "1000x3000", {(disk / "new.pgm").string(), old}},
                          {"png", "1000x3000", {(disk / "new.png").string()}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{"--segment", "0,0,999,999", "--size", c.size, "--png-level", "0"};
        for (const std::string& o : c.outputs) args.insert(args.end(), {"-o", o});
        const Result r = RunRender(args, "", limit);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.err.find(": " + reason + "\n") != std::string::npos) << r.err;
        EXPECT_TRUE(r.err.rfind("vormwaas-render: Cannot create file " + (disk / "").string(), 0) == 0) << r.err;
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(disk)) left.push_back(e.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{"old.npy"});
        EXPECT_EQ(Bytes(old), "earlier");
    }
    if (!limit) umount(disk.c_str());
}

// Whether the process `pid` has a file open in `folder` that has no name
// there: an unnamed temporary file (O_TMPFILE), or one already removed.
bool HoldsUnnamedFileIn(pid_t pid, const fs::path& folder)
{
    std::error_code error;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        const std::string target = fs::read_symlink(fd.path(), error).string();
        if (target.rfind(folder.string() + "/", 0) == 0 && target.size() > 10 &&
            target.compare(target.size() - 10, 10, " (deleted)") == 0)
            return true;
    }
    return false;
}

// A render ended by a signal while it writes its file: it ends by that
// signal (a shell shows 128 + the signal), and the folder holds the older
// file alone, untouched, for every format: no temporary file, named or not.
TEST_F(RenderProgram, ASignalLeavesOnlyTheOldFile)
{
    const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGKILL};
    const char* extensions[] = {".tif", ".npy", ".png", ".bmp", ".pgm"};
    for (const int sig : signals)
        for (const char* extension : extensions) {
            SCOPED_TRACE(std::string(strsignal(sig)) + ", " + extension);
            const fs::path folder = dir_ / "signal";
            fs::create_directories(folder);
            const fs::path old = folder / (std::string("old") + extension);
            std::ofstream(old) << "earlier";
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0)
                ExecRender({"--triangle", "10,10,20000,400,10000,20000", "--size", "20000x20000", "--sigma", "4", "-o",
                            old.string()});
            // Once the file is being written; a named temporary file would
            // show in the folder.
            for (int wait = 0; wait < 500 && !HoldsUnnamedFileIn(child, folder); ++wait) {
                if (std::distance(fs::directory_iterator(folder), fs::directory_iterator()) > 1) break;
                usleep(10000);
            }
            kill(child, sig);
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
            std::vector<std::string> left;
            for (const auto& e : fs::directory_iterator(folder)) left.push_back(e.path().filename().string());
            EXPECT_EQ(left, std::vector<std::string>{old.filename().string()});
            EXPECT_EQ(Bytes(old), "earlier");
            fs::remove_all(folder);
        }
}

// A fault stops the run with the flag or the script line that caused it,
// the first fault in row order whatever the thread count.
TEST_F(RenderProgram, FaultsNameTheirCause)
{
    struct Case {
        std::vector<std::string> args;
        std::string input;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {{"--segment", "5,5,5,5", "--threads", "2"}, "", 1,
         "--segment: the two end points are the same point (Invalid floating point operation)"},
        {{"--arc", "40,40,40,40", "--threads", "7"}, "", 1,
         "--arc: the diameter's two end points are the same point (Floating point division by zero)"},
        {{"--arc", "0,0,0,0"}, "", 1,
         "--arc: the diameter's two end points are the same point (Invalid floating point operation)"},
        {{"--triangle", "1,1,9,9,1,1", "--kernel", "gauss"}, "", 1,
         "--triangle: corners 3 and 1 are the same point (Invalid floating point operation)"},
        {{"--compare", "--segment", "7,7,7,7"}, "", 1,
         "--segment: the two end points are the same point (Invalid floating point operation)"},
        // A fault that the scene does not explain keeps the fault's text
        // alone: a far end whose distance squared overflows.
        {{"--segment", "1e300,0,-1e300,5", "--size", "9x9"}, "", 1, "--segment: Floating point overflow"},
        // A width too far from the shape's size: a circle of radius 3.6e-15,
        // whose cut-off exp(-2 pi sigma / r) underflows to 0 at width 1; a
        // slanted axis 1e9 times wider than long.
        {{"--arc", "40,30,40,30.000000000000007,90", "--size", "9x9"}, "", 1,
         "--arc: the width is too large beside the circle's radius 3.552713678800501e-15: the kernel's cut-off "
         "exp(-2 pi sigma / radius) underflows to 0 (Floating point division by zero)"},
        {{"--skewed", "0,0,100,100", "--sigma", "1e11", "--size", "9x9"}, "", 1,
         "--skewed: the width and the axis's length are too far apart: the determinant of the kernel's spread "
         "rounds to 0 or below (Floating point division by zero)"},
        {{"--scene", "-", "-o", In("f.npy")},
         R"({"objects": [{"shape": "point", "points": [[1, 1]]},
                         {"shape": "polyline", "points": [[0, 0], [5, 5], [5, 5]], "kernel": "gauss"}]})",
         1,
         "--scene: objects[1], edge points[1]-points[2]: the two end points are the same point (Invalid floating "
         "point operation)"},
        // Densities that each fit a double but sum past one: every share
        // would give the same level.
        {{"--scene", "-", "-o", In("f.geojson"), "--mass-contours", "0.1,0.9"},
         R"({"size": [60, 40], "objects": [{"shape": "point", "points": [[30, 20]], "kernel": "gauss", "sigma": 2,
                                            "weight": 1e308},
                                           {"shape": "point", "points": [[31, 20]], "kernel": "gauss", "sigma": 2,
                                            "weight": 1e308}]})",
         1,
         "--mass-contours: the picture's densities sum past the largest double, so no level holds a share of their "
         "mass"},
        // Edges of subnormal length are the region's fault, not the sum's.
        {{"--scene", "-", "-o", In("f.npy")},
         R"({"size": [64, 48], "objects": [{"shape": "point", "points": [[1, 1]]},
                                           {"shape": "region", "kernel": "gauss", "sigma": 2,
                                            "rings": [[[5e-324, 0], [0, 5e-324], [-5e-324, 0]]]}]})",
         1,
         "--scene: objects[1]: the region's density is not a finite number: its coordinates are too large, or its "
         "edges too short, for doubles (Invalid floating point operation)"},
        // The replayed panel's messages stay the windows' own.
        {{"--script", "-"}, "define-skewed 9 9 9 9\nskewed\n", 1, "line 2: skewed: Invalid floating point operation"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        if (c.input.empty()) args.insert(args.end(), {"-o", In("f.npy")});
        const Result r = RunRender(args, c.input);
        EXPECT_EQ(r.status, c.status) << c.message;
        EXPECT_EQ(r.err, "vormwaas-render: " + c.message + "\n");
        EXPECT_FALSE(fs::exists(dir_ / "f.npy"));
        EXPECT_FALSE(fs::exists(dir_ / "f.geojson"));
    }
}

// Bad input: exit 2, one line naming what is wrong and where, and the file
// an earlier run wrote is left as it was.
TEST_F(RenderProgram, BadInputIsRefusedAndTouchesNoFile)
{
    struct Case {
        std::vector<std::string> args;
        std::string script;
        std::string message;
    };
    std::ofstream(In("picture.txt")) << "not a picture";
    // One byte past the bound, sparse: no gigabyte is written.
    ASSERT_EQ(truncate((std::ofstream(In("huge.json")), In("huge.json")).c_str(), (1LL << 30) + 1), 0);
    const Case cases[] = {
        {{"--segment", "1,2,3,4", "--bogus"}, "", "The following argument was not expected: --bogus"},
        {{"--segment", "1,2,3"}, "", "--segment: expected X1,Y1,X2,Y2"},
        {{"--segment", "1,2,nan,4"}, "", "--segment: 'nan' is not a finite number"},
        {{"--segment", "1,2,3,inf"}, "", "--segment: 'inf' is not a finite number"},
        {{"--segment", "1,2,3,4", "--sigma", "0"}, "", "--sigma: 0 is not above 0"},
        {{"--segment", "1,2,3,4", "--sigma", "-1"}, "", "--sigma: -1 is not above 0"},
        {{"--segment", "1,2,3,4", "--fuzziness", "51"}, "", "--fuzziness: 51 is out of range 1-50"},
        {{"--segment", "1,2,3,4", "--size", "0x10"}, "", "--size: 0 is out of range 1-65536"},
        {{"--segment", "1,2,3,4", "--size", "10x65537"}, "", "--size: 65537 is out of range 1-65536"},
        {{"--segment", "1,2,3,4", "--size", "40000x40000", "-o", In("big.bmp")}, "",
         "--size: 40000x40000 is too big for a BMP file, which holds at most 4 GB (about 37000x37000) ('" +
             In("big.bmp") + "')"},
        {{"--segment", "1,2,3,4", "--size", "20000x20000", "--compare"}, "",
         "--size: --compare takes pictures of up to 2^28 pixels"},
        {{"--segment", "1,2,3,4", "--png-level", "10"}, "", "--png-level: 10 is out of range 0-9"},
        {{"--segment", "1,2,3,4", "--kernel", "box"}, "", "--kernel: 'box' is not cauchy or gauss"},
        {{"--segment", "1,2,3,4", "-o", In("x.jpg")}, "",
         "-o: the extension of '" + In("x.jpg") + "' is not one of .bmp, .png, .pgm, .tif, .tiff, .npy, nor "
         ".geojson for level lines"},
        {{"--segment", "1,2,3,4", "--size", "300x16", "--legend", "-o", In("new.png")}, "",
         "--legend: the picture is 16 pixels high, and the colour bar's labels need 17 or more"},
        {{"--scene", "-", "--legend", "-o", In("new.png")}, R"({"size": [5, 3], "objects": []})",
         "--scene '-': --legend: the picture is 3 pixels high, and the colour bar's labels need 17 or more"},
        {{"--segment", "1,2,3,4"}, "", "no output: give -o FILE"},
        {{"--fuzz", In("picture.txt")}, "", "--fuzz: cannot read picture '" + In("picture.txt") +
                                                "': it is not a BMP, PNG or PGM file"},
        {{"--scene", "-", "-o", In("keep.npy")}, R"({"objects": [{"shape": "segment", "points": [[0, 0]]}]})",
         "--scene '-': objects[0].points: a segment has 2 points, not 1"},
        {{"--scene", "-", "-o", In("keep.npy")}, "{\"objects\": [}", "--scene '-': line 1, column 14: syntax error "
         "while parsing value - unexpected '}'; expected '[', '{', or a literal"},
        {{"--scene", "-", "-o", In("big.bmp")}, R"({"size": [40000, 40000], "objects": []})",
         "--scene '-': the picture 40000x40000 is too big for a BMP file, which holds at most 4 GB (about "
         "37000x37000)"},
        {{"--scene", "-", "--kernel", "gauss", "-o", In("keep.npy")}, "{}",
         "--kernel goes with a GeoJSON --scene; a scene file's objects carry their own kernels and widths"},
        {{"--segment", "1,2,3,4", "--pixel-size", "2", "-o", In("keep.npy")}, "", "--pixel-size goes with a GeoJSON --scene"},
        {{"--scene", In("folder"), "-o", In("keep.npy")}, "",
         "cannot read scene '" + In("folder") + "': Is a directory"},
        {{"--scene", In("huge.json"), "-o", In("keep.npy")}, "",
         "cannot read scene '" + In("huge.json") + "': longer than 1 GiB, the most a scene file may hold"},
        // The parser stops at a NUL byte, which would hide what follows it.
        {{"--scene", "-", "-o", In("keep.npy")}, std::string("{\"objects\": []}\0{\"objects\": 7}", 30),
         "--scene '-': line 1, column 16: a NUL byte (\\x00), which JSON text does not hold"},
        // Coordinates near the largest double: the vector lanes once read past
        // the arc tangent's table, and the Gauss fill came out 0 inside.
        {{"--scene", "-", "-o", In("keep.npy")},
         R"({"size": [64, 48], "objects": [{"shape": "region", "kernel": "cauchy", "sigma": 2,
                                            "rings": [[[1e308, 0], [-1e308, 0], [0, 1e308]]]}]})",
         "--scene '-': objects[0].rings[0]: point 0 lies beyond 1e150 on an axis, farther out than a region's sums "
         "hold"},
        {{"--script", "-"}, "new-segment\nfrobnicate\n", "line 2: unknown command 'frobnicate'"},
        {{"--script", "-"}, "fuzziness 0\n", "line 1: fuzziness: value 0 is out of range 1-50"},
        {{"--script", "-"}, "\n# comment\nangle 1e2\n", "line 3: angle: value '1e2' is not a whole number"},
        {{"--script", "-"}, "press 400 10\n", "line 1: press: x 400 is out of range 0-321"},
        {{"--script", "-"}, "OPTICS\n", "line 1: optics: no segment or triangle yet"},
        {{"--script", "-"}, "new-segment\nfuzz\n", "line 2: fuzz: no thrown pixels to fuzz (throw again after each fuzz)"},
        {{"--script", "-"}, "save out.gif\n", "line 1: save: the extension of 'out.gif' is not one of .bmp, .png, .pgm, .tif, .tiff, .npy"},
        {{"--script", In("huge.json")}, "",
         "cannot read script '" + In("huge.json") + "': longer than 64 MiB, the most a script may hold"},
        {{"--script", In("missing.txt")}, "", "cannot read script '" + In("missing.txt") + "': No such file or directory"},
        // Folders where files are expected, and one file for two outputs.
        {{"--script", In("folder")}, "", "cannot read script '" + In("folder") + "': Is a directory"},
        {{"--fuzz", In("folder")}, "", "--fuzz: cannot read picture '" + In("folder") + "': Is a directory"},
        {{"--segment", "1,2,3,4", "-o", In("folder.png")}, "",
         "-o: cannot write '" + In("folder.png") + "': Is a directory"},
        {{"--segment", "1,2,3,4", "--compare", "--report", In("to-folder")}, "",
         "--report: cannot write '" + In("to-folder") + "': Is a directory"},
        {{"--segment", "1,2,3,4", "-o", In("keep.npy"), "-o", In("keep.npy")}, "",
         "-o: '" + In("keep.npy") + "' is the file of -o '" + In("keep.npy") + "' too; each output needs a file of its own"},
        {{"--segment", "1,2,3,4", "-o", In("new.png"), "-o", In("folder/../new.png")}, "",
         "-o: '" + In("folder/../new.png") + "' is the file of -o '" + In("new.png") +
             "' too; each output needs a file of its own"},
        {{"--segment", "1,2,3,4", "--compare", "-o", In("link.npy"), "--report", In("keep.npy")}, "",
         "--report: '" + In("keep.npy") + "' is the file of -o '" + In("link.npy") +
             "' too; each output needs a file of its own"},
        // An input is never replaced by an output, named or through a link.
        {{"--scene", In("keep.npy"), "-o", In("keep.npy")}, "",
         "-o: '" + In("keep.npy") + "' is the file of --scene '" + In("keep.npy") +
             "', which it would replace; write the output to another file"},
        {{"--fuzz", In("keep.npy"), "-o", In("f.png"), "-o", In("link.npy")}, "",
         "-o: '" + In("link.npy") + "' is the file of --fuzz '" + In("keep.npy") +
             "', which it would replace; write the output to another file"},
        // A width that once faulted in NormFactor is refused before any pixel.
        {{"--segment", "0,0,9,9", "--sigma", "1e-320"}, "",
         "--sigma: 1e-320 is below 1e-50, where the kernels' squares of the width underflow and squares of "
         "distances over the width overflow"},
        {{"--segment", "1,2,3,4", "--threads", "1025"}, "", "--threads: 1025 is out of range 0-1024"},
        // Outside text is shown, never sent to the terminal: an escape
        // sequence that would retitle it, a NUL that would cut the message,
        // a byte that is no UTF-8, a right-to-left override.
        {{"--segment", "1,2,3,4", "--kernel", "\x1b]0;owned\x07"}, "",
         "--kernel: '\\x1b]0;owned\\x07' is not cauchy or gauss"},
        {{"--segment", "1,2,3,4", "--sigma", "2\xff"}, "", "--sigma: '2\\xff' is not a number"},
        {{"--script", "-"}, std::string("new-segment\n\0optics\n", 20), "line 2: unknown command '\\x00optics'"},
        {{"--script", "-"}, "angle 9\x7f\n", "line 1: angle: value '9\\x7f' is not a whole number"},
        {{"--script", "-"}, "kind \xe2\x80\xaegauss\n", "line 1: kind: '\\xe2\\x80\\xaegauss' is not cauchy or gauss"},
        {{"--script", "-"}, "throw\nsave a\tb\x1b.gif\n",
         "line 2: save: the extension of 'a\\x09b\\x1b.gif' is not one of .bmp, .png, .pgm, .tif, .tiff, .npy"},
        // One byte-order mark before the first line is skipped; a second
        // one is a character of the line, and shown.
        {{"--script", "-"}, "\xef\xbb\xbf\xef\xbb\xbfoptics\n", "line 1: unknown command '\\xef\\xbb\\xbfoptics'"},
        {{"--script", "-"}, "\xef\xbb\xbfoptics\n", "line 1: optics: no segment or triangle yet"},
    };
    fs::create_directories(dir_ / "folder");
    fs::create_directories(dir_ / "folder.png");
    fs::create_directory_symlink("folder", dir_ / "to-folder");
    fs::create_symlink("keep.npy", dir_ / "link.npy");
    std::ofstream(In("keep.npy")) << "earlier";
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        if (c.script.empty() && args[0] != "--script" && c.message != "no output: give -o FILE" &&
            std::find(args.begin(), args.end(), "-o") == args.end())
            args.insert(args.end(), {"-o", In("keep.npy")});
        const Result r = RunRender(args, c.script);
        EXPECT_EQ(r.status, 2) << c.message;
        // A script's own lines are not the command line: no pointer to --help.
        const bool scriptLine = c.message.rfind("line ", 0) == 0;
        EXPECT_EQ(r.err, "vormwaas-render: " + c.message + (scriptLine ? "\n" : " (see --help)\n"));
        EXPECT_EQ(Bytes(dir_ / "keep.npy"), "earlier");
        EXPECT_FALSE(fs::exists(dir_ / "new.png"));
    }
}

// A scene whose points take more memory than the run may have names them:
// how many, about how much memory, and the largest object.
TEST_F(RenderProgram, SceneTooBigForMemoryNamesItsPoints)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
#endif
    {
        std::ofstream scene(In("many.json"));
        scene << R"({"size": [8, 8], "objects": [{"shape": "point", "points": [[1, 1]]},)"
              << R"( {"shape": "polygon", "sigma": 1, "points": [)";
        for (int i = 0; i < 1'000'000; ++i) scene << (i ? "," : "") << "[" << i % 300 << ".5," << i % 200 << "]";
        scene << "]}]}";
    }
    // The whole run takes about 380 MB; the scene read, about 150; the
    // libraries (GDAL's formats for maps) map about 170 MB of address space
    // before anything is read.
    const Result r = RunRender({"--scene", In("many.json"), "-o", In("f.pgm"), "--threads", "1"}, "", 0, 470u << 20);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vormwaas-render: --scene '" + In("many.json") +
                         "': the scene's 1000001 points need about 400 MB to read and render (about 400 bytes each), "
                         "more than this machine could give; the largest object is objects[1] 'polygon', of 1000000 "
                         "points\n");
    EXPECT_FALSE(fs::exists(dir_ / "f.pgm"));
}

// A script's save line cannot replace the script itself: the run fails at
// that line and the script stays as it was.
TEST_F(RenderProgram, ScriptCannotSaveOverItself)
{
    const std::string script = "new-segment\nsave " + In("replay.pgm") + "\n";
    std::ofstream(In("replay.pgm")) << script;
    const Result r = RunRender({"--script", In("replay.pgm")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vormwaas-render: line 2: save: '" + In("replay.pgm") + "' is the script being replayed, which it would replace\n");
    EXPECT_EQ(Bytes(dir_ / "replay.pgm"), script);
}

// With --keep-going every error is reported and the run goes on, as the
// windows go on after a message box; the status is the first error's.
TEST_F(RenderProgram, KeepGoingReportsEveryErrorAndKeepsEarlierFiles)
{
    const std::string script = "new-segment\nsave " + In("a.png") + "\nfuzz\noptics\nsave " + In("c.npy") +
                               "\ndefine-circle 9 9 9 9\ncircle\nsave " + In("/no/such/folder/b.png") + "\n";
    const Result r = RunRender({"--script", "-", "--keep-going"}, script);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "vormwaas-render: line 3: fuzz: no thrown pixels to fuzz (throw again after each fuzz)\n"
                     "vormwaas-render: line 7: circle: Floating point division by zero\n"
                     "vormwaas-render: line 8: save: Cannot create file " + In("/no/such/folder/b.png") +
                         ": No such file or directory\n");
    EXPECT_TRUE(fs::exists(dir_ / "a.png"));
    EXPECT_EQ(ReadNpy(dir_ / "c.npy").shape, (std::vector<long>{248, 322}));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);  // no temporary left

    const Result stop = RunRender({"--script", "-"}, script);
    EXPECT_EQ(stop.status, 2);
    EXPECT_EQ(stop.err, "vormwaas-render: line 3: fuzz: no thrown pixels to fuzz (throw again after each fuzz)\n");
}

// One black pixel blurred at width 1 keeps NormFactor squared in its own
// place, 1 / (2 pi) to rounding, and is 0 beyond the radius R = 3.
TEST_F(RenderProgram, FuzzSpreadsEachDarkPixel)
{
    std::ofstream(In("dot.pgm"), std::ios::binary) << "P5\n# one dark pixel\n9 7\n255\n"
                                                   << std::string(31, '\xff') << '\x80' << std::string(31, '\xff');
    ASSERT_EQ(RunRender({"--fuzz", In("dot.pgm"), "--sigma", "1", "-o", In("dot.npy")}).status, 0);
    const Array a = ReadNpy(dir_ / "dot.npy");
    ASSERT_EQ(a.shape, (std::vector<long>{7, 9}));
    EXPECT_NEAR(a.values[3 * 9 + 4], 1 / (2 * 3.14159265358979323846), 1e-16);
    EXPECT_NEAR(a.values[3 * 9 + 5], std::exp(-0.5) / (2 * 3.14159265358979323846), 1e-16);
    EXPECT_EQ(a.values[3 * 9 + 8], 0.0);  // dx = 4 > R
}

namespace {
struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Rgb& c) { return o << "(" << c.r << ", " << c.g << ", " << c.b << ")"; }
}  // namespace

// The difference map: its densities, its colours read back by libpng
// (white at 0, red where the brute force has more, blue where less, a fade
// of 255 (1 - |d| / largest)), the report, and the shapes that have no
// brute-force counterpart.
TEST_F(RenderProgram, CompareWritesTheDifferenceAndItsReport)
{
    ASSERT_EQ(RunRender({"--compare", "--segment", "60,124,260,124", "--sigma", "1", "-o", In("d.npy"), "-o",
                         In("d.png"), "--report", In("r.json")})
                  .status,
              0);
    const Array d = ReadNpy(dir_ / "d.npy");
    double scale = 0;
    for (double v : d.values) scale = std::max(scale, std::fabs(v));
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, In("d.png").c_str()));
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    EXPECT_EQ(image.width, 322u + 80u);
    auto at = [&](int x, int y) {
        const std::uint8_t* p = &rgb[(std::size_t(y) * image.width + std::size_t(x)) * 3];
        return Rgb{p[0], p[1], p[2]};
    };
    auto expected = [&](int x, int y) {
        const double t = d.values[std::size_t(y) * 322 + std::size_t(x)] / scale;
        const int fade = int(std::lrint(255 * (1 - std::fabs(t))));
        return t >= 0 ? Rgb{255, fade, fade} : Rgb{fade, fade, 255};
    };
    EXPECT_EQ(at(0, 0), (Rgb{255, 255, 255}));
    EXPECT_EQ(at(60, 124), (Rgb{255, 0, 0}));  // the end, where the splat has the most
    for (auto [x, y] : {std::pair{150, 124}, {150, 125}, {150, 127}, {58, 124}, {262, 123}})
        EXPECT_EQ(at(x, y), expected(x, y)) << x << ", " << y;
    const std::string report = Bytes(dir_ / "r.json");
    EXPECT_NE(report.find("\"outline_pixels\": 201,"), std::string::npos);
    EXPECT_NE(report.find("\"at\": [60, 124],"), std::string::npos);
    EXPECT_NE(report.find("\"radius\": 3,"), std::string::npos);

    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case refused[] = {
        {{"--segment", "1,2,30,40", "--kernel", "cauchy"},
         "--compare: a Cauchy kernel has no brute-force counterpart: the splat spreads a truncated Gaussian"},
        {{"--skewed", "1,2,30,40"},
         "--compare: the skewed Gaussian has no brute-force counterpart: it is a bump along an axis, not a blurred "
         "outline"},
        {{"--segment", "1,2,30,40", "-o", In("d.bmp")},
         "-o: with --compare the difference map is written as .tif, .tiff, .npy or .png, not '" + In("d.bmp") + "'"},
        {{"--fuzz", In("d.png")}, "--compare needs a shape, not --fuzz"},
    };
    for (const Case& c : refused) {
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "--compare");
        const Result r = RunRender(args);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_EQ(r.err, "vormwaas-render: " + c.message + " (see --help)\n");
    }
}
