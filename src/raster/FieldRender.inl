// ForEachRow: a shared row counter; threads take the next row until none is left.
#pragma once

#include <thread>
#include <vector>

namespace Raster {

template <class RowJob>
void ForEachRow(int height, int threads, RowJob&& rowJob)
{
    std::atomic<int> next{0};
    auto work = [&] {
        for (int y = next.fetch_add(1); y < height; y = next.fetch_add(1)) rowJob(y);
    };
    std::vector<std::thread> helpers;
    for (int t = 1; t < threads && t < height; ++t) helpers.emplace_back(work);
    work();
    for (std::thread& helper : helpers) helper.join();
}

}  // namespace Raster
