#include "RecordFile.h"

#include <unistd.h>

#include "AtomicFile.h"

namespace Files {

// The name is tried at once, but the file is made only with the first line:
// a session killed before it leaves nothing behind.
TRecordFile::TRecordFile(std::string path) : path_(std::move(path)) { TAtomicFile probe(path_); }

TRecordFile::~TRecordFile()
{
    if (fd_ >= 0) close(fd_);
}

bool TRecordFile::Append(const std::string& text)
{
    if (failed_) return false;
    if (fd_ < 0) {
        try {
            TAtomicFile first(path_);
            first.Write(text.data(), text.size());
            fd_ = first.CommitKeepingOpen();
            return true;
        } catch (const TCannotCreateFile&) {
            failed_ = true;
            return false;
        }
    }
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd_, text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += std::size_t(n);
    }
    failed_ = done != text.size();
    return !failed_;
}

}  // namespace Files
