#include "ThreadPool.h"

#include <algorithm>

#include "FieldRender.h"

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
#define VORMWAAS_POOL_THREADS 0
#else
#define VORMWAAS_POOL_THREADS 1
#include <pthread.h>
#include <signal.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#endif

namespace Raster {

int ThreadsForWork(int threads, double work)
{
    const double worth = std::max(1.0, work / LeastWorkPerThread);
    return int(std::min(double(ThreadCount(threads)), worth));
}

#if VORMWAAS_POOL_THREADS
namespace {

// A call's work and how many helpers may still join it.
struct TJob {
    const std::function<void(bool)>* Work;
    int Seats;    // helpers that may still begin
    int Running;  // helpers inside Work
};

class TPool {
public:
    void Run(int helpers, const std::function<void(bool)>& work)
    {
        if (helpers <= 0) return work(true);
        TJob job{&work, helpers, 0};
        {
            std::lock_guard lock(mutex_);
            Grow(helpers);
            jobs_.push_back(&job);
        }
        for (int i = 0; i < helpers; ++i) wake_.notify_one();
        work(true);
        std::unique_lock lock(mutex_);
        // Closed: a helper still asleep will not begin it.
        job.Seats = 0;
        Drop(&job);
        done_.wait(lock, [&] { return job.Running == 0; });
    }

private:
    // Threads start with every signal blocked and keep that mask.
    void Grow(int helpers)
    {
        if (int(threads_) >= helpers) return;
        sigset_t all, old;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &old);
        for (; int(threads_) < helpers; ++threads_) std::thread([this] { Serve(); }).detach();
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }

    void Drop(TJob* job)
    {
        const auto at = std::find(jobs_.begin(), jobs_.end(), job);
        if (at != jobs_.end()) jobs_.erase(at);
    }

    [[noreturn]] void Serve()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return !jobs_.empty(); });
            TJob* job = jobs_.front();
            if (--job->Seats == 0) jobs_.pop_front();
            ++job->Running;
            lock.unlock();
            (*job->Work)(false);
            lock.lock();
            if (--job->Running == 0 && job->Seats == 0) done_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::deque<TJob*> jobs_;  // open jobs, oldest first
    unsigned threads_ = 0;
};

// Never destroyed: its threads wait for work until the process ends. A
// fork's child has none of the parent's threads (and maybe a mutex that one
// of them held), so it leaves the parent's pool alone and makes its own;
// `poolMade` is held across the fork so that the child's is free.
TPool* pool = nullptr;
std::mutex poolMade;

void WatchForks()
{
    static const int watched = pthread_atfork([] { poolMade.lock(); }, [] { poolMade.unlock(); },
                                              [] {
                                                  pool = nullptr;
                                                  poolMade.unlock();
                                              });
    (void)watched;
}

}  // namespace

void RunOnPool(int helpers, const std::function<void(bool)>& work)
{
    if (helpers <= 0) return work(true);
    WatchForks();
    TPool* p;
    {
        std::lock_guard lock(poolMade);
        if (!pool) pool = new TPool;
        p = pool;
    }
    p->Run(helpers, work);
}
#else
void RunOnPool(int, const std::function<void(bool)>& work) { work(true); }
#endif

}  // namespace Raster
