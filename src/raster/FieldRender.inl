// ForEachRow: a shared row counter; the pool's threads take the next row
// until none is left.
#pragma once

#include <algorithm>
#include <atomic>
#include <optional>
#include <vector>

#include "ThreadPool.h"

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
    RunOnPool(std::min(threads, height) - 1, work);
    return !stopped;
}

template <class RowJob>
void ForEachRow(int height, int threads, RowJob&& rowJob)
{
    ForEachRowUntil(height, threads, rowJob, [] { return false; });
}

template <class Fault, class RowJob>
void RowsToFirstFault(int rows, int threads, RowJob&& rowJob, std::atomic<long>* rowsDone,
                      const TShouldStop& shouldStop)
{
    std::atomic<int> firstFault{rows};
    std::vector<std::optional<Fault>> faultOfRow{std::size_t(rows)};
    const auto row = [&](int i) {
        if (i > firstFault.load(std::memory_order_relaxed)) return;
        try {
            rowJob(i);
        } catch (const Fault& fault) {
            faultOfRow[std::size_t(i)] = fault;
            int seen = firstFault.load();
            while (i < seen && !firstFault.compare_exchange_weak(seen, i)) {
            }
        }
        if (rowsDone) rowsDone->fetch_add(1, std::memory_order_relaxed);
    };
    if (!ForEachRowUntil(rows, ThreadCount(threads), row, [&] { return shouldStop && shouldStop(); }))
        throw TRenderStopped();
    if (const int i = firstFault.load(); i < rows) throw *faultOfRow[std::size_t(i)];
}

}  // namespace Raster
