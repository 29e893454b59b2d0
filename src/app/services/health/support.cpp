/*
 * Builds the plain text of a support report and writes it to disk. The text is put together from a
 * health run, the company's name, the user's note, a few table sizes and the settings; the
 * database parts are each read under a guard of their own, so a failing query costs its lines and
 * not the report. What is read at run time passes through small helpers that flatten it to one
 * line, mask it or leave it out. Saving is a separate step that takes finished text, so the caller
 * can show the report before storing it.
 */
#include "app/config.h"
#include "app/core/redact.h"
#include "app/services/health/health.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>

namespace app::services::health {

namespace {

// Both rules are 58 characters wide, so the sections line up in a fixed-width view.
const QString DOUBLE_RULE = QString(58, QLatin1Char('='));
const QString SINGLE_RULE = QString(58, QLatin1Char('-'));

// All markers are six characters long, which keeps the titles in one column; a status outside the
// four known ones gets the question mark.
QString marker(const QString& status)
{
    if (status == OK)
        return QStringLiteral("[ok]  ");
    if (status == WARN)
        return QStringLiteral("[!]   ");
    if (status == ERROR)
        return QStringLiteral("[X]   ");
    if (status == INFO)
        return QStringLiteral("[i]   ");
    return QStringLiteral("[?]   ");
}

// One line of the report: no line break or other control character of a
// value may start a line of its own.
QString one_line(const QString& text)
{
    // Characters are swapped one for one, so the length stays the same: a CR LF pair becomes two
    // blanks.
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text)
        out += (ch.unicode() < 0x20 || ch.unicode() == 0x7f || ch == QChar(0x2028) || ch == QChar(0x2029))
                   ? QLatin1Char(' ')
                   : ch;
    return out;
}

// Addresses, credentials in free text and long key-like runs are masked.
QString masked(const QString& text)
{
    // Takes the scheme and everything up to the next blank, so punctuation stuck to the end of an
    // address goes with it.
    static const QRegularExpression address(QStringLiteral(R"([A-Za-z][A-Za-z0-9+.-]*://\S+)"));
    // Matches a whole run of at least 24 letters, digits, hyphens or underscores that holds both a
    // digit and a letter. A 30-digit number or a 30-letter word therefore stays readable.
    static const QRegularExpression keylike(
        QStringLiteral(R"((?<![A-Za-z0-9_-])(?=[A-Za-z0-9_-]*[0-9])(?=[A-Za-z0-9_-]*[A-Za-z])[A-Za-z0-9_-]{24,}(?![A-Za-z0-9_-]))"));
    // Addresses are replaced before key-like runs, so a long key inside an address disappears
    // together with it.
    QString out = app::core::redact::mask_secrets(text);
    out.replace(address, QStringLiteral("[address]"));
    out.replace(keylike, app::core::redact::MASK);
    return out;
}

bool secret_key(const QString& key)
{
    // Finds a fragment anywhere in the name and in any letter case, so "My_Token_2" counts as
    // secret.
    const QString lower = key.toLower();
    return std::any_of(_SECRET.cbegin(), _SECRET.cend(), [&](const QString& f) { return lower.contains(f); });
}

QString normalised_lines(const QString& text)
{
    // The pairs must go first: replacing single CRs before them would turn each CR LF into two
    // line breaks.
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return out;
}

}  // namespace

// An allow list: a setting not named here stays out of the report, so a new one is hidden until it
// is added. Names must match exactly, letter case included.
const QStringList& REPORT_SETTINGS()
{
    // Switches, counts and choices that help support and tell nothing about
    // customers, drivers, money or credentials.
    static const QStringList keys{
        QStringLiteral("auto_backup_on_exit"),   QStringLiteral("backup_keep_count"),
        QStringLiteral("cloud_backup_auto"),     QStringLiteral("cloud_backup_keep"),
        QStringLiteral("cloud_enabled"),         QStringLiteral("commission_includes_terminal"),
        QStringLiteral("company_share_pct"),     QStringLiteral("currency_display"),
        QStringLiteral("daily_commission_from_bills"), QStringLiteral("default_due_days"),
        QStringLiteral("fees_in_driver_share"),  QStringLiteral("fiscal_year_start_month"),
        QStringLiteral("freight_basis"),         QStringLiteral("freight_round"),
        QStringLiteral("host_enabled"),          QStringLiteral("insurance_pct"),
        QStringLiteral("invoice_vat_enabled"),   QStringLiteral("invoice_vat_rate"),
        QStringLiteral("manager_auto"),          QStringLiteral("manager_keep_daily"),
        QStringLiteral("manager_keep_monthly"),  QStringLiteral("manager_keep_weekly"),
        QStringLiteral("manager_periods"),       QStringLiteral("portal_keep"),
        QStringLiteral("portal_range"),          QStringLiteral("report_font_size"),
        QStringLiteral("revenue_source"),        QStringLiteral("smart_checks_enabled"),
        QStringLiteral("sms_confirm"),           QStringLiteral("sms_enabled"),
        QStringLiteral("sms_inbox_autofill"),    QStringLiteral("sms_inbox_enabled"),
        QStringLiteral("sms_inbox_method"),      QStringLiteral("sms_inbox_minutes"),
        QStringLiteral("sms_method"),            QStringLiteral("sms_provider"),
        QStringLiteral("sms_rate_per_min"),      QStringLiteral("terminal_share_pct"),
        QStringLiteral("use_due_dates"),         QStringLiteral("vendor_ping"),
        QStringLiteral("vendor_ping_at"),        QStringLiteral("vendor_ping_error"),
        QStringLiteral("vendor_ping_last"),      QStringLiteral("vendor_ping_latest"),
    };
    return keys;
}

