// The file a session is recorded to. Its name is tried at once, so a name
// that cannot be written (a missing or read-only folder, a folder of that
// name) is known before the session starts, but the file is made, and
// replaces an existing file of that name, only with its first line, whole
// (a TAtomicFile). Every line goes straight to the operating system, so a
// crash or a kill of the program loses nothing already written.
#pragma once

#include <string>

namespace Files {

class TRecordFile {
public:
    explicit TRecordFile(std::string path);  // throws TCannotCreateFile
    ~TRecordFile();
    TRecordFile(const TRecordFile&) = delete;
    TRecordFile& operator=(const TRecordFile&) = delete;

    // False once a write has failed; later lines are dropped.
    bool Append(const std::string& text);
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    int fd_ = -1;
    bool failed_ = false;
};

}  // namespace Files
