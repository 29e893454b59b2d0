/*
 * Checks permissions and the account's state, writes audit entries and announces changed topics,
 * with secrets masked on the way into the audit log. Refusals are thrown as ServiceError. Details
 * that are maps or lists go through `mask_secrets`, which calls itself for nested values, before
 * they become JSON. Topics pass from a context to its Notifier, which calls the listeners at once
 * on the main thread and otherwise queues the topic under its mutex until a flush there. Contexts
 * made by `for_worker` share that Notifier, so a worker's topics reach the listeners of the
 * context it came from.
 */
#include "app/services/base/base.h"

#include "app/core/db/schema.h"
#include "app/core/jalali.h"
#include "app/core/json.h"
#include "app/core/log.h"

#include <QCoreApplication>
#include <QHash>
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
    // The id is stored and then incremented under one lock, so two threads adding at the same time
    // get different ids. Ids start at 1 and are not reused after a removal.
    listeners_.append({next_id_, std::move(listener)});
    return next_id_++;
}

// An unknown id changes nothing. A delivery already under way works on its own copy of the list,
// so a listener removed meanwhile can still be called once; what it captures must last that long.
void Notifier::remove_listener(int id)
{
    QMutexLocker lock(&mutex_);
    listeners_.removeIf([id](const auto& entry) { return entry.first == id; });
}

