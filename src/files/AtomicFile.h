// A file that appears whole or not at all.
//
// It is written to an unnamed temporary file in the folder of its final name
// (open with O_TMPFILE) and linked in only on Commit: under a temporary name
// beside it, then renamed over the final name. A run that ends in any way
// before the Commit, even by SIGKILL, leaves nothing behind, and an older
// file of that name stays untouched.
//
// Without /proc the unnamed file is linked in by its descriptor (linkat with
// AT_EMPTY_PATH). Linux refuses that before 6.10 without CAP_DAC_READ_SEARCH
// (and since then when the credentials changed after the open); the commit
// then copies the file into a named temporary, and the process's later files
// are named from the start.
//
// Where the file system has no unnamed files, the temporary file is named
// "NAME.XXXXXX" beside the final name; such names are removed when the
// program is ended by SIGINT, SIGTERM or SIGHUP (a SIGKILL cannot be
// caught). The program then still ends by that signal, as it would have.
//
// A name that is a symbolic link is written through: the link chain is
// followed to its last target, which is replaced (or, for a dangling link,
// made) as an editor saves a file, and the links stay. A file that is
// replaced keeps its permission bits; a new one gets 0666 less the umask.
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
    // Where the temporary file lives until Commit: unnamed where the file
    // system allows it, else named (and removed on SIGINT, SIGTERM, SIGHUP).
    // Named asks for the named file at once, as on a file system without
    // unnamed files.
    enum class TTemporary { Unnamed, Named };

    // Throws TCannotCreateFile with the system's reason.
    explicit TAtomicFile(std::string path, TTemporary temporary = TTemporary::Unnamed);
    ~TAtomicFile();
    TAtomicFile(const TAtomicFile&) = delete;
    TAtomicFile& operator=(const TAtomicFile&) = delete;

    // A second descriptor of the same file, for a library that closes what it
    // is given; the file stays open here for its Commit.
    int LendDescriptor();
    void Write(const std::vector<std::uint8_t>& bytes);
    // Throw TCannotCreateFile with the system's reason.
    void Write(const void* bytes, std::size_t count);
    void WriteAt(std::uint64_t offset, const void* bytes, std::size_t count);
    // Starts writing what was written so far to the disk without waiting,
    // so that Commit's fsync finds little left to do.
    void StartWriteback();
    // Puts the file in place: fsync, then link and rename.
    void Commit();
    // Commit, and give the descriptor, now of the file in place, to the
    // caller to append to and close.
    int CommitKeepingOpen();

private:
    int Place(bool keepOpen);
    void LinkUnnamed();
    void CopyIntoNamed();

    std::string path_;   // as given: named in messages
    std::string base_;   // the name replaced, in `folderFd_`: `path_` with its links followed
    std::string named_;  // the named temporary file, if any
    int folderFd_ = -1, fd_ = -1, slot_ = -1;
    bool unnamed_ = false;
};

void WriteFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes);

// Why `path` cannot be an output before anything is written: EISDIR for a
// folder (or a name ending in '/'), ELOOP for a loop of symbolic links;
// 0 when nothing speaks against it.
int OutputRefusal(const std::string& path);

// Whether two names lead to the same file: the same device and inode where
// the file exists, else the same absolute path once symbolic links are
// followed and "." and ".." resolved.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace Files
