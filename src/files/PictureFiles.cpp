/*
 * Encodes pictures to PNG, PGM, BMP and TIFF and reads BMP, PNG and PGM back. WritePicture builds
 * most formats in memory and hands them to WriteFileAtomically; TIFF goes row by row through
 * libtiff into a TAtomicFile that is committed only after success. For reading, OpenSource picks a
 * reader by the first bytes; its constructor checks the header and size, and ReadRow then gives
 * one row a call, top to bottom. Failures are thrown as exceptions, with the path in the message
 * where a file or picture is concerned.
 */
#include "PictureFiles.h"

#include <png.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "AtomicFile.h"
#include "PictureEncoding.h"
#include "Version.h"
#include "raster/BmpFile.h"

namespace Files {

using Raster::TBitmap;
using Raster::TPictureFormat;

// --- PNG and PGM ------------------------------------------------------------------

void CollectPng(png_struct* png, std::vector<std::uint8_t>* out)
{
    // libpng hands the pointer `out` back through png_get_io_ptr, so the vector must outlive all
    // writing with this png. No flush function is needed for memory.
    png_set_write_fn(
        png, out,
        [](png_structp p, png_bytep data, png_size_t length) {
            auto* buffer = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
            buffer->insert(buffer->end(), data, data + length);
        },
        nullptr);
}

void SetPngLevel(png_struct* png, int level)
{
    // Returning here leaves both the level and the row filters to libpng.
    if (level == LibpngDefaultLevel) return;
    png_set_compression_level(png, level);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
}

void StartPng(png_struct* png, png_info* info, int width, int height, bool rgb, const std::string& description)
{
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // png_text holds plain char pointers, so the texts are copied into strings that can give
    // writable ones.
    std::string software = Vormwaas::Signature, text = description;
    png_text tags[2] = {};
    tags[0].compression = tags[1].compression = PNG_TEXT_COMPRESSION_NONE;
    tags[0].key = const_cast<char*>("Software");
    tags[0].text = software.data();
    tags[1].key = const_cast<char*>("Description");
    tags[1].text = text.data();
    // The tags must be set before png_write_info, which writes them ahead of the pixels.
    png_set_text(png, info, tags, 2);
    png_write_info(png, info);
}

std::vector<std::uint8_t> EncodePngSamples(int width, int height, bool rgb, const std::uint8_t* samples,
                                           const std::string& description, int level)
{
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // An error inside libpng jumps back to this setjmp, so one branch frees both structs and
    // throws for every later call too. The pointers are tested first because png_jmpbuf needs a
    // live struct.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("the PNG encoder failed");
    }
    CollectPng(png, &out);
    SetPngLevel(png, level);
    StartPng(png, info, width, height, rgb, description);
    // Samples are packed without padding between rows: a row of 100 pixels is 300 bytes in RGB and
    // 100 in gray.
    const std::size_t stride = std::size_t(width) * (rgb ? 3 : 1);
    for (int y = 0; y < height; ++y) png_write_row(png, samples + std::size_t(y) * stride);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<std::uint8_t> EncodePng(const TPictureData& picture)
{
    return EncodePngSamples(picture.Width, picture.Height, false, picture.Levels, picture.Description, picture.PngLevel);
}

std::string PgmHeader(int width, int height, const std::string& description)
{
    return "P5\n# " + std::string(Vormwaas::Signature) + ": " + description + "\n" + std::to_string(width) + " " +
           std::to_string(height) + "\n255\n";
}

std::vector<std::uint8_t> EncodePgm(const TPictureData& picture)
{
    const std::string header = PgmHeader(picture.Width, picture.Height, picture.Description);
    std::vector<std::uint8_t> out(header.begin(), header.end());
    // One byte a pixel, row after row, which is already the order P5 wants.
    out.insert(out.end(), picture.Levels, picture.Levels + std::size_t(picture.Width) * std::size_t(picture.Height));
    return out;
}

std::vector<std::uint8_t> EncodeBmp(const TPictureData& picture)
{
    // The description is not passed on here, unlike for PNG and PGM.
    return Raster::EncodeGrayBmp24(picture.Width, picture.Height, picture.Levels);
}

// --- TIFF -------------------------------------------------------------------------------

namespace {

// ImageJ reads the display range from "min=" and "max=" lines of a
// description that starts with "ImageJ="; other readers show the text.
std::string TiffDescription(const std::string& description)
{
    return "ImageJ=1.11a\nmin=0.0\nmax=1.0\nvormwaas=" + description + "\n";
}

}  // namespace

bool WritesGeoTiff() { return VORMWAAS_GDAL != 0; }

TIFF* StartTiff(TAtomicFile& file, const std::string& path, int width, int height, const std::string& description)
{
    // Both handlers are global to libtiff: from here on it prints nothing, and failures show only
    // in return values and errno.
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    // Classic TIFF addresses 4 GB; larger pictures need BigTIFF's offsets.
    const bool big = 4.0 * double(width) * double(height) > 4.0e9;
    // Cleared so that an old error is not reported as this one; EIO stands in where libtiff fails
    // without setting errno.
    errno = 0;
    // The lent descriptor now belongs to the TIFF handle, and TIFFClose in FinishTiff closes it.
    // The path serves libtiff only as a name.
    TIFF* tif = TIFFFdOpen(file.LendDescriptor(), path.c_str(), big ? "w8" : "w");
    if (!tif) throw TCannotCreateFile(path, errno ? errno : EIO);
    const std::string text = TiffDescription(description), software = Vormwaas::Signature;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, std::uint32_t(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, std::uint32_t(height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 32);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
    // 0 is shown as white, so a higher density is darker.
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // The default strip size is worked out from the bytes in a row, so width, sample size and
    // samples per pixel must be set before this line.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, text.c_str());
    TIFFSetField(tif, TIFFTAG_SOFTWARE, software.c_str());
    return tif;
}

bool WriteTiffRow(TIFF* tif, int y, int width, const double* densities, float* row)
{
    for (int x = 0; x < width; ++x) row[x] = static_cast<float>(densities[x]);
    return TIFFWriteScanline(tif, row, std::uint32_t(y), 0) == 1;
}

bool FinishTiff(TIFF* tif)
{
    // fsync needs the descriptor open, so it comes before TIFFClose, and it is skipped when the
    // flush has failed. The handle is closed either way.
    const bool written = TIFFFlush(tif) == 1 && fsync(TIFFFileno(tif)) == 0;
    TIFFClose(tif);
    return written;
}

namespace {

// Only the last line gives the file its name: a throw before it leaves nothing new at `path`.
void WriteTiff(const std::string& path, const TPictureData& picture)
{
    TAtomicFile file(path);
    TIFF* tif = StartTiff(file, path, picture.Width, picture.Height, picture.Description);
    std::vector<float> row(std::size_t(picture.Width));
    errno = 0;
    bool written = true;
    for (int y = 0; y < picture.Height && written; ++y)
        written = WriteTiffRow(tif, y, picture.Width, picture.Densities + std::size_t(y) * std::size_t(picture.Width),
                               row.data());
    // FinishTiff stands first so that it runs, and closes the handle, even when a row has failed.
    written = FinishTiff(tif) && written;
    if (!written) throw TCannotCreateFile(path, errno ? errno : EIO);
    file.Commit();
}

}  // namespace

// TIFF and NPY take the Densities, the other formats the 8-bit Levels, so only the array that the
// format uses is read. BMP leaves the switch for the last line, which also gives the function an
// end for the compiler.
void WritePicture(const std::string& path, TPictureFormat format, const TPictureData& picture)
{
    switch (format) {
    case TPictureFormat::Tiff: return WriteTiff(path, picture);
    case TPictureFormat::Npy: return WriteFileAtomically(path, EncodeNpy(picture.Width, picture.Height, picture.Densities));
    case TPictureFormat::Png: return WriteFileAtomically(path, EncodePng(picture));
    case TPictureFormat::Pgm: return WriteFileAtomically(path, EncodePgm(picture));
    case TPictureFormat::Bmp: break;
    }
    WriteFileAtomically(path, EncodeBmp(picture));
}

// --- reading -------------------------------------------------------------------------------

namespace {

[[noreturn]] void Unreadable(const std::string& path, const std::string& why)
{
    throw TUnreadablePicture("cannot read picture '" + path + "': " + why);
}

void CheckSize(const std::string& path, long long width, long long height, long long maxPixels)
{
    // Zero and negative sizes go first, which also keeps the division below from dividing by zero.
    if (width <= 0 || height <= 0) Unreadable(path, "it has no pixels");
    // Divided, not multiplied: a PGM header's numbers can be as large as 2^40.
    if (width > maxPixels / height)
        Unreadable(path, "it has more than " + std::string(maxPixels == MaxPixels ? "2^28" : std::to_string(maxPixels)) +
                             " pixels");
}

// Little-endian, up to 4 bytes, taken from the highest down: 36 04 00 00 gives 0x436 = 1078. The
// caller must make sure that the bytes are there.
std::uint32_t Le(const std::vector<std::uint8_t>& b, std::size_t at, int bytes)
{
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b[at + std::size_t(i)];
    return v;
}

// The picture's bytes, read on demand: a file or bytes in memory.
struct TSource {
    std::unique_ptr<std::istream> In;
    // The length in bytes, against which readers check a header's claims before they allocate or
    // read.
    std::size_t Size = 0;
    std::string Path;

    void Read(std::size_t at, std::uint8_t* out, std::size_t count)
    {
        // An earlier read that met the end leaves the stream failed, and seekg would then do
        // nothing.
        In->clear();
        In->seekg(std::streamoff(at));
        In->read(reinterpret_cast<char*>(out), std::streamsize(count));
        if (std::size_t(In->gcount()) != count) Unreadable(Path, "reading failed");
    }
    std::vector<std::uint8_t> Bytes(std::size_t at, std::size_t count)
    {
        std::vector<std::uint8_t> out(count);
        Read(at, out.data(), count);
        return out;
    }
};

// Uncompressed, 24 or 32 bits, or 8 bits with a palette; rows bottom-up
// unless the height is negative. The headers and palette are read first;
// each row is read where it lies.
class TBmpReader : public TPictureReader {
public:
    TBmpReader(TSource source, long long maxPixels) : source_(std::move(source))
    {
        const std::string& path = source_.Path;
        // 54 bytes are the 14-byte file header and the 40-byte info header, the fields read below.
        if (source_.Size < 54) Unreadable(path, "the BMP file is truncated");
        std::vector<std::uint8_t> b = source_.Bytes(0, 54);
        const std::uint32_t offset = Le(b, 10, 4), headerSize = Le(b, 14, 4);
        const std::int32_t width = std::int32_t(Le(b, 18, 4)), rawHeight = std::int32_t(Le(b, 22, 4));
        bits_ = int(Le(b, 28, 2));
        const std::uint32_t compression = Le(b, 30, 4);
        if (headerSize < 40) Unreadable(path, "only BMP files with a 40-byte or larger header are read");
        if (compression != 0 && !(compression == 3 && bits_ == 32)) Unreadable(path, "the BMP file is compressed");
        if (bits_ != 24 && bits_ != 32 && bits_ != 8) Unreadable(path, "only 8-, 24- and 32-bit BMP files are read");
        // Widened before the sign is turned, since -2^31 has no positive counterpart in 32 bits.
        const long long height = rawHeight < 0 ? -(long long)rawHeight : rawHeight;
        CheckSize(path, width, height, maxPixels);
        // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits take 15, and (15 + 3) & ~3
        // = 16. CheckSize has made the width positive, so the stride is at least 4 and can divide
        // below.
        stride_ = (std::size_t(width) * std::size_t(bits_) / 8 + 3) & ~std::size_t(3);
        // The offset is compared first because the unsigned subtraction would wrap round; dividing
        // by the stride avoids a product that could overflow.
        if (offset > source_.Size || (source_.Size - offset) / stride_ < std::size_t(height))
            Unreadable(path, "the BMP file is truncated");
        colours_ = Le(b, 46, 4);
        // In an 8-bit file a count of 0 means the full 256 colours.
        if (bits_ == 8 && colours_ == 0) colours_ = 256;
        const std::size_t palette = 14 + std::size_t(headerSize);
        // The palette follows the headers, 4 bytes a colour, and must end before the pixels: with
        // a 40-byte header and 256 colours, 14 + 40 + 1024 = 1078. As the offset lies within the
        // file, so does the palette.
        if (bits_ == 8 && (colours_ > 256 || palette + 4 * std::size_t(colours_) > offset))
            Unreadable(path, "the BMP palette is damaged");
        if (bits_ == 8) palette_ = source_.Bytes(palette, 4 * std::size_t(colours_));
        width_ = width;
        height_ = int(height);
        offset_ = offset;
        topDown_ = rawHeight < 0;
        line_.resize(stride_);
    }
    void ReadRow(Raster::TColor* out) override
    {
        const int y = next_++;
        // Bottom-up files hold the last row first: of 3 rows, the first call reads stored row 2.
        const std::size_t row = topDown_ ? std::size_t(y) : std::size_t(height_ - 1 - y);
        source_.Read(offset_ + row * stride_, line_.data(), stride_);
        for (int x = 0; x < width_; ++x) {
            const std::uint8_t* p = line_.data() + std::size_t(x) * std::size_t(bits_ / 8);
            if (bits_ == 8) {
                const std::uint8_t index = line_[std::size_t(x)];
                // The palette may hold fewer than 256 colours, so an index can point past its end.
                if (index >= colours_) Unreadable(source_.Path, "a pixel names a colour outside the palette");
                p = palette_.data() + 4 * std::size_t(index);
            }
            // File and palette both hold blue, green, red, while TColor has red in its low byte:
            // the bytes 00 00 FF, pure red, become 0x0000FF. A fourth byte is ignored.
            out[x] = Raster::TColor(p[2]) | Raster::TColor(p[1]) << 8 | Raster::TColor(p[0]) << 16;
        }
    }

private:
    TSource source_;
    // next_ is the row that the next ReadRow gives; it only goes up, so a reader serves one pass.
    int bits_ = 0, next_ = 0;
    bool topDown_ = false;
    std::size_t stride_ = 0, offset_ = 0;
    std::uint32_t colours_ = 0;
    std::vector<std::uint8_t> palette_, line_;
};

// Any kind of PNG, transparency over white, decoded whole by libpng's
// simplified reader: the one format read whole, three bytes a pixel.
class TPngReader : public TPictureReader {
public:
    // All decoding happens here, so the source need not be kept; ReadRow only copies out of rgb_.
    TPngReader(TSource source, long long maxPixels)
    {
        const std::string& path = source.Path;
        // libpng reads from this buffer until png_image_finish_read is done, so it must live until
        // then.
        const std::vector<std::uint8_t> b = source.Bytes(0, source.Size);
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&image, b.data(), b.size())) Unreadable(path, image.message);
        // Only the header has been read so far, so a picture that is too large is refused before
        // its pixels are allocated.
        CheckSize(path, image.width, image.height, maxPixels);
        image.format = PNG_FORMAT_RGB;
        rgb_.resize(PNG_IMAGE_SIZE(image));
        // The output format has no alpha, so libpng needs a background to blend transparent pixels
        // with.
        const png_color white{255, 255, 255};
        if (!png_image_finish_read(&image, &white, rgb_.data(), 0, nullptr)) Unreadable(path, image.message);
        width_ = int(image.width);
        height_ = int(image.height);
    }
    void ReadRow(Raster::TColor* out) override
    {
        const std::uint8_t* p = &rgb_[std::size_t(next_++) * std::size_t(width_) * 3];
        for (int x = 0; x < width_; ++x, p += 3)
            out[x] = Raster::TColor(p[0]) | Raster::TColor(p[1]) << 8 | Raster::TColor(p[2]) << 16;
    }

private:
    std::vector<std::uint8_t> rgb_;
    int next_ = 0;
};

// Netpbm's gray map, P5 (binary, up to 16 bits) or P2 (text): whitespace and
// comments between the header's numbers; only the maximum value is white.
class TPgmReader : public TPictureReader {
public:
    TPgmReader(TSource source, long long maxPixels) : source_(std::move(source))
    {
        const std::string& path = source_.Path;
        std::istream& in = *source_.In;
        // OpenSource has already read up to 8 bytes, and a shorter file has left the stream
        // failed; parsing starts again at byte 0.
        in.clear();
        in.seekg(0);
        // Both letters are consumed either way. OpenSource lets only P5 and P2 through, so not
        // binary means text.
        binary_ = in.get() == 'P' && in.get() == '5';
        const long long width = Number(), height = Number();
        maxval_ = Number();
        CheckSize(path, width, height, maxPixels);
        if (maxval_ < 1 || maxval_ > 65535) Unreadable(path, "the PGM maximum gray value is not between 1 and 65535");
        in.get();  // the one whitespace before binary data
        sampleBytes_ = maxval_ > 255 ? 2 : 1;
        width_ = int(width);
        height_ = int(height);
        const std::size_t count = std::size_t(width) * std::size_t(height);
        // At the end of the file tellg gives no position; Size + 1 makes the test below report
        // truncation.
        const std::size_t at = in.eof() ? source_.Size + 1 : std::size_t(in.tellg());
        // Only binary data has a length known beforehand; a text file that is too short fails in
        // Number, at the row where it ends.
        if (binary_ && (at > source_.Size || (source_.Size - at) / sampleBytes_ < count))
            Unreadable(path, "the PGM file is truncated");
        line_.resize(std::size_t(width) * sampleBytes_);
    }
    void ReadRow(Raster::TColor* out) override
    {
        if (binary_) {
            // Reads on from where the last row ended, without a seek, so nothing else may move the
            // stream between calls.
            source_.In->read(reinterpret_cast<char*>(line_.data()), std::streamsize(line_.size()));
            if (std::size_t(source_.In->gcount()) != line_.size()) Unreadable(source_.Path, "reading failed");
        }
        for (int x = 0; x < width_; ++x) {
            long long v;
            // Two-byte samples have the high byte first: 01 02 is 258.
            if (binary_)
                v = sampleBytes_ == 2 ? (line_[2 * std::size_t(x)] << 8 | line_[2 * std::size_t(x) + 1]) : line_[std::size_t(x)];
            else
                v = Number();
            if (v > maxval_) Unreadable(source_.Path, "a PGM sample exceeds the maximum gray value");
            out[x] = v == maxval_ ? Raster::clWhite : Raster::clBlack;
        }
    }

private:
    // Gives the next decimal number after whitespace and comments. It stops at the first character
    // that is not a digit and leaves it unread, which is why the constructor takes one more byte
    // before binary data.
    long long Number()
    {
        std::istream& in = *source_.In;
        int c = in.peek();
        while (c != EOF && (std::isspace(c) || c == '#')) {
            // Skips to the newline, which the outer loop then takes as whitespace, so several
            // comment lines in a row work too.
            if (c == '#')
                while (c != EOF && c != '\n') in.get(), c = in.peek();
            else
                in.get(), c = in.peek();
        }
        if (c == EOF || !std::isdigit(c)) Unreadable(source_.Path, "the PGM header is damaged");
        long long v = 0;
        // The bound is tested before each digit, so v stays under 2^44 and cannot overflow;
        // CheckSize or the maximum's range check refuses such values afterwards.
        while (c != EOF && std::isdigit(c) && v < (1LL << 40)) {
            v = v * 10 + (in.get() - '0');
            c = in.peek();
        }
        return v;
    }

