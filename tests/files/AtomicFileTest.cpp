// Files that appear whole or not at all, with both kinds of temporary file:
// the unnamed one and the named one that file systems without O_TMPFILE get.
// What a folder holds after a commit, a failure and a signal, the modes of
// replaced and new files, writing through symbolic links, and which names
// are one file.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "files/AtomicFile.h"
#include "files/RecordFile.h"

namespace fs = std::filesystem;
using Files::TAtomicFile;
using TTemporary = Files::TAtomicFile::TTemporary;

namespace {

// As a terminal starts a program: the signals that end it at their default
// action and not blocked, whatever the test runner left (a background job
// ignores SIGINT). Before main, so before any file installs its handlers.
const bool signalsAtDefault = [] {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        std::signal(signal, SIG_DFL);
        sigaddset(&set, signal);
    }
    return sigprocmask(SIG_UNBLOCK, &set, nullptr) == 0;
}();

std::string Bytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

mode_t ModeOf(const fs::path& p)
{
    struct stat s {};
    EXPECT_EQ(stat(p.c_str(), &s), 0) << p;
    return s.st_mode & 07777;
}

const char* NameOf(TTemporary t) { return t == TTemporary::Named ? "named" : "unnamed"; }

class AtomicFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(signalsAtDefault);
        dir_ = fs::temp_directory_path() / ("vormwaas-atomic-test-" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string In(const std::string& name) const { return (dir_ / name).string(); }
    // The folder's entries, sorted, with a symbolic link shown as "name -> target".
    std::vector<std::string> Listing(const fs::path& folder) const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder)) {
            std::string name = e.path().filename().string();
            if (e.is_symlink()) name += " -> " + fs::read_symlink(e.path()).string();
            names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    std::vector<std::string> Listing() const { return Listing(dir_); }

    fs::path dir_;
};

}  // namespace

// Both kinds: a commit replaces the old file and keeps its mode, a new file
// gets 0666 less the umask, and an abandoned file leaves the old one alone.
TEST_F(AtomicFile, CommitReplacesAndAbandonLeavesTheOldFile)
{
    const mode_t mask = umask(022);
    umask(mask);
    for (const TTemporary kind : {TTemporary::Unnamed, TTemporary::Named}) {
        SCOPED_TRACE(NameOf(kind));
        std::ofstream(In("old.txt")) << "old";
        fs::permissions(In("old.txt"), fs::perms(0604));
        {
            TAtomicFile file(In("old.txt"), kind);
            file.Write("new", 3);
            file.Commit();
        }
        EXPECT_EQ(Bytes(In("old.txt")), "new");
        EXPECT_EQ(ModeOf(In("old.txt")), 0604u);
        {
            TAtomicFile file(In("fresh.txt"), kind);
            file.Write("x", 1);
            file.Commit();
        }
        EXPECT_EQ(ModeOf(In("fresh.txt")), 0666u & ~mask);
        {
            TAtomicFile file(In("old.txt"), kind);
            file.Write("abandoned", 9);
            EXPECT_EQ(Listing().size(), kind == TTemporary::Named ? 3u : 2u);
        }
        EXPECT_EQ(Listing(), (std::vector<std::string>{"fresh.txt", "old.txt"}));
        EXPECT_EQ(Bytes(In("old.txt")), "new");
        fs::remove(In("old.txt"));
        fs::remove(In("fresh.txt"));
    }
}

// A run ended by a signal while a file is being written: it still ends by
// that signal (a shell shows 128 + the signal), and the folder holds the old
// file alone, untouched. The named temporary file is removed by the handler;
// the unnamed one never had a name, so even SIGKILL leaves nothing.
TEST_F(AtomicFile, ASignalLeavesOnlyTheOldFile)
{
    struct Case {
        TTemporary kind;
        int signal;
    };
    const Case cases[] = {{TTemporary::Named, SIGINT},   {TTemporary::Named, SIGTERM},   {TTemporary::Named, SIGHUP},
                          {TTemporary::Unnamed, SIGINT}, {TTemporary::Unnamed, SIGTERM}, {TTemporary::Unnamed, SIGHUP},
                          {TTemporary::Unnamed, SIGKILL}};
    std::ofstream(In("out.npy")) << "old";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(NameOf(c.kind)) + ", " + strsignal(c.signal));
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            TAtomicFile file(In("out.npy"), c.kind);
            file.Write("half a picture", 14);
            (void)!write(ready[1], "w", 1);
            for (;;) pause();
        }
        close(ready[1]);
        char said = 0;
        ASSERT_EQ(read(ready[0], &said, 1), 1);
        close(ready[0]);
        // The temporary file is there, named or not.
        EXPECT_EQ(Listing().size(), c.kind == TTemporary::Named ? 2u : 1u);
        kill(child, c.signal);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
        EXPECT_EQ(Listing(), std::vector<std::string>{"out.npy"});
        EXPECT_EQ(Bytes(In("out.npy")), "old");
    }
}

