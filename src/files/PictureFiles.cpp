#include "PictureFiles.h"

#include <png.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "AtomicFile.h"
#include "raster/BmpFile.h"

namespace Files {

using Raster::TBitmap;
using Raster::TPictureFormat;

std::string ProgramSignature() { return std::string("Vormwaas ") + VORMWAAS_VERSION; }

// --- PNG and PGM ------------------------------------------------------------------

std::vector<std::uint8_t> EncodePngSamples(int width, int height, bool rgb, const std::uint8_t* samples,
                                           const std::string& description)
{
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("the PNG encoder failed");
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t length) {
            auto* buffer = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
            buffer->insert(buffer->end(), data, data + length);
        },
        nullptr);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::string software = ProgramSignature(), text = description;
    png_text tags[2] = {};
    tags[0].compression = tags[1].compression = PNG_TEXT_COMPRESSION_NONE;
    tags[0].key = const_cast<char*>("Software");
    tags[0].text = software.data();
    tags[1].key = const_cast<char*>("Description");
    tags[1].text = text.data();
    png_set_text(png, info, tags, 2);
    png_write_info(png, info);
    const std::size_t stride = std::size_t(width) * (rgb ? 3 : 1);
    for (int y = 0; y < height; ++y) png_write_row(png, samples + std::size_t(y) * stride);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<std::uint8_t> EncodePng(const TPictureData& picture)
{
    return EncodePngSamples(picture.Width, picture.Height, false, picture.Levels, picture.Description);
}

std::vector<std::uint8_t> EncodePgm(const TPictureData& picture)
{
    const std::string header = "P5\n# " + ProgramSignature() + ": " + picture.Description + "\n" +
                               std::to_string(picture.Width) + " " + std::to_string(picture.Height) + "\n255\n";
    std::vector<std::uint8_t> out(header.begin(), header.end());
    out.insert(out.end(), picture.Levels, picture.Levels + std::size_t(picture.Width) * std::size_t(picture.Height));
    return out;
}

std::vector<std::uint8_t> EncodeBmp(const TPictureData& picture)
{
    TBitmap bitmap(picture.Width, picture.Height);
    for (int y = 0; y < picture.Height; ++y)
        for (int x = 0; x < picture.Width; ++x)
            bitmap.SetPixel(x, y, Raster::GrayColor(picture.Levels[std::size_t(y) * std::size_t(picture.Width) + x]));
    return Raster::EncodeBmp24(bitmap);
}

// --- TIFF -------------------------------------------------------------------------------

namespace {

// ImageJ reads the display range from "min=" and "max=" lines of a
// description that starts with "ImageJ="; other readers show the text.
std::string TiffDescription(const TPictureData& picture)
{
    return "ImageJ=1.11a\nmin=0.0\nmax=1.0\nvormwaas=" + picture.Description + "\n";
}

void WriteTiff(const std::string& path, const TPictureData& picture)
{
    TAtomicFile file(path);
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    TIFF* tif = TIFFFdOpen(file.ReleaseDescriptor(), path.c_str(), "w");
    if (!tif) throw TCannotCreateFile(path);
    const std::string description = TiffDescription(picture), software = ProgramSignature();
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, std::uint32_t(picture.Width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, std::uint32_t(picture.Height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 32);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, description.c_str());
    TIFFSetField(tif, TIFFTAG_SOFTWARE, software.c_str());
    std::vector<float> row(std::size_t(picture.Width));
    bool written = true;
    for (int y = 0; y < picture.Height && written; ++y) {
        const double* d = picture.Densities + std::size_t(y) * std::size_t(picture.Width);
        for (int x = 0; x < picture.Width; ++x) row[std::size_t(x)] = static_cast<float>(d[x]);
        written = TIFFWriteScanline(tif, row.data(), std::uint32_t(y), 0) == 1;
    }
    written = written && TIFFFlush(tif) == 1 && fsync(TIFFFileno(tif)) == 0;
    TIFFClose(tif);
    if (!written) throw TCannotCreateFile(path);
    file.Commit();
}

}  // namespace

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

void CheckSize(const std::string& path, long long width, long long height)
{
    if (width <= 0 || height <= 0) Unreadable(path, "it has no pixels");
    if (width * height > MaxPixels) Unreadable(path, "it has more than 2^28 pixels");
}

std::uint32_t Le(const std::vector<std::uint8_t>& b, std::size_t at, int bytes)
{
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b[at + std::size_t(i)];
    return v;
}

