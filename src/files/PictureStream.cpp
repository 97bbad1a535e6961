/*
 * Computes a picture band by band on the calling thread while a second thread hands each finished
 * band to one writer per output file. Two band buffers pass back and forth between the threads
 * under one mutex, so a band can be written while the next is computed, and memory does not grow
 * with the height. The writers get the bands top row first and turn the same densities or pixels
 * into their own formats. A file takes its final name only in Finish, which StreamPicture calls
 * once the thread has ended without a failure; a writer destroyed before that abandons its file.
 */
#include "PictureStream.h"

#if VORMWAAS_GDAL
#include "GeoTiff.h"
#endif

#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

#include "PictureEncoding.h"
#include "PictureFiles.h"
#include "raster/BmpFile.h"
#include "raster/Legend.h"

namespace Files {

using Raster::TPictureFormat;

namespace {

// --- the formats, row by row --------------------------------------------------------

class TRawWriter : public TPictureWriter {
public:
    // PGM and NPY: a header, then the rows as they are in memory.
    TRawWriter(const std::string& path, const std::string& header, int width, bool densities)
        : file_(path), width_(width), densities_(densities)
    {
        file_.Write(header.data(), header.size());
    }
    void WriteRows(int rows, const std::uint8_t* pixels, const double* densities) override
    {
        // For PGM one value is one byte, which holds because OpenPictureWriter refuses a PGM with
        // colour pixels.
        const std::size_t values = std::size_t(rows) * std::size_t(width_);
        if (densities_)
            file_.Write(densities, values * sizeof(double));
        else
            file_.Write(pixels, values);
        file_.StartWriteback();
    }
    void Finish() override { file_.Commit(); }

private:
    TAtomicFile file_;
    int width_;
    bool densities_;
};

// BMP's rows run bottom-up: each band goes to its place from the end.
class TBmpWriter : public TPictureWriter {
public:
    TBmpWriter(const std::string& path, int width, int height, int channels)
        : file_(path), width_(width), height_(height), channels_(channels),
          stride_(Raster::BmpStride(std::uint32_t(width)))
    {
        const std::vector<std::uint8_t> headers = Raster::BmpHeaders(std::uint32_t(width), std::uint32_t(height));
        file_.Write(headers);
    }
    void WriteRows(int rows, const std::uint8_t* pixels, const double*) override
    {
        // The band's last row comes first in the file.
        bytes_.assign(std::size_t(rows) * stride_, 0);
        // The buffer was zeroed above, so the padding bytes at the end of each line stay 0.
        for (int i = 0; i < rows; ++i) {
            const std::uint8_t* line = pixels + std::size_t(i) * std::size_t(width_) * std::size_t(channels_);
            std::uint8_t* out = bytes_.data() + std::size_t(rows - 1 - i) * stride_;
            if (channels_ == 1)
                for (int x = 0; x < width_; ++x, out += 3) out[0] = out[1] = out[2] = line[x];
            else  // BMP keeps blue first
                for (int x = 0; x < width_; ++x, out += 3, line += 3) out[0] = line[2], out[1] = line[1], out[2] = line[0];
        }
        // For a height of 10 in bands of 4, the first band goes to file rows 6 to 9, the second to
        // 2 to 5, and the last, with 2 rows, to 10 - 8 - 2 = 0.
        const std::uint64_t lastRow = std::uint64_t(height_ - next_ - rows);
        file_.WriteAt(Raster::BmpHeaderBytes + lastRow * stride_, bytes_.data(), bytes_.size());
        file_.StartWriteback();
        next_ += rows;
    }
    void Finish() override { file_.Commit(); }

private:
    TAtomicFile file_;
    int width_, height_, channels_, next_ = 0;
    std::size_t stride_;
    std::vector<std::uint8_t> bytes_;
};

class TPngWriter : public TPictureWriter {
public:
    TPngWriter(const std::string& path, const TPictureHeader& header) : file_(path)
    {
        png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        if (png_) info_ = png_create_info_struct(png_);
        // libpng reports an error by jumping back to here. The destructor does not run for an
        // object whose constructor throws, so the structs are freed on the spot.
        if (!png_ || !info_ || setjmp(png_jmpbuf(png_))) {
            png_destroy_write_struct(&png_, &info_);
            throw std::runtime_error("the PNG encoder failed");
        }
        // The encoder's output collects here and goes to the file once a band.
        CollectPng(png_, &encoded_);
        SetPngLevel(png_, header.PngLevel);
        const std::size_t channels = std::size_t(header.Display.Channels());
        // The legend is made for the picture's own height, so that it has a row to set beside each
        // picture row.
        if (header.Legend) legend_.emplace(header.Display, header.Height);
        const int legendWidth = legend_ ? legend_->Width() : 0;
        StartPng(png_, info_, header.Width + legendWidth, header.Height, channels == 3, header.Description);
        stride_ = std::size_t(header.Width) * channels;
        legendBytes_ = std::size_t(legendWidth) * channels;
        line_.resize(stride_ + legendBytes_);
        Flush();
    }
    ~TPngWriter() override { png_destroy_write_struct(&png_, &info_); }
    void WriteRows(int rows, const std::uint8_t* pixels, const double*) override
    {
        // The jump target is set anew in each method that calls libpng, since a jump into a
        // function that has already returned is undefined.
        if (setjmp(png_jmpbuf(png_))) throw std::runtime_error("the PNG encoder failed");
        for (int i = 0; i < rows; ++i, ++next_) {
            const std::uint8_t* row = pixels + std::size_t(i) * stride_;
            // libpng takes a row as one run of bytes, so the picture's row and the legend's are
            // joined first. At 1000 colour pixels and a legend 80 wide, that is 3000 + 240 bytes.
            if (legend_) {
                std::copy_n(row, stride_, line_.data());
                std::copy_n(legend_->Row(next_), legendBytes_, line_.data() + stride_);
                row = line_.data();
            }
            png_write_row(png_, row);
        }
        Flush();
        file_.StartWriteback();
    }
    void Finish() override
    {
        if (setjmp(png_jmpbuf(png_))) throw std::runtime_error("the PNG encoder failed");
        png_write_end(png_, info_);
        // Ending the picture produces more encoded bytes, which must reach the file before it is
        // committed.
        Flush();
        file_.Commit();
    }

private:
    void Flush()
    {
        file_.Write(encoded_);
        // Clearing keeps the vector's capacity, so later bands reuse the memory.
        encoded_.clear();
    }