    TSource source_;
    bool binary_ = false;
    long long maxval_ = 0;
    std::size_t sampleBytes_ = 1;
    std::vector<std::uint8_t> line_;
};

// The stream must stand at its start. The count read is tested with each signature, so a file
// shorter than 8 bytes, or an empty one, reaches the right message.
std::unique_ptr<TPictureReader> OpenSource(TSource source, long long maxPixels)
{
    std::uint8_t start[8] = {};
    source.In->read(reinterpret_cast<char*>(start), 8);
    const std::size_t got = std::size_t(source.In->gcount());
    if (got == 8 && png_sig_cmp(start, 0, 8) == 0) return std::make_unique<TPngReader>(std::move(source), maxPixels);
    if (got >= 2 && start[0] == 'B' && start[1] == 'M') return std::make_unique<TBmpReader>(std::move(source), maxPixels);
    if (got >= 3 && start[0] == 'P' && (start[1] == '5' || start[1] == '2'))
        return std::make_unique<TPgmReader>(std::move(source), maxPixels);
    Unreadable(source.Path, "it is not a BMP, PNG or PGM file");
}

// Needs a fresh reader, since it calls ReadRow once for each row from the top.
TBitmap ReadWhole(TPictureReader& reader)
{
    TBitmap picture(reader.Width(), reader.Height());
    for (int y = 0; y < picture.Height(); ++y) reader.ReadRow(picture.ScanLine(y));
    return picture;
}

}  // namespace

