/*
 * Answers the time from three layers: a moment held by the calling thread wins, then a
 * process-wide fixed moment, then the system clock moved by a shift in milliseconds. The fixed
 * moment sits behind a mutex with an atomic flag in front, so a read takes no lock while nothing
 * is fixed.
 */
#include "app/core/clock.h"

#include <atomic>
#include <mutex>

namespace app::core::clock {

namespace {

std::atomic<bool> g_fixed{false};
std::atomic<qint64> g_shift_ms{0};
std::mutex g_mutex;
QDateTime g_moment;
thread_local QDateTime t_held;

QDateTime read_clock()
{
    if (g_fixed.load(std::memory_order_acquire)) {
        std::lock_guard lock(g_mutex);
        // `reset` may have cleared the flag and the moment since the first look, so the flag is
        // read again under the lock.
        if (g_fixed.load(std::memory_order_relaxed))
            return g_moment;
    }
    const qint64 shift = g_shift_ms.load(std::memory_order_relaxed);
    const QDateTime real = QDateTime::currentDateTime();
    return shift == 0 ? real : real.addMSecs(shift);
}

}  // namespace

QDateTime now()
{
    if (t_held.isValid())
        return t_held;
    return read_clock();
}

std::optional<qint64> running_msecs()
{
    if (t_held.isValid())
        return t_held.toMSecsSinceEpoch();
    if (g_fixed.load(std::memory_order_acquire))
        return std::nullopt;
    return QDateTime::currentMSecsSinceEpoch() + g_shift_ms.load(std::memory_order_relaxed);
}

// Only the hold that found `t_held` empty fills it and later clears it.
OneMoment::OneMoment() : outer_(!t_held.isValid())
{
    if (outer_)
        t_held = read_clock();
}

OneMoment::~OneMoment()
{
    if (outer_)
        t_held = QDateTime();
}

void set_fixed(const QDateTime& moment)
{
    std::lock_guard lock(g_mutex);
    g_moment = moment;
    g_fixed.store(true, std::memory_order_release);
}

void reset()
{
    std::lock_guard lock(g_mutex);
    g_fixed.store(false, std::memory_order_release);
    g_moment = QDateTime();
}

void run_from(const QDateTime& moment)
{
    g_shift_ms.store(QDateTime::currentDateTime().msecsTo(moment), std::memory_order_relaxed);
}

}  // namespace app::core::clock
