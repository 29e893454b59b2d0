/*
 * Builds the minutes of one recorded profit distribution: the period's figures, a table with each
 * partner's share, the distributable amount in words and the partners' signature block. The
 * distribution is picked by id from the partners service's list and its item rows are then fetched
 * separately. The loop over those rows fills the table and also gathers the sum and the names that
 * the later blocks use.
 */
#include "app/reports/catalog/catalog.h"

#include "app/core/money.h"
#include "app/reports/catalog/cells.h"
#include "app/services/base/base.h"
#include "app/services/partners.h"

namespace app::reports::catalog {

namespace engine = app::reports::engine;
using app::services::base::ServiceError;

// Throws ServiceError when no distribution has the given id.
Report profit_distribution(Context& ctx, qint64 did)
{
    ctx.require(QStringLiteral("partners.view"));
    QVariantMap dist;
    // The map stays empty unless a row matches, and that emptiness is the not-found test after the
    // loop.
    for (const QVariantMap& row : app::services::partners::list_distributions(ctx)) {
        if (row.value(QStringLiteral("id")).toLongLong() == did) {
            dist = row;
            break;
        }
    }
    if (dist.isEmpty())
        throw ServiceError(QStringLiteral("تقسیم سود یافت نشد."));
    const QList<QVariantMap> items = app::services::partners::distribution_items(ctx, did);

    // Reads dist by reference through the shared whole-number helper, so the lambda is defined
    // after dist has its final value.
    const auto amount = [&](const char* key) { return cells::whole(dist.value(QLatin1String(key))); };
    Report r(&ctx, QStringLiteral("صورتجلسه تقسیم سود"), dist.value(QStringLiteral("period")).toString());
    const qint64 net = amount("net_profit");
    // The cost figure adds expenses and payroll, as its title says; the reserve percentage is only
    // a note under the distributable amount.
    r.kpis({
        {QStringLiteral("درآمد دوره"), amount("revenue"), CHART_REV},
        {QStringLiteral("هزینه‌ها و حقوق"), amount("expenses") + amount("payroll"), CHART_COST},
        {QStringLiteral("سود خالص"), net, _color(double(net))},
        {QStringLiteral("قابل تقسیم"), amount("distributable"), engine::GOOD,
         QStringLiteral("اندوخته ") + cells::general(dist.value(QStringLiteral("reserve_percent")).toDouble())
             + QStringLiteral("٪")},
    });

    QList<QVariantList> rows;
    qint64 total = 0;
    QStringList names;
    // The total is summed from the shares as printed, so the last table row adds up to the column
    // above it. A share without a payment date is shown as unpaid.
    for (const QVariantMap& item : items) {
        const qint64 share = cells::whole(item.value(QStringLiteral("amount")));
        total += share;
        const QString name = item.value(QStringLiteral("full_name")).toString();
        names.append(name);
        rows.append({name, cells::general(item.value(QStringLiteral("share_percent")).toDouble()) + QStringLiteral("٪"),
                     share, cells::text_or(item.value(QStringLiteral("paid_date")), QStringLiteral("پرداخت نشده"))});
    }
    engine::TableOptions o;
    // Percentages are text and stay unsummed; the empty cells keep the total under column 2, the
    // share amount.
    o.totals = QVariantList {QStringLiteral("جمع"), QString(), total, QString()};
    o.money_cols = {2};
    o.aligns = QStringList {QStringLiteral("r"), QStringLiteral("c"), QStringLiteral("l"), QStringLiteral("c")};
    o.sheet_name = QStringLiteral("تقسیم سود");
    r.table({QStringLiteral("شریک"), QStringLiteral("درصد سهم"), QStringLiteral("مبلغ سهم"), QStringLiteral("تاریخ پرداخت")},
            rows, o);

    r.paragraph(QStringLiteral("مبلغ قابل تقسیم: ") + app::core::money::to_words(amount("distributable"))
                    + QStringLiteral(" ریال"),
                engine::INK, 9.5, true);
    // The partners sign the minutes themselves, whatever the company's signature settings.
    if (!names.isEmpty())
        r.items.emplace_back(engine::Sign {names.mid(0, 5)});
    return r;
}

}  // namespace app::reports::catalog
