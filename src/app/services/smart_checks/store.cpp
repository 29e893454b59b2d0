// The flag record, the short list of examples, and the company's store of
// dismissed check codes with its permission and audit.
#include "app/services/smart_checks/smart_checks.h"

#include "app/core/json.h"
#include "app/services/after_receipt/after_receipt.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace app::services::smart_checks {

using app::core::db::Connection;

namespace {

// The two char pointers refer to string literals, which live as long as the program. find_code
// reads code as Latin-1, so new codes must stay within that set.
struct CheckCode {
    const char* code;
    const char* permission;
    QString title;
};

// The single table behind code_permission and code_title. A new check needs a row here; without
// one its flags still work, but dismissing them takes settings.edit and the title shown is the
// bare code.
const QList<CheckCode>& CODES()
{
    // Built on the first call and const afterwards, so the entry pointers that find_code hands out
    // stay valid.
    static const QList<CheckCode> codes = {
        {"duplicate_bills", "bills.edit", QStringLiteral("شماره بارنامه تکراری")},
        {"freight_zero", "bills.edit", QStringLiteral("بارنامه با کرایه صفر")},
        {"commission_over_freight", "bills.edit", QStringLiteral("کمیسیون بیشتر از کرایه")},
        {"bill_no_driver", "bills.edit", QStringLiteral("بارنامه بدون راننده")},
        {"bill_future_date", "bills.edit", QStringLiteral("بارنامه با تاریخ آینده")},
        {"debt_suspect", "debts.edit", QStringLiteral("بدهی مشکوک")},
        {"debt_old", "debts.edit", QStringLiteral("بدهی کهنه")},
        {"daily_missing", "daily.edit", QStringLiteral("روزهای بدون صندوق")},
        {"daily_open_old", "daily.edit", QStringLiteral("صندوق باز مانده")},
        {"daily_closed_variance", "daily.edit", QStringLiteral("صندوق با مغایرت بسته شد")},
        {"plate_multi_names", "drivers.edit", QStringLiteral("یک پلاک، چند نام")},
        {"similar_plates", "drivers.edit", QStringLiteral("پلاک‌های شبیه به هم")},
        {"missing_account", "drivers.edit", QStringLiteral("حساب پلاک ثبت نشده")},
        {"driver_no_plate_ar", "drivers.edit", QStringLiteral("راننده بدون پلاک")},
    };
    return codes;
}

const CheckCode* find_code(const QString& code)
{
    for (const CheckCode& entry : CODES())
        if (code == QLatin1String(entry.code))
            return &entry;
    return nullptr;
}

const QString SETTINGS_TOPIC = QStringLiteral("settings");

// Reads, changes and writes the stored codes on one write connection, so two
// program instances changing codes at once never lose each other's change.
void change_codes(Context& ctx, const QString& given, bool add)
{
    // Codes are stored trimmed because is_dismissed trims before it looks them up.
    const QString code = given.trimmed();
    if (code.isEmpty())
        return;
    // can_dismiss accepts either the section's permission or settings.edit. Only when both are
    // missing is require() reached, so the refusal is about the section's own permission.
    if (!can_dismiss(ctx, code))
        ctx.require(code_permission(code));
    ctx.require_active();
    ctx.db.write([&](Connection& conn) {
        const QVariantMap key{{QStringLiteral("k"), DISMISSED_SETTING}};
        const QVariant stored = conn.scalar(QStringLiteral("SELECT value FROM settings WHERE key = :k"), key);
        // A missing row or null value becomes an empty string and parses as no codes. Unreadable
        // text also parses as none, so the next change replaces it with a fresh array.
        QSet<QString> codes = _parse_dismissed(stored.toString());
        // True when the wanted state already holds: adding a code that is there, or removing one
        // that isn't. Nothing is then written, audited or notified.
        if (codes.contains(code) == add)
            return;
        if (add)
            codes.insert(code);
        else
            codes.remove(code);
        QVariantMap params = key;
        params.insert(QStringLiteral("v"), _dismissed_text(codes));
        // A null scalar can mean no row or a row whose value is NULL. The second query tells them
        // apart, so a row with a NULL value is updated and not inserted a second time.
        if (stored.isNull() && conn.scalar(QStringLiteral("SELECT 1 FROM settings WHERE key = :k"), key).isNull())
            conn.execute(QStringLiteral("INSERT INTO settings (key, value) VALUES (:k, :v)"), params);
        else
            conn.execute(QStringLiteral("UPDATE settings SET value = :v WHERE key = :k"), params);
        // The audit entry and the notice use the same connection as the change, so they belong to
        // its transaction.
        ctx.audit(add ? QStringLiteral("dismiss") : QStringLiteral("show_again"), QStringLiteral("smart_check"), {},
                  QVariantMap{{QStringLiteral("code"), code}}, &conn);
        ctx.notify(SETTINGS_TOPIC, &conn);
    });
}

}  // namespace

QVariantMap _flag(const QString& code, const QString& severity, const QString& title, const QString& detail,
                  const QString& plate_key, const QVariant& action, const QString& action_label,
                  const QVariantMap& data)
{
    // QVariantMap keeps its keys sorted; the record's key order is not observable.
    return {{QStringLiteral("code"), code},
            {QStringLiteral("severity"), severity},
            {QStringLiteral("title"), title},
            {QStringLiteral("detail"), detail},
            {QStringLiteral("plate_key"), plate_key},
            {QStringLiteral("action"), action.isNull() ? QVariant() : QVariant(action.toString())},
            {QStringLiteral("action_label"), action_label},
            {QStringLiteral("data"), data}};
}

