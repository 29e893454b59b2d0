// The background inbox poller: one thread, a stop signal with timed waits, and
// every error logged rather than shown.
#include "app/services/sms/inbox_poll.h"

#include "app/core/log.h"
#include "app/services/sms/inbox.h"
#include "app/services/sms/sms.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <pthread.h>

namespace app::services::inbox_poll {

namespace {

// Keeps one thread that reads the panel inbox, pauses and reads again until told to stop. Callers
// and the thread meet in a single static Poller: the flags under its mutex say whether to stop and
// whether the thread still runs, and one condition variable carries both changes. The loop asks
// enabled() and minutes() again on each cycle, so changed settings take effect without a restart.
// The Context given to start_background is kept as a bare pointer and must outlive the thread.
constexpr int FIRST_WAIT_MS = 45'000;
constexpr int SLICE_MS = 10'000;
constexpr int FALLBACK_MINUTES = 10;

app::core::log::Logger poll_logger() { return app::core::log::get(LOGGER_NAME); }

struct Poller {
    std::mutex mutex;
    std::condition_variable signal;
    std::thread thread;
    bool stop = false;      // the stop signal, guarded by `mutex`
    bool running = false;   // the thread has not ended yet, guarded by `mutex`
    // Read from inside a running transfer without taking the mutex, so a stop can end a read that
    // is not waiting on the condition variable.
    std::atomic<bool> stop_seen{false};  // the same signal, for the transfer's abort test
    std::atomic<int> first_wait_ms{FIRST_WAIT_MS};
    std::atomic<int> slice_ms{SLICE_MS};

    // Waits up to `ms` on the stop signal; true when it was set.
    bool wait_stop(int ms)
    {
        std::unique_lock lock(mutex);
        // The predicate covers a stop set before the wait began as well as spurious wakeups.
        return signal.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stop; });
    }

    void ended()
    {
        {
            std::lock_guard lock(mutex);
            running = false;
        }
        // Waiters with different conditions share this variable, so all are woken and each tests
        // its own predicate again.
        signal.notify_all();
    }

    // Ends the thread at process exit: stopped, given a moment, then let go.
    ~Poller()
    {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        stop_seen = true;
        signal.notify_all();
        if (!thread.joinable())
            return;
        std::unique_lock lock(mutex);
        // Waiting releases the mutex, which the thread needs in ended() to clear `running`.
        const bool done = signal.wait_for(lock, std::chrono::seconds(2), [this] { return !running; });
        lock.unlock();
        if (done)
            thread.join();
        else
            thread.detach();
    }
};

Poller& poller()
{
    static Poller p;
    return p;
}

void loop(Context* ctx, std::function<void()> topics_ready)
{
    // Linux allows 15 characters in a thread name; this one has 14.
    pthread_setname_np(pthread_self(), "sms-inbox-poll");
    Poller& p = poller();
    const auto hand_over_topics = [&] {
        try {
            if (topics_ready && !ctx->pending_topics().isEmpty())
                topics_ready();
        } catch (const std::exception& e) {
            poll_logger().info(QStringLiteral("inbox poll could not hand over its topics: %1")
                                   .arg(QString::fromUtf8(e.what())));
        }
    };
    // A stop during the first wait skips the loop, so no read is made.
    if (!p.wait_stop(p.first_wait_ms)) {
        for (;;) {
            int pause = FALLBACK_MINUTES;
            try {
                if (enabled(*ctx)) {
                    const QVariantMap result =
                        sms::fetch_inbox(*ctx, [&p] { return p.stop_seen.load(); });
                    const int added = result.value(QStringLiteral("added")).toInt();
                    if (added)
                        poll_logger().info(QStringLiteral("inbox: %1 new message(s)").arg(added));
                }
                const int every = minutes(*ctx);
                // With an interval of 0 the thread still wakes every 10 minutes, to notice when
                // reading is switched on.
                pause = every > 0 ? every : FALLBACK_MINUTES;
            } catch (const std::exception& e) {
                poll_logger().info(QStringLiteral("inbox poll skipped: %1").arg(QString::fromUtf8(e.what())));
                pause = FALLBACK_MINUTES;
            } catch (...) {
                poll_logger().info(QStringLiteral("inbox poll skipped: unknown error"));
                pause = FALLBACK_MINUTES;
            }
            hand_over_topics();
            bool stopped = false;
            // Six slices of 10 seconds make a minute: a pause of 10 gives 60 slices.
            for (int i = 0; i < std::max(1, pause) * 6 && !stopped; ++i)
                stopped = p.wait_stop(p.slice_ms);
            if (stopped)
                break;
        }
    }
    hand_over_topics();
    p.ended();
}

}  // namespace

int minutes(Context& ctx)
{
    const double value = ctx.db.get_float(QStringLiteral("sms_inbox_minutes"), 10);
    // NaN would pass both comparisons below and reach the integer conversion.
    if (std::isnan(value))
        return 0;
    const double whole = std::trunc(value);
    if (whole <= 0)
        return 0;
    // Capped before the cast, since converting a double beyond int's range is undefined.
    if (whole >= 1e6)
        return 1'000'000;
    // Fractions are already cut: 2.7 gives 2, 1.5 is raised to 2, and 0.9 has ended above as 0.
    return std::max(int(whole), MIN_MINUTES);
}

bool enabled(Context& ctx)
{
    try {
        return sms::is_enabled(ctx) && ctx.db.get_bool(QStringLiteral("sms_inbox_enabled"), false) &&
               minutes(ctx) != 0 && !sms::config(ctx).inbox_url.isEmpty();
    } catch (...) {
        return false;
    }
}

void start_background(Context& ctx, std::function<void()> topics_ready)
{
    Poller& p = poller();
    {
        // This lock must end before the join below, because the finishing thread takes the same
        // mutex.
        std::lock_guard lock(p.mutex);
        if (p.running && !p.stop)
            return;
    }
    // A stopped thread may still be finishing its read (its transfer is
    // aborted): wait for it, so that exactly one poller runs afterwards.
    if (p.thread.joinable())
        p.thread.join();
    {
        std::lock_guard lock(p.mutex);
        // Cleared only after the join; earlier, the old thread could miss its stop and read on.
        p.stop = false;
        p.running = true;
    }
    // Left set, it would abort the new thread's first transfer.
    p.stop_seen = false;
    p.thread = std::thread(loop, &ctx, std::move(topics_ready));
}

void stop_background()
{
    Poller& p = poller();
    {
        std::lock_guard lock(p.mutex);
        p.stop = true;
    }
    p.stop_seen = true;
    p.signal.notify_all();
}

bool busy()
{
    Poller& p = poller();
    std::lock_guard lock(p.mutex);
    return p.running && !p.stop;
}

bool alive()
{
    Poller& p = poller();
    std::lock_guard lock(p.mutex);
    return p.running;
}

bool wait(int ms)
{
    Poller& p = poller();
    std::unique_lock lock(p.mutex);
    // A negative `ms` counts as 0 and only tests the present state.
    return p.signal.wait_for(lock, std::chrono::milliseconds(std::max(0, ms)), [&p] { return !p.running; });
}

void set_timing(int first_wait_ms, int slice_ms)
{
    // The first wait is read once per thread, the slice before each wait, so a new slice length
    // also reaches a pause under way.
    poller().first_wait_ms = first_wait_ms;
    poller().slice_ms = slice_ms;
}

void reset_timing() { set_timing(FIRST_WAIT_MS, SLICE_MS); }

}  // namespace app::services::inbox_poll