std::unique_ptr<TPictureReader> OpenPicture(const std::string& path)
{
    // A folder opens as a stream that reads nothing.
    struct stat status {};
    if (stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) Unreadable(path, std::strerror(EISDIR));
    // Opened at its end, so that tellg gives the size at once.
    auto in = std::make_unique<std::ifstream>(path, std::ios::binary | std::ios::ate);
    if (!*in) Unreadable(path, std::strerror(errno));
    const auto size = in->tellg();
    in->seekg(0);
    // tellg gives -1 when it fails, which must not become a huge unsigned size.
    if (size < 0 || !*in) Unreadable(path, "reading failed");
    return OpenSource({std::move(in), std::size_t(size), path}, MaxPixels);
}

// `path` only names the picture in messages. The bytes are copied into the stream, and the caller
// sets the pixel limit, where OpenPicture uses MaxPixels.
TBitmap DecodePicture(const std::vector<std::uint8_t>& bytes, const std::string& path, long long maxPixels)
{
    auto in = std::make_unique<std::istringstream>(std::string(bytes.begin(), bytes.end()));
    const auto reader = OpenSource({std::move(in), bytes.size(), path}, maxPixels);
    return ReadWhole(*reader);
}

TBitmap ReadPicture(const std::string& path)
{
    const auto reader = OpenPicture(path);
    return ReadWhole(*reader);
}

}  // namespace Files
