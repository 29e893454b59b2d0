#pragma once
// Administration services: company creation and profile, user accounts, login
// with lock-out, password change, the audit log reader, and the administrator's
// password reset by a support code signed by the maker.

#include "app/core/db/db.h"
#include "app/services/base/base.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QStringList>
#include <QPair>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace app::services::admin {

using app::core::db::Database;
using app::services::base::Context;
using app::services::base::Session;

// Wrong passwords in a row after which an account is locked.
inline constexpr int MAX_FAILED = 5;

// Audit action and entity keys → Persian labels, in display order.
const QList<QPair<QString, QString>>& ACTION_LABELS();
const QList<QPair<QString, QString>>& ENTITY_LABELS();
// Field keys of audit details → Persian labels.
const QList<QPair<QString, QString>>& FIELD_LABELS();
// The Persian label of a field of audit details: its own, else the caption of
// the setting of that key, else the key itself.
QString audit_field_label(const QString& key);

// One line of an audit entry's details in words: a field's label with its
// value, or with its old value and the new one.
struct AuditDetail {
    QString label;
    QString value;  // the value, or the new value of a change
    std::optional<QString> before;  // the old value of a change
    bool operator==(const AuditDetail& other) const = default;
};
// The details of an audit entry as labelled lines, in the order the entry
// names its fields; empty when the details are not a JSON object. Secrets
// never show: a changed secret reads "تغییر کرد".
QList<AuditDetail> audit_details(const QString& details);

// Makes a new company file at `path` (which must not exist yet) with its profile
// and first administrator, and answers the opened, initialised database. The
// file is removed again when anything after its creation fails.
Database create_company(const QString& path, const QVariantMap& company, const QString& admin_username,
                        const QString& admin_full_name, const QString& admin_password);
// Most bytes of a stored company logo.
inline constexpr qint64 LOGO_MAX_BYTES = 5 * 1024 * 1024;
// Stores the company profile (row 1); needs "settings.edit"; refuses a logo over
// LOGO_MAX_BYTES; announces "company".
void save_company(Context& ctx, const QVariantMap& data);

// Every account without its secret columns, active first, with role_label,
// perm_summary, is_admin and locked added. Needs "users.view".
QList<QVariantMap> list_users(Context& ctx);
// Creates (rid 0) or edits an account and answers its id. Needs "users.edit";
// only a user holding every permission may touch an administrator's account or
// give rights it does not hold itself. Announces "users".
qint64 save_user(Context& ctx, const QVariantMap& data, qint64 rid = 0);
// Puts the failed-login count back to 0. Needs "users.edit".
void unlock_user(Context& ctx, qint64 rid);

// Audit entries, newest first. Dates are Jalali texts (inclusive, empty for
// open); `q` is matched with LIKE against user name, entity, action and details.
QList<QVariantMap> audit_entries(Context& ctx, const QString& date_from = {}, const QString& date_to = {},
                                 const QString& q = {}, qint64 limit = 2000);

// Checks a user name and password and answers the user's session; refuses
// inactive and locked accounts and counts wrong passwords.
Session login(Database& db, const QString& username, const QString& password);
// The signed-in user replaces their own password.
void change_password(Context& ctx, const QString& old_password, const QString& new_password);

// Names this computer: the same across runs, different between computers.
QString computer_identity();
// "<first 12 characters of the company identity>-<computer identity>".
QString reset_request_code(Database& db);
// Resets an administrator's password with a reset code signed by the maker for
// this company and computer; a code works once. Answers the account's name.
QString reset_admin_password(Database& db, const QString& token, const QString& username,
                             const QString& new_password, const QByteArray& public_key);
QString reset_admin_password(Database& db, const QString& token, const QString& username,
                             const QString& new_password);

// ---- program settings

// What one setting key may hold.
struct SettingRule {
    enum class Kind { Bool, Int, Number, Choice, Digits, List, Text };
    QString key;
    QString label;  // the field's Persian caption, named in refusals
    Kind kind = Kind::Bool;
    double min = 0;  // Int and Number: the least value; Digits: unused
    double max = 0;  // Int and Number: the greatest value; Digits: most digits; Text: most characters
    QStringList choices{};  // Choice: the stored texts allowed
    // Saved only by its own service (the SMS panel settings, with their own
    // permission and sealed secrets): `checked_setting` refuses it as unknown.
    bool own_saver = false;
};
// Every setting the settings page and the other pages' setters write, each
// checked by its rule before anything is stored.
const QList<SettingRule>& SETTING_RULES();
// The stored text of `value` for `key`, checked against the key's rule: booleans
// "1"/"0", whole numbers without a fraction, lists joined by "|". Raises
// ServiceError naming the field for a key without a rule or a value it refuses.
QString checked_setting(const QString& key, const QVariant& value);
// `checked_setting` for the service that owns the key's rule (own_saver too).
QString _checked_by_rule(const QString& key, const QVariant& value);
// Stores already checked texts on `c` (the caller's transaction): the keys
// whose text differs only, with one "settings" audit entry of their old and new
// texts (secret keys masked) and the "settings" topic after the commit.
// Answers the changed keys; nothing is written or announced when none changed.
QStringList write_settings(Context& ctx, const QMap<QString, QString>& texts, app::core::db::Connection& c);
// Needs "settings.edit"; checks every value by its rule first (one refused
// value stores nothing), then writes them in one transaction with
// `write_settings`. Answers the changed keys.
QStringList save_settings(Context& ctx, const QVariantMap& values);

}  // namespace app::services::admin
