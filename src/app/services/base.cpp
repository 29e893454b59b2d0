/*
 * Passes change topics to registered listeners on the application's main thread, and builds a
 * session whose permission set is the single entry `*`. A topic raised on another thread waits in
 * a queue until flush is called on the main thread; the queue and the listener list share one
 * mutex.
 */
#include "app/services/base.h"

#include "app/core/log.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QThread>

namespace app::services::base {

namespace security = app::core::security;

Session system_session()
{
    return Session{0, QStringLiteral("system"), QStringLiteral("سیستم"), QStringLiteral("system"),
                   security::PermissionSet{QStringLiteral("*")}, {}};
}

int Notifier::add_listener(Listener listener)
{
    QMutexLocker lock(&mutex_);
    listeners_.append({next_id_, std::move(listener)});
    return next_id_++;
}

void Notifier::remove_listener(int id)
{
    QMutexLocker lock(&mutex_);
    listeners_.removeIf([id](const auto& entry) { return entry.first == id; });
}

bool Notifier::on_main_thread() const
{
    const QCoreApplication* app = QCoreApplication::instance();
    // Without an application object the answer is false, so topics are queued.
    return app && QThread::currentThread() == app->thread();
}

void Notifier::notify(const QString& topic)
{
    if (!on_main_thread()) {
        QMutexLocker lock(&mutex_);
        // A topic already waiting is not queued twice.
        if (!pending_.contains(topic))
            pending_.append(topic);
        return;
    }
    deliver(topic);
}

void Notifier::deliver(const QString& topic)
{
    QList<QPair<int, Listener>> listeners;
    {
        QMutexLocker lock(&mutex_);
        // Listeners run from a copy, outside the lock, so they may add or remove listeners without
        // a deadlock.
        listeners = listeners_;
    }
    for (const auto& [id, listener] : listeners) {
        try {
            listener(topic);
        } catch (const std::exception& e) {
            app::core::log::get(QStringLiteral("app.services.base"))
                .error(QStringLiteral("listener of topic %1 failed: %2")
                           .arg(topic, QString::fromUtf8(e.what())));
        } catch (...) {
            app::core::log::get(QStringLiteral("app.services.base"))
                .error(QStringLiteral("listener of topic %1 failed with an unknown error").arg(topic));
        }
    }
}

void Notifier::flush()
{
    QStringList taken;
    {
        QMutexLocker lock(&mutex_);
        // Emptied before delivery because notify may lock the mutex again.
        taken.swap(pending_);
    }
    for (const QString& topic : taken)
        notify(topic);
}

QStringList Notifier::pending_topics() const
{
    QMutexLocker lock(&mutex_);
    return pending_;
}

}  // namespace app::services::base
