/*
 * Gathers the dashboard's figures into one record and tells which first steps of the start
 * checklist already have data. The record is built from the last six months' series, the expense
 * groups, the debt lists, today's sheet and a few counts. `dashboard` and `checklist_records` both
 * begin with `require_figures`, and the debt part also needs `debts.view`; the helpers check
 * nothing themselves. The only state kept between calls is the checklist hook, which is guarded by
 * a mutex.
 */
#include "app/services/finance/finance.h"

#include "app/core/db/compact.h"
#include "app/core/jalali.h"
#include "app/core/log.h"
#include "app/services/daily/daily.h"
#include "app/services/debts/debts.h"
#include "app/services/drivers/drivers.h"
#include "app/services/expenses/expenses.h"

#include <QMutex>

#include <algorithm>
#include <optional>

namespace app::services::finance {

namespace jalali = app::core::jalali;

namespace {

// Wraps each row in a QVariant so that a whole list can be stored as one value of the record.
QVariantList as_list(const QList<QVariantMap>& rows)
{
    QVariantList out;
    out.reserve(rows.size());
    for (const QVariantMap& row : rows)
        out.append(row);
    return out;
}

// Runs the text as it stands, with no parameters; a null result counts as 0.
qint64 count_of(Context& ctx, const QString& sql) { return ctx.db.scalar(sql).toLongLong(); }

// The driver files of the unsettled debts due before `today`, as the debt
// list's overdue status counts them.
QList<qint64> overdue_drivers(Context& ctx, const QString& today)
{
    // The comparison is strict: a debt due today belongs to the due-today list and does not bring
    // its driver in here.
    QList<qint64> ids;
    for (const QVariantMap& row :
         ctx.db.fetchall(QStringLiteral("SELECT DISTINCT driver_id FROM debts WHERE due_date < :today"
                                        " AND due_date IS NOT NULL AND status <> 'settled' AND driver_id IS NOT NULL"),
                         {{QStringLiteral("today"), today}}))
        ids.append(row.value(QStringLiteral("driver_id")).toLongLong());
    return ids;
}

// The most overdue days among the due days of a driver's unsettled debts due
// before `today` that are real dates, as the ledger's balances count them: the
// earliest due text when it is a date, else the largest count of the others.
qint64 max_overdue(Context& ctx, const QVariant& driver_id, const QVariant& earliest, const QString& today)
{
    // No unsettled debt of this driver has a due text before today, so there is nothing to count
    // and no query is needed.
    if (earliest.isNull())
        return 0;
    // A due text that is no real date gives no count instead of ending the whole dashboard; other
    // exceptions still pass through.
    const auto days = [&today](const QString& due) -> std::optional<qint64> {
        try {
            return jalali::days_between(due, today);
        } catch (const jalali::InvalidDate&) {
            return std::nullopt;
        }
    };
    // The earliest date has the largest count, so one conversion normally settles the answer
    // without another query.
    if (const auto counted = days(earliest.toString()))
        return std::max<qint64>(*counted, 0);
    // Reached only when the earliest text is not a real date. If none of the others is one either,
    // the answer stays 0.
    qint64 most = 0;
    // Each distinct due text is tried: with one unreadable text and two dates 12 and 5 days back,
    // the result is 12.
    for (const QVariantMap& row : ctx.db.fetchall(
             QStringLiteral("SELECT DISTINCT due_date FROM debts WHERE driver_id = :id AND status <> 'settled'"
                            " AND COALESCE(due_date, '') <> '' AND due_date < :today"),
             {{QStringLiteral("id"), driver_id}, {QStringLiteral("today"), today}}))
        if (const auto counted = days(row.value(QStringLiteral("due_date")).toString()))
            most = std::max(most, *counted);
    return most;
}

}  // namespace

// Takes the record by value, so the caller's series keeps its month keys while the copy is left
// with the figures alone.
QVariantMap summary_of(QVariantMap series_record)
{
    for (const QString& key : {QStringLiteral("year"), QStringLiteral("month"), QStringLiteral("month_label")})
        series_record.remove(key);
    return series_record;
}

// Works in two steps: a light query finds the balance needed to be among the first `count`, then
// the full one reads details only for drivers who reach it. In the second query the debt id is
// padded with zeros to 20 digits because it is compared as text; unpadded, 9 would sort as newer
// than 10. Drivers without a file drop out of both queries through the join.
QVariantList _top_debtors(Context& ctx, const QString& today, int count)
{
    // The remaining of the count-th largest balance among the drivers with a
    // file, from the unsettled debts' sums alone; only the drivers that reach
    // it can be among the first `count`.
    const QVariant cut = ctx.db.scalar(
        QStringLiteral("SELECT s.remaining FROM (SELECT driver_id, SUM(debit - credit) AS remaining FROM debts"
                       " WHERE status <> 'settled' GROUP BY driver_id) s JOIN drivers r ON r.id = s.driver_id"
                       " ORDER BY s.remaining DESC LIMIT 1 OFFSET :skip"),
        {{QStringLiteral("skip"), count - 1}});
    // `cut` is null when fewer than `count` drivers have a balance; the second query then runs
    // without the extra condition.
    QVariantMap params {{QStringLiteral("today"), today}, {QStringLiteral("count"), count}};
    QString among;
    if (!cut.isNull()) {
        // Drivers equal to the cut must stay in, as the order by newest debt decides between them.
        // With balances 90, 70, 70 and 40 and a count of 2, the cut is 70, three drivers pass, and
        // the limit keeps 90 and the 70 with the newer debt.
        among = QStringLiteral(" AND d.driver_id IN (SELECT driver_id FROM debts WHERE status <> 'settled'"
                               " GROUP BY driver_id HAVING SUM(debit - credit) >= :cut)");
        // Bound only together with the condition that names it.
        params.insert(QStringLiteral("cut"), cut);
    }
    // The balances of `debts::by_driver`, in its order: largest remaining
    // first, then the driver whose newest debt (date, then id) is newer.
    const QList<QVariantMap> groups = ctx.db.fetchall(
        QStringLiteral("SELECT g.driver_id, r.full_name AS driver_name, r.mobile AS driver_mobile, r.plate_two,"
                       " r.plate_letter, r.plate_three, r.plate_iran, g.count, g.debit, g.credit, g.remaining,"
                       " g.overdue_from, g.oldest"
                       " FROM (SELECT d.driver_id, COUNT(*) AS count, SUM(d.debit) AS debit, SUM(d.credit) AS credit,"
                       " SUM(d.debit - d.credit) AS remaining,"
                       " MIN(CASE WHEN COALESCE(d.due_date, '') <> '' AND d.due_date < :today THEN d.due_date END)"
                       " AS overdue_from, MIN(COALESCE(d.date, '')) AS oldest,"
                       " MAX(COALESCE(d.date, '') || printf('%020d', d.id)) AS newest FROM debts d"
                       " WHERE d.status <> 'settled'")
            + among
            + QStringLiteral(" GROUP BY d.driver_id) g JOIN drivers r ON r.id = g.driver_id"
                             " ORDER BY g.remaining DESC, g.newest DESC LIMIT :count"),
        params);
    // Amounts and counts become plain integers here. `max_overdue` runs once per driver kept, so
    // its possible extra query is repeated at most `count` times.
    QVariantList top;
    for (const QVariantMap& g : groups) {
        top.append(QVariantMap {
            {QStringLiteral("count"), g.value(QStringLiteral("count")).toLongLong()},
            {QStringLiteral("credit"), g.value(QStringLiteral("credit")).toLongLong()},
            {QStringLiteral("debit"), g.value(QStringLiteral("debit")).toLongLong()},
            {QStringLiteral("driver_id"), g.value(QStringLiteral("driver_id")).toLongLong()},
            {QStringLiteral("driver_name"), g.value(QStringLiteral("driver_name"))},
            {QStringLiteral("max_overdue"),
             max_overdue(ctx, g.value(QStringLiteral("driver_id")), g.value(QStringLiteral("overdue_from")), today)},
            {QStringLiteral("mobile"), g.value(QStringLiteral("driver_mobile"))},
            {QStringLiteral("oldest"), g.value(QStringLiteral("oldest"))},
            {QStringLiteral("plate"), app::services::drivers::plate_text(g)},
            {QStringLiteral("remaining"), g.value(QStringLiteral("remaining")).toLongLong()},
        });
    }
    return top;
}

// Each key is present in the result whatever the user may see: without `debts.view` the debt lists
// are empty and the overdue amount is null.
QVariantMap dashboard(Context& ctx)
{
    require_figures(ctx);
    const jalali::YearMonth now = jalali::current_year_month();
    // Going back five months makes six with the current one: from month 3 of 1403 the series
    // starts at month 10 of 1402.
    const jalali::YearMonth first = jalali::shift_month(now.year, now.month, -5);
    const QList<QVariantMap> series = monthly_series(ctx, first.year, first.month, now.year, now.month);
    // Positions 5 and 4 are the current and the previous month. This relies on the series holding
    // one row per month, oldest first, idle months included; a change to the shift above must
    // change these too.
    const QVariantMap current = summary_of(series.at(5));
    const QVariantMap previous = summary_of(series.at(4));

    const jalali::Period month = jalali::month_range(now.year, now.month);
    QList<QVariantMap> groups = app::services::expenses::by_group(ctx, month.first, month.last);
    jalali::YearMonth groups_month = now;
    // When the current month has no expenses, walks back from the previous one, at index 4, to the
    // first month that has some, so that the groups are not blank at the start of a month.
    for (int i = series.size() - 2; groups.isEmpty() && i >= 0; --i) {
        const int y = series[i].value(QStringLiteral("year")).toInt();
        const int m = series[i].value(QStringLiteral("month")).toInt();
        const jalali::Period range = jalali::month_range(y, m);
        groups = app::services::expenses::by_group(ctx, range.first, range.last);
        // The month moves only with groups in hand. If all six months are empty, it stays the
        // current one beside an empty list.
        if (!groups.isEmpty())
            groups_month = {y, m};
    }

    // Read once, so that the debt lists, the debtors' overdue days and the daily sheet below all
    // speak of the same day.
    const QString today = jalali::today();
    QVariantList due_today;
    QVariantList overdue;
    QVariantList top_debtors;
    // Stays null for a user without access to the ledger, which keeps "not shown" apart from an
    // overdue total of 0.
    QVariant overdue_amount;
    // The debt lists name drivers and amounts one by one: only for users of the ledger.
    if (ctx.can(QStringLiteral("debts.view"))) {
        namespace debts = app::services::debts;
        // One filter serves both lists. The due-today call must come before `driver_ids` is
        // filled, or it would be narrowed to the drivers with overdue debts.
        debts::ListFilter filter;
        filter.as_of = today;
        filter.status = QStringLiteral("due_today");
        due_today = as_list(app::core::db::to_maps(debts::list_debts(ctx, filter)));
        filter.status = QStringLiteral("overdue");
        // The drivers of the overdue debts first, through the due-date index:
        // the list then reads only their debts (the same rows, in the same
        // order) instead of every unsettled debt of the ledger.
        filter.driver_ids = overdue_drivers(ctx, today);
        // With no overdue driver the list is not read at all: an empty `driver_ids` sets no
        // restriction, as in the due-today call above.
        QList<QVariantMap> late;
        if (!filter.driver_ids.isEmpty())
            late = app::core::db::to_maps(debts::list_debts(ctx, filter));
        // Adds up what remains unpaid on each debt, not its original amount; no late rows give 0.
        qint64 late_total = 0;
        for (const QVariantMap& row : late)
            late_total += row.value(QStringLiteral("remaining")).toLongLong();
        overdue = as_list(late);
        overdue_amount = late_total;
        top_debtors = _top_debtors(ctx, today, 6);
    }

    // Remains null when no sheet is stored for today, so an absent sheet differs from one whose
    // figures are zero.
    QVariant today_sheet;
    if (const auto row = ctx.db.fetchone(QStringLiteral("SELECT * FROM daily_sheets WHERE date = :d"), {{QStringLiteral("d"), today}}))
        today_sheet = app::services::daily::compute(*row);

    QVariantMap record;
    record.insert(QStringLiteral("year"), now.year);
    record.insert(QStringLiteral("month"), now.month);
    record.insert(QStringLiteral("current"), current);
    record.insert(QStringLiteral("previous"), previous);
    record.insert(QStringLiteral("series"), as_list(series));
    record.insert(QStringLiteral("expense_groups"), as_list(groups));
    // Tells which month the expense groups belong to, since the walk back may have left the
    // current one.
    record.insert(QStringLiteral("expense_groups_month"), QVariantList {groups_month.year, groups_month.month});
    record.insert(QStringLiteral("due_today"), due_today);
    record.insert(QStringLiteral("overdue"), overdue);
    record.insert(QStringLiteral("overdue_amount"), overdue_amount);
    record.insert(QStringLiteral("top_debtors"), top_debtors);
    record.insert(QStringLiteral("today_sheet"), today_sheet);
    record.insert(QStringLiteral("missing_days"), app::services::daily::missing_days(ctx, month.first, month.last));
    record.insert(QStringLiteral("drivers_count"), count_of(ctx, QStringLiteral("SELECT COUNT(*) FROM drivers WHERE is_active = 1")));
    // The growth figures compare the current month so far with the whole previous month.
    record.insert(QStringLiteral("growth_revenue"),
                  growth(current.value(QStringLiteral("revenue")), previous.value(QStringLiteral("revenue"))));
    record.insert(QStringLiteral("growth_profit"),
                  growth(current.value(QStringLiteral("net_profit")), previous.value(QStringLiteral("net_profit"))));
    // Despite the key's name, this compares `total_costs`, not the `expenses` figure of the
    // series.
    record.insert(QStringLiteral("growth_expenses"),
                  growth(current.value(QStringLiteral("total_costs")), previous.value(QStringLiteral("total_costs"))));
    return record;
}

namespace {

// Guards `checklist_hook`, which may be replaced on one thread while another reads it.
QMutex checklist_hook_lock;
std::function<void(const QString&)> checklist_hook;

}  // namespace

// The hook is called with the table's name before each checklist look. A new one replaces the old,
// and an empty function removes it.
void _set_checklist_count_hook(std::function<void(const QString& table)> hook)
{
    const QMutexLocker locker(&checklist_hook_lock);
    checklist_hook = std::move(hook);
}

// Each step is looked up on its own and ends as a plain yes or no.
ChecklistRecords checklist_records(Context& ctx)
{
    require_figures(ctx);
    // Whether a row exists, not how many: a count would read a large company's
    // whole table. A count that cannot be read leaves its step open and fails
    // neither the other steps nor the figures beside them.
    const auto any = [&ctx](const QString& table) {
        // The hook is copied under the lock and called after its release, so a hook that sets
        // another hook does not deadlock on this non-recursive mutex, and a slow one holds up
        // nobody else.
        std::function<void(const QString&)> hook;
        {
            const QMutexLocker locker(&checklist_hook_lock);
            hook = checklist_hook;
        }
        // The hook runs inside the `try`, so a standard exception thrown by it is handled like a
        // failed query: logged, with the step left open.
        try {
            if (hook)
                hook(table);
            // A table name cannot be a bound parameter and is joined into the SQL text, so `any`
            // must be given only fixed names such as the three below.
            return count_of(ctx, QStringLiteral("SELECT EXISTS (SELECT 1 FROM ") + table + QStringLiteral(")")) > 0;
        } catch (const std::exception& e) {
            app::core::log::get(QStringLiteral("app.services.finance"))
                .warning(QStringLiteral("start checklist: the %1 could not be counted: %2")
                             .arg(table, QString::fromUtf8(e.what())));
            return false;
        }
    };
    ChecklistRecords out;
    out.bills = any(QStringLiteral("bills"));
    out.daily_sheets = any(QStringLiteral("daily_sheets"));
    out.expenses = any(QStringLiteral("expenses"));
    return out;
}

}  // namespace app::services::finance
