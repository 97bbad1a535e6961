#include "AtomicFile.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>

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

// --- named temporary files and the signals that end the program ------------------
//
// A fixed table, so that the signal handler only reads memory and calls
// unlinkat: the folder (an open descriptor, so a change of the working folder
// does not matter) and the name of every named temporary file. The table is
// held by a spin lock. A thread holds it only with the handled signals
// blocked, so the handler never waits for its own thread; in another thread
// it waits the few system calls the holder has left.

constexpr int HandledSignals[] = {SIGINT, SIGTERM, SIGHUP};

struct TSlot {
    int Folder = -1;  // -1: free
    char Name[NAME_MAX + 1] = {};
};

TSlot slots[64];
std::atomic_flag tableLock = ATOMIC_FLAG_INIT;

sigset_t HandledSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : HandledSignals) sigaddset(&set, signal);
    return set;
}

void Lock()
{
    while (tableLock.test_and_set(std::memory_order_acquire)) {
    }
}

void Unlock() { tableLock.clear(std::memory_order_release); }

// Removes every named temporary file, then ends the program by the signal's
// default action, so that its parent sees it killed by that signal.
extern "C" void RemoveTemporariesAndDie(int signal)
{
    const int saved = errno;
    Lock();
    for (const TSlot& slot : slots)
        if (slot.Folder >= 0) unlinkat(slot.Folder, slot.Name, 0);
    Unlock();
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    sigaction(signal, &standard, nullptr);
    // Pending until the handler returns, then fatal.
    raise(signal);
    errno = saved;
}

// Only where the signal would end the program anyway: a signal that is
// ignored (nohup) or handled by the program itself is left as it is.
void InstallHandlers()
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        for (const int signal : HandledSignals) {
            struct sigaction current {};
            if (sigaction(signal, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) ||
                current.sa_handler != SIG_DFL)
                continue;
            struct sigaction handler {};
            handler.sa_handler = RemoveTemporariesAndDie;
            // One handler at a time in a thread: it could not take the lock twice.
            handler.sa_mask = HandledSet();
            sigaction(signal, &handler, nullptr);
        }
    });
}

// While it lives this thread holds the table and takes none of the handled
// signals; one that arrives meanwhile is taken when it ends.
class TTableHold {
public:
    TTableHold()
    {
        const sigset_t set = HandledSet();
        pthread_sigmask(SIG_BLOCK, &set, &old_);
        Lock();
    }
    ~TTableHold()
    {
        Unlock();
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    TTableHold(const TTableHold&) = delete;
    TTableHold& operator=(const TTableHold&) = delete;

    // The slot of a named file, or -1 when the table is full: the file is
    // then not removed by a signal.
    int Enter(int folder, const std::string& name)
    {
        if (name.size() > NAME_MAX) return -1;
        for (int i = 0; i < int(std::size(slots)); ++i)
            if (slots[i].Folder < 0) {
                std::memcpy(slots[i].Name, name.c_str(), name.size() + 1);
                slots[i].Folder = folder;
                return i;
            }
        return -1;
    }
    void Leave(int& slot)
    {
        if (slot >= 0) slots[slot].Folder = -1;
        slot = -1;
    }

private:
    sigset_t old_;
};

// "NAME.XXXXXX" with six random letters or digits; the name is shortened so
// that the whole stays a valid file name.
std::string TemporaryNameFor(const std::string& base)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::string name = base.substr(0, NAME_MAX - 7) + ".";
    for (int i = 0; i < 6; ++i) name += letters[generator() % (sizeof letters - 1)];
    return name;
}

// A new temporary name for `base` in `folder`, given to a file by `make`
// (false with errno, EEXIST when the name is taken) and entered in the table
// at once, so that a signal finds it from the moment it exists.
template <class Make>
std::string MakeNamed(int folder, const std::string& base, const std::string& path, int& slot, Make make)
{
    InstallHandlers();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = TemporaryNameFor(base);
        int error = 0;
        {
            TTableHold table;
            if (make(name)) {
                slot = table.Enter(folder, name);
                return name;
            }
            error = errno;
        }
        if (error != EEXIST) throw TCannotCreateFile(path, error);
    }
    throw TCannotCreateFile(path, EEXIST);
}

