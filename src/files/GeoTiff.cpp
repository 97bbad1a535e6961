#include "GeoTiff.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "AtomicFile.h"
#include "Version.h"

namespace Files {
namespace {

struct TDatasetClose {
    void operator()(GDALDataset* d) const { GDALClose(d); }
};
using TDataset = std::unique_ptr<GDALDataset, TDatasetClose>;

// GDAL opens files by name; a descriptor held open here names the unnamed
// file through /proc, and the file stays unnamed.
class TLentName {
public:
    explicit TLentName(TAtomicFile& file) : fd_(file.LendDescriptor()), name_("/proc/self/fd/" + std::to_string(fd_))
    {
    }
    ~TLentName() { close(fd_); }
    TLentName(const TLentName&) = delete;
    TLentName& operator=(const TLentName&) = delete;
    const char* Name() const { return name_.c_str(); }

private:
    int fd_;
    std::string name_;
};

// GDAL's last error, for the message: "Cannot create file NAME: ...".
[[noreturn]] void Fail(const std::string& path)
{
    const std::string reason = CPLGetLastErrorMsg();
    throw TCannotCreateFile(path + (reason.empty() ? "" : ": " + reason));
}

class TOptions {
public:
    TOptions& Set(const char* key, const std::string& value)
    {
        list_ = CSLSetNameValue(list_, key, value.c_str());
        return *this;
    }
    ~TOptions() { CSLDestroy(list_); }
    char** List() const { return list_; }

private:
    char** list_ = nullptr;
};

// Classic TIFF addresses 4 GB; the float samples of larger pictures, even
// compressed, may not fit.
std::string BigTiff(const TPictureHeader& h) { return 4.0 * h.Width * double(h.Height) > 3.5e9 ? "YES" : "NO"; }

constexpr int TileSide = 512;

// GDAL's block cache defaults to 5 % of the machine's memory, and holds the
// dirty tiles of the scratch file: twice a row of tiles is what streaming
// rows needs, so memory grows with the width as for the other formats. A
// GDAL_CACHEMAX the user set is left as it is.
void LimitBlockCache(int width)
{
    if (CPLGetConfigOption("GDAL_CACHEMAX", nullptr)) return;
    const GIntBig tileRow = GIntBig(TileSide) * width * GIntBig(sizeof(float));
    GDALSetCacheMax64(std::max<GIntBig>(64 << 20, 2 * tileRow + (16 << 20)));
}

class TGeoTiffWriter : public TPictureWriter {
public:
    TGeoTiffWriter(const std::string& path, const TPictureHeader& header)
        : path_(path), header_(header), out_(path), scratch_(path + ".tiles"), scratchName_(scratch_),
          row_(std::size_t(header.Width) * std::size_t(BandRowsHeld(header.Width)))
    {
        if (access("/proc/self/fd", F_OK) != 0)
            throw TCannotCreateFile(path_ + ": a map's GeoTIFF is written by GDAL through /proc/self/fd, and /proc "
                                            "is not mounted: write a .npy, or mount /proc");
        GDALAllRegister();
        // GDAL's messages come out as this program's, once, with the file's name.
        CPLSetErrorHandler(CPLQuietErrorHandler);
        LimitBlockCache(header.Width);
        GDALDriver* gtiff = GetGDALDriverManager()->GetDriverByName("GTiff");
        if (!gtiff) throw TCannotCreateFile(path_ + ": GDAL has no GTiff driver");
        TOptions o;
        o.Set("TILED", "YES").Set("BLOCKXSIZE", std::to_string(TileSide)).Set("BLOCKYSIZE", std::to_string(TileSide));
        o.Set("COMPRESS", "ZSTD").Set("ZSTD_LEVEL", "1").Set("PREDICTOR", "3").Set("BIGTIFF", BigTiff(header));
        o.Set("NUM_THREADS", "ALL_CPUS");
        CPLErrorReset();
        tiles_.reset(gtiff->Create(scratchName_.Name(), header.Width, header.Height, 1, GDT_Float32, o.List()));
        if (!tiles_) Fail(path_);
        const TGeoReference& geo = *header.Geo;
        double transform[6] = {geo.MinX, geo.PixelSize, 0, geo.MaxY, 0, -geo.PixelSize};
        OGRSpatialReference crs;
        if (crs.importFromWkt(geo.CrsWkt.c_str()) != OGRERR_NONE || tiles_->SetSpatialRef(&crs) != CE_None ||
            tiles_->SetGeoTransform(transform) != CE_None)
            Fail(path_);
        tiles_->SetMetadataItem("AREA_OR_POINT", "Area");
        tiles_->SetMetadataItem("TIFFTAG_IMAGEDESCRIPTION", header.Description.c_str());
        tiles_->SetMetadataItem("TIFFTAG_SOFTWARE", Vormwaas::Signature);
        GDALRasterBand* band = tiles_->GetRasterBand(1);
        band->SetUnitType(geo.Unit.c_str());
        band->SetDescription("density");
    }