    TAtomicFile file_;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    std::size_t stride_ = 0, legendBytes_ = 0;
    std::optional<Raster::TLegend> legend_;
    std::vector<std::uint8_t> line_;  // a picture row and the legend's beside it
    int next_ = 0;
    std::vector<std::uint8_t> encoded_;
};

class TTiffWriter : public TPictureWriter {
public:
    TTiffWriter(const std::string& path, const TPictureHeader& header)
        : file_(path), path_(path), width_(header.Width), row_(std::size_t(header.Width))
    {
        tif_ = StartTiff(file_, path, header.Width, header.Height, header.Description);
    }
    ~TTiffWriter() override
    {
        // Reached with an open handle only when Finish was not called. The body runs before the
        // members are destroyed, so file_ still exists while libtiff closes.
        if (tif_) TIFFClose(tif_);
    }
    void WriteRows(int rows, const std::uint8_t*, const double* densities) override
    {
        for (int i = 0; i < rows; ++i, ++next_)
            if (!WriteTiffRow(tif_, next_, width_, densities + std::size_t(i) * std::size_t(width_), row_.data()))
                throw TCannotCreateFile(path_, errno ? errno : EIO);
    }
    void Finish() override
    {
        TIFF* tif = tif_;
        // Cleared before FinishTiff gets the handle, so that the destructor does not close it
        // again if this throws.
        tif_ = nullptr;
        if (!FinishTiff(tif)) throw TCannotCreateFile(path_, errno ? errno : EIO);
        file_.Commit();
    }

private:
    TAtomicFile file_;
    std::string path_;
    int width_, next_ = 0;
    std::vector<float> row_;
    TIFF* tif_ = nullptr;
};

}  // namespace

std::unique_ptr<TPictureWriter> OpenPictureWriter(const std::string& path, TPictureFormat format,
                                                  const TPictureHeader& h)
{
    switch (format) {
    case TPictureFormat::Tiff:
#if VORMWAAS_GDAL
        if (h.Geo) return OpenGeoTiffWriter(path, h);
#else
        if (h.Geo) throw std::logic_error("a GeoTIFF asked of a build without GDAL");
#endif
        return std::make_unique<TTiffWriter>(path, h);
    case TPictureFormat::Npy: return std::make_unique<TRawWriter>(path, NpyHeader(h.Width, h.Height), h.Width, true);
    case TPictureFormat::Png: return std::make_unique<TPngWriter>(path, h);
    case TPictureFormat::Pgm:
        // Checked before the file is opened: with three channels the raw writer would take only a
        // third of the band's bytes.
        if (h.Display.Channels() != 1) throw std::logic_error("a PGM file holds gray levels only");
        return std::make_unique<TRawWriter>(path, PgmHeader(h.Width, h.Height, h.Description), h.Width, false);
    // BMP leaves the switch for the return below it, so that every path ends in a writer.
    case TPictureFormat::Bmp: break;
    }
    return std::make_unique<TBmpWriter>(path, h.Width, h.Height, h.Display.Channels());
}

// --- sizes --------------------------------------------------------------------------------

long long RoughFileBytes(TPictureFormat format, long long width, long long height)
{
    const long long pixels = width * height;
    switch (format) {
    // Each line is rounded up to a multiple of 4 bytes: a width of 5 gives 15 bytes, and (15 + 3)
    // & ~3 is 16.
    case TPictureFormat::Bmp: return Raster::BmpHeaderBytes + ((width * 3 + 3) & ~3LL) * height;
    case TPictureFormat::Png: return pixels / 50;  // shapes on white: 50 to 100 times smaller
    case TPictureFormat::Pgm: return pixels;
    case TPictureFormat::Tiff: return 4 * pixels;
    case TPictureFormat::Npy: break;
    }
    return 8 * pixels;
}

// The sides are checked before they are multiplied. For BMP, 37000x37000 takes 111000 * 37000 =
// 4,107,000,000 bytes and passes under 4,294,967,295, while 38000x38000 takes 4,332,000,000 and is
// refused.
std::string SizeProblem(TPictureFormat format, long long width, long long height)
{
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    if (width < 1 || height < 1 || width > MaxSide || height > MaxSide)
        return size + " is not 1 to " + std::to_string(MaxSide) + " pixels a side";
    // A BMP file records its size in 32 bits.
    if (format == TPictureFormat::Bmp && RoughFileBytes(format, width, height) > 0xFFFFFFFFLL)
        return size + " is too big for a BMP file, which holds at most 4 GB (about 37000x37000)";
    return {};
}

// --- the pipeline -------------------------------------------------------------------------

int BandRows(int width) { return std::max(1, int((4 << 20) / (8 * std::max(width, 1)))); }

namespace {

// A band's memory, reused for every band: not zeroed, since every value is
// written before it is read, and asked for in 2 MB pages, since a first
// touch costs about 11 us per 4 KB page on the virtual machines measured.
template <class T>
class TBandMemory {
public:
    void Allocate(std::size_t count)
    {
        constexpr std::size_t Huge = 2 << 20;
        // Rounded up to whole 2 MB units, because the size given to aligned_alloc should be a
        // multiple of the alignment. 524288 doubles are exactly two units; as many colour pixels,
        // 1.5 MB, take one.
        const std::size_t bytes = (count * sizeof(T) + Huge - 1) / Huge * Huge;
        data_.reset(static_cast<T*>(std::aligned_alloc(Huge, bytes)));
        if (!data_) throw std::bad_alloc();
        // Only a hint: if the kernel declines it, the memory works the same with small pages, so
        // the result is not looked at.
        madvise(data_.get(), bytes, MADV_HUGEPAGE);
    }
    T* data() const { return data_.get(); }

private:
    // Memory from aligned_alloc has to go back through free; unique_ptr's default would use
    // delete.
    struct TFree {
        void operator()(T* p) const { std::free(p); }
    };
    std::unique_ptr<T, TFree> data_;
};

// Full says whose slot it is: the computing thread's while false, the writer thread's while true.
// Only the owner touches the buffers and row counts, so these are used without the lock, and only
// Full changes under it.
struct TBandSlot {
    TBandMemory<double> Densities;
    TBandMemory<std::uint8_t> Pixels;  // the display map's, for the 8-bit formats
    int FirstRow = 0, Rows = 0;
    bool Full = false;  // computed, not yet written
};

// The writer thread's side: it waits for full slots, writes them in order
// and empties them; the computing side waits for an empty slot.
class TBandQueue {
public:
    explicit TBandQueue(std::vector<std::unique_ptr<TPictureWriter>>& writers) : writers_(writers) {}

