#include "app/core/clock.h"

#include <atomic>
#include <mutex>

namespace app::core::clock {

namespace {

std::atomic<bool> g_fixed{false};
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
    return QDateTime::currentDateTime();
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

}  // namespace app::core::clock
