#include "app/services/partners.h"

#include "app/core/jalali.h"
#include "app/core/money.h"
#include "app/services/finance.h"

#include <algorithm>
#include <cmath>

namespace app::services::partners {

QList<QVariantMap> list_partners(Context& ctx, std::optional<bool> active)
{
    QString sql = QStringLiteral("SELECT * FROM partners");
    QVariantMap params;
    if (active) {
        sql += QStringLiteral(" WHERE is_active = :a");
        params.insert(QStringLiteral("a"), *active ? 1 : 0);
    }
    // BINARY collation: names ordered by code point.
    sql += QStringLiteral(" ORDER BY is_active DESC, share_percent DESC, full_name COLLATE BINARY ASC, id ASC");
    return ctx.db.fetchall(sql, params);
}

double total_share(Context& ctx)
{
    return ctx.db.scalar(QStringLiteral("SELECT COALESCE(SUM(share_percent), 0) FROM partners WHERE is_active = 1"))
        .toDouble();
}

std::optional<QVariantMap> get(Context& ctx, qint64 rid)
{
    return ctx.db.fetchone(QStringLiteral("SELECT * FROM partners WHERE id = :i"), {{QStringLiteral("i"), rid}});
}

QList<QVariantMap> list_distributions(Context& ctx)
{
    QList<QVariantMap> rows = ctx.db.fetchall(
        QStringLiteral("SELECT * FROM profit_distributions ORDER BY year_from DESC, month_from DESC, id DESC"));
    for (QVariantMap& row : rows) {
        const int y1 = row.value(QStringLiteral("year_from")).toInt();
        const int m1 = row.value(QStringLiteral("month_from")).toInt();
        const int y2 = row.value(QStringLiteral("year_to")).toInt();
        const int m2 = row.value(QStringLiteral("month_to")).toInt();
        QString period = app::core::jalali::year_month_label(y1, m1);
        if (y1 != y2 || m1 != m2)
            period += QStringLiteral(" تا ") + app::core::jalali::year_month_label(y2, m2);
        row.insert(QStringLiteral("period"), period);
    }
    return rows;
}

QList<QVariantMap> distribution_items(Context& ctx, qint64 did)
{
    return ctx.db.fetchall(QStringLiteral("SELECT i.*, p.full_name AS full_name"
                                          " FROM profit_distribution_items i JOIN partners p ON p.id = i.partner_id"
                                          " WHERE i.distribution_id = :d ORDER BY i.share_percent DESC, i.id"),
                           {{QStringLiteral("d"), did}});
}

QString share_warning(double total)
{
    return QStringLiteral("جمع درصد سهام شرکای فعال ") + app::core::money::general_text(total) +
           QStringLiteral("٪ است (باید ۱۰۰٪ باشد).");
}

QVariantMap preview(Context& ctx, int y1, int m1, int y2, int m2, double reserve_percent, const QVariant& branch_id)
{
    using app::core::money::round_half_even;
    const QVariantMap s = app::services::finance::summary(ctx, y1, m1, y2, m2);
    const double reserve = std::isfinite(reserve_percent) ? std::clamp(reserve_percent, 0.0, 100.0) : 0.0;

    QVariant basis;
    qint64 base = s.value(QStringLiteral("net_profit")).toLongLong();
    const qint64 branch = branch_id.isNull() ? 0 : branch_id.toLongLong();
    if (branch != 0) {
        const auto row = ctx.db.fetchone(
            QStringLiteral("SELECT COALESCE(SUM(company_share), 0) AS revenue, COUNT(*) AS n FROM bills"
                           " WHERE date BETWEEN :a AND :b AND branch_id = :br"),
            {{QStringLiteral("a"), s.value(QStringLiteral("date_from"))},
             {QStringLiteral("b"), s.value(QStringLiteral("date_to"))},
             {QStringLiteral("br"), branch}});
        base = row ? row->value(QStringLiteral("revenue")).toLongLong() : 0;
        basis = QVariantMap{{QStringLiteral("branch_id"), branch},
                            {QStringLiteral("revenue"), base},
                            {QStringLiteral("bills_count"), row ? row->value(QStringLiteral("n")).toLongLong() : 0}};
    }
    const qint64 distributable = round_half_even(double(std::max<qint64>(base, 0)) * (100.0 - reserve) / 100.0);

    QVariantList items;
    qint64 allocated = 0;
    double total = 0;
    for (const QVariantMap& p : list_partners(ctx, true)) {
        const double share = p.value(QStringLiteral("share_percent")).toDouble();
        const qint64 amount = round_half_even(double(distributable) * share / 100.0);
        items.append(QVariantMap{{QStringLiteral("partner_id"), p.value(QStringLiteral("id"))},
                                 {QStringLiteral("full_name"), p.value(QStringLiteral("full_name"))},
                                 {QStringLiteral("share_percent"), share},
                                 {QStringLiteral("amount"), amount}});
        allocated += amount;
        total += share;
    }
    const bool whole = std::abs(total - 100.0) < 0.0001;
    if (!items.isEmpty() && whole && allocated != distributable) {
        QVariantMap first = items.first().toMap();
        first.insert(QStringLiteral("amount"),
                     first.value(QStringLiteral("amount")).toLongLong() + distributable - allocated);
        items.first() = first;
    }
    return {{QStringLiteral("summary"), s},
            {QStringLiteral("reserve_percent"), reserve},
            {QStringLiteral("distributable"), distributable},
            {QStringLiteral("items"), items},
            {QStringLiteral("total_percent"), total},
            {QStringLiteral("branch_basis"), basis},
            {QStringLiteral("warning"), whole ? QVariant() : QVariant(share_warning(total))}};
}

}  // namespace app::services::partners
