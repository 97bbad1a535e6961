// Progress on standard error while long work runs: only on a terminal, and
// only once the work has taken half a second, so quick runs and pipes stay
// quiet.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace Render {

class TProgress {
public:
    // `done` counts up to `total` while the work runs.
    TProgress(std::string what, const std::atomic<long>& done, long total);
    ~TProgress();
    TProgress(const TProgress&) = delete;
    TProgress& operator=(const TProgress&) = delete;

private:
    void Watch();

    std::string what_;
    const std::atomic<long>& done_;
    long total_;
    bool finished_ = false;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::thread watcher_;
};

}  // namespace Render
