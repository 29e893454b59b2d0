#pragma once
// The service core: the one error meant for the user, the `Context` every service
// receives first (database, session, permission checks, audit entries, topic
// notifications), and the field validators.

#include "app/core/security.h"

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace app::services::base {

// A refusal whose message is one complete Persian sentence, ready to be shown to
// the user unchanged. Every other exception is a fault: logged, never shown.
class ServiceError : public std::runtime_error {
public:
    explicit ServiceError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message)
    {
    }
    const QString& message() const noexcept { return message_; }

private:
    QString message_;
};

using app::core::security::Session;

// The session of work the program does on its own behalf (company creation,
// seeding, the failed-login entries, background jobs): holds every permission,
// has no user id, and its audit entries carry the user name "system".
Session system_session();

// Listeners and pending topics of a context. `notify` on the main thread calls
// the listeners at once; on any other thread it queues the topic (once) until
// `flush` runs on the main thread. A listener that throws is logged and the
// others still run.
class Notifier {
public:
    using Listener = std::function<void(const QString& topic)>;

    int add_listener(Listener listener);
    void remove_listener(int id);
    void notify(const QString& topic);
    void flush();
    QStringList pending_topics() const;
    bool on_main_thread() const;

private:
    void deliver(const QString& topic);

    mutable QMutex mutex_;
    QList<QPair<int, Listener>> listeners_;
    QStringList pending_;
    int next_id_ = 1;
};

// Field validators: each returns the checked value or raises ServiceError with a
// message naming the field by its Persian label.
QString require_date(const QVariant& value, const QString& label = QStringLiteral("تاریخ"));
// A null QString for null or the empty text; otherwise as `require_date`.
QString optional_date(const QVariant& value, const QString& label);
QString require_text(const QVariant& value, const QString& label);
// An amount in whole rials, not below zero. Text that is not an amount at all is
// refused rather than read as 0; an empty field is 0.
qint64 non_negative(const QVariant& value, const QString& label);

// Unicode white space off both ends (the zero-width non-joiner stays).
QString trimmed_text(const QString& text);

}  // namespace app::services::base
