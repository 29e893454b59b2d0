// Before paying: the preview sums of the plan, fitting bills to a budget, the
// customers with pending freight and the debts dated after a pay date.
#include "app/core/money.h"
#include "app/core/value_kind.h"
#include "app/services/after_receipt/internal.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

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
    // A fraction is cut, never rounded: a number held as a real is not asked
    // for an integer, which would round it.
    bool whole = false;
    qint64 budget = app::core::value_kind::of(budget_value) == app::core::value_kind::Kind::Real
                        ? 0
                        : budget_value.toLongLong(&whole);
    if (!whole) {
        const double real = std::trunc(budget_value.toDouble());
        budget = !std::isfinite(real) || real <= 0 ? 0 : real >= 9.0e18 ? qint64(9000000000000000000) : qint64(real);
    }
    if (budget <= 0)
        return {};
    const QString wanted = destination.trimmed();
    // Each candidate's sort keys and amount are read out of its map once, and a
    // text held in a row is looked at where it lies rather than copied: the
    // rows are large maps, and the walk is bound by reaching their nodes.
    struct Candidate {
        const QString* date;
        qint64 id;
        qint64 payable;
    };
    static const QVariant absent;
    const QString status_key = QStringLiteral("ar_status");
    const QString destination_key = QStringLiteral("destination");
    const QString date_key = QStringLiteral("date");
    const QString id_key = QStringLiteral("id");
    const QString payable_key = QStringLiteral("payable");
    const auto field = [](const QVariantMap& row, const QString& key) -> const QVariant& {
        const auto it = row.constFind(key);
        return it == row.constEnd() ? absent : *it;
    };
    // The texts of values that are not held as texts, kept alive for the sort.
    std::deque<QString> converted;
    const auto text_of = [&converted](const QVariant& v) -> const QString* {
        if (v.typeId() == QMetaType::QString)
            return static_cast<const QString*>(v.constData());
        converted.push_back(v.toString());
        return &converted.back();
    };
    std::vector<Candidate> candidates;
    candidates.reserve(size_t(rows.size()));
    for (const QVariantMap& row : rows) {
        const QVariant& status = field(row, status_key);
        if (status.typeId() == QMetaType::QString ? *static_cast<const QString*>(status.constData()) != QLatin1String("pending")
                                                  : status.toString() != QLatin1String("pending"))
            continue;
        if (!wanted.isEmpty() && *text_of(field(row, destination_key)) != wanted)
            continue;
        candidates.push_back({text_of(field(row, date_key)), field(row, id_key).toLongLong(),
                              parse_amount(field(row, payable_key))});
    }
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        return *a.date != *b.date ? *a.date < *b.date : a.id < b.id;
    });
    QList<qint64> chosen;
    qint64 total = 0;
    for (const Candidate& c : candidates) {
        if (c.payable <= 0 || total + c.payable > budget)
            continue;
        total += c.payable;
        chosen << c.id;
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
        {{QStringLiteral("ids"), app::services::base::ids_json(driver_ids)}, {QStringLiteral("dt"), pay_date.isNull() ? QVariant() : QVariant(pay_date)}});
    return {{QStringLiteral("count"), parse_amount(row ? row->value(QStringLiteral("n")) : QVariant())},
            {QStringLiteral("amount"), parse_amount(row ? row->value(QStringLiteral("amt")) : QVariant())}};
}

}  // namespace app::services::after_receipt
