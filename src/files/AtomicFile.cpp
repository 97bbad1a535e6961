#include "AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace Files {
namespace {

// The mode a new file gets from open(2): 0666 less the umask, which can only
// be read by setting it.
mode_t NewFileMode()
{
    static mode_t mode = 0644;
    static std::once_flag read;
    std::call_once(read, [] {
        const mode_t mask = umask(022);
        umask(mask);
        mode = 0666 & ~mask;
    });
    return mode;
}

}  // namespace

void SetNewFileMode(int fd) { fchmod(fd, NewFileMode()); }

TAtomicFile::TAtomicFile(std::string path) : path_(std::move(path)), temporary_(path_ + ".XXXXXX")
{
    fd_ = mkstemp(temporary_.data());
    if (fd_ < 0) throw TCannotCreateFile(path_);
    struct stat existing {};
    const mode_t mode = stat(path_.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : NewFileMode();
    fchmod(fd_, mode);
}

TAtomicFile::~TAtomicFile()
{
    if (fd_ >= 0) close(fd_);
    if (!committed_) unlink(temporary_.c_str());
}

int TAtomicFile::ReleaseDescriptor()
{
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

TCannotCreateFile::TCannotCreateFile(const std::string& name, int error)
    : std::runtime_error("Cannot create file " + name + ": " + std::strerror(error))
{
}

void TAtomicFile::Write(const std::vector<std::uint8_t>& bytes) { Write(bytes.data(), bytes.size()); }

void TAtomicFile::Write(const void* bytes, std::size_t count)
{
    const auto* at = static_cast<const std::uint8_t*>(bytes);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = write(fd_, at + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw TCannotCreateFile(path_, n < 0 ? errno : ENOSPC);
        done += std::size_t(n);
    }
}

void TAtomicFile::WriteAt(std::uint64_t offset, const void* bytes, std::size_t count)
{
    const auto* at = static_cast<const std::uint8_t*>(bytes);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = pwrite(fd_, at + done, count - done, off_t(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw TCannotCreateFile(path_, n < 0 ? errno : ENOSPC);
        done += std::size_t(n);
    }
}

void TAtomicFile::StartWriteback()
{
    if (fd_ >= 0) sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
}

void TAtomicFile::Commit()
{
    if (fd_ >= 0) {
        const bool synced = fsync(fd_) == 0;
        const bool closed = close(fd_) == 0;
        fd_ = -1;
        if (!synced || !closed) throw TCannotCreateFile(path_);
    }
    if (rename(temporary_.c_str(), path_.c_str()) != 0) throw TCannotCreateFile(path_);
    committed_ = true;
}

void WriteFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    TAtomicFile file(path);
    file.Write(bytes);
    file.Commit();
}

}  // namespace Files
