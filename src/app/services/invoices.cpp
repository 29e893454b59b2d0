#include "app/services/invoices.h"

#include "app/core/jalali.h"
#include "app/core/json.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace app::services::invoices {

using app::core::db::Connection;
using app::services::base::ServiceError;

QVariantMap issue(Context& ctx, qint64 bill_id, const QVariantMap& printed)
{
    // Whoever may view bills may print their invoices, so the read right
    // covers the row the first issue of a bill writes.
    ctx.require(QStringLiteral("bills.view"));
    if (!base::get_row(ctx, QStringLiteral("bills"), bill_id))
        throw ServiceError(QStringLiteral("بارنامه یافت نشد."));
    if (std::optional<QVariantMap> existing = get_by_bill(ctx, bill_id))
        return *existing;

    // Still a write: an account deactivated since its login issues no number.
    ctx.require_active();
    const QString today = app::core::jalali::today();
    return ctx.db.write([&](Connection& c) {
        const qint64 number =
            c.scalar(QStringLiteral("SELECT COALESCE(MAX(invoice_no), 0) + 1 FROM invoices")).toLongLong();
        QVariantMap row {{QStringLiteral("bill_id"), bill_id},
                         {QStringLiteral("invoice_no"), number},
                         {QStringLiteral("date"), today}};
        if (!printed.isEmpty())
            row.insert(QStringLiteral("printed"), app::core::json::dumps(printed));
        const qint64 id = base::insert_row(ctx, QStringLiteral("invoices"), row, QStringLiteral("invoice"), &c);
        return QVariantMap {{QStringLiteral("id"), id},
                            {QStringLiteral("bill_id"), bill_id},
                            {QStringLiteral("invoice_no"), number},
                            {QStringLiteral("date"), today},
                            {QStringLiteral("printed"), printed.isEmpty() ? QVariant() : QVariant(printed)}};
    });
}

std::optional<QVariantMap> get_by_bill(Context& ctx, qint64 bill_id)
{
    std::optional<QVariantMap> row =
        ctx.db.fetchone(QStringLiteral("SELECT * FROM invoices WHERE bill_id = :b"), {{QStringLiteral("b"), bill_id}});
    if (row) {
        // A stored text that is no JSON object counts as none: the invoice then
        // prints as computed now, like one issued before the figures were kept.
        const QString text = row->value(QStringLiteral("printed")).toString();
        const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
        row->insert(QStringLiteral("printed"), doc.isObject() ? QVariant(doc.object().toVariantMap()) : QVariant());
    }
    return row;
}

}  // namespace app::services::invoices
