#include "app/services/partners.h"

#include "app/core/jalali.h"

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

}  // namespace app::services::partners