    TBandSlot& Empty(int band)
    {
        std::unique_lock lock(mutex_);
        TBandSlot& slot = slots_[band % 2];
        // Bands alternate between the slots, so band 2 waits here until band 0 is written. A
        // failed write also ends the wait, and is rethrown on the computing thread so that no
        // further band is computed.
        changed_.wait(lock, [&] { return !slot.Full || failure_; });
        if (failure_) std::rethrow_exception(failure_);
        return slot;
    }
    void Post(TBandSlot& slot)
    {
        {
            // Setting Full under the mutex also makes the band's contents visible to the writer
            // thread.
            std::lock_guard lock(mutex_);
            slot.Full = true;
        }
        changed_.notify_all();
    }
    // No more bands: the writer ends once it has written every full slot.
    void Close(std::exception_ptr reason = nullptr)
    {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
            // The first failure is kept. When Empty rethrows the writer's failure, StreamPicture
            // passes it back here, and it must not replace what is already recorded.
            if (reason && !failure_) failure_ = reason;
        }
        changed_.notify_all();
    }
    void Write()
    {
        for (int band = 0;; ++band) {
            TBandSlot& slot = slots_[band % 2];
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return slot.Full || closed_ || failure_; });
                // A full slot is still written after Close, so the last bands are not lost. After
                // a failure even a full slot is dropped.
                if (!slot.Full || failure_) return;
            }
            try {
                for (auto& w : writers_) w->WriteRows(slot.Rows, slot.Pixels.data(), slot.Densities.data());
            } catch (...) {
                // An exception leaving the thread's function would end the program, so it is
                // stored for the computing side. The next turn of the loop sees it and returns.
                std::lock_guard lock(mutex_);
                failure_ = std::current_exception();
            }
            {
                std::lock_guard lock(mutex_);
                slot.Full = false;
            }
            changed_.notify_all();
        }
    }
    std::exception_ptr Failure()
    {
        std::lock_guard lock(mutex_);
        return failure_;
    }
    // `channels` bytes of pixels a value, none when no file shows pixels.
    void Allocate(std::size_t values, std::size_t channels)
    {
        for (TBandSlot& slot : slots_) {
            slot.Densities.Allocate(values);
            if (channels) slot.Pixels.Allocate(values * channels);
        }
    }

