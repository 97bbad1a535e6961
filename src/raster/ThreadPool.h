// The threads that render rows: started once, on first need, and kept for
// every later call, since starting and joining a thread costs tens of
// microseconds, more than a small picture takes on one.
#pragma once

#include <functional>

namespace Raster {

// Runs work(true) on the calling thread and work(false) on up to `helpers`
// threads of the pool at once, and returns when every run of it has returned. A
// helper that has not begun by the time the caller's own run returns no longer
// begins, so the caller never waits for a thread that is busy elsewhere: calls
// from several threads, and calls made inside `work`, cannot deadlock. `work`
// must share out its job itself (a shared row counter) and must not throw.
//
// The pool's threads block every signal, so that a signal for the process
// (Ctrl-C) reaches the thread that asked for the render. A child made by
// fork() starts a pool of its own. Without threads (the page's build), the
// caller runs `work` alone.
void RunOnPool(int helpers, const std::function<void(bool caller)>& work);

// The least work, in pixel evaluations, that is worth one more thread: the
// helpers a job of `work` such evaluations gets are limited so that each has
// at least this much.
inline constexpr double LeastWorkPerThread = 65536;

// `threads` (0: one per core) cut down so that each has LeastWorkPerThread.
int ThreadsForWork(int threads, double work);

}  // namespace Raster
