/*
 * Runs a watcher thread that reads the caller's counter and redraws one terminal line until the
 * destructor sets finished_, wakes it and joins it.
 */
#include "Progress.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace Render {

using namespace std::chrono_literals;

TProgress::TProgress(std::string what, const std::atomic<long>& done, long total)
    : what_(std::move(what)), done_(done), total_(total)
{
    if (isatty(STDERR_FILENO)) watcher_ = std::thread([this] { Watch(); });
}

TProgress::~TProgress()
{
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
    }
    wake_.notify_all();
    if (watcher_.joinable()) watcher_.join();
}

void TProgress::Watch()
{
    std::unique_lock lock(mutex_);
    // The predicate also sees a finish set before this wait began, so no wake-up is lost; work
    // that ends within 500 ms prints nothing.
    if (wake_.wait_for(lock, 500ms, [this] { return finished_; })) return;
    do {
        const long percent = total_ > 0 ? done_.load() * 100 / total_ : 100;
        std::fprintf(stderr, "\r%s: %3ld%%", what_.c_str(), percent);
        std::fflush(stderr);
    } while (!wake_.wait_for(lock, 200ms, [this] { return finished_; }));
    std::fprintf(stderr, "\r%s: done\n", what_.c_str());
}

}  // namespace Render
