// The manager reports of the report portal. Declared with the portal's other
// functions so that the site build (a service) can call them; defined here,
// beside the report catalogue it walks, because a service includes nothing of
// the reports.
#include "app/config.h"
#include "app/core/db/db.h"
#include "app/core/db/stamp.h"
#include "app/core/jalali.h"
#include "app/core/json.h"
#include "app/reports/catalog/catalog.h"
#include "app/reports/serialize.h"
#include "app/services/base/base.h"
#include "app/services/portal/portal.h"

#include <optional>

namespace app::services::portal {

namespace catalog = app::reports::catalog;
namespace jalali = app::core::jalali;

// Parameter kinds that need someone to be picked first. The report run, the cache key and the
// title list all test against this set, so they pass over the same entries.
const QSet<QString>& MANAGER_SKIP_PARAMS()
{
    static const QSet<QString> kinds{QStringLiteral("driver"), QStringLiteral("customer")};
    return kinds;
}

namespace {

// The year and month of a date text; std::invalid_argument when its first two
// pieces are not whole numbers.
std::pair<int, int> year_month(const QString& date)
{
    // "1403/05/12" gives 1403 and 5. Pieces after the second are ignored, and the month is not
    // checked to lie between 1 and 12. "1403" alone has a single piece and throws.
    const QStringList parts = date.split(QLatin1Char('/'));
    bool y_ok = false;
    bool m_ok = false;
    const int y = parts.size() >= 2 ? parts.at(0).trimmed().toInt(&y_ok) : 0;
    const int m = parts.size() >= 2 ? parts.at(1).trimmed().toInt(&m_ok) : 0;
    if (!y_ok || !m_ok)
        throw std::invalid_argument("a date without its year and month");
    return {y, m};
}

}  // namespace

// Runs the catalogue's reports one after another, with arguments fitted to each entry's parameter
// kind, and returns the serialised documents in catalogue order. A report that throws or comes out
// empty is left out and the rest go on. A date without a readable year and month throws out of the
// whole function, because the dates are taken apart before the loop.
QList<OrderedMap> manager_reports(Context& ctx, const QString& date_from, const QString& date_to,
                                  const QVariantMap* filters, const std::function<void(const QString& title)>& before)
{
    // An empty end means today and an empty start means MIN_DATE, so the range always has two
    // ends.
    const QString to = date_to.isEmpty() ? jalali::today() : date_to;
    const QString frm = date_from.isEmpty() ? MIN_DATE : date_from;
    const auto [y, m] = year_month(to);
    // The shift may cross a year: an end in 1403/01 gives 1402/11 as the first of three months.
    const jalali::YearMonth start = jalali::shift_month(y, m, -2);
    // A given start opens the period reports at its month; else the end month
    // and the two before it.
    const std::pair<int, int> period_start =
        date_from.isEmpty() ? std::pair<int, int>(start.year, start.month) : year_month(date_from);
    // Declared outside the loop because its address is handed to the reports. An entry that takes
    // filters thus gets a valid pointer even when the caller passed none, and an entry without
    // filters gets null.
    const QVariantMap no_filters;

    QList<OrderedMap> out;
    for (const catalog::CatalogEntry& entry : catalog::CATALOG()) {
        // A report that needs one chosen driver, customer or bill has nothing
        // to show here; one that writes (an invoice number) must not run.
        if (MANAGER_SKIP_PARAMS().contains(entry.params) || entry.writes)
            continue;
        // An empty permission means the report is open to everyone. Entries the user may not see
        // are passed over without an error.
        if (!entry.perm.isEmpty() && !ctx.can(entry.perm))
            continue;
        catalog::ReportArgs args;
        if (entry.params == QLatin1String("month")) {
            args.y = y;
            args.m = m;
        } else if (entry.params == QLatin1String("period")) {
            args.y1 = period_start.first;
            args.m1 = period_start.second;
            args.y2 = y;
            args.m2 = m;
        } else if (entry.params == QLatin1String("date")) {
            // Picks the newest daily sheet on or before the end date, since the end date itself
            // may have none. MAX and <= follow calendar order only if the dates are stored as
            // sortable text.
            const QVariant day = ctx.db.scalar(
                QStringLiteral("SELECT MAX(date) FROM daily_sheets WHERE date <= :to"), {{QStringLiteral("to"), to}});
            if (day.isNull() || day.toString().isEmpty())
                continue;
            args.date = day.toString();
        } else if (entry.params == QLatin1String("asof")) {
            // These reports show a state on one day, so the start date plays no part.
            args.as_of = to;
            args.detail = true;
        } else {
            // Any parameter kind not named above lands here and gets the date range.
            args.date_from = frm;
            args.date_to = to;
        }
        // Called before the report is run, so it also announces reports that then fail or turn out
        // empty. It stands outside the try block: an exception from the callback stops the whole
        // run.
        if (before)
            before(entry.title);
        OrderedMap doc;
        // Covers both building and serialising, so a failure in either drops this one report.
        try {
            const catalog::Report rep =
                entry.fn(ctx, args, entry.filters.isEmpty() ? nullptr : (filters ? filters : &no_filters));
            doc = app::reports::serialize::report_to_json(rep);
        } catch (const std::exception&) {
            continue;
        }
        if (doc.value(QStringLiteral("blocks")).toList().isEmpty())
            continue;
        out.append(OrderedMap()
                       .add(QStringLiteral("key"), entry.key)
                       .add(QStringLiteral("title"), entry.title)
                       .add(QStringLiteral("desc"), entry.desc.isNull() ? QString() : entry.desc)
                       .add(QStringLiteral("doc"), QVariant::fromValue(doc)));
    }
    return out;
}

// These settings go into manager_reports_key. A setting that begins to influence a manager report
// has to be added here, or changing it will leave the key as it was.
const QStringList& MANAGER_REPORT_SETTINGS()
{
    // Shares and revenue source of the figures, the opening capital of the
    // statements, due dates of the debts, and the report layout settings.
    static const QStringList keys{
        QStringLiteral("commission_includes_terminal"), QStringLiteral("company_share_pct"),
        QStringLiteral("daily_commission_from_bills"),  QStringLiteral("default_due_days"),
        QStringLiteral("initial_capital"),              QStringLiteral("insurance_pct"),
        QStringLiteral("report_font_size"),             QStringLiteral("report_sign_height"),
        QStringLiteral("report_sign_mode"),             QStringLiteral("report_signatures"),
        QStringLiteral("revenue_source"),               QStringLiteral("terminal_share_pct"),
        QStringLiteral("use_due_dates"),
    };
    return keys;
}

// Puts what the manager reports depend on into one text, so that equal keys stand for equal
// output. The result is empty when the database gives no stamp, and a caller must not treat that
// as a key. Filters are not part of it, so it describes only runs made without them.
QString manager_reports_key(Context& ctx, const QString& date_from, const QString& date_to)
{
    // One leased connection serves the stamp, the settings and the creation time below.
    app::core::db::Lease lease = ctx.db.connect();
    app::core::db::Connection& c = lease.conn();
    const std::optional<QString> stamp = app::core::db::report_stamp(c);
    if (!stamp)
        return {};
    // Today's date is included because an empty end date means today: the same arguments give
    // another key on the next day. The two dates go in as passed, before any defaults are filled
    // in.
    QStringList parts{QStringLiteral("manager-reports-1"), app::config::APP_VERSION,
                      QString::number(app::config::SCHEMA_VERSION), *stamp, jalali::today(),
                      QStringLiteral("from=") + date_from, QStringLiteral("to=") + date_to};
    for (const catalog::CatalogEntry& entry : catalog::CATALOG()) {
        if (MANAGER_SKIP_PARAMS().contains(entry.params) || entry.writes)
            continue;
        const bool may = entry.perm.isEmpty() || ctx.can(entry.perm);
        // The sign records whether the user may see the report, so a change of rights changes the
        // key even though the data stayed the same.
        parts << entry.key + (may ? QStringLiteral("+") : QStringLiteral("-"));
    }
    QStringList names;
    app::core::db::Params params;
    for (const QString& key : MANAGER_REPORT_SETTINGS()) {
        // The size is read before the name is added, so the placeholders run k0, k1, k2 and so on.
        // Only these names enter the SQL text; the setting keys are bound.
        const QString name = QStringLiteral("k%1").arg(names.size());
        names << QLatin1Char(':') + name;
        params.insert(name, key);
    }
    QMap<QString, QString> values;
    c.each(QStringLiteral("SELECT key, value FROM settings WHERE key IN (%1)").arg(names.join(QStringLiteral(", "))),
           params, [&](const app::core::db::Row& r) {
               // Stored text gets an equals sign and quotes, so a setting whose text is "unset"
               // cannot be mistaken for the marker of a null one.
               const QVariant value = r.value(QStringLiteral("value"));
               values.insert(r.value(QStringLiteral("key")).toString(),
                             value.isNull() ? QStringLiteral(" unset") : QStringLiteral("=") + app::core::json::quote(value.toString()));
           });
    // Absent and null settings read as their defaults, unlike any stored text.
    for (const QString& key : MANAGER_REPORT_SETTINGS())
        parts << key + values.value(key, QStringLiteral(" unset"));
    // Tells apart two databases that agree in all the other parts, such as one set up anew.
    parts << QStringLiteral("created=")
            + c.scalar(QStringLiteral("SELECT value FROM meta WHERE key = 'created_at'")).toString();
    return parts.join(QLatin1Char('\n'));
}

// Lists key and title of the reports without running them, which is cheap but less exact than
// manager_reports: a report that would fail or come out empty is still named here.
QList<QPair<QString, QString>> manager_report_titles(Context& ctx)
{
    // Stays unset until the first entry of kind "date", so the query runs at most once, and not at
    // all when no such entry is reached.
    std::optional<bool> has_sheet;
    QList<QPair<QString, QString>> out;
    for (const catalog::CatalogEntry& entry : catalog::CATALOG()) {
        if (MANAGER_SKIP_PARAMS().contains(entry.params) || entry.writes)
            continue;
        if (!entry.perm.isEmpty() && !ctx.can(entry.perm))
            continue;
        if (entry.params == QLatin1String("date")) {
            if (!has_sheet) {
                // Looks up to today, which matches a manager_reports run with an empty end date.
                const QVariant day = ctx.db.scalar(QStringLiteral("SELECT MAX(date) FROM daily_sheets WHERE date <= :to"),
                                                   {{QStringLiteral("to"), jalali::today()}});
                has_sheet = !day.isNull() && !day.toString().isEmpty();
            }
            if (!*has_sheet)
                continue;
        }
        out.append({entry.key, entry.title});
    }
    return out;
}

}  // namespace app::services::portal
