/*
 * Builds the expenses report of a date range: headline figures, bars per group, a summary per
 * category and a listing of the single documents. The list, the groups and the categories come
 * from three separate service calls over the same two dates. The total and the count are taken
 * once from the document list and reused as the totals of the tables, so the summary rows add up
 * to their total only while the three calls select the same documents.
 */
#include "app/reports/catalog/catalog.h"

#include "app/core/money.h"
#include "app/services/base/base.h"
#include "app/services/expenses/expenses.h"

#include <algorithm>

namespace app::reports::catalog {

namespace engine = app::reports::engine;
namespace expenses = app::services::expenses;

namespace {

using app::services::base::text_of;

}  // namespace

Report expenses_report(Context& ctx, const QString& date_from, const QString& date_to)
{
    // The right is required first, so nothing is read for a user without it.
    ctx.require(QStringLiteral("expenses.view"));
    // Kept as a local, non-const list because it is sorted in place further down, after the totals
    // have been taken.
    QList<QVariantMap> docs = app::core::db::to_maps(expenses::list_expenses(ctx, date_from, date_to));
    qint64 total = 0;
    for (const QVariantMap& e : docs)
        total += e.value(QStringLiteral("amount")).toLongLong();
    const qint64 count = docs.size();
    Report r(&ctx, QStringLiteral("گزارش هزینه‌ها"), QStringLiteral("از ") + date_from + QStringLiteral(" تا ") + date_to);

    const QList<QVariantMap> groups = expenses::by_group(ctx, date_from, date_to);
    // QList::value(0) gives an empty map when there are no groups, so no bounds check is needed
    // here. The first group is presented as the largest, which relies on by_group returning the
    // highest amount first.
    const QVariantMap top = groups.value(0);
    // The zero check avoids dividing by zero in an empty range. Ties go to the even number: a
    // total of 5 over 2 documents is 2.5 and gives 2, while 7 over 2 is 3.5 and gives 4.
    const qint64 average = count == 0 ? 0 : app::core::money::round_half_even(double(total) / double(count));
    r.kpis({
        {QStringLiteral("جمع هزینه‌ها"), total, engine::BAD},
        {QStringLiteral("تعداد اسناد"), count},
        {QStringLiteral("بیشترین گروه"),
         groups.isEmpty() ? QStringLiteral("—") : text_of(top.value(QStringLiteral("group_name"))), engine::INK,
         groups.isEmpty() ? QString() : app::core::money::fmt_amount(top.value(QStringLiteral("amount")).toLongLong())},
        {QStringLiteral("میانگین هر سند"), average},
    });

    r.section(QStringLiteral("به تفکیک گروه"));
    QList<std::pair<QVariant, QVariant>> bars;
    for (const QVariantMap& g : groups)
        bars.append({g.value(QStringLiteral("group_name")), g.value(QStringLiteral("amount")).toLongLong()});
    r.bars(bars, CHART_COST);

    QList<QVariantList> summary;
    for (const QVariantMap& c : expenses::by_category(ctx, date_from, date_to))
        summary.append({text_of(c.value(QStringLiteral("group_name"))), text_of(c.value(QStringLiteral("category_name"))),
                        c.value(QStringLiteral("count")).toLongLong(), c.value(QStringLiteral("amount")).toLongLong()});
    engine::TableOptions s;
    // Totals are matched to columns by position. The empty text holds the place of the category
    // column, so the count lands in column 2 and the total in column 3.
    s.totals = QVariantList {QStringLiteral("جمع"), QString(), count, total};
    s.widths = QList<double> {3, 3, 1, 2};
    s.aligns = QStringList {QStringLiteral("r"), QStringLiteral("r"), QStringLiteral("c"), QStringLiteral("l")};
    s.money_cols = {3};
    s.sheet_name = QStringLiteral("خلاصه");
    r.table({QStringLiteral("گروه"), QStringLiteral("زیرگروه"), QStringLiteral("تعداد"), QStringLiteral("مبلغ")}, summary,
            s);

    r.section(QStringLiteral("ریز هزینه‌ها"));
    // Dates ascend; documents of one date keep the service's order (newest id first).
    std::stable_sort(docs.begin(), docs.end(), [](const QVariantMap& a, const QVariantMap& b) {
        // Dates are compared as text, which gives calendar order only for year-first dates padded
        // with zeros. "1403/02/09" sorts before "1403/11/01", but "1403/2/9" would sort after it.
        return a.value(QStringLiteral("date")).toString() < b.value(QStringLiteral("date")).toString();
    });
    QList<QVariantList> lines;
    lines.reserve(docs.size());
    for (const QVariantMap& e : docs)
        lines.append({text_of(e.value(QStringLiteral("date"))), text_of(e.value(QStringLiteral("category_full"))),
                      text_of(e.value(QStringLiteral("description"))), text_of(e.value(QStringLiteral("payee"))),
                      text_of(e.value(QStringLiteral("method_label"))), e.value(QStringLiteral("amount")).toLongLong()});
    engine::TableOptions d;
    // The four empty texts stand for category, description, payee and method, which puts the total
    // under the amounts in column 5.
    d.totals = QVariantList {QStringLiteral("جمع"), QString(), QString(), QString(), QString(), total};
    d.aligns = QStringList {QStringLiteral("c"), QStringLiteral("r"), QStringLiteral("r"),
                            QStringLiteral("r"), QStringLiteral("c"), QStringLiteral("l")};
    d.money_cols = {5};
    d.font_size = 7.8;
    d.sheet_name = QStringLiteral("ریز هزینه‌ها");
    r.table({QStringLiteral("تاریخ"), QStringLiteral("دسته"), QStringLiteral("شرح"), QStringLiteral("دریافت‌کننده"),
             QStringLiteral("روش"), QStringLiteral("مبلغ")},
            lines, d);
    r.signatures();
    return r;
}

}  // namespace app::reports::catalog
