/*
 * Signs users in against the users table, lets a signed-in user change the password, and restores
 * an admin account from a signed support code. Sign-in finds the account, refuses inactive or
 * locked ones before testing the password, and builds the Session from the row it read. Recovery
 * is tied to one company file and one computer: reset_request_code builds the text that a code
 * must carry, checked_reset_code compares the two, and reset_admin_password spends the code and
 * updates the account in one write. Refusals reach the caller as a ServiceError with a Persian
 * sentence.
 */
#include "app/config.h"
#include "app/core/db/schema.h"
#include "app/core/jalali.h"
#include "app/services/admin/admin.h"
#include "app/services/admin/internal.h"

#include <QCryptographicHash>
#include <QSysInfo>

namespace app::services::admin {

namespace db = app::core::db;
namespace jalali = app::core::jalali;
namespace security = app::core::security;
using base::ServiceError;

namespace {

// Shared by the unknown-name and wrong-password refusals in login, so both start with the same
// sentence.
const QString WRONG_LOGIN = QStringLiteral("نام کاربری یا کلمه عبور اشتباه است.");
// Fingerprints of the support codes already used on this company file, "|"-joined.
const QString USED_RESET_CODES = QStringLiteral("used_reset_codes");

// A field missing from a map is a null QVariant too, so callers need only test for empty text.
QString text_or_empty(const QVariant& value) { return value.isNull() ? QString() : value.toString(); }

// A name that matches no account is not recorded: it is often a password
// typed into the wrong box.
void audit_failed_login(Database& database, const QString& username, const QVariant& account_id)
{
    // Nobody is signed in when a login fails, so the entry is written under the system session.
    Context system(database, base::system_session());
    // A null account_id is the caller's sign that no account matched; a fixed "unknown user name"
    // text then replaces what was typed.
    const QString recorded = account_id.isNull() ? QStringLiteral("نام کاربری ناشناخته") : username;
    system.audit(QStringLiteral("login_failed"), QStringLiteral("user"), account_id,
                 QVariantMap{{QStringLiteral("username"), recorded}});
}

}  // namespace

Session login(Database& database, const QString& username, const QString& password)
{
    const QString name = _normal_username(username);
    const std::optional<db::Row> account = _find_user(database, name);
    // Nothing is counted for an unknown name, as there is no row to hold the count.
    if (!account) {
        audit_failed_login(database, name, QVariant());
        throw ServiceError(WRONG_LOGIN);
    }
    const QVariant id = account->value(QStringLiteral("id"));
    if (!account->value(QStringLiteral("is_active")).toBool())
        throw ServiceError(QStringLiteral("حساب کاربری شما غیرفعال است. با مدیر سیستم تماس بگیرید."));
    // The lock is nothing but the counter standing at MAX_FAILED or above. It is tested before the
    // password, so a locked account refuses even the right one, and the count stops rising. No
    // time limit releases it here; reset_admin_password does, by setting the counter to 0.
    if (account->value(QStringLiteral("failed_attempts")).toLongLong() >= MAX_FAILED)
        throw ServiceError(QStringLiteral(
            "به دلیل ورود ناموفق مکرر، حساب قفل شده است. مدیر سیستم باید کلمه عبور را بازنشانی کند."));

    if (!security::verify_password(password, account->value(QStringLiteral("password_hash")).toString())) {
        // Counted in SQL, so attempts at the same moment never lose a count.
        const qint64 count = database.write([&](db::Connection& c) {
            c.execute(QStringLiteral("UPDATE users SET failed_attempts = failed_attempts + 1 WHERE id=:id"),
                      {{QStringLiteral("id"), id}});
            // Read back inside the same write, so the count includes this attempt rather than
            // being the older value in `account`.
            return c.scalar(QStringLiteral("SELECT failed_attempts FROM users WHERE id=:id"),
                            {{QStringLiteral("id"), id}})
                .toLongLong();
        });
        audit_failed_login(database, name, id);
        // Simultaneous attempts can push the count past MAX_FAILED, hence the floor of 0. A count
        // two below the limit gives 2 and shows the remaining tries; three below gives 3 and shows
        // the plain sentence.
        const qint64 left = qMax<qint64>(MAX_FAILED - count, 0);
        if (left <= 2)
            throw ServiceError(WRONG_LOGIN + QStringLiteral(" (%1 تلاش باقی‌مانده)").arg(left));
        throw ServiceError(WRONG_LOGIN);
    }

    // A successful login clears the counter, so only failures since the last success add up to a
    // lock.
    database.write([&](db::Connection& c) {
        c.execute(QStringLiteral("UPDATE users SET failed_attempts=0, last_login=:now WHERE id=:id"),
                  {{QStringLiteral("now"), jalali::now_str()}, {QStringLiteral("id"), id}});
    });
    // Built from the row read at the start. A pending must_change_password does not stop the
    // login; it is handed on in the session for the caller to act on.
    Session session{id.toLongLong(),
                    account->value(QStringLiteral("username")).toString(),
                    account->value(QStringLiteral("full_name")).toString(),
                    account->value(QStringLiteral("role")).toString(),
                    security::parse_permissions(account->value(QStringLiteral("permissions"))),
                    {{QStringLiteral("must_change_password"),
                      account->value(QStringLiteral("must_change_password")).toBool()}}};
    // A Context made from the new session, so the entry belongs to this user and not to the system
    // session.
    Context(database, session).audit(QStringLiteral("login"), QStringLiteral("user"), id);
    return session;
}

void change_password(Context& ctx, const QString& old_password, const QString& new_password)
{
    const QVariant user = ctx.user_id();
    // The account comes from the context, not from an argument, so a user can change only their
    // own password. No user id, or an id without a row, ends in the same refusal as a wrong old
    // password.
    const std::optional<db::Row> account =
        user.isNull() ? std::nullopt : base::get_row(ctx, QStringLiteral("users"), user.toLongLong());
    if (!account
        || !security::verify_password(old_password, account->value(QStringLiteral("password_hash")).toString()))
        throw ServiceError(QStringLiteral("کلمه عبور فعلی اشتباه است."));
    _check_password_rule(new_password);
    // Hashed before the write opens, so the write holds only the update and its audit entry.
    const QString hash = security::hash_password(new_password);
    ctx.db.write([&](db::Connection& c) {
        c.execute(QStringLiteral("UPDATE users SET password_hash=:h, must_change_password=0 WHERE id=:id"),
                  {{QStringLiteral("h"), hash}, {QStringLiteral("id"), user}});
        // Passing &c puts the entry on the connection of the surrounding write, together with the
        // update.
        ctx.audit(QStringLiteral("change_password"), QStringLiteral("user"), user, {}, &c);
    });
}

// Gives 12 upper-case hex digits that stay the same while the machine id does. Changing the
// prefix, the hash or the length would make codes already issued for this computer fail the
// request check.
QString computer_identity()
{
    QByteArray machine = QSysInfo::machineUniqueId();
    // Where the system offers no machine id the host name stands in, and renaming the computer
    // then changes its identity.
    if (machine.isEmpty())
        machine = QSysInfo::machineHostName().toUtf8();
    const QByteArray digest =
        QCryptographicHash::hash("velcurin-computer:" + machine, QCryptographicHash::Sha256).toHex();
    return QString::fromLatin1(digest.left(12)).toUpper();
}

// A company uid of "abcdef0123456789" gives "abcdef012345-" followed by the computer's 12 digits;
// without a uid the part before the hyphen is "?".
QString reset_request_code(Database& database)
{
    const QString uid = text_or_empty(database.company_uid());
    return (uid.isEmpty() ? QStringLiteral("?") : uid.left(12)) + QLatin1Char('-') + computer_identity();
}

namespace {

// Evens out digits, outer spaces and letter case, so " ab-12 " and "AB-12" compare as equal.
QString normal_request(const QVariant& value)
{
    return jalali::to_latin_digits(text_or_empty(value)).trimmed().toUpper();
}

const QString USED_CODES_SQL = QStringLiteral("SELECT value FROM settings WHERE key=:k");

// SkipEmptyParts turns a missing or empty setting into an empty list instead of a list holding one
// empty fingerprint.
QStringList used_codes(const QVariant& stored)
{
    return text_or_empty(stored).split(QLatin1Char('|'), Qt::SkipEmptyParts);
}

// Checks the code itself: signature, kind, this company and computer, expiry, first use.
security::SignedCode checked_reset_code(Database& database, const QString& token, const QByteArray& public_key)
{
    security::SignedCode code;
    try {
        code = security::verify_signed_code(token, public_key);
    } catch (const security::SignedCodeError& e) {
        // Turned into a ServiceError, so callers have one error type to handle, with the reason
        // kept in the sentence.
        throw ServiceError(QStringLiteral("کد پشتیبانی خوانده نشد: ") + e.reason()
                           + QStringLiteral("\nکد را کامل و بدون تغییر بچسبانید."));
    }
    const QVariantMap& fields = code.fields;
    if (fields.value(QStringLiteral("t")).toString() != QLatin1String("pwreset"))
        throw ServiceError(QStringLiteral("این کد برای بازیابی رمز نیست."));
    // A code without "req" fails here as well: its text is empty, while the request code has at
    // least a hyphen.
    if (normal_request(fields.value(QStringLiteral("req"))) != normal_request(reset_request_code(database)))
        throw ServiceError(QStringLiteral("این کد برای این شرکت یا این رایانه صادر نشده است."));
    const QString expiry = text_or_empty(fields.value(QStringLiteral("exp")));
    // Compared as text, so "exp" has to use the same layout as jalali::today(). The code still
    // works on the expiry day itself, and an empty "exp" means no time limit.
    if (!expiry.isEmpty() && jalali::today() > expiry)
        throw ServiceError(QStringLiteral("این کد منقضی شده است (اعتبار تا ") + expiry
                           + QStringLiteral("). کد تازه بگیرید."));
    // An early refusal only; reset_admin_password repeats this test inside its write.
    const QVariant stored = database.scalar(USED_CODES_SQL, {{QStringLiteral("k"), USED_RESET_CODES}});
    if (used_codes(stored).contains(QString::fromLatin1(code.fingerprint)))
        throw ServiceError(QStringLiteral("این کد قبلا استفاده شده است. کد تازه بگیرید."));
    return code;
}

}  // namespace

// Every check on the code, the account and the new password comes before the write, so a mistyped
// name or a refused password does not spend the code.
QString reset_admin_password(Database& database, const QString& token, const QString& username,
                             const QString& new_password, const QByteArray& public_key)
{
    const security::SignedCode code = checked_reset_code(database, token, public_key);
    const std::optional<db::Row> account = _find_user(database, _normal_username(username));
    if (!account)
        throw ServiceError(QStringLiteral("کاربری با نام «") + username + QStringLiteral("» در این شرکت نیست."));
    if (account->value(QStringLiteral("role")).toString() != QLatin1String("admin"))
        throw ServiceError(QStringLiteral("فقط رمز مدیر سیستم با این روش بازنشانی می‌شود."));
    _check_password_rule(new_password);

    const QVariant id = account->value(QStringLiteral("id"));
    const QString hash = security::hash_password(new_password);
    database.write([&](db::Connection& c) {
        // The code is spent in the same transaction that uses it.
        QStringList used = used_codes(c.scalar(USED_CODES_SQL, {{QStringLiteral("k"), USED_RESET_CODES}}));
        const QString fingerprint = QString::fromLatin1(code.fingerprint);
        // Another reset may have spent the same code since checked_reset_code read the list.
        // Throwing here comes before any statement that changes data.
        if (used.contains(fingerprint))
            throw ServiceError(QStringLiteral("این کد قبلا استفاده شده است. کد تازه بگیرید."));
        used << fingerprint;
        // The first code ever used inserts the row; later ones replace it with the longer list.
        c.execute(QStringLiteral("INSERT INTO settings (key, value) VALUES (:k, :v) "
                                 "ON CONFLICT(key) DO UPDATE SET value=excluded.value"),
                  {{QStringLiteral("k"), USED_RESET_CODES}, {QStringLiteral("v"), used.join(QLatin1Char('|'))}});
        // The account comes back usable: new password, unlocked and active.
        c.execute(QStringLiteral("UPDATE users SET password_hash=:h, failed_attempts=0, must_change_password=0, "
                                 "is_active=1 WHERE id=:id"),
                  {{QStringLiteral("h"), hash}, {QStringLiteral("id"), id}});
        // Inserted directly because there is no signed-in context; the entry names the restored
        // account as its own user.
        db::table(QStringLiteral("audit_log"))
            .insert(c, {{QStringLiteral("ts"), jalali::now_str()},
                        {QStringLiteral("user_id"), id},
                        {QStringLiteral("username"), account->value(QStringLiteral("username"))},
                        {QStringLiteral("action"), QStringLiteral("password_reset")},
                        {QStringLiteral("entity"), QStringLiteral("user")},
                        {QStringLiteral("entity_id"), id},
                        {QStringLiteral("details"), QStringLiteral("بازنشانی رمز با کد پشتیبانی")}});
    });
    // The return value is for display: the full name, or the user name when that is empty.
    const QString full_name = text_or_empty(account->value(QStringLiteral("full_name")));
    return full_name.isEmpty() ? account->value(QStringLiteral("username")).toString() : full_name;
}

QString reset_admin_password(Database& database, const QString& token, const QString& username,
                             const QString& new_password)
{
    // Supplies the built-in public key; the overload above does all the work with whichever key it
    // is given.
    return reset_admin_password(database, token, username, new_password, app::config::MAKER_PUBLIC_KEY);
}

}  // namespace app::services::admin