bool Notifier::on_main_thread() const
{
    // Without an application object no thread counts as the main one, so topics are queued rather
    // than delivered.
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void Notifier::notify(const QString& topic)
{
    if (!on_main_thread()) {
        // Three calls with the same topic before a flush lead to one delivery, at the place in the
        // queue of the first.
        QMutexLocker lock(&mutex_);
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
        // The listeners run on a copy, after the lock is released: QMutex is not recursive, so a
        // listener that adds or removes a listener, or reads the pending topics, would otherwise
        // deadlock.
        QMutexLocker lock(&mutex_);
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
        // Swapping empties the queue in one step under the lock. A topic queued while the taken
        // ones are delivered stays for the next flush.
        QMutexLocker lock(&mutex_);
        taken.swap(pending_);
    }
    // Going through `notify` rather than `deliver` keeps the thread rule: a flush called off the
    // main thread puts the topics back in the queue instead of running listeners there.
    for (const QString& topic : taken)
        notify(topic);
}

QStringList Notifier::pending_topics() const
{
    QMutexLocker lock(&mutex_);
    return pending_;
}

Context::Context(app::core::db::Database database, std::optional<Session> user)
    : db(std::move(database)), session(std::move(user)), notifier_(std::make_shared<Notifier>())
{
}

Context::Context(app::core::db::Database database, std::optional<Session> user, std::shared_ptr<Notifier> notifier)
    : db(std::move(database)), session(std::move(user)), notifier_(std::move(notifier))
{
}

std::shared_ptr<Context> Context::for_worker() const
{
    // The constructor that takes a Notifier is private, so `std::make_shared` cannot reach it and
    // `new` is used here. The session is copied as it is now; a later change to this context's
    // session does not reach the worker.
    return std::shared_ptr<Context>(new Context(db, session, notifier_));
}

bool Context::can(const QString& perm) const { return session && session->can(perm); }

void Context::require(const QString& perm) const
{
    if (!can(perm))
        throw ServiceError(QStringLiteral("شما مجوز انجام این عملیات را ندارید."));
}

void Context::require_write(const QString& perm)
{
    require(perm);
    require_active();
}

void Context::require_active()
{
    if (!session || session->user_id == 0)
        return;
    // The account is read again at each call because the session only holds what was true at
    // login.
    const QVariant active =
        db.scalar(QStringLiteral("SELECT is_active FROM users WHERE id=:id"), {{QStringLiteral("id"), session->user_id}});
    // Null means that no such user is stored, and it passes; only a stored 0 refuses.
    if (active.isNull() || active.toLongLong() != 0)
        return;
    // The topic goes out before the throw, without a connection, so it does not wait for any
    // commit.
    notify(ACCOUNT_INACTIVE_TOPIC);
    throw ServiceError(ACCOUNT_INACTIVE_TEXT);
}

QVariant Context::user_id() const
{
    if (!session || session->user_id == 0)
        return {};
    return session->user_id;
}

void Context::audit(const QString& action, const QString& entity, const QVariant& entity_id,
                    const QVariant& details, app::core::db::Connection* conn)
{
    QVariant stored = details;
    const int type = details.typeId();
    // Only these container types are masked and turned into JSON; a plain text or number is stored
    // as given. OrderedMap is not a built-in Qt type, so it is recognised by its meta type instead
    // of a QMetaType constant.
    if (type == QMetaType::QVariantMap || type == QMetaType::QVariantList || type == QMetaType::QStringList
        || type == QMetaType::QVariantHash || details.metaType() == QMetaType::fromType<app::core::json::OrderedMap>())
        stored = app::core::json::dumps(mask_secrets(details));
    const app::core::db::Row entry{
        {QStringLiteral("ts"), app::core::jalali::now_str()},
        {QStringLiteral("user_id"), user_id()},
        {QStringLiteral("username"), session ? session->username : QStringLiteral("system")},
        {QStringLiteral("action"), action},
        {QStringLiteral("entity"), entity},
        {QStringLiteral("entity_id"), entity_id},
        {QStringLiteral("details"), stored},
    };
    db.write(conn, [&](app::core::db::Connection& c) {
        app::core::db::table(QStringLiteral("audit_log")).insert(c, entry);
    });
}

void Context::notify(const QString& topic, app::core::db::Connection* conn)
{
    if (conn && conn->in_transaction()) {
        // The callback holds the Notifier weakly and not `this`, since the context may be gone by
        // the time of the commit. If no context shares the Notifier any more, the topic is
        // dropped.
        conn->after_commit([weak = std::weak_ptr<Notifier>(notifier_), topic] {
            if (const auto notifier = weak.lock())
                notifier->notify(topic);
        });
        return;
    }
    notifier_->notify(topic);
}

void Context::flush_notifications() { notifier_->flush(); }
int Context::add_listener(Listener listener) { return notifier_->add_listener(std::move(listener)); }
void Context::remove_listener(int id) { notifier_->remove_listener(id); }
QStringList Context::pending_topics() const { return notifier_->pending_topics(); }

bool is_secret_name(const QString& name)
{
    static const QStringList marks = {QStringLiteral("password"), QStringLiteral("passwd"),
                                      QStringLiteral("secret"),   QStringLiteral("api_key"),
                                      QStringLiteral("apikey"),   QStringLiteral("token"),
                                      QStringLiteral("private_key")};
    // The names asked about are column and setting names, the same few again
    // and again (every field of every audit entry): each thread keeps its answers.
    constexpr qsizetype MOST_KEPT = 1024;
    // One table per thread needs no lock. Names are kept as they were asked, so "Token" and
    // "token" take two entries.
    thread_local QHash<QString, bool> answers;
    const auto known = answers.constFind(name);
    if (known != answers.constEnd())
        return *known;
    // A mark counts anywhere in the name and in any case: "SMTP_Password" becomes "smtp_password",
    // which contains "password". An ordinary name that happens to contain a mark is masked too.
    const QString lower = name.toLower();
    const bool secret =
        std::any_of(marks.cbegin(), marks.cend(), [&](const QString& mark) { return lower.contains(mark); });
    // Dropping all answers at the limit bounds the memory; they are simply worked out again.
    if (answers.size() >= MOST_KEPT)
        answers.clear();
    answers.insert(name, secret);
    return secret;
}

namespace {

// One entry of a map of details: masked when its name is a secret one, or when
// it is the "value" of a map whose "key" names a secret; otherwise what it
// holds is masked in turn.
QVariant masked_entry(const QString& name, const QVariant& value, bool key_names_a_secret)
{
    // The whole value is replaced, even when it is a list or map: a changed password column given
    // as [before, after] becomes one mark.
    if (is_secret_name(name) || (key_names_a_secret && name == QLatin1String("value")))
        return SECRET_MARK;
    return mask_secrets(value);
}

template <typename Map>
Map masked_map(Map map)
{
    // The "key" entry decides about its neighbour "value", so it is read before the loop. {"key":
    // "api_key", "value": "abc"} keeps its key and shows "***" as the value, while with "key":
    // "color" the value stays.
    const bool key_names_a_secret = is_secret_name(map.value(QStringLiteral("key")).toString());
    for (auto it = map.begin(); it != map.end(); ++it)
        it.value() = masked_entry(it.key(), it.value(), key_names_a_secret);
    return map;
}

}  // namespace

QVariant mask_secrets(const QVariant& details)
{
    switch (details.typeId()) {
    case QMetaType::QVariantList: {
        QVariantList items = details.toList();
        for (QVariant& item : items)
            item = mask_secrets(item);
        return items;
    }
    case QMetaType::QVariantMap:
        return masked_map(details.toMap());
    case QMetaType::QVariantHash:
        return masked_map(details.toHash());
    default:
        break;
    }
    if (details.metaType() != QMetaType::fromType<app::core::json::OrderedMap>())
        return details;
    // The pairs keep their order; only secret values change. Details without
    // a secret (nearly all) are given back as they are, uncopied.
    const auto given = details.value<app::core::json::OrderedMap>();
    const bool key_names_a_secret = is_secret_name(given.value(QStringLiteral("key")).toString());
    // An entry is plain when neither rule masks it and it holds no container. A nested map or list
    // may hide a secret deeper down, so it always sends the map through the masking below.
    const auto plain = [key_names_a_secret](const QPair<QString, QVariant>& pair) {
        const int type = pair.second.typeId();
        return !is_secret_name(pair.first) && !(key_names_a_secret && pair.first == QLatin1String("value"))
               && type != QMetaType::QVariantList && type != QMetaType::QVariantMap && type != QMetaType::QVariantHash
               && pair.second.metaType() != QMetaType::fromType<app::core::json::OrderedMap>();
    };
    if (std::all_of(given.pairs.cbegin(), given.pairs.cend(), plain))
        return details;
    auto map = given;
    for (auto& [name, value] : map.pairs)
        value = masked_entry(name, value, key_names_a_secret);
    return QVariant::fromValue(map);
}

}  // namespace app::services::base