namespace {

constexpr int NoNamespace = 77;

bool WriteText(const char* path, const std::string& text)
{
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    const bool written = fd >= 0 && write(fd, text.data(), text.size()) == ssize_t(text.size());
    if (fd >= 0) close(fd);
    return written;
}

// For a child: a mount namespace of its own in which /proc is an empty
// tmpfs, as in a container without /proc. Private first, so that nothing is
// mounted over the machine's /proc; an ordinary user gets a user namespace
// too. False where neither is allowed.
bool HideProc()
{
    if (unshare(CLONE_NEWNS) != 0) {
        const std::string uid = std::to_string(geteuid()), gid = std::to_string(getegid());
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !WriteText("/proc/self/setgroups", "deny") ||
            !WriteText("/proc/self/uid_map", "0 " + uid + " 1") || !WriteText("/proc/self/gid_map", "0 " + gid + " 1"))
            return false;
    }
    return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount("none", "/proc", "tmpfs", 0, nullptr) == 0 && access("/proc/self/fd", F_OK) != 0;
}

}  // namespace

// Without /proc the temporary file stays unnamed (linked in by its
// descriptor), so a SIGKILL mid-write leaves the old file alone and nothing
// else, and a commit puts the whole file in place.
TEST_F(AtomicFile, WithoutProcTheTemporaryStaysUnnamed)
{
    std::ofstream(In("out.npy")) << "old";
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        if (!HideProc()) _exit(NoNamespace);
        TAtomicFile file(In("out.npy"));
        file.Write("half a picture", 14);
        (void)!write(ready[1], "w", 1);
        for (;;) pause();
    }
    close(ready[1]);
    char said = 0;
    const bool wrote = read(ready[0], &said, 1) == 1;
    close(ready[0]);
    if (wrote) {
        EXPECT_EQ(Listing(), std::vector<std::string>{"out.npy"});
        kill(writer, SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    if (!wrote && WIFEXITED(status) && WEXITSTATUS(status) == NoNamespace)
        GTEST_SKIP() << "no mount namespace can be made here";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_EQ(Listing(), std::vector<std::string>{"out.npy"});
    EXPECT_EQ(Bytes(In("out.npy")), "old");

    const pid_t committer = fork();
    ASSERT_GE(committer, 0);
    if (committer == 0) {
        if (!HideProc()) _exit(NoNamespace);
        TAtomicFile file(In("out.npy"));
        file.Write("a whole picture", 15);
        file.Commit();
        _exit(0);
    }
    ASSERT_EQ(waitpid(committer, &status, 0), committer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(Listing(), std::vector<std::string>{"out.npy"});
    EXPECT_EQ(Bytes(In("out.npy")), "a whole picture");
}

// Where the kernel refuses to link by descriptor (before Linux 6.10 without
// CAP_DAC_READ_SEARCH; on any kernel once the credentials changed after the
// open, which is how the test gets the refusal), the commit copies the
// unnamed file into a named one and puts that in place, with the old file's
// mode; the process's next file is named from the start.
TEST_F(AtomicFile, WithoutProcARefusedLinkIsCopiedInPlace)
{
    if (geteuid() != 0) GTEST_SKIP() << "changing the credentials needs root";
    std::ofstream(In("out.npy")) << "old";
    fs::permissions(In("out.npy"), fs::perms(0640));
    fs::permissions(dir_, fs::perms(0777));
    const std::string picture(3 << 20, 'p');  // past one buffer of the copy
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!HideProc()) _exit(NoNamespace);
        TAtomicFile file(In("out.npy"));
        file.Write(picture.data(), picture.size());
        if (Listing().size() != 1) _exit(4);
        if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) _exit(2);
        file.Commit();
        bool nextNamed = false;
        {
            TAtomicFile next(In("next.npy"));
            nextNamed = Listing().size() == 2;
        }
        _exit(nextNamed ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (WIFEXITED(status) && WEXITSTATUS(status) == NoNamespace) GTEST_SKIP() << "no mount namespace can be made here";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(Listing(), std::vector<std::string>{"out.npy"});
    EXPECT_TRUE(Bytes(In("out.npy")) == picture);
    EXPECT_EQ(ModeOf(In("out.npy")), 0640u);
}

// A symbolic link is written through, as an editor saves: the chain is
// followed to its last target (relative targets from the link's folder),
// which is replaced or, for a dangling link, made; the links stay links.
TEST_F(AtomicFile, SymbolicLinksAreWrittenThrough)
{
    fs::create_directories(dir_ / "real");
    std::ofstream(In("real/picture.png")) << "old";
    fs::permissions(In("real/picture.png"), fs::perms(0600));
    fs::create_symlink("real/picture.png", dir_ / "hop");
    fs::create_symlink("hop", dir_ / "link.png");
    fs::create_symlink("made.png", dir_ / "real" / "dangling.png");
    for (const TTemporary kind : {TTemporary::Unnamed, TTemporary::Named}) {
        SCOPED_TRACE(NameOf(kind));
        Files::WriteFileAtomically(In("link.png"), {'n', 'e', 'w'});
        {
            TAtomicFile file(In("real/dangling.png"), kind);
            file.Write("made", 4);
            file.Commit();
        }
        EXPECT_EQ(Listing(), (std::vector<std::string>{"hop -> real/picture.png", "link.png -> hop", "real"}));
        EXPECT_EQ(Listing(dir_ / "real"),
                  (std::vector<std::string>{"dangling.png -> made.png", "made.png", "picture.png"}));
        EXPECT_EQ(Bytes(In("real/picture.png")), "new");
        EXPECT_EQ(ModeOf(In("real/picture.png")), 0600u);
        EXPECT_EQ(Bytes(In("real/made.png")), "made");
        fs::remove(In("real/made.png"));
    }
}

// Names that cannot become a file are refused before anything is made, with
// the system's reason; the windows' text, without one, stays available.
TEST_F(AtomicFile, NamesThatCannotBeFilesSayWhy)
{
    fs::create_directories(dir_ / "folder");
    fs::create_symlink("folder", dir_ / "to-folder");
    fs::create_symlink("loop-b", dir_ / "loop-a");
    fs::create_symlink("loop-a", dir_ / "loop-b");
    struct Case {
        std::string path;
        std::string reason;
        int refusal;  // OutputRefusal's: known from the name alone
    };
    const Case cases[] = {{In("folder"), "Is a directory", EISDIR},
                          {In("to-folder"), "Is a directory", EISDIR},
                          {In("new/"), "Is a directory", EISDIR},
                          {In("folder/.."), "Is a directory", EISDIR},
                          {In("loop-a"), "Too many levels of symbolic links", ELOOP},
                          {In("missing/x.png"), "No such file or directory", 0}};
    const std::vector<std::string> before = Listing();
    for (const Case& c : cases) {
        for (const TTemporary kind : {TTemporary::Unnamed, TTemporary::Named}) {
            try {
                TAtomicFile file(c.path, kind);
                ADD_FAILURE() << c.path << " was accepted";
            } catch (const Files::TCannotCreateFile& e) {
                EXPECT_EQ(std::string(e.what()), "Cannot create file " + c.path + ": " + c.reason);
            }
        }
        EXPECT_EQ(Files::OutputRefusal(c.path), c.refusal) << c.path;
    }
    EXPECT_EQ(Files::OutputRefusal(In("new.png")), 0);
    EXPECT_EQ(Listing(), before);
    EXPECT_STREQ(Files::TCannotCreateFile("vaagbld.bmp").what(), "Cannot create file vaagbld.bmp");
    // A recording names its reason before the session starts and leaves nothing.
    try {
        Files::TRecordFile record(In("folder"));
        ADD_FAILURE() << "a folder was accepted as a record file";
    } catch (const Files::TCannotCreateFile& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot create file " + In("folder") + ": Is a directory");
    }
    EXPECT_EQ(Listing(), before);
}

// One file under two names: the same inode where it exists (links, "." and
// "..", hard links), else the same absolute path once links are followed.
TEST_F(AtomicFile, SameFileComparesWhatTheNamesReach)
{
    fs::create_directories(dir_ / "sub");
    std::ofstream(In("a.png")) << "a";
    std::ofstream(In("b.png")) << "b";
    fs::create_symlink("a.png", dir_ / "link.png");
    fs::create_hard_link(In("a.png"), In("hard.png"));
    fs::create_symlink("sub/later.png", dir_ / "dangling.png");
    const fs::path here = fs::current_path();
    fs::current_path(dir_);
    struct Case {
        std::string a, b;
        bool same;
    };
    const Case cases[] = {
        {"a.png", "a.png", true},           {"a.png", In("sub/../a.png"), true},  {"./a.png", "link.png", true},
        {"hard.png", "a.png", true},        {"a.png", "b.png", false},            {"new.png", "./sub/../new.png", true},
        {"new.png", "other.png", false},    {"dangling.png", "sub/later.png", true}, {"a.png", "new.png", false},
        {"sub/x.png", In("sub/x.png"), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Files::SameFile(c.a, c.b), c.same) << c.a << " and " << c.b;
        EXPECT_EQ(Files::SameFile(c.b, c.a), c.same) << c.b << " and " << c.a;
    }
    fs::current_path(here);
}