private:
    TBandSlot slots_[2];
    std::vector<std::unique_ptr<TPictureWriter>>& writers_;
    std::mutex mutex_;
    // Both threads wait on this one condition, each for its own change, and check again on waking.
    std::condition_variable changed_;
    bool closed_ = false;
    std::exception_ptr failure_;
};

}  // namespace

// bandRows must be at least 1, as BandRows returns, or the loop over the rows would not advance.
void StreamPicture(const std::vector<TOutputFile>& outputs, const TPictureHeader& header, int bandRows,
                   const TFillBand& fill)
{
    std::vector<std::unique_ptr<TPictureWriter>> writers;
    bool wantsPixels = false;
    for (const TOutputFile& o : outputs) {
        // All files are opened before anything is computed. If one cannot be, the writers made so
        // far are destroyed unfinished.
        writers.push_back(OpenPictureWriter(o.Path, o.Format, header));
        wantsPixels = wantsPixels || !Raster::HoldsDensities(o.Format);
    }
    const Raster::TDisplayMap& display = header.Display;
    const bool fused = display.IsWindowsGray();
    const std::size_t bandValues = std::size_t(header.Width) * std::size_t(bandRows);
    TBandQueue queue(writers);
    queue.Allocate(bandValues, wantsPixels ? std::size_t(display.Channels()) : 0);
    // Started after the allocation, which may throw: unwinding past a thread not yet joined would
    // end the program. For the same reason everything up to the join runs inside the try.
    std::thread writer([&] { queue.Write(); });
    try {
        for (int first = 0, band = 0; first < header.Height; first += bandRows, ++band) {
            TBandSlot& slot = queue.Empty(band);
            slot.FirstRow = first;
            // The last band may be shorter: 10 rows in bands of 4 give 4, 4 and 2.
            slot.Rows = std::min(bandRows, header.Height - first);
            // The windows' gray levels come from fill along with the densities; any other map is
            // painted from the finished densities below.
            fill(first, slot.Rows, slot.Densities.data(), wantsPixels && fused ? slot.Pixels.data() : nullptr);
            if (wantsPixels && !fused)
                display.Paint(slot.Densities.data(), std::size_t(slot.Rows) * std::size_t(header.Width),
                              slot.Pixels.data());
            queue.Post(slot);
        }
        queue.Close();
    } catch (...) {
        queue.Close(std::current_exception());
    }
    // After the join no other thread uses the writers, so the failure can be read and the files
    // finished here.
    writer.join();
    if (const std::exception_ptr failure = queue.Failure()) std::rethrow_exception(failure);
    for (auto& w : writers) w->Finish();
}

}  // namespace Files
