// Before paying: the preview sums of the plan, fitting bills to a budget, the
// customers with pending freight and the debts dated after a pay date.
#include "app/core/money.h"
#include "app/services/after_receipt/internal.h"

#include <algorithm>

namespace app::services::after_receipt {

using app::core::money::parse_amount;

QVariantMap allocate_preview(Context& ctx, const QList<QVariantMap>& rows, const QVariant& date)
{
    const QString pay_date = base::require_date(date, QStringLiteral("تاریخ پرداخت"));
    // The plan reads the rows only; the caller's maps stay as they are.
    const Plans plans = plan_offsets(ctx, rows, pay_date);
    qint64 freight = 0;
    for (const QVariantMap& row : rows)
        freight += parse_amount(row.contains(QStringLiteral("pay_freight")) ? row.value(QStringLiteral("pay_freight"))
                                                                           : row.value(QStringLiteral("freight_amount")));
    qint64 deduction = 0;
    qint64 payable = 0;
    for (const BillPlan& plan : plans) {
        deduction += plan.deduction;
        payable += plan.payable;
    }
    return {{QStringLiteral("freight"), freight}, {QStringLiteral("deduction"), deduction}, {QStringLiteral("payable"), payable}};
}

QList<qint64> fit_to_budget(const QList<QVariantMap>& rows, const QVariant& budget_value, const QString& destination)
{
    bool whole = false;
    qint64 budget = budget_value.toLongLong(&whole);
    if (!whole)
        budget = static_cast<qint64>(budget_value.toDouble());  // a fraction is dropped
    if (budget <= 0)
        return {};
    const QString wanted = destination.trimmed();
    QList<const QVariantMap*> candidates;
    for (const QVariantMap& row : rows) {
        if (row.value(QStringLiteral("ar_status")).toString() != QLatin1String("pending"))
            continue;
        if (!wanted.isEmpty() && row.value(QStringLiteral("destination")).toString() != wanted)
            continue;
        candidates << &row;
    }
    std::stable_sort(candidates.begin(), candidates.end(), [](const QVariantMap* a, const QVariantMap* b) {
        const QString da = a->value(QStringLiteral("date")).toString();
        const QString db = b->value(QStringLiteral("date")).toString();
        return da != db ? da < db : a->value(QStringLiteral("id")).toLongLong() < b->value(QStringLiteral("id")).toLongLong();
    });
    QList<qint64> chosen;
    qint64 total = 0;
    for (const QVariantMap* row : candidates) {
        const qint64 payable = parse_amount(row->value(QStringLiteral("payable")));
        if (payable <= 0 || total + payable > budget)
            continue;
        total += payable;
        chosen << row->value(QStringLiteral("id")).toLongLong();
    }
    return chosen;
}

QList<QVariantMap> customers_with_after_receipt(Context& ctx, const QString& date_from, const QString& date_to)
{
    ctx.require(QStringLiteral("bills.view"));
    QString sql = QStringLiteral(
        "SELECT b.receiver_name AS name, COUNT(*) AS bills, COALESCE(SUM(COALESCE(b.freight_amount, 0)), 0) AS freight"
        " FROM bills b WHERE b.is_after_receipt=1 AND b.ar_status='pending'"
        " AND b.receiver_name IS NOT NULL AND b.receiver_name <> ''");
    QVariantMap params;
    if (!date_from.isEmpty()) {
        sql += QStringLiteral(" AND b.date >= :f");
        params.insert(QStringLiteral("f"), date_from);
    }
    if (!date_to.isEmpty()) {
        sql += QStringLiteral(" AND b.date <= :t");
        params.insert(QStringLiteral("t"), date_to);
    }
    sql += QStringLiteral(" GROUP BY b.receiver_name ORDER BY b.receiver_name");
    return ctx.db.fetchall(sql, params);
}

QVariantMap debts_after_pay_date(Context& ctx, const QList<qint64>& driver_ids, const QString& pay_date)
{
    if (driver_ids.isEmpty())
        return {{QStringLiteral("count"), qint64(0)}, {QStringLiteral("amount"), qint64(0)}};
    const std::optional<QVariantMap> row = ctx.db.fetchone(
        QStringLiteral("SELECT COUNT(*) AS n, COALESCE(SUM(debit - credit), 0) AS amt FROM debts"
                       " WHERE driver_id IN (SELECT value FROM json_each(:ids)) AND status <> 'settled' AND date > :dt"),
        {{QStringLiteral("ids"), _ids_json(driver_ids)}, {QStringLiteral("dt"), pay_date.isNull() ? QVariant() : QVariant(pay_date)}});
    return {{QStringLiteral("count"), parse_amount(row ? row->value(QStringLiteral("n")) : QVariant())},
            {QStringLiteral("amount"), parse_amount(row ? row->value(QStringLiteral("amt")) : QVariant())}};
}

}  // namespace app::services::after_receipt
