/*
 * Turns the debt receipts between two dates into a report. The caller's filters are narrowed into
 * the debts service's own filter, and one pass over the returned receipts yields the grand total,
 * a sum per payment method and the table rows. The same rows and total then feed both the Excel
 * sheet and the printed table, so the two can't drift apart.
 */
#include "app/reports/catalog/catalog.h"

#include "app/core/db/constants.h"
#include "app/services/base/base.h"
#include "app/services/debts/debts.h"

#include <QHash>

namespace app::reports::catalog {

namespace engine = app::reports::engine;
namespace debts = app::services::debts;

namespace {

using app::services::base::text_of;

// The amount bounds and `has_ar` are set only when their key is present, because 0 and false are
// real values there: reading a missing "amount_max" would give 0 and turn "no bound" into a bound
// of zero. The other two fields are read unconditionally, so a missing key leaves an empty string
// or 0.
debts::PaymentFilter payment_filter(const QVariantMap& f)
{
    debts::PaymentFilter pf;
    pf.cargo_kind = f.value(QStringLiteral("cargo_kind")).toString();
    if (f.contains(QStringLiteral("amount_min")))
        pf.amount_min = f.value(QStringLiteral("amount_min")).toLongLong();
    if (f.contains(QStringLiteral("amount_max")))
        pf.amount_max = f.value(QStringLiteral("amount_max")).toLongLong();
    if (f.contains(QStringLiteral("has_ar")))
        pf.has_ar = f.value(QStringLiteral("has_ar")).toBool();
    pf.branch_id = f.value(QStringLiteral("branch_id")).toLongLong();
    return pf;
}

}  // namespace

Report collections(Context& ctx, const QString& date_from, const QString& date_to, const QVariantMap& filters)
{
    ctx.require(QStringLiteral("debts.view"));
    const QVariantMap f = report_filters(filters);
    const QList<QVariantMap> receipts = debts::payments_between(ctx, date_from, date_to, payment_filter(f));
    Report r(&ctx, QStringLiteral("گزارش وصول مطالبات"),
             QStringLiteral("از ") + date_from + QStringLiteral(" تا ") + date_to + filters_caption(filters));

    const auto& methods = app::core::db::PAYMENT_METHODS();
    qint64 total = 0;
    // QHash has no dependable iteration order, so this list remembers the order in which the
    // methods first appear.
    QStringList method_order;
    QHash<QString, qint64> by_method;
    QList<QVariantList> rows;
    rows.reserve(receipts.size());
    for (const QVariantMap& p : receipts) {
        const qint64 amount = p.value(QStringLiteral("amount")).toLongLong();
        const QString method = text_of(p.value(QStringLiteral("method")));
        total += amount;
        // This test has to come before the addition below, since `by_method[method]` inserts a
        // missing key and the method would then never reach `method_order`.
        if (!by_method.contains(method))
            method_order.append(method);
        by_method[method] += amount;
        rows.append({text_of(p.value(QStringLiteral("date"))), text_of(p.value(QStringLiteral("driver_name"))),
                     text_of(p.value(QStringLiteral("plate"))), text_of(p.value(QStringLiteral("debt_date"))),
                     app::core::db::title_of(methods, method), amount});
    }

    QList<QVariantList> kpis {
        {QStringLiteral("جمع وصولی"), total, engine::GOOD},
        {QStringLiteral("تعداد دریافت"), qint64(receipts.size())},
    };
    // Shows the first two methods met in the receipts, not the two with the largest sums.
    // `first(n)` requires n to be within the list's size, hence the minimum: with one method it
    // takes 1, with no receipts 0.
    for (const QString& method : method_order.first(std::min<qsizetype>(2, method_order.size()))) {
        const QString title = app::core::db::title_of(methods, method);
        kpis.append({title.isEmpty() ? method : title, by_method.value(method)});
    }
    r.kpis(kpis);

    const QStringList headers {QStringLiteral("تاریخ"),      QStringLiteral("راننده"), QStringLiteral("پلاک"),
                               QStringLiteral("تاریخ بدهی"), QStringLiteral("روش"),    QStringLiteral("مبلغ")};
    // Six cells to match the six headers; the amount is column 5, counted from zero, as in the
    // money columns below.
    const QVariantList totals {QStringLiteral("جمع"), QString(), QString(), QString(), QString(), total};
    // The totals row is joined to a temporary copy, so `rows` stays without it and the printed
    // table, which gets its totals through the options, doesn't show them twice.
    _excel_sheet(r, QStringLiteral("وصولی‌ها"), headers, rows + QList<QVariantList> {totals}, {5}, true);
    engine::TableOptions o;
    o.totals = totals;
    o.aligns = QStringList {QStringLiteral("c"), QStringLiteral("r"), QStringLiteral("r"),
                            QStringLiteral("c"), QStringLiteral("c"), QStringLiteral("l")};
    o.money_cols = {5};
    o.font_size = 8;
    r.table(headers, _cap(r, rows, 38, QStringLiteral("دریافت")), o);
    r.signatures();
    return r;
}

}  // namespace app::reports::catalog