// Blank items are removed before counting, so they neither take a place nor swell the remainder.
// With MAX_ITEMS at 3, five usable items give the first three and a count of 2.
QString _short_list(const QStringList& items)
{
    QStringList kept;
    for (const QString& item : items)
        if (!item.trimmed().isEmpty())
            kept << item;
    if (kept.size() <= MAX_ITEMS)
        return kept.join(QStringLiteral("، "));
    return kept.mid(0, MAX_ITEMS).join(QStringLiteral("، ")) + QStringLiteral(" و ") +
           QString::number(kept.size() - MAX_ITEMS) + QStringLiteral(" مورد دیگر");
}

QSet<QString> _parse_dismissed(const QString& text)
{
    QSet<QString> codes;
    // Empty text isn't valid JSON, so it is read as an empty array instead of going through the
    // error path.
    const QString source = text.isEmpty() ? QStringLiteral("[]") : text;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(source.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return codes;
    for (const QJsonValue& item : doc.array()) {
        // An item that isn't a string is turned into text, so the number 12 becomes "12"; a JSON
        // null becomes empty and is dropped.
        const QString code = item.isString() ? item.toString() : item.toVariant().toString();
        if (!code.trimmed().isEmpty())
            codes.insert(code);
    }
    return codes;
}

QString _dismissed_text(const QSet<QString>& codes)
{
    QStringList sorted(codes.cbegin(), codes.cend());
    // A QSet has no fixed order, so sorting makes equal sets give equal text. Comparing as UTF-32
    // orders by code point; plain QString comparison works on UTF-16 units and would put U+1F600
    // before U+FFFD.
    std::sort(sorted.begin(), sorted.end(),
              [](const QString& a, const QString& b) { return a.toStdU32String() < b.toStdU32String(); });
    return app::core::json::dumps(QVariant(sorted));
}

bool enabled(Context& ctx)
{
    // A failed read must not silence the checks, so an exception gives the same answer as a
    // missing setting: on.
    try {
        return ctx.db.get_bool(QStringLiteral("smart_checks_enabled"), true);
    } catch (const std::exception&) {
        return true;
    }
}

QSet<QString> dismissed_codes(Context& ctx)
{
    return _parse_dismissed(ctx.db.get_setting(DISMISSED_SETTING, QStringLiteral("[]")).toString());
}

bool is_dismissed(Context& ctx, const QString& code)
{
    const QString trimmed = code.trimmed();
    // A blank code is answered without reading the setting.
    return !trimmed.isEmpty() && dismissed_codes(ctx).contains(trimmed);
}

Flags _drop_dismissed(Context& ctx, const Flags& flags)
{
    const QSet<QString> codes = dismissed_codes(ctx);
    // With nothing dismissed, the list goes back as it came; otherwise the remaining flags keep
    // their order.
    if (codes.isEmpty())
        return flags;
    Flags kept;
    for (const QVariantMap& flag : flags)
        if (!codes.contains(flag.value(QStringLiteral("code")).toString()))
            kept.append(flag);
    return kept;
}

// The code is trimmed here, so callers may pass it as typed. An unknown code falls back to
// settings.edit, which keeps leftover codes of removed checks manageable by someone with that
// right.
QString code_permission(const QString& code)
{
    const CheckCode* entry = find_code(code.trimmed());
    return entry ? QString::fromLatin1(entry->permission) : QStringLiteral("settings.edit");
}

bool can_dismiss(const Context& ctx, const QString& code)
{
    return ctx.can(code_permission(code)) || ctx.can(QStringLiteral("settings.edit"));
}

// Matches the code exactly as given, without the trimming that code_permission does.
QString code_title(const QString& code)
{
    const CheckCode* entry = find_code(code);
    return entry ? entry->title : code;
}

void dismiss_code(Context& ctx, const QString& code) { change_codes(ctx, code, true); }

void restore_code(Context& ctx, const QString& code) { change_codes(ctx, code, false); }

// Passes the rows and date on unchanged and returns the resulting flags as they come; no
// _drop_dismissed step is applied at this level.
Flags check_payment(Context& ctx, const QList<QVariantMap>& rows, const QString& pay_date)
{
    return app::services::after_receipt::detect_issues(ctx, rows, pay_date);
}

void set_enabled(Context& ctx, bool on)
{
    ctx.require_write(QStringLiteral("settings.edit"));
    const QString value = on ? QStringLiteral("1") : QStringLiteral("0");
    ctx.db.write([&](Connection& conn) {
        const QVariantMap key{{QStringLiteral("k"), QStringLiteral("smart_checks_enabled")}};
        // fetchone separates a missing row from a NULL value by itself, so one read is enough to
        // choose between UPDATE and INSERT below.
        const std::optional<QVariantMap> stored =
            conn.fetchone(QStringLiteral("SELECT value FROM settings WHERE key = :k"), key);
        // Setting the value it already has leaves no write, audit entry or notice. A missing row
        // doesn't count as equal, so turning the checks on for the first time stores "1" even
        // though enabled() already defaults to true.
        if (stored && stored->value(QStringLiteral("value")).toString() == value)
            return false;
        QVariantMap params = key;
        params.insert(QStringLiteral("v"), value);
        if (stored)
            conn.execute(QStringLiteral("UPDATE settings SET value = :v WHERE key = :k"), params);
        else
            conn.execute(QStringLiteral("INSERT INTO settings (key, value) VALUES (:k, :v)"), params);
        ctx.audit(QStringLiteral("update"), QStringLiteral("setting"), {},
                  QVariantMap{{QStringLiteral("key"), QStringLiteral("smart_checks_enabled")},
                              {QStringLiteral("value"), value}},
                  &conn);
        ctx.notify(SETTINGS_TOPIC, &conn);
        return true;
    });
}

}  // namespace app::services::smart_checks
