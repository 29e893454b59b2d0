/*
 * Builds the financial statements for a span of Jalali months: a profit and loss table for the
 * period, then a balance sheet as at its last day. financial_statements checks the permission,
 * fetches the period summary once and passes it on; income_statement reads most of its figures
 * from it, while balance_sheet gets just the outstanding debts and works out the rest from
 * cumulative queries and the finance history. Both append to one Report, so the order of the calls
 * is the reading order of the page. The amounts are handled as qint64 rials, and costs are negated
 * where the rows are built.
 */
#include "app/reports/catalog/catalog.h"

#include "app/core/jalali.h"
#include "app/core/money.h"
#include "app/reports/catalog/cells.h"
#include "app/services/base/base.h"
#include "app/services/expenses/expenses.h"
#include "app/services/finance/finance.h"

#include <cmath>

namespace app::reports::catalog {

namespace engine = app::reports::engine;
using cells::whole;

namespace {

const QString AMOUNT_HEADER = QStringLiteral("مبلغ (ریال)");

qint64 scalar_amount(Context& ctx, const QString& sql, const app::core::db::Params& params)
{
    // SUM over no matching rows is NULL in SQL, not 0, so the scalar goes through whole instead of
    // being read as a number directly.
    return whole(ctx.db.scalar(sql, params));
}

// What came into the cash by the daily sheets up to the end of `as_of`, less
// every expense and the net pay of every month up to that of `as_of` (whatever
// its paid date). Other incomes and the capital do not pass the sheets.
qint64 _fund_balance(Context& ctx, const QString& as_of)
{
    // Each column is coalesced by itself because NULL in one term makes the whole expression NULL,
    // and SUM would then skip that day. A sheet with card_total 500 and cash_total NULL would lose
    // its 500. The date test compares text, which works for zero-padded year/month/day dates.
    const qint64 receipts = scalar_amount(
        ctx,
        QStringLiteral("SELECT SUM(COALESCE(card_total, 0) + COALESCE(cash_total, 0) - COALESCE(card_swap_prev, 0)"
                       " + COALESCE(card_to_card, 0)) FROM daily_sheets WHERE date <= :t"),
        {{QStringLiteral("t"), as_of}});
    const qint64 spent = app::services::expenses::total(ctx, QStringLiteral("1300/01/01"), as_of, false);
    // Builds the same year * 100 + month key as the query: "1403/05/31" gives 1403 * 100 + 5 =
    // 140305. It depends on the fixed-width form of the date; "1403/5/31" would cut out "5/",
    // which reads as 0, and the key would be 140300.
    const qint64 ym = as_of.left(4).toLongLong() * 100 + as_of.mid(5, 2).toLongLong();
    const qint64 salaries = scalar_amount(ctx, QStringLiteral("SELECT SUM(net) FROM payroll WHERE year * 100 + month <= :ym"),
                                          {{QStringLiteral("ym"), ym}});
    return receipts - spent - salaries;
}

// The terminal share, insurance and fixed fees collected on the bills up to
// `as_of` (`collected`), less what was paid out of them: the expenses up to
// `as_of` whose category does not count in profit. Without the payouts the
// liability would stay at the whole collected sum and the balance sheet drift
// by each payout.
qint64 _passthrough_total(Context& ctx, const QString& as_of, qint64 collected)
{
    // The LEFT JOIN keeps expenses that have no category, and IS NOT 1 is true for the NULL they
    // get in c.in_profit. With <> 1 the comparison would be NULL and those expenses would drop out
    // of the payouts.
    const qint64 paid_out = scalar_amount(
        ctx,
        QStringLiteral("SELECT SUM(e.amount) FROM expenses e LEFT JOIN expense_categories c ON c.id = e.category_id"
                       " WHERE e.date <= :t AND c.in_profit IS NOT 1"),
        {{QStringLiteral("t"), as_of}});
    // Goes negative when more was paid out than collected; the balance sheet then shows a negative
    // liability.
    return collected - paid_out;
}

// The setting cut toward zero; anything that is not a usable number counts 0.
qint64 initial_capital(Context& ctx)
{
    const double v = ctx.db.get_float(QStringLiteral("initial_capital"), 0.0);
    // The limit lies just under the largest qint64 (about 9.22e18). Converting NaN, an infinity or
    // a larger double to qint64 is undefined in C++, so these must be caught before the cast.
    if (!std::isfinite(v) || std::fabs(v) >= 9.0e18)
        return 0;
    return qint64(std::trunc(v));
}

// Puts figures of the summary s next to expense groups queried afresh for range, so both must
// cover the same months or the rows will not lead to the net profit in the footer.
void income_statement(Report& r, Context& ctx, const QVariantMap& s, const app::core::jalali::Period& range,
                      const QString& label)
{
    // A misspelt key raises no error: QVariantMap::value returns an invalid QVariant for a key
    // that is absent.
    const auto amount = [&](const char* key) { return whole(s.value(QLatin1String(key))); };
    r.section(QStringLiteral("صورت سود و زیان"), QStringLiteral("دوره ") + label + QStringLiteral(" (") + range.first
                                                     + QStringLiteral(" تا ") + range.last
                                                     + QStringLiteral(") — واحد: ریال"));

    QList<QVariantList> rows {
        {QStringLiteral("کمیسیون شرکت (درآمد اصلی)"), amount("company_revenue")},
        {QStringLiteral("درآمدهای متفرقه"), amount("other_income")},
        {QStringLiteral("جمع درآمد"), amount("revenue")},
    };
    qint64 non_operating = 0;
    for (const QVariantMap& g : app::services::expenses::by_group(ctx, range.first, range.last)) {
        const qint64 operating = whole(g.value(QStringLiteral("operating")));
        // The part of a group that does not count in profit is gathered for the note below. A
        // group with amount 500 and operating 300 adds 200 here and prints a row of -300; one with
        // operating 0 gets no row, yet its whole amount still reaches the note.
        non_operating += whole(g.value(QStringLiteral("amount"))) - operating;
        if (operating != 0)
            rows.append({QStringLiteral("هزینه — ") + cells::text_or(g.value(QStringLiteral("group_name"))), -operating});
    }
    rows.append({QStringLiteral("حقوق و دستمزد (ناخالص)"), -amount("payroll")});
    engine::TableOptions o;
    // The footer is the summary's net profit, not a sum of the rows. Adding up the column would
    // count income twice, since the third row is already a total.
    o.totals = QVariantList {QStringLiteral("سود (زیان) خالص دوره"), amount("net_profit")};
    o.money_cols = {1};
    o.aligns = QStringList {QStringLiteral("r"), QStringLiteral("l")};
    o.widths = QList<double> {3, 1.5};
    // Naming the sheet makes Report::table write the Excel copy as well; balance_table leaves the
    // name empty because balance_sheet writes one joint sheet itself.
    o.sheet_name = QStringLiteral("سود و زیان");
    r.table({QStringLiteral("شرح"), AMOUNT_HEADER}, rows, o);

    const qint64 net = amount("net_profit");
    r.kpis({
        {QStringLiteral("جمع درآمد"), amount("revenue"), CHART_REV},
        {QStringLiteral("جمع هزینه و حقوق"), amount("total_costs"), CHART_COST},
        {QStringLiteral("سود (زیان) خالص"), net, _color(double(net))},
        {QStringLiteral("حاشیه سود"), app::core::money::fmt_pct(s.value(QStringLiteral("margin")).toDouble(), 1),
         engine::INK},
    });
    if (non_operating != 0)
        r.note(app::core::money::fmt_amount(non_operating)
               + QStringLiteral(" ریال هزینه غیرعملیاتی در این دوره ثبت شده که در سود و زیان لحاظ نشده است"
                                " (هزینه‌هایی که در دسته‌بندی، «مؤثر در سود» نیستند)."));
}

void balance_table(Report& r, const QString& heading, const QList<QVariantList>& rows, const QString& total_title,
                   qint64 total)
{
    engine::TableOptions o;
    o.totals = QVariantList {total_title, total};
    o.money_cols = {1};
    o.aligns = QStringList {QStringLiteral("r"), QStringLiteral("l")};
    o.widths = QList<double> {3, 1.5};
    r.table({heading, AMOUNT_HEADER}, rows, o);
}

// `receivables`: the debts recorded minus the receipts recorded up to `as_of`
// (negative when more was received), which is the period summary's
// `outstanding_debts` when `as_of` is the period's last day.
void balance_sheet(Report& r, Context& ctx, int y2, int m2, const QString& as_of, qint64 receivables)
{
    r.section(QStringLiteral("ترازنامه"), QStringLiteral("در پایان دوره — ") + as_of + QStringLiteral(" — واحد: ریال"));
    const qint64 fund = _fund_balance(ctx, as_of);
    // The history runs to the end of month m2 of y2, while the fund and the payouts are cut at
    // as_of. The two sides match just when as_of is the last day of that month, which is what the
    // caller passes.
    const app::services::finance::History history = app::services::finance::history(ctx, y2, m2);
    const qint64 liability = _passthrough_total(ctx, as_of, history.bills_passthrough);
    const qint64 capital = initial_capital(ctx);
    const qint64 retained = history.retained_profit;
    const qint64 assets = fund + receivables;
    const qint64 equity = capital + retained;
    // What keeps the two sides from being equal, positive when assets are larger. Fund 900 and
    // receivables 100 against liability 200, capital 500 and retained 250 give 1000 - 200 - 750 =
    // 50.
    const qint64 difference = assets - liability - equity;

    // One sheet holds what the page splits into three tables, plus the difference. A line added to
    // a printed table has to be added here too.
    _excel_sheet(r, QStringLiteral("ترازنامه"), {QStringLiteral("شرح"), AMOUNT_HEADER},
                 {
                     {QStringLiteral("دارایی‌ها — موجودی محاسبه‌شده صندوق"), fund},
                     {QStringLiteral("دارایی‌ها — مطالبات وصول‌نشده"), receivables},
                     {QStringLiteral("جمع دارایی‌ها"), assets},
                     {QStringLiteral("بدهی‌ها — بدهی به پایانه و بیمه (وجوه انتقالی)"), liability},
                     {QStringLiteral("جمع بدهی‌ها"), liability},
                     {QStringLiteral("حقوق صاحبان سهام — سرمایه اولیه"), capital},
                     {QStringLiteral("حقوق صاحبان سهام — سود انباشته"), retained},
                     {QStringLiteral("جمع حقوق صاحبان سهام"), equity},
                     {QStringLiteral("مابه‌التفاوت"), difference},
                 },
                 {1});

    balance_table(r, QStringLiteral("دارایی‌ها"),
                  {{QStringLiteral("موجودی محاسبه‌شده صندوق"), fund},
                   {QStringLiteral("مطالبات وصول‌نشده (بدهی راننده‌ها)"), receivables}},
                  QStringLiteral("جمع دارایی‌ها"), assets);
    balance_table(r, QStringLiteral("بدهی‌ها"),
                  {{QStringLiteral("بدهی به پایانه و بیمه (وجوه وصول‌شده، پرداخت‌نشده)"), liability}},
                  QStringLiteral("جمع بدهی‌ها"), liability);
    balance_table(r, QStringLiteral("حقوق صاحبان سهام"),
                  {{QStringLiteral("سرمایه اولیه"), capital}, {QStringLiteral("سود انباشته"), retained}},
                  QStringLiteral("جمع حقوق صاحبان سهام"), equity);

    // Exact comparison is enough because the operands are integers; no rounding tolerance is
    // needed.
    if (difference == 0) {
        r.note(QStringLiteral("ترازنامه برقرار است: جمع دارایی‌ها برابر جمع بدهی‌ها و حقوق صاحبان سهام است."));
    } else {
        // The sign is told in words, so the amount is printed without it: -50 appears as 50 with
        // the phrase for larger liabilities and equity.
        r.note(QStringLiteral("مابه‌التفاوت ") + app::core::money::fmt_amount(difference < 0 ? -difference : difference)
                   + QStringLiteral(" ریال (")
                   + (difference > 0 ? QStringLiteral("دارایی بیشتر است")
                                     : QStringLiteral("بدهی و حقوق صاحبان سهام بیشتر است"))
                   + QStringLiteral(")؛ علت معمول آن درآمدهای متفرقه‌ای است که نقد آن در دفتر روزانه نیامده، کسورات"
                                    " حقوق، یا مغایرت صندوق است — این رقم پنهان نشده تا حسابدار بررسی کند."),
               QStringLiteral("warn"));
    }
    r.paragraph(QStringLiteral("موجودی صندوق از دفتر روزانه محاسبه می‌شود (دریافتی‌ها منهای هزینه‌ها و حقوق"
                               " پرداخت‌شده)؛ اگر صندوق نقدی جدا از دفتر روزانه داشته باشید، موجودی واقعی ممکن است"
                               " متفاوت باشد."),
                engine::MUTED, 9.5);
}

}  // namespace

Report financial_statements(Context& ctx, int y1, int m1, int y2, int m2, const QVariantMap&)
{
    // Comes first so that a refused user causes no query.
    ctx.require(QStringLiteral("reports.view"));
    const app::core::jalali::Period range = app::core::jalali::period_range(y1, m1, y2, m2);
    const QString label = _period_label(y1, m1, y2, m2);
    Report r(&ctx, QStringLiteral("صورت‌های مالی"), label);
    const QVariantMap s = app::services::finance::summary(ctx, y1, m1, y2, m2);
    income_statement(r, ctx, s, range, label);
    balance_sheet(r, ctx, y2, m2, range.last, whole(s.value(QStringLiteral("outstanding_debts"))));
    r.signatures();
    return r;
}

}  // namespace app::reports::catalog
