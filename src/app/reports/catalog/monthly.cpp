/*
 * Assembles one month's financial report by filling a single Report section by section and
 * returning it. The figures come from two summaries, the month and the one before it, both taken
 * from one series. The small formatters turn a pair of those figures into a growth text, and the
 * table builders lay out expense groups and partner shares. The current summary also supplies the
 * date range for the expense, missing-day and cash-sheet queries, so they cover the same period as
 * the totals.
 */
#include "app/reports/catalog/catalog.h"

#include "app/core/jalali.h"
#include "app/core/money.h"
#include "app/reports/catalog/cells.h"
#include "app/services/base/base.h"
#include "app/services/daily/daily.h"
#include "app/services/expenses/expenses.h"
#include "app/services/finance/finance.h"
#include "app/services/partners.h"

#include <cmath>

namespace app::reports::catalog {

namespace engine = app::reports::engine;
namespace finance = app::services::finance;
namespace jalali = app::core::jalali;
namespace money = app::core::money;

namespace {

using cells::amount;

using app::services::base::text_of;

}  // namespace

// Growth text for a KPI tile. The arrow carries the direction and std::abs drops the sign, so a
// fall reads as ▼ plus a positive percentage. Zero growth takes the ▲ branch.
QString _growth_note(double cur, double prev)
{
    const std::optional<double> g = finance::growth(cur, prev);
    // When growth yields no value the note is an empty string, so the tile shows its amount with
    // no comparison.
    if (!g)
        return {};
    return (*g >= 0 ? QStringLiteral("▲ ") : QStringLiteral("▼ ")) + money::fmt_pct(std::abs(*g))
           + QStringLiteral(" نسبت به دوره قبل");
}

// Table-cell counterpart of _growth_note: a leading sign in place of the arrow and no trailing
// words. The argument order is current first, previous second; swapping them would turn a rise
// into a fall.
QString _pct_change(double cur, double prev)
{
    const std::optional<double> g = finance::growth(cur, prev);
    // A dash keeps "no comparison possible" distinct from a real zero change, which prints with a
    // plus sign.
    if (!g)
        return QStringLiteral("—");
    // The minus is written here as its own character, so the number must be passed as an absolute
    // value or the cell would carry two signs.
    return (*g >= 0 ? QStringLiteral("+") : QStringLiteral("−")) + money::fmt_pct(std::abs(*g));
}

// Adds the expense table to rep. The money total and its percentage are given by the caller, while
// the count in the totals row is added up here from the groups, so with no groups the count is 0
// and total is still printed as passed.
void _expense_groups_table(Report& rep, const QList<QVariantMap>& groups, qint64 total, const QString& percent_total)
{
    QList<QVariantList> rows;
    qint64 count = 0;
    for (const QVariantMap& g : groups) {
        rows.append({text_of(g.value(QStringLiteral("group_name"))), amount(g, "count"), amount(g, "amount"),
                     money::fmt_pct(g.value(QStringLiteral("percent")).toDouble())});
        count += amount(g, "count");
    }
    engine::TableOptions o;
    // The totals row, widths, alignments and money_cols all match the four headers by position.
    // Inserting a column means changing each of them together; money_cols is zero-based, so 2 is
    // the amount column.
    o.totals = QVariantList {QStringLiteral("جمع هزینه‌ها"), count, total, percent_total};
    o.widths = QList<double> {4, 1, 2, 1.2};
    o.aligns = QStringList {QStringLiteral("r"), QStringLiteral("c"), QStringLiteral("l"), QStringLiteral("c")};
    o.money_cols = {2};
    o.font_size = 8;
    o.sheet_name = QStringLiteral("هزینه‌ها");
    rep.table({QStringLiteral("گروه هزینه"), QStringLiteral("تعداد"), QStringLiteral("مبلغ"), QStringLiteral("سهم از کل")},
              rows, o);
}

// Adds the partner table to rep; partner_shares uses it too. split must carry "items", each with
// full_name, share_percent and amount, plus a "total_percent". The amount header and font size are
// parameters because the two reports differ in them.
void _partners_table(Report& rep, const QVariantMap& split, const QString& amount_header, double font_size)
{
    QList<QVariantList> rows;
    qint64 sum = 0;
    for (const QVariant& v : split.value(QStringLiteral("items")).toList()) {
        const QVariantMap item = v.toMap();
        rows.append({text_of(item.value(QStringLiteral("full_name"))),
                     cells::general(item.value(QStringLiteral("share_percent")).toDouble()) + QStringLiteral("٪"),
                     amount(item, "amount")});
        // The amount in the totals row is summed from the listed items, so it agrees with the
        // rows: 600 and 400 give 1000. The percentage total is not summed but read from split.
        sum += amount(item, "amount");
    }
    engine::TableOptions o;
    o.totals = QVariantList {QStringLiteral("جمع"),
                             cells::general(split.value(QStringLiteral("total_percent")).toDouble()) + QStringLiteral("٪"),
                             sum};
    o.widths = QList<double> {3, 1, 2};
    o.aligns = QStringList {QStringLiteral("r"), QStringLiteral("c"), QStringLiteral("l")};
    o.money_cols = {2};
    o.font_size = font_size;
    o.sheet_name = QStringLiteral("سهم شرکا");
    rep.table({QStringLiteral("شریک"), QStringLiteral("درصد سهم"), amount_header}, rows, o);
}

// Builds the report for month m of year y. Each figure is read by key from the current or previous
// summary, so the tiles, tables and comparison quote the same numbers wherever a key is repeated.
Report monthly(Context& ctx, int y, int m)
{
    // Checked before anything is read, so a user without this permission causes no queries for the
    // report.
    ctx.require(QStringLiteral("reports.view"));
    // The month and the month before as one series: their summaries, and the
    // analysis of the two, from one pass over the ledger.
    const jalali::YearMonth before = jalali::shift_month(y, m, -1);
    const QList<QVariantMap> series = finance::monthly_series(ctx, before.year, before.month, y, m);
    // The series runs from the earlier month to the requested one, so index 1 is the current month
    // and index 0 the previous. Both entries must exist, since at() does not tolerate an index out
    // of range.
    const QVariantMap cur = finance::summary_of(series.at(1));
    const QVariantMap prev = finance::summary_of(series.at(0));
    const QString date_from = cur.value(QStringLiteral("date_from")).toString();
    const QString date_to = cur.value(QStringLiteral("date_to")).toString();
    // Short readers for the current (c) and previous (p) summary. They capture the maps by
    // reference and are used only inside this function, while both maps are alive.
    const auto c = [&](const char* key) { return amount(cur, key); };
    const auto p = [&](const char* key) { return amount(prev, key); };

    Report r(&ctx, QStringLiteral("گزارش جامع مالی ماهانه"), jalali::year_month_label(y, m));

    const qint64 net = c("net_profit");
    const QString margin = money::fmt_pct(cur.value(QStringLiteral("margin")).toDouble());
    // Each tile is title, value, colour and note. The first two compare with the previous month,
    // net profit shows the margin instead, and outstanding debts turn to the BAD colour only when
    // they are not zero.
    r.kpis({
        {QStringLiteral("درآمد شرکت"), c("revenue"), CHART_REV, _growth_note(c("revenue"), p("revenue"))},
        {QStringLiteral("هزینه‌ها و حقوق"), c("total_costs"), CHART_COST,
         _growth_note(c("total_costs"), p("total_costs"))},
        {QStringLiteral("سود خالص"), net, _color(net), QStringLiteral("حاشیه سود ") + margin},
        {QStringLiteral("مانده مطالبات"), c("outstanding_debts"),
         c("outstanding_debts") != 0 ? engine::BAD : engine::INK,
         QStringLiteral("در پایان ") + jalali::month_name(m)},
    });

    // ---- 1. income
    r.section(QStringLiteral("۱. درآمد"), QStringLiteral("ارقام به ریال"));
    // Explains the passed-on funds row. With a non-zero bills_commission it spells out the
    // terminal, insurance and fixed-fee amounts; otherwise there is no breakdown to quote and it
    // only names the kinds of funds.
    const QString passed_on =
        c("bills_commission") != 0
            ? QStringLiteral("پایانه ") + money::fmt_amount(c("bills_terminal_share")) + QStringLiteral(" | بیمه ")
                  + money::fmt_amount(c("bills_insurance")) + QStringLiteral(" | بیمه ثابت و مالیات ")
                  + money::fmt_amount(c("bills_fixed_fees"))
            : QStringLiteral("پایانه، بیمه تکمیلی، بیمه ثابت و مالیات");
    engine::TableOptions income;
    // The total is the summary's revenue, not a sum over the rows: the company_revenue row is
    // itself a subtotal, so adding up the column would count amounts twice.
    income.totals = QVariantList {QStringLiteral("جمع درآمد شرکت"), c("revenue"), QString()};
    income.widths = QList<double> {3, 2, 3.4};
    income.aligns = QStringList {QStringLiteral("r"), QStringLiteral("l"), QStringLiteral("r")};
    income.money_cols = {1};
    income.font_size = 8;
    income.sheet_name = QStringLiteral("درآمد");
    // Deductions are entered with their sign so the column reads as a calculation. Extra received
    // of 300 against a discount of 500 shows as -200, with both parts in the explanation column.
    r.table({QStringLiteral("شرح"), QStringLiteral("مبلغ"), QStringLiteral("توضیح")},
            {
                {QStringLiteral("درآمد ناخالص (پرداختی رانندگان)"), c("commission_gross"),
                 QString::number(c("days_recorded")) + QStringLiteral(" روز صندوق | ")
                     + QString::number(c("bills_count")) + QStringLiteral(" بارنامه")},
                {QStringLiteral("کسر: تخفیف | اضافه: اضافه دریافت"), c("extra_received") - c("discount"),
                 QStringLiteral("تخفیف ") + money::fmt_amount(c("discount")) + QStringLiteral(" | اضافه دریافت ")
                     + money::fmt_amount(c("extra_received"))},
                {QStringLiteral("کسر: وجوه انتقالی"), -c("terminal_share"), passed_on},
                {QStringLiteral("درآمد اصلی شرکت (کمیسیون)"), c("company_revenue"), QString()},
                {QStringLiteral("درآمدهای متفرقه"), c("other_income"), QString()},
            },
            income);

    // ---- 2. costs and payroll
    r.section(QStringLiteral("۲. هزینه‌ها و حقوق"));
    const QList<QVariantMap> groups = app::services::expenses::by_group(ctx, date_from, date_to);
    // The foot shows expenses_all, which includes pass-through payments; these are taken off in
    // the pairs below. Without groups the percentage is left blank, since 100% of an empty table
    // would mislead.
    _expense_groups_table(r, groups, c("expenses_all"), groups.isEmpty() ? QString() : QStringLiteral("۱۰۰٪"));

    QList<QVariantList> cost_pairs;
    // The pass-through deduction and the resulting effective expense are useful only as a pair, so
    // both are left out when nothing was passed through.
    if (c("expenses_pass_through") != 0) {
        cost_pairs.append({QStringLiteral("کسر: وجوه انتقالی پرداختی"), -c("expenses_pass_through")});
        cost_pairs.append({QStringLiteral("هزینه مؤثر در سود"), c("expenses"), engine::BAD});
    }
    cost_pairs.append({QStringLiteral("حقوق ناخالص"), c("payroll")});
    cost_pairs.append({QStringLiteral("خالص پرداختی کارکنان"), c("payroll_net")});
    cost_pairs.append({QStringLiteral("تعداد فیش حقوق"), QString::number(c("payroll_count")) + QStringLiteral(" نفر")});
    cost_pairs.append({QStringLiteral("جمع هزینه و حقوق"), c("total_costs"), engine::BAD});
    r.key_values(cost_pairs, 3);

    // ---- 3. profit, cash desk and receivables
    r.section(QStringLiteral("۳. سود، صندوق و مطالبات"));
    // A third element in a pair sets the colour of its value. Costs are negated here, unlike in
    // the tiles, so that revenue, costs and net profit read as a subtraction.
    r.key_values(
        {
            {QStringLiteral("درآمد شرکت"), c("revenue")},
            {QStringLiteral("هزینه و حقوق"), -c("total_costs")},
            {QStringLiteral("سود (زیان) خالص ماه"), net, _color(net)},
            {QStringLiteral("حاشیه سود"), margin},
            {QStringLiteral("کارتخوان"), c("card_total")},
            {QStringLiteral("نقد"), c("cash_total")},
            {QStringLiteral("کارت به کارت"), c("card_to_card")},
            {QStringLiteral("جمع دریافتی صندوق"), c("collected"), engine::ACCENT},
            {QStringLiteral("بدهی جدید رانندگان"), c("new_debts"), engine::WARN},
            {QStringLiteral("دریافت بدهی‌ها"), c("debts_received"), engine::GOOD},
            {QStringLiteral("مانده مطالبات"), c("outstanding_debts"), engine::BAD},
            {QStringLiteral("مغایرت صندوق"), c("cash_variance"), c("cash_variance") != 0 ? engine::BAD : engine::GOOD},
        },
        4);

    // The partners' split of this month's profit; a refusal of the split
    // leaves the table out, the rest of the report stands.
    std::optional<QVariantMap> split;
    // Only ServiceError is caught, so split stays empty on a refusal while any other exception
    // still leaves the function. The current summary is handed over, so the split is based on the
    // figures shown above.
    try {
        split = app::services::partners::preview_of(ctx, cur);
    } catch (const app::services::base::ServiceError&) {
    }
    if (split && !split->value(QStringLiteral("items")).toList().isEmpty())
        _partners_table(r, *split, QStringLiteral("سهم از سود خالص"), 8);

    // ---- 4. against the previous month
    r.section(QStringLiteral("۴. مقایسه با ماه قبل"));
    QList<QVariantList> compare;
    // Columns run previous then current, while _pct_change takes current then previous. The order
    // in this list is the row order, and each key is looked up in both summaries.
    for (const auto& [label, key] : std::initializer_list<std::pair<QString, const char*>> {
             {QStringLiteral("درآمد شرکت"), "revenue"},
             {QStringLiteral("درآمد ناخالص"), "commission_gross"},
             {QStringLiteral("هزینه‌ها"), "expenses"},
             {QStringLiteral("حقوق"), "payroll"},
             {QStringLiteral("سود خالص"), "net_profit"},
             {QStringLiteral("دریافتی صندوق"), "collected"},
             {QStringLiteral("مانده مطالبات"), "outstanding_debts"},
         })
        compare.append({label, p(key), c(key), _pct_change(c(key), p(key))});
    engine::TableOptions cmp;
    cmp.widths = QList<double> {2.5, 2, 2, 1.2};
    cmp.aligns = QStringList {QStringLiteral("r"), QStringLiteral("l"), QStringLiteral("l"), QStringLiteral("c")};
    cmp.money_cols = {1, 2};
    cmp.font_size = 8;
    cmp.sheet_name = QStringLiteral("مقایسه");
    r.table({QStringLiteral("شاخص"), jalali::year_month_label(before.year, before.month), jalali::year_month_label(y, m),
             QStringLiteral("تغییر")},
            compare, cmp);

    // mid caps the analysis at three lines and returns fewer when there are fewer.
    r.bullets(finance::analysis_text(series).mid(0, 3));

    const QStringList missing = app::services::daily::missing_days(ctx, date_from, date_to);
    if (!missing.isEmpty()) {
        QStringList shown;
        // Only the first 12 days are listed, but the count in the note is the full one: 15 missing
        // days read as 15 with 12 dates. mid(5) drops the year and its separator, so 1403/05/12
        // becomes 05/12.
        for (const QString& day : missing.mid(0, 12))
            shown.append(day.mid(5));
        r.note(QStringLiteral("صندوق ") + QString::number(missing.size()) + QStringLiteral(" روز کاری ثبت نشده است: ")
                   + shown.join(QStringLiteral("، ")),
               QStringLiteral("warn"));
    }

    // The month's cash sheets go to the workbook only; a user who may not
    // see the cash sheets still gets the rest of the report.
    if (ctx.can(QStringLiteral("daily.view"))) {
        // Guarded by can rather than require, because a missing permission should skip this part
        // and not abort the report.
        const QList<QVariantMap> sheets = app::services::daily::list_sheets(ctx, date_from, date_to);
        if (!sheets.isEmpty())
            _daily_sheet_excel(r, sheets);
    }

    r.signatures();
    return r;
}

}  // namespace app::reports::catalog
