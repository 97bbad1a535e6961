// A file that appears whole or not at all: written to a temporary file beside
// its final name and renamed over it on Commit. Without a Commit the
// temporary file is removed and an older file of that name stays untouched.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace Files {

// "Cannot create file NAME": the message the windows give for a failed save.
class TCannotCreateFile : public std::runtime_error {
public:
    explicit TCannotCreateFile(const std::string& name) : std::runtime_error("Cannot create file " + name) {}
    // With the system's reason: "Cannot create file NAME: No space left on device".
    TCannotCreateFile(const std::string& name, int error);
};

class TAtomicFile {
public:
    explicit TAtomicFile(std::string path);  // throws TCannotCreateFile
    ~TAtomicFile();
    TAtomicFile(const TAtomicFile&) = delete;
    TAtomicFile& operator=(const TAtomicFile&) = delete;

    int Descriptor() const { return fd_; }
    // Gives the descriptor to a library that closes it itself.
    int ReleaseDescriptor();
    void Write(const std::vector<std::uint8_t>& bytes);
    // Throw TCannotCreateFile with the system's reason.
    void Write(const void* bytes, std::size_t count);
    void WriteAt(std::uint64_t offset, const void* bytes, std::size_t count);
    // Starts writing what was written so far to the disk without waiting,
    // so that Commit's fsync finds little left to do.
    void StartWriteback();
    void Commit();

private:
    std::string path_, temporary_;
    int fd_ = -1;
    bool committed_ = false;
};

// Gives a temporary file the mode a new file of that name would get.
void SetNewFileMode(int fd);

void WriteFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace Files