QString support_text(Context& ctx, const Report* rep, const QString& note)
{
    // Declared outside the branch because `rep` may point to it until the end of the function.
    Report own;
    if (!rep) {
        own = run(ctx);
        rep = &own;
    }
    QStringList lines;
    lines << DOUBLE_RULE << QStringLiteral("گزارش وضعیت ") + app::config::APP_NAME_FA
          << QStringLiteral("تاریخ: ") + rep->ran_at << DOUBLE_RULE << QString();

    try {
        const auto profile = ctx.db.company_info();
        const QString name = profile ? profile->value(QStringLiteral("name")).toString() : QString();
        lines << QStringLiteral("شرکت: ") + (name.isEmpty() ? QStringLiteral("—") : one_line(name)) << QString();
    } catch (const std::exception&) {
    }

    // The note keeps its own line breaks, only unified to LF; a blank one adds no section.
    const QString told = app::services::base::trimmed_text(normalised_lines(note));
    if (!told.isEmpty())
        lines << QStringLiteral("شرح مشکل از زبان کاربر:") << told << QString() << SINGLE_RULE << QString();

    lines << QStringLiteral("خلاصه: ") + rep->summary() << QString();

    QList<Check> checks = rep->checks;
    // Sorts a copy, so the caller's report keeps its run order, and stably, so checks of equal
    // group and severity stay in that order. By code point the connections come first, then data,
    // program and backup, unlike the order of the run.
    std::stable_sort(checks.begin(), checks.end(), [](const Check& a, const Check& b) {
        if (a.group != b.group)
            return a.group < b.group;  // code point order
        return rank(a.status) < rank(b.status);
    });
    QString group;
    // Without this flag a first group with an empty name would equal the initial `group` and get
    // no heading.
    bool first = true;
    for (const Check& c : checks) {
        if (first || c.group != group) {
            lines << QString() << QStringLiteral("--- ") + c.group + QStringLiteral(" ---");
            group = c.group;
            first = false;
        }
        lines << marker(c.status) + c.title + QStringLiteral(": ") + masked(one_line(c.detail));
        if (!c.fix.isEmpty())
            lines << QStringLiteral("       راه‌حل: ") + one_line(c.fix);
    }

    lines << QString() << SINGLE_RULE << QStringLiteral("اندازه جدول‌ها:");
    static const QStringList tables{QStringLiteral("bills"),    QStringLiteral("drivers"),      QStringLiteral("debts"),
                                    QStringLiteral("expenses"), QStringLiteral("daily_sheets"), QStringLiteral("sms_log")};
    for (const QString& table : tables) {
        // Guarded table by table: one that cannot be counted loses its line and the others still
        // appear.
        try {
            // The names are the fixed list above, never input.
            const QVariant n = ctx.db.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table);
            lines << QStringLiteral("  ") + table + QStringLiteral(": ") + QString::number(n.toLongLong());
        } catch (const std::exception&) {
        }
    }

    lines << QString() << SINGLE_RULE << QStringLiteral("تنظیمات (بدون رمز):");
    try {
        const auto rows = ctx.db.fetchall(QStringLiteral("SELECT key, value FROM settings ORDER BY key"));
        for (const auto& row : rows) {
            const QString key = row.value(QStringLiteral("key")).toString();
            // Two gates: even a listed name is left out when it contains a secret fragment.
            if (secret_key(key) || !REPORT_SETTINGS().contains(key))
                continue;
            const QVariant raw = row.value(QStringLiteral("value"));
            const QString value = raw.isNull() ? QString() : raw.toString();
            if (value.startsWith(QStringLiteral("enc:v1:")))
                continue;
            // Masked before the cut. The other way round, a 40-character key starting at position
            // 70 would be cut to 10 characters, too short for the key pattern, and its beginning
            // would show.
            lines << QStringLiteral("  ") + key + QStringLiteral(" = ") + masked(one_line(value)).left(80);
        }
    } catch (const std::exception&) {
    }

    lines << QString() << DOUBLE_RULE
          << QStringLiteral("این فایل را برای ") + app::config::SUPPORT_NAME + QStringLiteral(" بفرستید: ")
                 + app::config::SUPPORT_PHONE;
    return lines.join(QLatin1Char('\n'));
}

void save_support_report(Context& ctx, const QString& path, const QString& text)
{
    // The right is checked before the file is touched.
    ctx.require_write(QStringLiteral("settings.edit"));
    // QSaveFile writes to a temporary file and puts it in place at commit, so a failed save leaves
    // an earlier file at `path` as it was.
    QSaveFile file(path);
    // The file is opened without the Text flag, so these LF ends are written unchanged on Windows
    // too.
    const QByteArray bytes = normalised_lines(text).toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw app::services::base::ServiceError(QStringLiteral("ذخیره نشد:\n") + file.errorString());
    // Reached only after a successful commit; the size is in UTF-8 bytes, not characters.
    ctx.audit(QStringLiteral("support_report"), QStringLiteral("health"), {},
              QVariantMap{{QStringLiteral("file"), path}, {QStringLiteral("bytes"), bytes.size()}});
}

}  // namespace app::services::health
