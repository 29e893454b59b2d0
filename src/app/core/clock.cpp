#include "app/core/clock.h"

#include <atomic>
#include <mutex>

namespace app::core::clock {

namespace {

std::atomic<bool> g_fixed{false};
std::atomic<qint64> g_shift_ms{0};
std::mutex g_mutex;
QDateTime g_moment;

}  // namespace

QDateTime now()
{
    if (g_fixed.load(std::memory_order_acquire)) {
        std::lock_guard lock(g_mutex);
        if (g_fixed.load(std::memory_order_relaxed))
            return g_moment;
    }
    const qint64 shift = g_shift_ms.load(std::memory_order_relaxed);
    const QDateTime real = QDateTime::currentDateTime();
    return shift == 0 ? real : real.addMSecs(shift);
}

std::optional<qint64> running_msecs()
{
    if (g_fixed.load(std::memory_order_acquire))
        return std::nullopt;
    return QDateTime::currentMSecsSinceEpoch() + g_shift_ms.load(std::memory_order_relaxed);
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
