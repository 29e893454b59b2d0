/*
 * Each run gets a stop flag of its own and a detached thread; the list of flags lets stop_all()
 * reach the runs in flight, while a separate atomic count lets wait() poll without taking the
 * mutex.
 */
#include "app/core/background.h"

#include <chrono>
#include <exception>
#include <thread>

#include <pthread.h>

namespace app::core::background {

Runs::Runs(const char* thread_name, QString what, log::Logger log)
    : thread_name_(thread_name), what_(std::move(what)), log_(std::move(log))
{
}

void Runs::start(std::function<void(const std::atomic_bool& stop)> work)
{
    auto stop = std::make_shared<std::atomic_bool>(false);
    {
        QMutexLocker locker(&mutex_);
        stops_.append(stop);
    }
    // Counted before the thread exists, so a wait() right after start() cannot miss the run.
    ++running_;
    // The object is made once per kind and never destroyed, so the thread may
    // use it to the end, even while the program exits.
    std::thread([this, stop, work = std::move(work)] {
        pthread_setname_np(pthread_self(), thread_name_);
        try {
            work(*stop);
        } catch (const std::exception& failure) {
            log_.error(what_ + QStringLiteral(" thread failed: ") + QString::fromUtf8(failure.what()));
        } catch (...) {
            log_.error(what_ + QStringLiteral(" thread failed"));
        }
        {
            QMutexLocker locker(&mutex_);
            // Shared pointers compare by address, so this takes out this run's flag alone.
            stops_.removeAll(stop);
        }
        // The thread's last use of the object, after which wait() may answer true.
        --running_;
    }).detach();
}

void Runs::stop_all()
{
    QMutexLocker locker(&mutex_);
    for (const auto& stop : stops_)
        stop->store(true);
}

bool Runs::wait(int ms) const
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (running_.load() > 0) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace app::core::background