// --- names -----------------------------------------------------------------------

constexpr int MaxLinks = 40;  // as the kernel follows them

bool ProcMounted() { return access("/proc/self/fd", X_OK) == 0; }

// Set once the kernel refused to link an unnamed file by its descriptor.
std::atomic<bool> linkByDescriptorRefused{false};

// `path` with its symbolic links followed to the last target, which need not
// exist; `error` becomes ELOOP for a chain that does not end.
std::string FollowLinks(std::string path, int& error)
{
    error = 0;
    for (int links = 0;; ++links) {
        struct stat status {};
        if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
        if (links == MaxLinks) {
            error = ELOOP;
            return path;
        }
        std::string target(std::size_t(status.st_size > 0 ? status.st_size : PATH_MAX) + 1, '\0');
        const ssize_t length = readlink(path.c_str(), target.data(), target.size());
        if (length <= 0 || std::size_t(length) >= target.size()) return path;
        target.resize(std::size_t(length));
        // A relative target is relative to the folder of the link.
        const std::size_t slash = path.rfind('/');
        path = target.front() == '/' || slash == std::string::npos ? target : path.substr(0, slash + 1) + target;
    }
}

std::string BaseOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

}  // namespace

int OutputRefusal(const std::string& path)
{
    if (path.empty()) return ENOENT;
    int error = 0;
    const std::string target = FollowLinks(path, error);
    if (error) return error;
    const std::string base = BaseOf(target);
    if (base.empty() || base == "." || base == "..") return EISDIR;
    struct stat status {};
    if (stat(target.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return EISDIR;
    return 0;
}

bool SameFile(const std::string& a, const std::string& b)
{
    struct stat first {}, second {};
    const bool firstExists = stat(a.c_str(), &first) == 0, secondExists = stat(b.c_str(), &second) == 0;
    if (firstExists || secondExists)
        return firstExists && secondExists && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    const auto normal = [](const std::string& path) {
        namespace fs = std::filesystem;
        int loop = 0;
        std::error_code error;
        const fs::path absolute = fs::absolute(FollowLinks(path, loop), error);
        const fs::path canonical = fs::weakly_canonical(absolute, error);
        return error ? absolute.lexically_normal() : canonical;
    };
    return normal(a) == normal(b);
}

TCannotCreateFile::TCannotCreateFile(const std::string& name, int error)
    : std::runtime_error("Cannot create file " + name + ": " + std::strerror(error))
{
}

TAtomicFile::TAtomicFile(std::string path, TTemporary temporary) : path_(std::move(path))
{
    if (const int refusal = OutputRefusal(path_)) throw TCannotCreateFile(path_, refusal);
    int loop = 0;
    const std::string target = FollowLinks(path_, loop);
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    base_ = target.substr(slash + 1);
    folderFd_ = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folderFd_ < 0) throw TCannotCreateFile(path_, errno);
    try {
        struct stat existing {};
        const mode_t mode =
            fstatat(folderFd_, base_.c_str(), &existing, 0) == 0 ? (existing.st_mode & 07777) : NewFileMode();
        // The unnamed file is linked in through /proc, or, where /proc is
        // missing (a container), by its descriptor, which the kernel may
        // refuse; once refused, this process names its files from the start.
        if (temporary == TTemporary::Unnamed && (ProcMounted() || !linkByDescriptorRefused.load())) {
            fd_ = openat(folderFd_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
            unnamed_ = fd_ >= 0;
            // Refused by the file system (or an old kernel): a named file.
            if (fd_ < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOSYS)
                throw TCannotCreateFile(path_, errno);
        }
        if (fd_ < 0)
            named_ = MakeNamed(folderFd_, base_, path_, slot_, [&](const std::string& name) {
                fd_ = openat(folderFd_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
                return fd_ >= 0;
            });
        fchmod(fd_, mode);
    } catch (...) {
        close(folderFd_);
        throw;
    }
}

TAtomicFile::~TAtomicFile()
{
    if (fd_ >= 0) close(fd_);
    if (!named_.empty()) {
        TTableHold table;
        unlinkat(folderFd_, named_.c_str(), 0);
        table.Leave(slot_);
    }
    close(folderFd_);
}

int TAtomicFile::LendDescriptor()
{
    const int fd = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) throw TCannotCreateFile(path_, errno);
    return fd;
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

void TAtomicFile::LinkUnnamed()
{
    if (ProcMounted()) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd_);
        named_ = MakeNamed(folderFd_, base_, path_, slot_, [&](const std::string& name) {
            return linkat(AT_FDCWD, self.c_str(), folderFd_, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
        });
        return;
    }
    bool refused = false;
    try {
        named_ = MakeNamed(folderFd_, base_, path_, slot_, [&](const std::string& name) {
            if (linkat(fd_, "", folderFd_, name.c_str(), AT_EMPTY_PATH) == 0) return true;
            // Without CAP_DAC_READ_SEARCH (before Linux 6.10 always, since
            // then when the credentials changed after the open): ENOENT.
            refused = errno == ENOENT || errno == EPERM;
            return false;
        });
    } catch (const TCannotCreateFile&) {
        if (!refused) throw;
        linkByDescriptorRefused = true;
        CopyIntoNamed();
    }
}

// The unnamed file's bytes into a new named one, which takes its place: the
// named file exists only for the copy, not the whole write.
void TAtomicFile::CopyIntoNamed()
{
    struct stat status {};
    if (fstat(fd_, &status) != 0) throw TCannotCreateFile(path_, errno);
    int copy = -1;
    named_ = MakeNamed(folderFd_, base_, path_, slot_, [&](const std::string& name) {
        copy = openat(folderFd_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        return copy >= 0;
    });
    const int unnamed = fd_;
    fd_ = copy;
    unnamed_ = false;
    std::vector<std::uint8_t> buffer(1 << 20);
    off_t at = 0;
    for (;;) {
        const ssize_t n = pread(unnamed, buffer.data(), buffer.size(), at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            close(unnamed);
            throw TCannotCreateFile(path_, error);
        }
        if (n == 0) break;
        try {
            Write(buffer.data(), std::size_t(n));
        } catch (...) {
            close(unnamed);
            throw;
        }
        at += n;
    }
    close(unnamed);
    fchmod(fd_, status.st_mode & 07777);
    if (fsync(fd_) != 0) throw TCannotCreateFile(path_, errno);
}

int TAtomicFile::Place(bool keepOpen)
{
    if (fsync(fd_) != 0) throw TCannotCreateFile(path_, errno);
    // linkat cannot replace a name: the unnamed file gets a temporary name
    // beside the target first, which the rename then moves over it.
    if (unnamed_) LinkUnnamed();
    if (!keepOpen) {
        const int fd = fd_;
        fd_ = -1;
        if (close(fd) != 0) throw TCannotCreateFile(path_, errno);
    }
    {
        TTableHold table;
        if (renameat(folderFd_, named_.c_str(), folderFd_, base_.c_str()) != 0) {
            const int error = errno;
            unlinkat(folderFd_, named_.c_str(), 0);
            table.Leave(slot_);
            named_.clear();
            throw TCannotCreateFile(path_, error);
        }
        table.Leave(slot_);
    }
    named_.clear();
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void TAtomicFile::Commit() { Place(false); }

int TAtomicFile::CommitKeepingOpen() { return Place(true); }

void WriteFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    TAtomicFile file(path);
    file.Write(bytes);
    file.Commit();
}

}  // namespace Files
