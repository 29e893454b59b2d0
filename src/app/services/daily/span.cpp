#include "app/services/daily/daily.h"

#include "app/services/finance/finance.h"

namespace app::services::daily {

namespace {

// The stored columns the totals rest on; every derived key of `compute` is a
// sum or difference of them, so the derived totals follow from these sums.
const char* const STORED[] = {"commission_total", "card_total",          "cash_total", "card_to_card",
                              "card_swap_prev",   "new_debts_total",     "discount",   "extra_received",
                              "prev_debts_received"};

QString sums_sql()
{
    QStringList parts;
    // A stored fraction is cut toward zero, as `compute` reads it.
    for (const char* column : STORED)
        parts << QStringLiteral("COALESCE(SUM(CAST(COALESCE(%1, 0) AS INTEGER)), 0) AS %1").arg(QLatin1String(column));
    return parts.join(QStringLiteral(", "));
}

// `sum_sheets` of sheets whose stored columns add up to `row`.
QVariantMap totals_of(const QVariantMap& row)
{
    QVariantMap summed;
    for (const char* column : STORED)
        summed.insert(QLatin1String(column), row.value(QLatin1String(column)).toLongLong());
    const QVariantMap computed = compute(summed);
    QVariantMap totals;
    for (const QString& key : SUM_KEYS())
        totals.insert(key, computed.value(key).toLongLong());
    totals.insert(QStringLiteral("count"), row.value(QStringLiteral("n")).toLongLong());
    return totals;
}

}  // namespace

QVariantMap span_totals(Context& ctx, const QString& date_from, const QString& date_to)
{
    app::services::finance::require_figures(ctx);
    const std::optional<QVariantMap> row =
        ctx.db.fetchone(QStringLiteral("SELECT COUNT(*) AS n, ") + sums_sql()
                            + QStringLiteral(" FROM daily_sheets WHERE date BETWEEN :f AND :t"),
                        {{QStringLiteral("f"), date_from}, {QStringLiteral("t"), date_to}});
    return totals_of(row.value_or(QVariantMap()));
}

QMap<QString, QVariantMap> month_totals(Context& ctx, const QString& date_from, const QString& date_to)
{
    app::services::finance::require_figures(ctx);
    QMap<QString, QVariantMap> months;
    for (const QVariantMap& row :
         ctx.db.fetchall(QStringLiteral("SELECT substr(date, 1, 7) AS ym, COUNT(*) AS n, ") + sums_sql()
                             + QStringLiteral(" FROM daily_sheets WHERE date BETWEEN :f AND :t GROUP BY ym"),
                         {{QStringLiteral("f"), date_from}, {QStringLiteral("t"), date_to}}))
        months.insert(row.value(QStringLiteral("ym")).toString(), totals_of(row));
    return months;
}

}  // namespace app::services::daily
