/*
 * Hands out indices from one shared atomic counter, which the calling thread and any pool threads
 * it starts draw from until it reaches `count`. The helpers use this call's locals by reference,
 * so it waits for them before returning or rethrowing.
 */
#include "app/reports/render/parallel.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>

namespace app::reports::engine {

void for_each_parallel(size_t count, const std::function<void(size_t)>& work, int helpers)
{
    std::atomic<size_t> next{0};
    std::mutex mutex;
    std::condition_variable done;
    int running = 0;
    std::exception_ptr failed;
    const auto take = [&] {
        for (size_t i; (i = next.fetch_add(1)) < count;) {
            try {
                work(i);
            } catch (...) {
                const std::lock_guard lock(mutex);
                if (!failed)
                    failed = std::current_exception();
                // Later draws get `count` or more and end their loops; calls already running still
                // finish.
                next = count;
            }
        }
    };
    // The caller takes a share itself: 8 cores and 3 items give 2 helpers, and a `count` of 0
    // gives -1, so none start.
    const int cores = int(std::min<size_t>(size_t(std::max(QThread::idealThreadCount(), 1)), count)) - 1;
    helpers = helpers < 0 ? cores : std::min(helpers, cores);
    // Only a thread free now is taken: work queued behind other work could
    // begin after this call had returned.
    for (int k = 0; k < helpers; ++k) {
        {
            const std::lock_guard lock(mutex);
            // Counted before the start, as a quick helper may finish before `tryStart` returns.
            ++running;
        }
        const bool started = QThreadPool::globalInstance()->tryStart([&] {
            take();
            const std::lock_guard lock(mutex);
            // Notifying under the lock keeps the caller from returning and destroying `done`
            // during the call.
            if (--running == 0)
                done.notify_all();
        });
        if (!started) {
            const std::lock_guard lock(mutex);
            --running;
            break;
        }
    }
    take();
    std::unique_lock lock(mutex);
    done.wait(lock, [&] { return running == 0; });
    if (failed)
        std::rethrow_exception(failed);
}

}  // namespace app::reports::engine
