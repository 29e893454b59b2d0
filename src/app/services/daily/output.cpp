// The daily cash page's own reads and its PDF setting: earlier preparers'
// names, and the folder closed days' sheets are written to.
#include "app/services/daily/daily.h"
#include "app/services/daily/internal.h"

#include <QDir>
#include <QRegularExpression>

namespace app::services::daily {

using app::services::base::ServiceError;

namespace {

const QString PDF_DIR_KEY = QStringLiteral("daily_pdf_dir");

}  // namespace

QStringList recent_preparers(Context& ctx)
{
    ctx.require(QStringLiteral("daily.view"));
    QStringList names;
    // Grouping gives each name once, and MAX(id) ranks it by its newest row, not by the sheet's
    // date. If one name is on rows 3 and 9 and another on row 7, the first name leads.
    for (const QVariantMap& row : ctx.db.fetchall(
             QStringLiteral("SELECT preparer FROM daily_sheets WHERE preparer IS NOT NULL AND preparer <> ''"
                            " GROUP BY preparer ORDER BY MAX(id) DESC LIMIT 50")))
        names << row.value(QStringLiteral("preparer")).toString();
    return names;
}

QString pdf_dir(Context& ctx) { return ctx.db.get_setting(PDF_DIR_KEY, QString()).toString().trimmed(); }

void set_pdf_dir(Context& ctx, const QString& folder)
{
    // Either permission is enough. The inner call is reached only when both are missing.
    if (!ctx.can(QStringLiteral("daily.edit")) && !ctx.can(QStringLiteral("settings.edit")))
        ctx.require_write(QStringLiteral("daily.edit"));
    ctx.require_active();
    QString chosen = folder.trimmed();
    // The empty text skips the path test because it is the way to switch the PDF off.
    if (!chosen.isEmpty()) {
        // A relative folder would land wherever the program happens to run.
        if (QDir::isRelativePath(chosen))
            throw ServiceError(
                QStringLiteral("مسیر کامل پوشه را بنویسید یا آن را با «انتخاب پوشه» برگزینید."));
        // Cleaning gives one spelling per folder, "/a/b/../c/" becoming "/a/c", so that the
        // comparison with the stored value below can recognise an unchanged folder.
        chosen = QDir::cleanPath(chosen);
    }
    ctx.db.write([&](Connection& c) {
        const QVariantMap key {{QStringLiteral("k"), PDF_DIR_KEY}};
        const QVariant stored = c.scalar(QStringLiteral("SELECT value FROM settings WHERE key = :k"), key);
        const QString old = stored.toString().trimmed();
        if (old == chosen)
            return;
        QVariantMap params = key;
        params.insert(QStringLiteral("v"), chosen);
        // The second query asks for the row itself: a row whose value is NULL could look like no
        // row in the first read, and it has to be updated, not inserted again.
        if (stored.isValid() || c.scalar(QStringLiteral("SELECT 1 FROM settings WHERE key = :k"), key).isValid())
            c.execute(QStringLiteral("UPDATE settings SET value = :v WHERE key = :k"), params);
        else
            c.execute(QStringLiteral("INSERT INTO settings (key, value) VALUES (:k, :v)"), params);
        ctx.audit(QStringLiteral("settings"), PDF_DIR_KEY, {},
                  QVariantMap {{QStringLiteral("old"), old}, {QStringLiteral("new"), chosen}}, &c);
    });
}

QString pdf_file_name(const QString& date)
{
    // Anchored at the very end: "$" alone would let a trailing line break through.
    static const QRegularExpression shape(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{4}/[0-9]{2}/[0-9]{2}")));
    // The test is strict: "1405/7/12" and a date in Persian digits both give an empty name.
    if (!shape.match(date).hasMatch())
        return {};
    // A slash would split the name into folders, hence the dashes. QString::replace changes its
    // string in place, so it works on a copy of the date.
    return QStringLiteral("صندوق ") + QString(date).replace(QLatin1Char('/'), QLatin1Char('-'))
           + QStringLiteral(".pdf");
}

}  // namespace app::services::daily
