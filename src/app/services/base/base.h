#pragma once
// The service core: the one error meant for the user, the `Context` every service
// receives first (database, session, permission checks, audit entries, topic
// notifications), and the field validators.

#include "app/core/db/db.h"
#include "app/core/security.h"
#include "app/core/user_error.h"

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>

namespace app::services::base {

// A refusal whose message is one complete Persian sentence, ready to be shown to
// the user unchanged. Every other exception is a fault: logged, never shown.
using ServiceError = app::core::UserError;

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

// What every service receives first: the open company database, the session of
// the user (or of the system) it acts for, and the listeners of changed topics.
//
// A context without a session is refused every permission; work the program does
// on its own behalf runs under `system_session()`.
class Context {
public:
    using Listener = Notifier::Listener;

    explicit Context(app::core::db::Database database, std::optional<Session> user = std::nullopt);
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    app::core::db::Database db;
    std::optional<Session> session;

    bool can(const QString& perm) const;
    // Raise ServiceError "شما مجوز انجام این عملیات را ندارید." unless `can`.
    void require(const QString& perm) const;
    // `require`, then `require_active`: the check every write makes.
    void require_write(const QString& perm);
    // Refuses a session whose account was deactivated since its login (one
    // read by primary key), announcing ACCOUNT_INACTIVE_TOPIC so that the
    // window signs the user out. The system session and sessions without a
    // stored account pass.
    void require_active();
    // The session's user id; null without a session and for the system session.
    QVariant user_id() const;

    // Writes one audit entry. With `conn` it joins that transaction; otherwise it
    // commits on its own. A map or list of details is stored as JSON, with the
    // values of secret fields replaced by SECRET_MARK.
    void audit(const QString& action, const QString& entity, const QVariant& entity_id = {},
               const QVariant& details = {}, app::core::db::Connection* conn = nullptr);

    // Announces a changed topic. Given the connection of an open transaction, the
    // topic waits for its commit (and is dropped by a rollback). Off the main
    // thread it waits in `pending_topics` for `flush_notifications`.
    void notify(const QString& topic, app::core::db::Connection* conn = nullptr);
    // Main thread only: delivers what other threads queued.
    void flush_notifications();
    int add_listener(Listener listener);
    void remove_listener(int id);
    QStringList pending_topics() const;

    // A context of the same database and session for a work on another thread
    // that may outlive this one (a job stopped too late, whose page or dialog
    // is taken down meanwhile): it holds its own copies, and the topics the
    // work queues are this context's, announced by this context's
    // `flush_notifications` (the job runner's when its wait ends) while this
    // context lives.
    std::shared_ptr<Context> for_worker() const;

private:
    Context(app::core::db::Database database, std::optional<Session> user, std::shared_ptr<Notifier> notifier);

    std::shared_ptr<Notifier> notifier_;
};

// Announced when a write is refused because the session's account is no longer active.
inline const QString ACCOUNT_INACTIVE_TOPIC = QStringLiteral("account_inactive");
inline const QString ACCOUNT_INACTIVE_TEXT =
    QStringLiteral("حساب کاربری شما غیرفعال شده است. با مدیر سیستم تماس بگیرید.");

// What audit details show in place of a secret value.
inline const QString SECRET_MARK = QStringLiteral("***");
// A column or setting name whose value is a password, key or other secret.
bool is_secret_name(const QString& name);
// A copy of audit details with secret values replaced by SECRET_MARK: map entries
// named by a secret name, and the "value" of a {"key": <secret name>, ...} map,
// at any depth of maps (plain, hashed or json::OrderedMap, whose order is kept)
// and lists.
QVariant mask_secrets(const QVariant& details);

// ---- audited row helpers
//
// Each cleans its values, runs in one transaction (the caller's when `conn` is
// given) and writes its audit entry in that same transaction. They check no
// permission: the calling service has already done so.

using app::core::db::Row;

// The entries of `data` that are columns of `table`, without `id`; texts cleaned
// (`clean_text`, newlines kept only in unlimited text columns) and trimmed,
// texts left empty become null.
Row clean(const Row& data, const QString& table);
// Raises ServiceError naming the field for a text longer than its column.
qint64 insert_row(Context& ctx, const QString& table, const Row& data, const QString& entity,
                  app::core::db::Connection* conn = nullptr);
// Raises ServiceError when row `rid` does not exist or a text is longer than its
// column. Audits the changed columns only.
void update_row(Context& ctx, const QString& table, qint64 rid, const Row& data, const QString& entity,
                app::core::db::Connection* conn = nullptr);
// A missing row is no error and leaves no entry.
void delete_row(Context& ctx, const QString& table, qint64 rid, const QString& entity,
                app::core::db::Connection* conn = nullptr);
std::optional<Row> get_row(Context& ctx, const QString& table, qint64 rid);
// A copy without binary values.
Row _brief(const Row& values);
// Rows as one list value, for a map key that holds a list of rows.
QVariantList as_list(const QList<Row>& rows);

// Field validators: each returns the checked value or raises ServiceError with a
// message naming the field by its Persian label.
QString require_date(const QVariant& value, const QString& label = QStringLiteral("تاریخ"));
// A null QString for null or the empty text; otherwise as `require_date`.
QString optional_date(const QVariant& value, const QString& label);
QString require_text(const QVariant& value, const QString& label);
// The text of a stored value; empty for NULL.
inline QString text_of(const QVariant& value) { return value.isNull() ? QString() : value.toString(); }
// An amount in whole rials, not below zero. Text that is not an amount at all is
// refused rather than read as 0; an empty field is 0.
qint64 non_negative(const QVariant& value, const QString& label);

// Unicode white space off both ends (the zero-width non-joiner stays).
QString trimmed_text(const QString& text);

// What a search box typed, as a LIKE pattern that finds it literally: "%", "_"
// and "\" are escaped, so every LIKE it is bound to carries ESCAPE '\'.
// `like_literal` matches the whole text, `like_contains` the text anywhere.
QString like_literal(const QString& text);
QString like_contains(const QString& text);

// Ids as the one JSON array text that `json_each` reads from a single bound
// parameter, whatever their number (`IN (SELECT value FROM json_each(:ids))`).
QString ids_json(std::span<const qint64> ids);

// Text as it may be stored: without C0 control characters other than tab (and
// newline where `multiline`), without DEL, and without the bidi embedding,
// override and isolate characters (U+202A–U+202E, U+2066–U+2069), which could
// make one code look like another. Not trimmed. Uniqueness checks compare this.
QString clean_text(const QString& text, bool multiline = false);
// The Persian label of a column in refusals ("نام", "کد" ...); the column name
// itself for a column without one.
QString field_label(const QString& column);
// Raises ServiceError naming the field when a text of `values` is longer than
// its column of `table` allows.
void check_lengths(const Row& values, const QString& table);

}  // namespace app::services::base
