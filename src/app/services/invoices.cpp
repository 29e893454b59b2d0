#include "app/services/invoices.h"

#include "app/core/jalali.h"

namespace app::services::invoices {

using app::core::db::Connection;
using app::services::base::ServiceError;

QVariantMap issue(Context& ctx, qint64 bill_id)
{
    ctx.require(QStringLiteral("bills.view"));
    if (!base::get_row(ctx, QStringLiteral("bills"), bill_id))
        throw ServiceError(QStringLiteral("بارنامه یافت نشد."));
    if (std::optional<QVariantMap> existing = get_by_bill(ctx, bill_id))
        return *existing;

    // Viewing an issued invoice is a read; issuing the first one writes a row.
    ctx.require_write(QStringLiteral("bills.edit"));
    const QString today = app::core::jalali::today();
    return ctx.db.write([&](Connection& c) {
        const qint64 number =
            c.scalar(QStringLiteral("SELECT COALESCE(MAX(invoice_no), 0) + 1 FROM invoices")).toLongLong();
        const qint64 id = base::insert_row(ctx, QStringLiteral("invoices"),
                                           {{QStringLiteral("bill_id"), bill_id},
                                            {QStringLiteral("invoice_no"), number},
                                            {QStringLiteral("date"), today}},
                                           QStringLiteral("invoice"), &c);
        return QVariantMap {{QStringLiteral("id"), id},
                            {QStringLiteral("bill_id"), bill_id},
                            {QStringLiteral("invoice_no"), number},
                            {QStringLiteral("date"), today}};
    });
}

std::optional<QVariantMap> get_by_bill(Context& ctx, qint64 bill_id)
{
    return ctx.db.fetchone(QStringLiteral("SELECT * FROM invoices WHERE bill_id = :b"),
                           {{QStringLiteral("b"), bill_id}});
}

}  // namespace app::services::invoices
