#pragma once
// Work of one kind that runs on detached threads of its own while the program
// goes on (the automatic update check, the status packet): each run is
// counted, can be asked to stop, and is waited for by the window that closes.
#include "app/core/log.h"

#include <QMutex>
#include <QList>

#include <atomic>
#include <functional>
#include <memory>

namespace app::core::background {

// Make one per kind and never destroy it (a detached run may outlive the
// program's static objects).
class Runs {
public:
    // `thread_name` names the threads for the system (at most 15 bytes);
    // failures are logged to `log` as "<what> thread failed".
    Runs(const char* thread_name, QString what, log::Logger log);
    Runs(const Runs&) = delete;
    Runs& operator=(const Runs&) = delete;

    // Starts `work` on a thread of its own, given the flag stop_all() raises.
    // What it throws is logged and goes no further.
    void start(std::function<void(const std::atomic_bool& stop)> work);
    // Runs started and not yet ended.
    int running() const { return running_.load(); }
    // Asks every run in flight to stop; none is waited for.
    void stop_all();
    // Waits at most `ms` for every run to end; true when none is left.
    bool wait(int ms) const;

private:
    const char* thread_name_;
    QString what_;
    log::Logger log_;
    QMutex mutex_;
    QList<std::shared_ptr<std::atomic_bool>> stops_;
    std::atomic<int> running_{0};
};

}  // namespace app::core::background
