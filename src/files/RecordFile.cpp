#include "RecordFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "AtomicFile.h"

namespace Files {

TRecordFile::TRecordFile(std::string path) : path_(std::move(path)), temporary_(path_ + ".XXXXXX")
{
    fd_ = mkstemp(temporary_.data());
    if (fd_ < 0) throw TCannotCreateFile(path_);
    SetNewFileMode(fd_);
}

TRecordFile::~TRecordFile()
{
    if (fd_ >= 0) close(fd_);
    if (!inPlace_) unlink(temporary_.c_str());
}

bool TRecordFile::Append(const std::string& text)
{
    if (failed_) return false;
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