TBitmap ReadBmp(const std::string& path, const std::vector<std::uint8_t>& b)
{
    if (b.size() < 54) Unreadable(path, "the BMP file is truncated");
    const std::uint32_t offset = Le(b, 10, 4), headerSize = Le(b, 14, 4);
    const std::int32_t width = std::int32_t(Le(b, 18, 4)), rawHeight = std::int32_t(Le(b, 22, 4));
    const int bits = int(Le(b, 28, 2));
    const std::uint32_t compression = Le(b, 30, 4);
    if (headerSize < 40) Unreadable(path, "only BMP files with a 40-byte or larger header are read");
    if (compression != 0 && !(compression == 3 && bits == 32)) Unreadable(path, "the BMP file is compressed");
    if (bits != 24 && bits != 32 && bits != 8) Unreadable(path, "only 8-, 24- and 32-bit BMP files are read");
    const long long height = rawHeight < 0 ? -(long long)rawHeight : rawHeight;
    CheckSize(path, width, height);
    const std::size_t stride = (std::size_t(width) * std::size_t(bits) / 8 + 3) & ~std::size_t(3);
    if (offset > b.size() || (b.size() - offset) / stride < std::size_t(height)) Unreadable(path, "the BMP file is truncated");
    std::uint32_t colours = Le(b, 46, 4);
    if (bits == 8 && colours == 0) colours = 256;
    const std::size_t palette = 14 + std::size_t(headerSize);
    if (bits == 8 && (colours > 256 || palette + 4 * std::size_t(colours) > offset)) Unreadable(path, "the BMP palette is damaged");
    TBitmap picture(width, int(height));
    for (long long row = 0; row < height; ++row) {
        const int y = rawHeight < 0 ? int(row) : int(height - 1 - row);
        const std::uint8_t* line = b.data() + offset + std::size_t(row) * stride;
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = line;
            if (bits == 8) {
                const std::uint8_t index = line[x];
                if (index >= colours) Unreadable(path, "a pixel names a colour outside the palette");
                p = b.data() + palette + 4 * std::size_t(index);
            } else {
                p = line + std::size_t(x) * std::size_t(bits / 8);
            }
            picture.SetPixel(x, y, Raster::TColor(p[2]) | Raster::TColor(p[1]) << 8 | Raster::TColor(p[0]) << 16);
        }
    }
    return picture;
}

TBitmap ReadPng(const std::string& path)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) Unreadable(path, image.message);
    CheckSize(path, image.width, image.height);
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
    const png_color white{255, 255, 255};
    if (!png_image_finish_read(&image, &white, rgb.data(), 0, nullptr)) Unreadable(path, image.message);
    TBitmap picture{int(image.width), int(image.height)};
    for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x) {
            const std::uint8_t* p = &rgb[(std::size_t(y) * image.width + std::size_t(x)) * 3];
            picture.SetPixel(x, y, Raster::TColor(p[0]) | Raster::TColor(p[1]) << 8 | Raster::TColor(p[2]) << 16);
        }
    return picture;
}

// Netpbm's gray map: whitespace and comments between the header's numbers.
TBitmap ReadPgm(const std::string& path, const std::vector<std::uint8_t>& b)
{
    const bool binary = b[1] == '5';
    std::size_t at = 2;
    auto number = [&]() -> long long {
        while (at < b.size() && (std::isspace(b[at]) || b[at] == '#')) {
            if (b[at] == '#')
                while (at < b.size() && b[at] != '\n') ++at;
            else
                ++at;
        }
        if (at >= b.size() || !std::isdigit(b[at])) Unreadable(path, "the PGM header is damaged");
        long long v = 0;
        while (at < b.size() && std::isdigit(b[at]) && v < (1LL << 40)) v = v * 10 + (b[at++] - '0');
        return v;
    };
    const long long width = number(), height = number(), maxval = number();
    CheckSize(path, width, height);
    if (maxval < 1 || maxval > 65535) Unreadable(path, "the PGM maximum gray value is not between 1 and 65535");
    ++at;  // the one whitespace before binary data
    const std::size_t count = std::size_t(width) * std::size_t(height), sampleBytes = maxval > 255 ? 2 : 1;
    if (binary && (at > b.size() || (b.size() - at) / sampleBytes < count)) Unreadable(path, "the PGM file is truncated");
    TBitmap picture{int(width), int(height)};
    for (std::size_t i = 0; i < count; ++i) {
        long long v;
        if (binary)
            v = sampleBytes == 2 ? (b[at + 2 * i] << 8 | b[at + 2 * i + 1]) : b[at + i];
        else
            v = number();
        if (v > maxval) Unreadable(path, "a PGM sample exceeds the maximum gray value");
        const int x = int(i % std::size_t(width)), y = int(i / std::size_t(width));
        picture.SetPixel(x, y, v == maxval ? Raster::clWhite : Raster::clBlack);
    }
    return picture;
}

}  // namespace

TBitmap ReadPicture(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) Unreadable(path, std::strerror(errno));
    std::vector<std::uint8_t> start(8, 0);
    in.read(reinterpret_cast<char*>(start.data()), 8);
    if (png_sig_cmp(start.data(), 0, 8) == 0) return ReadPng(path);
    in.seekg(0);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) Unreadable(path, "reading failed");
    if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') return ReadBmp(path, bytes);
    if (bytes.size() >= 3 && bytes[0] == 'P' && (bytes[1] == '5' || bytes[1] == '2')) return ReadPgm(path, bytes);
    Unreadable(path, "it is not a BMP, PNG or PGM file");
}

}  // namespace Files
