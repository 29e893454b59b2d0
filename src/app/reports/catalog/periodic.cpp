/*
 * Builds the management report for a span of Jalali months, given by its first and last month. It
 * validates the span, loads the monthly series and the span's summary, and loads a second summary
 * for the equally long span just before, which feeds the growth notes. The blocks are then added
 * in reading order: headline figures, monthly trend, written analysis, income, costs, partners'
 * shares and, for users who may see debts, the largest open balances. The summary map is the
 * shared source: headline figures, totals row, date limits and partner split are all read from it.
 */
#include "app/reports/catalog/catalog.h"
#include "app/reports/catalog/cells.h"

#include "app/core/jalali.h"
#include "app/core/money.h"
#include "app/services/base/base.h"
#include "app/services/debts/debts.h"
#include "app/services/expenses/expenses.h"
#include "app/services/finance/finance.h"
#include "app/services/partners.h"

#include <algorithm>
#include <cmath>

namespace app::reports::catalog {

namespace engine = app::reports::engine;
namespace finance = app::services::finance;
namespace jalali = app::core::jalali;
namespace money = app::core::money;
using app::services::base::ServiceError;

namespace {

// The limit is inclusive: 36 months pass and 37 are refused. The error text in periodic spells the
// number out, so change both together.
constexpr int MOST_MONTHS = 36;

using cells::amount;

using app::services::base::text_of;

// Names the lengths 3, 6 and 12 as quarter, half-year and year; other lengths are written as a
// number, so 5 gives "5 ماهه". Only the count matters: three months that start in the middle of a
// quarter get the same quarterly label.
QString span_label(qsizetype n)
{
    switch (n) {
    case 3: return QStringLiteral("سه‌ماهه (فصلی)");
    case 6: return QStringLiteral("شش‌ماهه");
    case 12: return QStringLiteral("سالانه");
    default: return QString::number(n) + QStringLiteral(" ماهه");
    }
}

// The five largest open balances as the ledger stood at `date_to`, or today.
void top_debtors(Report& r, Context& ctx, const QString& date_to)
{
    r.section(QStringLiteral("بیشترین مانده مطالبات"));
    const QString today = jalali::today();
    // Takes the earlier of the two dates by comparing text, which relies on date strings whose
    // alphabetical order is their calendar order. A span that ends in the future is thereby cut
    // back to today.
    const QString as_of = std::min(date_to, today);
    QList<QVariantMap> balances;
    // The two sources return different types, so both branches reduce their rows to maps and a
    // single loop below builds the table. The branches must therefore offer the same keys:
    // driver_name, plate, count and remaining.
    if (as_of == today) {
        for (const QVariant& d : finance::_top_debtors(ctx, today, 5))
            balances.append(d.toMap());
    } else {
        // mid(0, 5) keeps the order by_driver returns and gives fewer rows when there are fewer
        // drivers.
        for (const auto& b : app::services::debts::by_driver(ctx, as_of).mid(0, 5))
            balances.append(b.to_map());
    }
    QList<QVariantList> debtors;
    for (const QVariantMap& d : balances)
        debtors.append({text_of(d.value(QStringLiteral("driver_name"))), text_of(d.value(QStringLiteral("plate"))),
                        amount(d, "count"), amount(d, "remaining")});
    engine::TableOptions top;
    top.widths = QList<double> {3, 2.4, 0.8, 2};
    top.aligns = QStringList {QStringLiteral("r"), QStringLiteral("r"), QStringLiteral("c"), QStringLiteral("l")};
    top.money_cols = {3};
    top.font_size = 8;
    r.table({QStringLiteral("راننده"), QStringLiteral("پلاک"), QStringLiteral("تعداد"), QStringLiteral("مانده")}, debtors,
            top);
}

}  // namespace

// Both end months belong to the span. Throws ServiceError for an empty or too long span, before
// the finance queries are run.
Report periodic(Context& ctx, int y1, int m1, int y2, int m2)
{
    ctx.require(QStringLiteral("reports.view"));
    const QList<jalali::YearMonth> months = jalali::months_between(y1, m1, y2, m2);
    // A start after the end gives no months. Stopping here also keeps n at 1 or more, which the
    // monthly average needs as its divisor.
    if (months.isEmpty())
        throw ServiceError(QStringLiteral("بازه زمانی نامعتبر است (ماه شروع بعد از ماه پایان است)."));
    if (months.size() > MOST_MONTHS)
        throw ServiceError(QStringLiteral("حداکثر بازه گزارش دوره‌ای ۳۶ ماه است."));
    const int n = int(months.size());

    const QList<QVariantMap> series = finance::monthly_series(ctx, y1, m1, y2, m2);
    const QVariantMap cur = finance::summary(ctx, y1, m1, y2, m2);
    // The comparison span has the same length and ends the month before this one starts. For
    // months 4 to 6 of a year n is 3, so it runs from month 4 - 3 = 1 to month 4 - 1 = 3 of that
    // year.
    const jalali::YearMonth prev_first = jalali::shift_month(y1, m1, -n);
    const jalali::YearMonth prev_last = jalali::shift_month(y1, m1, -1);
    const QVariantMap prev = finance::summary(ctx, prev_first.year, prev_first.month, prev_last.year, prev_last.month);
    // Short readers for the two summaries, c for the current span and p for the previous one, so
    // that paired figures are read by the same key.
    const auto c = [&](const char* key) { return amount(cur, key); };
    const auto p = [&](const char* key) { return amount(prev, key); };

    Report r(&ctx, QStringLiteral("گزارش مدیریتی ") + span_label(n), text_of(cur.value(QStringLiteral("label"))));

    const qint64 net = c("net_profit");
    // The average divides the span's net profit by its number of months and rounds half to even:
    // 100 over 3 months gives 33. Its colour follows the total net profit and not the rounded
    // average, so a small loss that rounds to 0 is still coloured as a loss.
    r.kpis({
        {QStringLiteral("درآمد شرکت"), c("revenue"), CHART_REV, _growth_note(c("revenue"), p("revenue"))},
        {QStringLiteral("هزینه‌ها و حقوق"), c("total_costs"), CHART_COST,
         _growth_note(c("total_costs"), p("total_costs"))},
        {QStringLiteral("سود خالص"), net, _color(net),
         QStringLiteral("حاشیه سود ") + money::fmt_pct(cur.value(QStringLiteral("margin")).toDouble())},
        {QStringLiteral("میانگین سود ماهانه"), money::round_half_even(double(net) / double(n)), _color(net),
         QString::number(n) + QStringLiteral(" ماه")},
        {QStringLiteral("کمیسیون کل"), c("commission_gross"), engine::ACCENT,
         QString::number(c("bills_count")) + QStringLiteral(" بارنامه")},
        {QStringLiteral("دریافتی صندوق"), c("collected"), engine::INK},
        {QStringLiteral("بدهی جدید رانندگان"), c("new_debts"), engine::WARN,
         QStringLiteral("وصول‌شده: ") + money::fmt_amount(c("debts_received"))},
        {QStringLiteral("مانده مطالبات پایان دوره"), c("outstanding_debts"), engine::BAD},
    });

    // ---- the monthly trend
    r.section(QStringLiteral("روند ماهانه"));
    QStringList names;
    engine::Series revenue {QStringLiteral("درآمد"), {}, CHART_REV};
    engine::Series costs {QStringLiteral("هزینه و حقوق"), {}, CHART_COST};
    engine::Series profit {QStringLiteral("سود خالص"), {}, CHART_PROFIT};
    QList<QVariantList> trend;
    // One pass fills the chart series and the table rows, which keeps them in the same month
    // order. The chart gets bare month names, so a span of 24 months shows each name twice, while
    // the table uses month_label.
    for (const QVariantMap& month : series) {
        names.append(jalali::month_name(month.value(QStringLiteral("month")).toInt()));
        revenue.values.append(double(amount(month, "revenue")));
        costs.values.append(double(amount(month, "total_costs")));
        profit.values.append(double(amount(month, "net_profit")));
        trend.append({text_of(month.value(QStringLiteral("month_label"))), amount(month, "commission_gross"),
                      amount(month, "revenue"), amount(month, "expenses"), amount(month, "payroll"),
                      amount(month, "net_profit"), money::fmt_pct(month.value(QStringLiteral("margin")).toDouble()),
                      amount(month, "outstanding_debts")});
    }
    r.columns_chart(names, {revenue, costs, profit}, 34);
    // The total row is the span's summary: its amounts are the sums of the month
    // rows, its margin the span's and its receivable the balance at its end.
    engine::TableOptions t;
    // The cells follow the column order of the trend rows. The margin is preformatted text, which
    // is why column 6 is left out of money_cols below.
    t.totals = QVariantList {QStringLiteral("جمع دوره"),
                             c("commission_gross"),
                             c("revenue"),
                             c("expenses"),
                             c("payroll"),
                             net,
                             money::fmt_pct(cur.value(QStringLiteral("margin")).toDouble()),
                             c("outstanding_debts")};
    t.aligns = QStringList {QStringLiteral("r"), QStringLiteral("l"), QStringLiteral("l"), QStringLiteral("l"),
                            QStringLiteral("l"), QStringLiteral("l"), QStringLiteral("c"), QStringLiteral("l")};
    t.money_cols = {1, 2, 3, 4, 5, 7};
    t.font_size = 7.8;
    t.sheet_name = QStringLiteral("روند ماهانه");
    r.table({QStringLiteral("ماه"), QStringLiteral("کمیسیون"), QStringLiteral("درآمد شرکت"), QStringLiteral("هزینه‌ها"),
             QStringLiteral("حقوق"), QStringLiteral("سود خالص"), QStringLiteral("حاشیه"), QStringLiteral("مطالبات")},
            trend, t);

    // ---- written analysis and the span before
    r.section(QStringLiteral("تحلیل عملکرد"));
    // At most the first three remarks are printed; a shorter list is printed whole.
    r.bullets(finance::analysis_text(series).mid(0, 3));
    // growth returns an empty optional when it has no rate to give, and the whole comparison note
    // is then left out.
    if (const std::optional<double> g = finance::growth(double(c("revenue")), double(p("revenue")))) {
        // The word for rise or fall carries the sign, so the percentage is printed as an absolute
        // value: -12 reads as a fall of 12. No change counts as a rise. The choice follows revenue
        // alone, even though the sentence also quotes net profit.
        const bool up = *g >= 0;
        r.note(QStringLiteral("در مقایسه با دوره مشابه قبل (") + text_of(prev.value(QStringLiteral("label")))
                   + QStringLiteral(")، درآمد ") + money::fmt_pct(std::abs(*g)) + QLatin1Char(' ')
                   + (up ? QStringLiteral("افزایش") : QStringLiteral("کاهش")) + QStringLiteral(" و سود خالص از ")
                   + money::fmt_amount(p("net_profit")) + QStringLiteral(" به ") + money::fmt_amount(net)
                   + QStringLiteral(" ریال رسیده است."),
               up ? QStringLiteral("good") : QStringLiteral("warn"));
    }

    // ---- income structure
    r.section(QStringLiteral("ساختار درآمد"));
    r.key_values(
        {
            {QStringLiteral("درآمد ناخالص"), c("commission_net")},
            {QStringLiteral("وجوه انتقالی"), c("terminal_share")},
            {QStringLiteral("کمیسیون شرکت"), c("company_revenue")},
            {QStringLiteral("درآمد متفرقه"), c("other_income")},
            {QStringLiteral("تخفیف"), c("discount"), engine::WARN},
            {QStringLiteral("جمع درآمد شرکت"), c("revenue"), engine::GOOD},
        },
        3);

    // ---- cost structure: every expense, pass-through included
    r.section(QStringLiteral("ساختار هزینه"));
    // The date limits are taken from the summary rather than worked out again from the months, so
    // the expense queries cover the same days as the figures above.
    const QString date_from = cur.value(QStringLiteral("date_from")).toString();
    const QString date_to = cur.value(QStringLiteral("date_to")).toString();
    // The total passed here is expenses_all, not the expenses figure of the trend table, because
    // these groups include pass-through costs.
    _expense_groups_table(r, app::services::expenses::by_group(ctx, date_from, date_to), c("expenses_all"),
                          QStringLiteral("۱۰۰٪"));
    // The finer split by category goes through _excel_sheet instead of r.table; its money column
    // is index 3, the amount.
    QList<QVariantList> by_category;
    for (const QVariantMap& cat : app::services::expenses::by_category(ctx, date_from, date_to))
        by_category.append({text_of(cat.value(QStringLiteral("group_name"))),
                            text_of(cat.value(QStringLiteral("category_name"))), amount(cat, "count"),
                            amount(cat, "amount")});
    _excel_sheet(r, QStringLiteral("هزینه به تفکیک"),
                 {QStringLiteral("گروه"), QStringLiteral("زیرگروه"), QStringLiteral("تعداد"), QStringLiteral("مبلغ")},
                 by_category, {3});

    // ---- partners
    r.section(QStringLiteral("سهم شرکا از سود دوره"));
    // The split is worked out from the summary already loaded, so the shares rest on the same
    // profit that is shown at the top. An empty items list means there are no partners to show,
    // and a muted sentence replaces the table.
    const QVariantMap split = app::services::partners::preview_of(ctx, cur);
    if (split.value(QStringLiteral("items")).toList().isEmpty())
        r.paragraph(QStringLiteral("شریکی تعریف نشده است."), engine::MUTED);
    else
        _partners_table(r, split, QStringLiteral("سهم از سود"), engine::TableOptions().font_size);

    // ---- the largest open balances, as the ledger stood at the span's end
    // (today's balances for a span that has not ended yet; for today the
    // dashboard's reading of the same first rows, without every balance).
    // They name drivers and amounts one by one: only for users of the ledger,
    // as on the dashboard.
    if (ctx.can(QStringLiteral("debts.view")))
        top_debtors(r, ctx, date_to);

    r.signatures();
    return r;
}

}  // namespace app::reports::catalog
