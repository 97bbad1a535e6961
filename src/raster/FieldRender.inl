// ForEachRow: a shared row counter; threads take the next row until none is left.
#pragma once

#include <atomic>
#include <thread>
#include <vector>

namespace Raster {

template <class RowJob, class ShouldStop>
bool ForEachRowUntil(int height, int threads, RowJob&& rowJob, ShouldStop&& shouldStop)
{
    std::atomic<int> next{0};
    bool stopped = false;  // the calling thread's alone
    auto work = [&](bool asks) {
        for (int y = next.fetch_add(1); y < height; y = next.fetch_add(1)) {
            rowJob(y);
            if (asks && shouldStop()) {
                stopped = true;
                // The helpers take no further row.
                next.store(height);
                return;
            }
        }
    };
    std::vector<std::thread> helpers;
    for (int t = 1; t < threads && t < height; ++t) helpers.emplace_back(work, false);
    work(true);
    for (std::thread& helper : helpers) helper.join();
    return !stopped;
}

template <class RowJob>
void ForEachRow(int height, int threads, RowJob&& rowJob)
{
    ForEachRowUntil(height, threads, rowJob, [] { return false; });
}

}  // namespace Raster
