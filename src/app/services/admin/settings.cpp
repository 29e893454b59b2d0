// The program settings: one rules table that every settings writer checks
// against, and one audited write.
#include "app/services/admin/admin.h"

#include "app/core/jalali.h"
#include "app/core/report_options.h"
#include "app/core/sms_gateway/sms_gateway.h"

#include <QSet>

#include <cmath>

namespace app::services::admin {

namespace db = app::core::db;
using base::ServiceError;
using Kind = SettingRule::Kind;

namespace {

// Keeps the order and drops the titles, so a choice rule built from a title list accepts exactly
// the keys that list offers.
QStringList keys_of(const std::vector<std::pair<QString, QString>>& pairs)
{
    QStringList keys;
    for (const auto& [key, title] : pairs)
        keys << key;
    return keys;
}

SettingRule flag(const char* key, const QString& label) { return {QString::fromLatin1(key), label, Kind::Bool}; }

// Both bounds are inclusive, and number_text refuses a fraction because of Kind::Int.
SettingRule whole(const char* key, const QString& label, double min, double max)
{
    return {QString::fromLatin1(key), label, Kind::Int, min, max};
}

// Differs from `whole` only in its kind, which lets fractions such as 12.5 through.
SettingRule number(const char* key, const QString& label, double min, double max)
{
    return {QString::fromLatin1(key), label, Kind::Number, min, max};
}

// The two zeros only fill the min and max places; choice_text looks at `choices` alone and
// compares exact text, letter case included.
SettingRule choice(const char* key, const QString& label, const QStringList& choices)
{
    return {QString::fromLatin1(key), label, Kind::Choice, 0, 0, choices};
}

SettingRule list(const char* key, const QString& label) { return {QString::fromLatin1(key), label, Kind::List}; }

// Free text up to `max` characters; line breaks kept (request bodies and header
// lines span several).
SettingRule text(const char* key, const QString& label, int max)
{
    // The length limit travels in the same `max` field as a numeric bound; free_text casts it back
    // to int.
    return {QString::fromLatin1(key), label, Kind::Text, 0, double(max)};
}

// Marks a rule as belonging to a separate saver: checked_setting, and so save_settings, refuses
// the key, while _checked_by_rule still accepts it. The rule is taken by value, so the call can
// wrap any of the helpers above.
SettingRule own(SettingRule rule)
{
    rule.own_saver = true;
    return rule;
}

// Read from the gateway's presets, so a new provider needs no edit here. The rules table calls
// this once, when it is first built.
QStringList sms_provider_keys()
{
    QStringList keys;
    for (const app::core::sms_gateway::Preset& preset : app::core::sms_gateway::PROVIDERS())
        keys << preset.key;
    return keys;
}

const QStringList& sms_methods()
{
    static const QStringList methods{QStringLiteral("GET"), QStringLiteral("POST"), QStringLiteral("POST_JSON")};
    return methods;
}

// Persian digits, so that a refusal reads as one sentence.
QString fa_number(double value)
{
    QString text = QString::number(value, 'g', 12);
    for (QChar& ch : text) {
        // The Persian digits follow one another from U+06F0, so 5 becomes U+06F5 and "365" becomes
        // "۳۶۵". Other characters, such as a decimal point, stay as they are.
        if (ch.isDigit())
            ch = QChar(0x06F0 + ch.digitValue());
    }
    return text;
}

// The reference stays valid after the call because the table is a static inside SETTING_RULES. A
// key without a rule throws, so no setting passes the checks without an entry in that table.
const SettingRule& rule_of(const QString& key)
{
    for (const SettingRule& rule : SETTING_RULES()) {
        if (rule.key == key)
            return rule;
    }
    throw ServiceError(QStringLiteral("تنظیم ناشناخته: %1").arg(key));
}

// Being noreturn, it lets the functions below end a branch with a refusal and no return value.
[[noreturn]] void refuse(const SettingRule& rule)
{
    throw ServiceError(QStringLiteral("مقدار «%1» نامعتبر است.").arg(rule.label));
}

// Gives nullopt for whatever is not a finite number. Bool is not among the types listed, so true
// does not count as 1 here; bool_text handles it first.
std::optional<double> number_of(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float: {
        const double n = value.toDouble();
        // NaN has to stop here: it is neither below min nor above max, so the range test in
        // number_text would let it through for a Number rule.
        return std::isfinite(n) ? std::optional<double>(n) : std::nullopt;
    }
    case QMetaType::QString: {
        QString text = app::core::jalali::to_latin_digits(base::trimmed_text(value.toString()));
        text.replace(QChar(0x066B), QLatin1Char('.'));
        bool ok = false;
        const double n = text.toDouble(&ok);
        return ok && std::isfinite(n) ? std::optional<double>(n) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// The stored form is "1" or "0", whichever of the accepted shapes came in.
QString bool_text(const SettingRule& rule, const QVariant& value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    // Text is settled within this branch and does not fall through to the number test: "TRUE"
    // gives "1", while "yes", "1.0" and an empty text are refused.
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed().toLower();
        if (text == QLatin1String("1") || text == QLatin1String("true"))
            return QStringLiteral("1");
        if (text == QLatin1String("0") || text == QLatin1String("false"))
            return QStringLiteral("0");
        refuse(rule);
    }
    const std::optional<double> n = number_of(value);
    // Only exactly 0 and 1 count; 2 or 0.5 is refused, and so is null, for which number_of gives
    // nothing.
    if (n && (*n == 0 || *n == 1))
        return *n == 1 ? QStringLiteral("1") : QStringLiteral("0");
    refuse(rule);
}

QString number_text(const SettingRule& rule, const QVariant& value)
{
    const std::optional<double> n = number_of(value);
    const bool whole_only = rule.kind == Kind::Int;
    // The empty case comes first because the later tests read *n. With bounds 1 to 365, both 1 and
    // 365 pass, 0 and 366 do not, and 12.5 fails only for a whole-number rule.
    if (!n || *n < rule.min || *n > rule.max || (whole_only && *n != std::floor(*n))) {
        const QString shape = whole_only ? QStringLiteral("«%1» باید عددی صحیح از %2 تا %3 باشد.")
                                         : QStringLiteral("«%1» باید عددی از %2 تا %3 باشد.");
        throw ServiceError(shape.arg(rule.label, fa_number(rule.min), fa_number(rule.max)));
    }
    // Whole values go through an integer, so 10.0 is stored as "10" and 1e15, the largest bound in
    // the table, as plain digits; the 'g' format below would write that one with an exponent.
    if (*n == std::floor(*n))
        return QString::number(qint64(*n));
    // Fifteen significant digits keep 0.1 as "0.1"; seventeen would bring out the binary rounding.
    return QString::number(*n, 'g', 15);
}

QString choice_text(const SettingRule& rule, const QVariant& value)
{
    QString text;
    // A numeric 1000 or 1000.0 becomes "1000" and can match a choice written that way. number_of
    // reads strings too, so the type test keeps text out of this branch: "01000" is compared as
    // typed and does not match "1000".
    if (const std::optional<double> n = number_of(value); n && value.typeId() != QMetaType::QString)
        text = *n == std::floor(*n) ? QString::number(qint64(*n)) : QString::number(*n, 'g', 15);
    else if (value.typeId() == QMetaType::QString)
        text = base::trimmed_text(value.toString());
    // Null and unsupported types arrive here as empty text and are refused unless the rule lists
    // an empty choice.
    if (!rule.choices.contains(text))
        refuse(rule);
    return text;
}

QString digits_text(const SettingRule& rule, const QVariant& value)
{
    // Null passes and becomes empty text, which is accepted: the loop finds nothing wrong and the
    // length is 0. Numbers pass as well, but a minus sign or a decimal point in their text is
    // caught below.
    if (!value.isNull() && value.typeId() != QMetaType::QString && !number_of(value))
        refuse(rule);
    const QString text =
        app::core::jalali::to_latin_digits(base::trimmed_text(value.isNull() ? QString() : value.toString()));
    for (const QChar ch : text) {
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
            throw ServiceError(QStringLiteral("«%1» فقط می‌تواند رقم باشد.").arg(rule.label));
    }
    // `max` counts digits here, not size. With a limit of 3, "012" is kept with its leading zero
    // and "0123" is refused.
    if (text.size() > int(rule.max))
        throw ServiceError(QStringLiteral("«%1» حداکثر %2 رقم است.").arg(rule.label, fa_number(rule.max)));
    return text;
}

// Accepts a list, a single text or null and returns the items joined by "|". Null and an empty
// text both give an empty list, stored as empty text.
QString list_text(const SettingRule& rule, const QVariant& value)
{
    QStringList items;
    if (value.typeId() == QMetaType::QStringList || value.typeId() == QMetaType::QVariantList)
        items = value.toStringList();
    else if (value.typeId() == QMetaType::QString)
        items = value.toString().isEmpty() ? QStringList() : QStringList{value.toString()};
    else if (!value.isNull())
        refuse(rule);
    // One text is one item: a "|" inside it would silently split it in two.
    QStringList kept;
    // Only for finding repeats; `kept` holds the items in the order given.
    QSet<QString> seen;
    for (const QString& raw : items) {
        // Trimmed before the tests below, so "a" and " a " are repeats of each other. Letter case
        // still counts, so "A" and "a" may stand together.
        const QString item = base::trimmed_text(base::clean_text(raw, false));
        // An empty item inside a list is refused rather than dropped, so the user sees an error
        // instead of a shorter list.
        if (item.isEmpty())
            throw ServiceError(QStringLiteral("در «%1» مورد خالی مجاز نیست.").arg(rule.label));
        if (item.contains(QLatin1Char('|')))
            throw ServiceError(QStringLiteral("در «%1» نویسه «|» مجاز نیست.").arg(rule.label));
        if (seen.contains(item))
            throw ServiceError(QStringLiteral("«%1» در «%2» تکراری است.").arg(item, rule.label));
        seen.insert(item);
        kept << item;
    }
    return kept.join(QLatin1Char('|'));
}

QString free_text(const SettingRule& rule, const QVariant& value)
{
    if (!value.isNull() && value.typeId() != QMetaType::QString)
        refuse(rule);
    // The second argument is true here and false in list_text, as free text may span lines and a
    // list item may not. Null becomes empty text, which is accepted.
    const QString text = base::trimmed_text(base::clean_text(value.isNull() ? QString() : value.toString(), true));
    // Measured after cleaning and trimming, so outer spaces do not use up the limit. size() counts
    // UTF-16 units, so a character outside the basic plane counts as two.
    if (text.size() > int(rule.max))
        throw ServiceError(QStringLiteral("«%1» حداکثر %2 نویسه است.").arg(rule.label, fa_number(rule.max)));
    return text;
}

}  // namespace

const QList<SettingRule>& SETTING_RULES()
{
    namespace options = app::core::report_options;
    // Built on the first call and shared from then on. rule_of takes the first rule with a
    // matching key, so each key must appear only once.
    static const QList<SettingRule> rules{
        number("company_share_pct", QStringLiteral("سهم شرکت (درصد)"), 0, 100),
        number("terminal_share_pct", QStringLiteral("سهم پایانه (درصد)"), 0, 100),
        number("insurance_pct", QStringLiteral("بیمه تکمیلی (درصد)"), 0, 100),
        flag("commission_includes_terminal", QStringLiteral("کمیسیون شامل سهم پایانه")),
        flag("daily_commission_from_bills", QStringLiteral("کمیسیون صندوق از بارنامه‌ها")),
        choice("revenue_source", QStringLiteral("مبنای درآمد"),
               {QStringLiteral("daily"), QStringLiteral("bills"), QStringLiteral("auto")}),
        flag("use_due_dates", QStringLiteral("سررسید بدهی‌ها")),
        whole("default_due_days", QStringLiteral("مهلت پیش‌فرض سررسید (روز)"), 1, 365),
        choice("freight_basis", QStringLiteral("مبنای کرایه پس از رسید"),
               {QStringLiteral("bill"), QStringLiteral("delivery")}),
        choice("freight_round", QStringLiteral("گرد کردن کرایه"),
               {QStringLiteral("0"), QStringLiteral("1000"), QStringLiteral("10000"), QStringLiteral("100000")}),
        {QStringLiteral("freight_marker"), QStringLiteral("نشانه کرایه"), Kind::Digits, 0, 3},
        flag("invoice_vat_enabled", QStringLiteral("مالیات بر ارزش افزوده")),
        number("invoice_vat_rate", QStringLiteral("نرخ مالیات بر ارزش افزوده (درصد)"), 0, 100),
        whole("initial_capital", QStringLiteral("سرمایه اولیه"), 0, 1e15),
        choice("report_font_size", QStringLiteral("اندازه متن گزارش‌ها"), keys_of(options::FONT_SIZE_TITLES())),
        list("report_signatures", QStringLiteral("عنوان‌های امضا")),
        choice("report_sign_mode", QStringLiteral("مهر و امضا"), keys_of(options::SIGN_MODES())),
        number("report_sign_height", QStringLiteral("ارتفاع مهر و امضا (میلی‌متر)"), options::SIGN_MIN_MM,
               options::SIGN_MAX_MM),
        flag("auto_backup_on_exit", QStringLiteral("پشتیبان خودکار هنگام خروج")),
        whole("backup_keep_count", QStringLiteral("تعداد پشتیبان‌های خودکار"), 1, 365),
        flag("sidebar_autoclose", QStringLiteral("بستن خودکار منو")),
        whole("sidebar_autoclose_seconds", QStringLiteral("مهلت بستن منو (ثانیه)"), 1, 30),
        list("vehicle_types", QStringLiteral("انواع خودرو")),
        list("body_types", QStringLiteral("انواع بارگیر")),
        list("capacity_tons", QStringLiteral("ظرفیت‌ها (تن)")),
        list("cargo_kinds", QStringLiteral("انواع بار")),
        flag("smart_checks_enabled", QStringLiteral("بررسی هوشمند")),
        // The web host of the report site, saved by the portal's connection
        // settings (the password sealed before it gets here).
        text("host_server", QStringLiteral("سرور FTP"), 255),
        text("host_user", QStringLiteral("نام کاربری FTP"), 255),
        text("host_password", QStringLiteral("رمز FTP"), 4000),
        text("host_path", QStringLiteral("پوشه پایه روی هاست"), 1000),
        text("host_url", QStringLiteral("آدرس عمومی"), 2000),
        text("host_slug", QStringLiteral("پوشه شرکت روی هاست"), 200),
        text("host_pin", QStringLiteral("کلید پذیرفته‌شده گواهی هاست"), 600),
        whole("host_port", QStringLiteral("پورت FTP"), 1, 65535),
        // The period of the manager's package on the report site.
        choice("manager_range", QStringLiteral("بازه گزارش‌های مدیریتی"),
               {QStringLiteral("today"), QStringLiteral("week"), QStringLiteral("month"), QStringLiteral("m3"),
                QStringLiteral("m6"), QStringLiteral("m12"), QStringLiteral("all")}),
        flag("host_tls", QStringLiteral("اتصال امن FTPS")),
        flag("host_verify", QStringLiteral("بررسی گواهی هاست")),
        flag("host_enabled", QStringLiteral("انتشار روی هاست")),
        // The customer reports of the report site, saved together by their dialog.
        choice("portal_range", QStringLiteral("بازه گزارش"),
               {QStringLiteral("today"), QStringLiteral("week"), QStringLiteral("month"), QStringLiteral("m3"),
                QStringLiteral("m6"), QStringLiteral("m12"), QStringLiteral("all"), QStringLiteral("custom")}),
        text("portal_from", QStringLiteral("از تاریخ"), 10),
        text("portal_to", QStringLiteral("تا تاریخ"), 10),
        text("portal_columns", QStringLiteral("ستون‌های گزارش"), 1000),
        whole("portal_keep", QStringLiteral("نسخه‌های بایگانی"), 7, 400),
        // The SMS panel, in the order its settings tab writes them.
        own(flag("sms_enabled", QStringLiteral("ارسال پیامک"))),
        own(flag("sms_confirm", QStringLiteral("پیش‌نمایش و تأیید پیش از ارسال"))),
        own(choice("sms_provider", QStringLiteral("پنل پیامک"), sms_provider_keys())),
        own(text("sms_url", QStringLiteral("آدرس وب‌سرویس پنل"), 2000)),
        own(choice("sms_method", QStringLiteral("روش ارسال"), sms_methods())),
        own(text("sms_username", QStringLiteral("نام کاربری پنل"), 200)),
        own(text("sms_password", QStringLiteral("کلمه عبور پنل"), 4000)),
        own(text("sms_api_key", QStringLiteral("کلید API پنل"), 4000)),
        own(text("sms_sender", QStringLiteral("شماره خط ارسال"), 40)),
        own(text("sms_body", QStringLiteral("بدنه درخواست"), 4000)),
        own(text("sms_headers", QStringLiteral("هدرهای درخواست"), 4000)),
        own(text("sms_success", QStringLiteral("نشانه موفقیت در پاسخ"), 200)),
        own(whole("sms_rate_per_min", QStringLiteral("سرعت ارسال گروهی"), 0, 600)),
        own(flag("sms_inbox_enabled", QStringLiteral("دریافت پیامک"))),
        own(flag("sms_inbox_autofill", QStringLiteral("ثبت خودکار شماره کارت و شبا"))),
        own(text("sms_inbox_url", QStringLiteral("آدرس دریافت پیامک"), 2000)),
        own(choice("sms_inbox_method", QStringLiteral("روش دریافت پیامک"), sms_methods())),
        own(text("sms_inbox_body", QStringLiteral("بدنه درخواست دریافت"), 4000)),
        own(text("sms_inbox_headers", QStringLiteral("هدرهای درخواست دریافت"), 4000)),
        own(whole("sms_inbox_minutes", QStringLiteral("فاصله بررسی خودکار (دقیقه)"), 0, 240)),
    };
    return rules;
}

// The check for general callers. A key marked own_saver gets the same "unknown setting" sentence
// as one that is not in the table at all.
QString checked_setting(const QString& key, const QVariant& value)
{
    if (rule_of(key).own_saver)
        throw ServiceError(QStringLiteral("تنظیم ناشناخته: %1").arg(key));
    return _checked_by_rule(key, value);
}

// Turns a value into its stored text by the rule's kind, or throws. It does not look at own_saver,
// so the code that saves such keys has to call this and not checked_setting.
QString _checked_by_rule(const QString& key, const QVariant& value)
{
    const SettingRule& rule = rule_of(key);
    switch (rule.kind) {
    case Kind::Bool:
        return bool_text(rule, value);
    case Kind::Int:
    case Kind::Number:
        return number_text(rule, value);
    case Kind::Choice:
        return choice_text(rule, value);
    case Kind::Digits:
        return digits_text(rule, value);
    case Kind::List:
        return list_text(rule, value);
    case Kind::Text:
        return free_text(rule, value);
    }
    // Reached only by a kind without a case above; it also spares the function a final return
    // value.
    refuse(rule);
}

// Expects texts that are already checked and a connection inside an open write; it tests neither
// values nor permission itself. Returns the keys whose text changed, in key order, since QMap
// iterates sorted.
QStringList write_settings(Context& ctx, const QMap<QString, QString>& texts, db::Connection& c)
{
    QStringList changed;
    QVariantMap details;
    for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
        const db::Params key{{QStringLiteral("k"), it.key()}};
        const std::optional<db::Row> stored =
            c.fetchone(QStringLiteral("SELECT value FROM settings WHERE key = :k"), key);
        // A missing row and a null value both count as empty old text; `stored` still tells them
        // apart where that matters.
        const QString old = stored ? stored->value(QStringLiteral("value")).toString() : QString();
        // Skips a row that already holds this very text. A missing row or a null value goes on
        // even when the new text is empty, so the key ends up with a real value.
        if (stored && !stored->value(QStringLiteral("value")).isNull() && old == it.value())
            continue;
        db::Params params = key;
        params.insert(QStringLiteral("v"), it.value());
        if (stored)
            c.execute(QStringLiteral("UPDATE settings SET value = :v WHERE key = :k"), params);
        else
            c.execute(QStringLiteral("INSERT INTO settings (key, value) VALUES (:k, :v)"), params);
        // A row made for an empty text reads as it read before: stored, but no change.
        if (old == it.value())
            continue;
        // A key without a row that is given "5" is reported with old "" and new "5".
        changed << it.key();
        // The audit masks a secret key's whole entry: its old and new texts both.
        details.insert(it.key(), QVariantMap{{QStringLiteral("old"), old}, {QStringLiteral("new"), it.value()}});
    }
    // Also taken when the loop only filled in empty texts, so those writes produce no audit entry
    // and no notification.
    if (changed.isEmpty())
        return changed;
    // One entry covers all the changed keys. It and the notification receive &c, so both belong to
    // the same write as the new values.
    ctx.audit(QStringLiteral("settings"), QStringLiteral("settings"), {}, details, &c);
    ctx.notify(QStringLiteral("settings"), &c);
    return changed;
}

QStringList save_settings(Context& ctx, const QVariantMap& values)
{
    // The permission comes first, so a caller without it learns nothing about which values would
    // pass.
    ctx.require_write(QStringLiteral("settings.edit"));
    QMap<QString, QString> texts;
    // All values are checked before the write opens, so one bad value among several throws and
    // none of them is stored.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        texts.insert(it.key(), checked_setting(it.key(), it.value()));
    return ctx.db.write([&](db::Connection& c) { return write_settings(ctx, texts, c); });
}

}  // namespace app::services::admin