    void WriteRows(int rows, const std::uint8_t*, const double* densities) override
    {
        const std::size_t n = std::size_t(rows) * std::size_t(header_.Width);
        row_.resize(std::max(row_.size(), n));
        for (std::size_t i = 0; i < n; ++i) row_[i] = static_cast<float>(densities[i]);
        CPLErrorReset();
        if (tiles_->GetRasterBand(1)->RasterIO(GF_Write, 0, next_, header_.Width, rows, row_.data(), header_.Width,
                                               rows, GDT_Float32, 0, 0, nullptr) != CE_None)
            Fail(path_);
        next_ += rows;
    }

    void Finish() override
    {
        // Halved until the smallest fits in one tile, as the COG driver's
        // own rule has it.
        std::vector<int> levels;
        for (int f = 2; header_.Width > TileSide * f / 2 || header_.Height > TileSide * f / 2; f *= 2)
            levels.push_back(f);
        CPLErrorReset();
        if (!levels.empty() &&
            tiles_->BuildOverviews("AVERAGE", int(levels.size()), levels.data(), 0, nullptr, nullptr, nullptr) !=
                CE_None)
            Fail(path_);
        tiles_->FlushCache();
        if (CPLGetLastErrorType() >= CE_Failure) Fail(path_);
        GDALDriver* cog = GetGDALDriverManager()->GetDriverByName("COG");
        if (!cog) throw TCannotCreateFile(path_ + ": GDAL has no COG driver");
        TOptions o;
        o.Set("COMPRESS", "DEFLATE").Set("PREDICTOR", "YES").Set("BLOCKSIZE", std::to_string(TileSide));
        o.Set("OVERVIEWS", "FORCE_USE_EXISTING").Set("BIGTIFF", BigTiff(header_));
        // Tiles are compressed on every core; each is the same bytes.
        o.Set("NUM_THREADS", "ALL_CPUS");
        {
            const TLentName outName(out_);
            TDataset copy(cog->CreateCopy(outName.Name(), tiles_.get(), false, o.List(), nullptr, nullptr));
            if (!copy) Fail(path_);
            copy.reset();
            if (CPLGetLastErrorType() >= CE_Failure) Fail(path_);
        }
        tiles_.reset();
        out_.Commit();
    }

private:
    static int BandRowsHeld(int width) { return std::max(1, BandRows(width)); }

    std::string path_;
    TPictureHeader header_;
    TAtomicFile out_;
    TAtomicFile scratch_;  // never committed: it goes with the writer
    TLentName scratchName_;
    TDataset tiles_;
    int next_ = 0;
    std::vector<float> row_;
};

}  // namespace

std::unique_ptr<TPictureWriter> OpenGeoTiffWriter(const std::string& path, const TPictureHeader& header)
{
    return std::make_unique<TGeoTiffWriter>(path, header);
}

}  // namespace Files
