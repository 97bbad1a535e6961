// The pool of render threads: concurrent and nested calls, a fork's child,
// and signals left to the thread that asked for the render. The oracle of
// every picture is the same render on one thread.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "raster/FieldRender.h"
#include "raster/ThreadPool.h"
#include "wiskunde/EdgeKernels.h"

namespace {

// Large enough for four threads (LeastWorkPerThread).
constexpr int Width = 640, Height = 480;

std::vector<double> Picture(int threads)
{
    Wiskunde::KernelState s{};
    Wiskunde::SetSigma(s, 7);
    Wiskunde::SetSegment(s, {20, 30}, {260, 170});
    std::vector<double> out(std::size_t(Width) * Height);
    Raster::RenderDensities(Wiskunde::TKernelKind::CauchySegment, s, Width, Height, threads, out.data());
    return out;
}

bool SameBits(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

TEST(ThreadPool, RendersFromManyThreadsAtOnceGiveTheOneThreadPicture)
{
    const std::vector<double> one = Picture(1);
    std::atomic<int> same{0};
    std::vector<std::thread> callers;
    for (int c = 0; c < 6; ++c)
        callers.emplace_back([&] {
            for (int round = 0; round < 5; ++round) same += SameBits(Picture(4), one);
        });
    for (std::thread& caller : callers) caller.join();
    EXPECT_EQ(same, 30);
}

TEST(ThreadPool, RunsTheCallerOnceAndHelpersAtMostAsAskedEvenNested)
{
    std::atomic<int> callers{0}, helpers{0}, inner{0};
    Raster::RunOnPool(3, [&](bool caller) {
        (caller ? callers : helpers)++;
        // A call from inside a call: its caller never waits for a busy thread.
        Raster::RunOnPool(2, [&](bool) { inner++; });
    });
    EXPECT_EQ(callers, 1);
    EXPECT_LE(helpers, 3);
    EXPECT_GE(inner, 1 + helpers);
    EXPECT_LE(inner, 3 * (1 + helpers));
}

TEST(ThreadPool, HelpersBlockSignalsSoThatTheCallerTakesThem)
{
    std::atomic<int> helpersSeen{0}, helpersBlocking{0};
    // Enough work that the helpers wake before the caller is done.
    std::atomic<int> spins{0};
    Raster::RunOnPool(2, [&](bool caller) {
        if (caller) {
            while (helpersSeen == 0 && ++spins < 100000000) {
            }
            return;
        }
        sigset_t mask;
        pthread_sigmask(SIG_BLOCK, nullptr, &mask);
        helpersSeen++;
        helpersBlocking += sigismember(&mask, SIGINT) == 1;
    });
    ASSERT_GE(helpersSeen, 1);
    EXPECT_EQ(helpersBlocking, helpersSeen);
}

TEST(ThreadPool, AForkedChildRendersOnItsOwnPool)
{
    const std::vector<double> one = Picture(1);
    ASSERT_TRUE(SameBits(Picture(4), one));  // the parent's pool is running
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(SameBits(Picture(4), one) && SameBits(Picture(8), one) ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ThreadPool, SmallJobsGetFewThreadsAndLargeOnesAllAskedFor)
{
    EXPECT_EQ(Raster::ThreadsForWork(16, 1000), 1);
    EXPECT_EQ(Raster::ThreadsForWork(16, 3 * Raster::LeastWorkPerThread), 3);
    EXPECT_EQ(Raster::ThreadsForWork(16, 1e9), 16);
    EXPECT_EQ(Raster::ThreadsForWork(0, 1e12), Raster::ThreadCount(0));
}

}  // namespace
