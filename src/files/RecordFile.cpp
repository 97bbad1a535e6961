#include "RecordFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "AtomicFile.h"

namespace Files {

namespace {

// A new temporary file beside `path`, or -1.
int CreateBeside(const std::string& path, std::string& temporary)
{
    temporary = path + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd >= 0) SetNewFileMode(fd);
    return fd;
}

}  // namespace

// The name is tried at once, but the file is made only with the first line:
// a session killed before it leaves nothing behind.
TRecordFile::TRecordFile(std::string path) : path_(std::move(path))
{
    const int probe = CreateBeside(path_, temporary_);
    if (probe < 0) throw TCannotCreateFile(path_);
    close(probe);
    unlink(temporary_.c_str());
}

TRecordFile::~TRecordFile()
{
    if (fd_ < 0) return;
    close(fd_);
    if (!inPlace_) unlink(temporary_.c_str());
}

bool TRecordFile::Append(const std::string& text)
{
    if (failed_) return false;
    if (fd_ < 0 && (fd_ = CreateBeside(path_, temporary_)) < 0) {
        failed_ = true;
        return false;
    }
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd_, text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += std::size_t(n);
    }
    if (done == text.size() && !inPlace_) inPlace_ = rename(temporary_.c_str(), path_.c_str()) == 0;
    failed_ = done != text.size() || !inPlace_;
    return !failed_;
}

}  // namespace Files
