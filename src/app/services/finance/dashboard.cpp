#include "app/services/finance.h"

#include "app/core/db_compact.h"
#include "app/core/jalali.h"
#include "app/services/daily.h"
#include "app/services/debts.h"
#include "app/services/expenses.h"

namespace app::services::finance {

namespace jalali = app::core::jalali;

namespace {

const QStringList SERIES_KEYS {QStringLiteral("year"), QStringLiteral("month"), QStringLiteral("month_label")};

// A series record back to the plain summary record of its month.
QVariantMap summary_of(QVariantMap record)
{
    for (const QString& key : SERIES_KEYS)
        record.remove(key);
    return record;
}

QVariantList as_list(const QList<QVariantMap>& rows)
{
    QVariantList out;
    out.reserve(rows.size());
    for (const QVariantMap& row : rows)
        out.append(row);
    return out;
}

qint64 count_of(Context& ctx, const QString& sql) { return ctx.db.scalar(sql).toLongLong(); }

}  // namespace

QVariantMap dashboard(Context& ctx)
{
    require_figures(ctx);
    const jalali::YearMonth now = jalali::current_year_month();
    const jalali::YearMonth first = jalali::shift_month(now.year, now.month, -5);
    const QList<QVariantMap> series = monthly_series(ctx, first.year, first.month, now.year, now.month);
    const QVariantMap current = summary_of(series.at(5));
    const QVariantMap previous = summary_of(series.at(4));

    const jalali::Period month = jalali::month_range(now.year, now.month);
    QList<QVariantMap> groups = app::services::expenses::by_group(ctx, month.first, month.last);
    jalali::YearMonth groups_month = now;
    for (int i = series.size() - 2; groups.isEmpty() && i >= 0; --i) {
        const int y = series[i].value(QStringLiteral("year")).toInt();
        const int m = series[i].value(QStringLiteral("month")).toInt();
        const jalali::Period range = jalali::month_range(y, m);
        groups = app::services::expenses::by_group(ctx, range.first, range.last);
        if (!groups.isEmpty())
            groups_month = {y, m};
    }

    const QString today = jalali::today();
    QVariantList due_today;
    QVariantList overdue;
    QVariantList top_debtors;
    QVariant overdue_amount;
    // The debt lists name drivers and amounts one by one: only for users of the ledger.
    if (ctx.can(QStringLiteral("debts.view"))) {
        namespace debts = app::services::debts;
        debts::ListFilter filter;
        filter.as_of = today;
        filter.status = QStringLiteral("due_today");
        due_today = as_list(app::core::db::to_maps(debts::list_debts(ctx, filter)));
        filter.status = QStringLiteral("overdue");
        const QList<QVariantMap> late = app::core::db::to_maps(debts::list_debts(ctx, filter));
        qint64 late_total = 0;
        for (const QVariantMap& row : late)
            late_total += row.value(QStringLiteral("remaining")).toLongLong();
        overdue = as_list(late);
        overdue_amount = late_total;
        top_debtors = as_list(debts::by_driver(ctx, today).mid(0, 6));
    }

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
    record.insert(QStringLiteral("expense_groups_month"), QVariantList {groups_month.year, groups_month.month});
    record.insert(QStringLiteral("due_today"), due_today);
    record.insert(QStringLiteral("overdue"), overdue);
    record.insert(QStringLiteral("overdue_amount"), overdue_amount);
    record.insert(QStringLiteral("top_debtors"), top_debtors);
    record.insert(QStringLiteral("today_sheet"), today_sheet);
    record.insert(QStringLiteral("missing_days"), app::services::daily::missing_days(ctx, month.first, month.last));
    record.insert(QStringLiteral("drivers_count"), count_of(ctx, QStringLiteral("SELECT COUNT(*) FROM drivers WHERE is_active = 1")));
    record.insert(QStringLiteral("growth_revenue"),
                  growth(current.value(QStringLiteral("revenue")), previous.value(QStringLiteral("revenue"))));
    record.insert(QStringLiteral("growth_profit"),
                  growth(current.value(QStringLiteral("net_profit")), previous.value(QStringLiteral("net_profit"))));
    record.insert(QStringLiteral("growth_expenses"),
                  growth(current.value(QStringLiteral("total_costs")), previous.value(QStringLiteral("total_costs"))));
    record.insert(QStringLiteral("setup_counts"),
                  QVariantMap {{QStringLiteral("bills"), count_of(ctx, QStringLiteral("SELECT EXISTS (SELECT 1 FROM bills)"))},
                               {QStringLiteral("daily_sheets"), count_of(ctx, QStringLiteral("SELECT EXISTS (SELECT 1 FROM daily_sheets)"))},
                               {QStringLiteral("expenses"), count_of(ctx, QStringLiteral("SELECT EXISTS (SELECT 1 FROM expenses)"))}});
    return record;
}

}  // namespace app::services::finance
