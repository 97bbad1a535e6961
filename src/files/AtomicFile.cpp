#include "AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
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

void TAtomicFile::Write(const std::vector<std::uint8_t>& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
        if (n <= 0) throw TCannotCreateFile(path_);
        done += std::size_t(n);
    }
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
