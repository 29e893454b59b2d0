/*
 * Adds up bills, daily sheets, incomes, expenses, payroll and debts over Jalali months and turns
 * the sums into profit records. A public call that reads period figures checks the permission
 * first, then the months, then reads the settings once and hands them down, so one result rests on
 * one set of percentages. The grouped sums are gathered in a Raw, its commission is worked out
 * month by month, and build_record derives the final figures from it. A span summary, a month of a
 * series and the profit-only reads meet in that one function, which is what keeps their figures
 * equal. A Raw must have its commission filled before it gets there, since build_record takes the
 * split as given.
 */
#include "app/services/finance/finance.h"

#include "app/core/jalali.h"
#include "app/core/money.h"
#include "app/services/daily/daily.h"
#include "app/services/expenses/expenses.h"

#include <QMap>

#include <cmath>

namespace app::services::finance {

namespace jalali = app::core::jalali;
using app::services::base::ServiceError;

namespace {

// The defaults here repeat the fallbacks in read_settings; change both together.
struct Settings {
    QString revenue_source;
    double company_pct = 6;
    double terminal_pct = 9;
    double insurance_pct = 0.5;
    bool includes_terminal = true;
};

// Each setting has a fallback for a missing value. The percentages are used as weights against
// each other in shares_of, so they need not add up to 100.
Settings read_settings(Context& ctx)
{
    Settings s;
    s.revenue_source = ctx.db.get_setting(QStringLiteral("revenue_source"), QStringLiteral("daily")).toString();
    s.company_pct = ctx.db.get_float(QStringLiteral("company_share_pct"), 6);
    s.terminal_pct = ctx.db.get_float(QStringLiteral("terminal_share_pct"), 9);
    s.insurance_pct = ctx.db.get_float(QStringLiteral("insurance_pct"), 0.5);
    s.includes_terminal = ctx.db.get_bool(QStringLiteral("commission_includes_terminal"), true);
    return s;
}

// Splits a net commission by weight. With 6, 9 and 0.5 the parts are 15.5, so 1,550,000 gives the
// company 1,550,000 × 6 / 15.5 = 600,000 and the second member the other 950,000, which therefore
// holds the insurance weight as well as the terminal's.
std::pair<qint64, qint64> shares_of(const Settings& s, qint64 commission_net)
{
    const double parts = s.company_pct + s.terminal_pct + s.insurance_pct;
    if (s.includes_terminal && parts > 0) {
        const qint64 company = app::core::money::round_half_even(double(commission_net) * s.company_pct / parts);
        // The second part is a remainder, not a rounded product of its own, so the two add up to
        // the net commission to the rial.
        return {company, commission_net - company};
    }
    // Reached when the commission holds no terminal part or the weights do not add up to more than
    // zero, where the division above would have no meaning: the company keeps the whole amount.
    return {commission_net, 0};
}

// The commission counted as revenue and its split: of one month, or of a span
// as the sum of its months.
struct Commission {
    // Two equalities hold for a month and survive adding months up: net = gross − discount +
    // extra, and company + terminal = net.
    qint64 gross = 0;
    qint64 discount = 0;
    qint64 extra = 0;
    qint64 net = 0;
    qint64 company = 0;
    qint64 terminal = 0;

    Commission& operator+=(const Commission& o)
    {
        gross += o.gross;
        discount += o.discount;
        extra += o.extra;
        net += o.net;
        company += o.company;
        terminal += o.terminal;
        return *this;
    }
};

// What one span (or one month of a series) adds up to, before the record is
// built from it.
struct Raw {
    // Sums a caller does not need may stay empty or zero; a key missing from either map reads as 0
    // in build_record.
    QVariantMap sheets;  // daily::span_totals
    QVariantMap bills;   // count, freight, commission, company_share, terminal_share, insurance, fixed_fees, weight, ar_freight
    qint64 other_income = 0;
    qint64 expenses = 0;
    qint64 expenses_all = 0;
    qint64 payroll = 0;
    qint64 payroll_net = 0;
    qint64 payroll_count = 0;
    qint64 new_debts = 0;
    qint64 receipts = 0;
    qint64 outstanding = 0;
    Commission commission;
};

// The aliases are the keys build_record and month_commission look up, so renaming one here would
// silently turn its figure into 0. COALESCE covers a group whose values are all null.
const QString BILLS_SUMS = QStringLiteral(
    "COUNT(*) AS count, COALESCE(SUM(freight_amount), 0) AS freight,"
    " COALESCE(SUM(commission_amount), 0) AS commission, COALESCE(SUM(company_share), 0) AS company_share,"
    " COALESCE(SUM(terminal_share), 0) AS terminal_share, COALESCE(SUM(insurance_amount), 0) AS insurance,"
    " COALESCE(SUM(fixed_fees), 0) AS fixed_fees, COALESCE(SUM(weight), 0) AS weight,"
    " COALESCE(SUM(CASE WHEN is_after_receipt = 1 THEN freight_amount ELSE 0 END), 0) AS ar_freight");

// A missing key gives 0, which lets an empty map stand for a month without rows.
qint64 whole(const QVariantMap& map, const QString& key) { return map.value(key).toLongLong(); }

// Zero-padded to match the first seven characters of a stored date and the printf key of the
// payroll query: year 1403, month 5 gives "1403/05". Without the padding the lookups in
// monthly_series would miss and show zeros.
QString month_key(int y, int m)
{
    return QStringLiteral("%1/%2").arg(y, 4, 10, QLatin1Char('0')).arg(m, 2, 10, QLatin1Char('0'));
}

// Checks the month number alone; neither the year nor the order of a span is looked at here.
void check_month(int m)
{
    if (m < 1 || m > 12)
        throw ServiceError(BAD_MONTH);
}

QString span_label(int y1, int m1, int y2, int m2)
{
    if (y1 == y2 && m1 == m2)
        return jalali::year_month_label(y1, m1);
    return jalali::year_month_label(y1, m1) + QStringLiteral(" تا ") + jalali::year_month_label(y2, m2);
}

// The commission of one month from its sheets' totals and its bills' sums.
Commission month_commission(const Settings& s, const QVariantMap& sheets, const QVariantMap& bills)
{
    const qint64 bills_commission = whole(bills, QStringLiteral("commission"));
    const qint64 bills_company = whole(bills, QStringLiteral("company_share"));
    // "auto" takes the bills only for a month whose sheet count is 0; one recorded sheet is enough
    // to switch that month to the sheets. A value other than "bills" or "auto" also means the
    // sheets.
    const bool bills_road = s.revenue_source == QLatin1String("bills")
                            || (s.revenue_source == QLatin1String("auto") && whole(sheets, QStringLiteral("count")) == 0);
    Commission c;
    // Starts on the bills road, where discount and extra stay 0 because they are known from the
    // sheets alone.
    c.gross = bills_commission;
    if (!bills_road) {
        c.gross = whole(sheets, QStringLiteral("commission_total"));
        c.discount = whole(sheets, QStringLiteral("discount"));
        c.extra = whole(sheets, QStringLiteral("extra_received"));
    }
    c.net = c.gross - c.discount + c.extra;
    // Example on the sheets road: gross 2,000,000, discount 50,000, extra 10,000, and bills with
    // commission 1,000,000 of which 400,000 is the company's. The scaled part is 800,000, the
    // company gets 800,000 − 50,000 + 10,000 = 760,000, net is 1,960,000 and the terminal gets the
    // remaining 1,200,000. The test above zero also guards the division.
    if (bills_commission > 0) {
        // The bills' company share, scaled to the commission actually counted;
        // discounts and extras fall on the company alone.
        const qint64 company_part =
            c.gross == bills_commission
                ? bills_company
                : app::core::money::round_half_even(double(c.gross) * double(bills_company) / double(bills_commission));
        c.company = company_part - c.discount + c.extra;
        c.terminal = c.net - c.company;
    } else {
        // With no bill commission to give a ratio, the settings' weights split the net amount, so
        // here discounts and extras are spread over both parts instead of falling on the company.
        std::tie(c.company, c.terminal) = shares_of(s, c.net);
    }
    return c;
}

// A span's commission is the sum of its months', each month scaled by its own
// bills and taking its own road, so that a span's figures are the sums of the
// month figures shown beside them (a ratio over the whole span would not be).
Commission span_commission(const Settings& s, const QMap<QString, QVariantMap>& sheets,
                           const QMap<QString, QVariantMap>& bills)
{
    // Stands for a month that has bills but no sheets; its count of 0 is what sends such a month
    // down the bills road under "auto".
    const QVariantMap no_sheets = app::services::daily::sum_sheets({});
    // The months found in either source, each once. A month present in both would be added twice
    // without removeDuplicates, and a month in neither has no commission to add.
    QStringList months = sheets.keys() + bills.keys();
    months.removeDuplicates();
    Commission total;
    for (const QString& month : months)
        total += month_commission(s, sheets.value(month, no_sheets), bills.value(month));
    return total;
}

// The one place where revenue, profit and margin are derived. It reads no data itself, so a figure
// left empty in `raw` comes out as 0 instead of being fetched; profit_of relies on this and takes
// just the profit from the record.
QVariantMap build_record(const Settings& s, int y1, int m1, int y2, int m2, const Raw& raw)
{
    const jalali::Period period = jalali::period_range(y1, m1, y2, m2);
    const QVariantMap& sheets = raw.sheets;
    const qint64 days_recorded = whole(sheets, QStringLiteral("count"));
    const qint64 bills_commission = whole(raw.bills, QStringLiteral("commission"));
    const qint64 bills_company = whole(raw.bills, QStringLiteral("company_share"));
    const qint64 commission = raw.commission.gross;
    const qint64 discount = raw.commission.discount;
    const qint64 extra = raw.commission.extra;
    const qint64 net_commission = raw.commission.net;
    const qint64 company_revenue = raw.commission.company;
    const qint64 terminal_share = raw.commission.terminal;
    // The terminal share is left out: it passes through the commission but is not the company's
    // revenue.
    const qint64 revenue = company_revenue + raw.other_income;
    // Subtracts the gross pay and the expenses counted in profit. Net pay and the full expense
    // total are carried in the record for display and do not touch the profit.
    const qint64 net_profit = revenue - raw.expenses - raw.payroll;

    QVariantMap r;
    r.insert(QStringLiteral("date_from"), period.first);
    r.insert(QStringLiteral("date_to"), period.last);
    r.insert(QStringLiteral("months"), qint64(jalali::months_between(y1, m1, y2, m2).size()));
    r.insert(QStringLiteral("label"), span_label(y1, m1, y2, m2));
    r.insert(QStringLiteral("days_recorded"), days_recorded);
    r.insert(QStringLiteral("commission_gross"), commission);
    r.insert(QStringLiteral("discount"), discount);
    r.insert(QStringLiteral("extra_received"), extra);
    r.insert(QStringLiteral("commission_net"), net_commission);
    r.insert(QStringLiteral("company_revenue"), company_revenue);
    r.insert(QStringLiteral("terminal_share"), terminal_share);
    r.insert(QStringLiteral("other_income"), raw.other_income);
    r.insert(QStringLiteral("revenue"), revenue);
    r.insert(QStringLiteral("expenses"), raw.expenses);
    r.insert(QStringLiteral("expenses_all"), raw.expenses_all);
    // The expenses that are left out of profit, as a difference; both totals must cover the same
    // dates.
    r.insert(QStringLiteral("expenses_pass_through"), raw.expenses_all - raw.expenses);
    r.insert(QStringLiteral("payroll"), raw.payroll);
    r.insert(QStringLiteral("payroll_net"), raw.payroll_net);
    r.insert(QStringLiteral("payroll_count"), raw.payroll_count);
    r.insert(QStringLiteral("total_costs"), raw.expenses + raw.payroll);
    r.insert(QStringLiteral("net_profit"), net_profit);
    // A percentage of revenue: profit 50 on revenue 200 gives 25.0. Zero revenue gives 0.0 even
    // when there is a loss.
    r.insert(QStringLiteral("margin"), revenue != 0 ? double(net_profit) * 100.0 / double(revenue) : 0.0);
    r.insert(QStringLiteral("card_total"), whole(sheets, QStringLiteral("card_total")));
    r.insert(QStringLiteral("cash_total"), whole(sheets, QStringLiteral("cash_effective")));
    r.insert(QStringLiteral("card_to_card"), whole(sheets, QStringLiteral("card_to_card")));
    r.insert(QStringLiteral("collected"), whole(sheets, QStringLiteral("collected")));
    r.insert(QStringLiteral("cash_variance"), whole(sheets, QStringLiteral("variance")));
    r.insert(QStringLiteral("new_debts"), raw.new_debts);
    r.insert(QStringLiteral("debts_received"), raw.receipts);
    r.insert(QStringLiteral("outstanding_debts"), raw.outstanding);
    r.insert(QStringLiteral("bills_count"), whole(raw.bills, QStringLiteral("count")));
    r.insert(QStringLiteral("bills_freight"), whole(raw.bills, QStringLiteral("freight")));
    r.insert(QStringLiteral("bills_commission"), bills_commission);
    r.insert(QStringLiteral("bills_company_share"), bills_company);
    r.insert(QStringLiteral("bills_terminal_share"), whole(raw.bills, QStringLiteral("terminal_share")));
    r.insert(QStringLiteral("bills_insurance"), whole(raw.bills, QStringLiteral("insurance")));
    r.insert(QStringLiteral("bills_fixed_fees"), whole(raw.bills, QStringLiteral("fixed_fees")));
    r.insert(QStringLiteral("bills_weight"), raw.bills.value(QStringLiteral("weight")).toDouble());
    r.insert(QStringLiteral("ar_freight"), whole(raw.bills, QStringLiteral("ar_freight")));
    r.insert(QStringLiteral("revenue_source"), s.revenue_source);
    return r;
}

qint64 scalar_sum(Context& ctx, const QString& sql, const QVariantMap& params)
{
    return ctx.db.scalar(sql, params).toLongLong();
}

// Rows grouped by month key ("YYYY/MM" in `ym`) as a map from the key.
QMap<QString, QVariantMap> by_month(Context& ctx, const QString& sql, const QVariantMap& params)
{
    // The query must return one row per `ym`, because a second row with the same key would replace
    // the first instead of adding to it.
    QMap<QString, QVariantMap> out;
    for (const QVariantMap& row : ctx.db.fetchall(sql, params))
        out.insert(row.value(QStringLiteral("ym")).toString(), row);
    return out;
}

// Adds the sums of one row into `into`, as SQL's SUM adds: whole numbers stay
// whole, a real makes the sum real.
void add_sums(QVariantMap& into, const QVariantMap& row)
{
    // The `day` column is the group's date, not an amount, and must not be added up.
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        if (it.key() == QLatin1String("day"))
            continue;
        QVariant& sum = into[it.key()];
        const QVariant& value = it.value();
        // The first value is taken over with its own type, so a column of whole numbers is not
        // turned into a real by a zero to start from.
        if (sum.isNull())
            sum = value;
        else if (sum.typeId() == QMetaType::Double || value.typeId() == QMetaType::Double)
            sum = sum.toDouble() + value.toDouble();
        else
            sum = sum.toLongLong() + value.toLongLong();
    }
}

// The sums of `sums` (SQL select items) over the rows of `table` dated `f` to
// `t`, one group per day: the date index (which also holds the summed columns)
// is read in its own order, with no sorting, and the days are added up here,
// by month (`ym` keys) or into one whole. A one-month summary and the month of
// a series add the same day sums in the same order, so their figures agree to
// the last bit.
QList<QVariantMap> day_sums(Context& ctx, const QString& table, const QString& sums, const QVariantMap& span)
{
    // `table` and `sums` become part of the SQL text and so must be fixed strings of this code;
    // the dates are bound. Both ends of the span are included. Days without rows give no group.
    return ctx.db.fetchall(QStringLiteral("SELECT date AS day, ") + sums + QStringLiteral(" FROM ") + table
                               + QStringLiteral(" WHERE date BETWEEN :f AND :t GROUP BY date"),
                           span);
}

// No days give an empty map, which `whole` then reads as zeros.
QVariantMap whole_span(const QList<QVariantMap>& days)
{
    QVariantMap total;
    for (const QVariantMap& day : days)
        add_sums(total, day);
    return total;
}

// The month is the first seven characters of `day`: "1403/05/17" is added under "1403/05". Months
// without rows get no key, so callers must look up with a default.
QMap<QString, QVariantMap> month_by_month(const QList<QVariantMap>& days)
{
    QMap<QString, QVariantMap> months;
    for (const QVariantMap& day : days)
        add_sums(months[day.value(QStringLiteral("day")).toString().left(7)], day);
    return months;
}

// The bill sums of BILLS_SUMS the profit depends on, written the same way.
const QString BILL_PROFIT_SUMS = QStringLiteral(
    "COALESCE(SUM(commission_amount), 0) AS commission, COALESCE(SUM(company_share), 0) AS company_share");
// The inner COALESCE calls matter: in SQL a sum with one null term is null, so a bill lacking one
// of the three amounts would otherwise lose the other two as well.
const QString BILL_PASSTHROUGH_SUM = QStringLiteral(
    "COALESCE(SUM(COALESCE(terminal_share, 0) + COALESCE(insurance_amount, 0) + COALESCE(fixed_fees, 0)), 0) AS passthrough");
const QString OTHER_INCOME_SUM =
    QStringLiteral("SELECT COALESCE(SUM(amount), 0) FROM other_incomes WHERE date BETWEEN :f AND :t");
// Payroll rows carry a year and a month, not a date. year × 100 + month puts them in calendar
// order across years: 1402/12 is 140212 and comes before 1403/01, 140301.
const QString PAYROLL_GROSS_SUM =
    QStringLiteral("SELECT COALESCE(SUM(gross), 0) FROM payroll WHERE (year * 100 + month) BETWEEN :a AND :b");

// This and the next item share the alias `amount`, so debts and payments are read with the same
// key.
const QString DEBITS = QStringLiteral("COALESCE(SUM(debit), 0) AS amount");
const QString RECEIPTS = QStringLiteral("COALESCE(SUM(amount), 0) AS amount");

// The sums the profit is made of that the summary and `net_profit` read alike:
// the daily sheets, the bills' sums of the span alone by day or by month
// (`bill_days`, each under its first day's "day"), other incomes and the
// expenses counted in profit.
Raw profit_sums(Context& ctx, const Settings& s, const jalali::Period& period, const QVariantMap& span,
                const QList<QVariantMap>& bill_days)
{
    // Payroll, debts and the full expense total are left at 0 for the caller to fill in where it
    // needs them.
    Raw raw;
    raw.sheets = app::services::daily::span_totals(ctx, period.first, period.last);
    // The bill rows serve twice: as one total for the record's bill figures, and by month below
    // for the commission, which cannot be worked out from the total because each month has its own
    // ratio and road.
    raw.bills = whole_span(bill_days);
    raw.commission = span_commission(s, app::services::daily::month_totals(ctx, period.first, period.last),
                                     month_by_month(bill_days));
    raw.other_income = scalar_sum(ctx, OTHER_INCOME_SUM, span);
    raw.expenses = app::services::expenses::total(ctx, period.first, period.last);
    return raw;
}

// The `net_profit` of the summary record of y1/m1 to y2/m2 from its bills'
// BILL_PROFIT_SUMS by day or by month, each other sum taken as `summary`
// takes it; what the profit does not depend on stays empty.
qint64 profit_of(Context& ctx, const Settings& s, int y1, int m1, int y2, int m2, const QList<QVariantMap>& bill_days)
{
    // Goes through build_record instead of repeating the profit formula, so this result cannot
    // drift from the summary's `net_profit`.
    const jalali::Period period = jalali::period_range(y1, m1, y2, m2);
    const QVariantMap span {{QStringLiteral("f"), period.first}, {QStringLiteral("t"), period.last}};
    Raw raw = profit_sums(ctx, s, period, span, bill_days);
    raw.payroll = scalar_sum(ctx, PAYROLL_GROSS_SUM, {{QStringLiteral("a"), y1 * 100 + m1}, {QStringLiteral("b"), y2 * 100 + m2}});
    return whole(build_record(s, y1, m1, y2, m2, raw), QStringLiteral("net_profit"));
}

}  // namespace

const QStringList& FIGURES_PERMISSIONS()
{
    static const QStringList perms {QStringLiteral("dashboard.view"), QStringLiteral("reports.view"),
                                    QStringLiteral("daily.view"), QStringLiteral("partners.view")};
    return perms;
}

void require_figures(const Context& ctx)
{
    // Holding one permission of the list is enough.
    for (const QString& perm : FIGURES_PERMISSIONS())
        if (ctx.can(perm))
            return;
    throw ServiceError(QStringLiteral("شما مجوز انجام این عملیات را ندارید."));
}

std::pair<qint64, qint64> _shares(Context& ctx, qint64 commission_net)
{
    return shares_of(read_settings(ctx), commission_net);
}

QVariantMap summary(Context& ctx, int y1, int m1, int y2, int m2)
{
    require_figures(ctx);
    // Zeros are replaced before the month check, which would refuse a 0. Year and month are filled
    // separately: 1402, 5, 1403, 0 means 1402/05 to 1403/05, not a single month.
    if (y2 == 0)
        y2 = y1;
    if (m2 == 0)
        m2 = m1;
    check_month(m1);
    check_month(m2);
    const Settings settings = read_settings(ctx);
    const jalali::Period period = jalali::period_range(y1, m1, y2, m2);
    const QVariantMap span {{QStringLiteral("f"), period.first}, {QStringLiteral("t"), period.last}};
    const QVariantMap upto {{QStringLiteral("t"), period.last}};

    Raw raw = profit_sums(ctx, settings, period, span, day_sums(ctx, QStringLiteral("bills"), BILLS_SUMS, span));
    // The false asks for the expenses whatever their category's place in profit; it must cover the
    // same period as the total in profit_sums for their difference to mean anything.
    raw.expenses_all = app::services::expenses::total(ctx, period.first, period.last, false);
    const QVariantMap payroll =
        ctx.db
            .fetchone(QStringLiteral("SELECT COALESCE(SUM(gross), 0) AS gross, COALESCE(SUM(net), 0) AS net, COUNT(*) AS n"
                                     " FROM payroll WHERE (year * 100 + month) BETWEEN :a AND :b"),
                      {{QStringLiteral("a"), y1 * 100 + m1}, {QStringLiteral("b"), y2 * 100 + m2}})
            .value_or(QVariantMap());
    raw.payroll = whole(payroll, QStringLiteral("gross"));
    raw.payroll_net = whole(payroll, QStringLiteral("net"));
    raw.payroll_count = whole(payroll, QStringLiteral("n"));
    raw.new_debts = whole(whole_span(day_sums(ctx, QStringLiteral("debts"), DEBITS, span)), QStringLiteral("amount"));
    raw.receipts =
        whole(whole_span(day_sums(ctx, QStringLiteral("debt_payments"), RECEIPTS, span)), QStringLiteral("amount"));
    // A balance, not a movement: debits and payments are counted from the beginning of the ledger
    // to the span's last day, so debts from before the span are included.
    raw.outstanding = scalar_sum(ctx, QStringLiteral("SELECT COALESCE(SUM(debit), 0) FROM debts WHERE date <= :t"), upto)
                      - scalar_sum(ctx, QStringLiteral("SELECT COALESCE(SUM(amount), 0) FROM debt_payments WHERE date <= :t"), upto);
    return build_record(settings, y1, m1, y2, m2, raw);
}

// Unlike `summary`, zeros are not filled in here: a month of 0 is refused.
qint64 net_profit(Context& ctx, int y1, int m1, int y2, int m2)
{
    require_figures(ctx);
    check_month(m1);
    check_month(m2);
    const jalali::Period period = jalali::period_range(y1, m1, y2, m2);
    const QVariantMap span {{QStringLiteral("f"), period.first}, {QStringLiteral("t"), period.last}};
    return profit_of(ctx, read_settings(ctx), y1, m1, y2, m2,
                     day_sums(ctx, QStringLiteral("bills"), BILL_PROFIT_SUMS, span));
}

History history(Context& ctx, int y, int m)
{
    require_figures(ctx);
    check_month(m);
    // Each inner MIN returns one row, null for an empty table, and the outer MIN skips nulls, so
    // the result is null just when the three tables hold no date. Dates are compared as text,
    // which follows the calendar because year, month and day are zero-padded.
    const std::optional<QVariantMap> row = ctx.db.fetchone(
        QStringLiteral("SELECT MIN(d) AS d FROM (SELECT MIN(date) AS d FROM bills UNION ALL"
                       " SELECT MIN(date) FROM daily_sheets UNION ALL SELECT MIN(date) FROM expenses)"));
    if (!row || row->value(QStringLiteral("d")).isNull())
        return {};
    // Cut by position: "1401/07/12" gives year 1401 and month 7. A month part that is not a number
    // becomes 0 and is refused by the check below.
    const QString first = row->value(QStringLiteral("d")).toString();
    const int y1 = first.left(4).toInt();
    const int m1 = first.mid(5, 2).toInt();
    check_month(m1);
    const Settings settings = read_settings(ctx);
    const jalali::Period period = jalali::period_range(y1, m1, y, m);
    // Every bill up to the end read once, month by month (a sum per month is
    // cheaper than one per day and adds the same whole rials): the profit
    // takes them from its first month on, the pass-through fees all of them,
    // including any dated before the first month.
    const QString sums = BILL_PROFIT_SUMS + QStringLiteral(", ") + BILL_PASSTHROUGH_SUM;
    const QString from = QStringLiteral("SELECT ") + sums + QStringLiteral(" FROM bills WHERE date >= :f");
    QVariantMap passthrough = ctx.db.fetchone(QStringLiteral("SELECT ") + sums + QStringLiteral(" FROM bills WHERE date < :f"),
                                              {{QStringLiteral("f"), period.first}})
                                  .value_or(QVariantMap());
    QList<QVariantMap> months;
    const QList<jalali::YearMonth> span = jalali::months_between(y1, m1, y, m);
    // Each month but the last runs from its first day up to, not including, the next month's first
    // day, so no bill between them is skipped or counted twice. The last one ends at the period's
    // last day.
    for (qsizetype i = 0; i < span.size(); ++i) {
        const QString start = jalali::month_range(span[i].year, span[i].month).first;
        // Up to the next month's first day, so a day past a month's last (a
        // typed 31st of a 30-day month) still falls in its month.
        QVariantMap month =
            i + 1 < span.size()
                ? ctx.db.fetchone(from + QStringLiteral(" AND date < :n"),
                                  {{QStringLiteral("f"), start},
                                   {QStringLiteral("n"), jalali::month_range(span[i + 1].year, span[i + 1].month).first}})
                      .value_or(QVariantMap())
                : ctx.db.fetchone(from + QStringLiteral(" AND date <= :t"),
                                  {{QStringLiteral("f"), start}, {QStringLiteral("t"), period.last}})
                      .value_or(QVariantMap());
        // month_by_month files the row under this date's month and add_sums skips it, so a month's
        // sums pass through the same code as day sums. Without it the months would all fall under
        // an empty key and share one ratio.
        month.insert(QStringLiteral("day"), start);
        months.append(month);
    }
    History h;
    h.retained_profit = profit_of(ctx, settings, y1, m1, y, m, months);
    // The month rows also carry the commission sums, which are added along but not used; the
    // profit was already taken from `months` alone, so bills before the first month do not enter
    // it.
    add_sums(passthrough, whole_span(months));
    h.bills_passthrough = app::core::money::parse_amount(passthrough.value(QStringLiteral("passthrough")));
    return h;
}

QList<QVariantMap> monthly_series(Context& ctx, int y1, int m1, int y2, int m2)
{
    require_figures(ctx);
    check_month(m1);
    check_month(m2);
    const QList<jalali::YearMonth> months = jalali::months_between(y1, m1, y2, m2);
    // A reversed span ends here, before the settings or the sources are read.
    if (months.isEmpty())
        return {};
    const Settings settings = read_settings(ctx);
    const jalali::Period period = jalali::period_range(y1, m1, y2, m2);
    const QVariantMap span {{QStringLiteral("f"), period.first}, {QStringLiteral("t"), period.last}};
    const QVariantMap before {{QStringLiteral("f"), period.first}};

    const QMap<QString, QVariantMap> sheets = app::services::daily::month_totals(ctx, period.first, period.last);
    const auto bills = month_by_month(day_sums(ctx, QStringLiteral("bills"), BILLS_SUMS, span));
    const auto incomes = by_month(ctx,
                                  QStringLiteral("SELECT substr(date, 1, 7) AS ym, COALESCE(SUM(amount), 0) AS amount"
                                                 " FROM other_incomes WHERE date BETWEEN :f AND :t GROUP BY ym"),
                                  span);
    // Both expense totals come from one pass. The LEFT JOIN keeps an expense whose category is not
    // found: it counts in `amount_all` but not in `amount`. The rule for `amount` has to stay the
    // same as that of expenses::total, or a month here would differ from its summary.
    const auto costs = by_month(
        ctx,
        QStringLiteral("SELECT substr(e.date, 1, 7) AS ym, COALESCE(SUM(e.amount), 0) AS amount_all,"
                       " COALESCE(SUM(CASE WHEN c.in_profit = 1 THEN e.amount ELSE 0 END), 0) AS amount"
                       " FROM expenses e LEFT JOIN expense_categories c ON c.id = e.category_id"
                       " WHERE e.date BETWEEN :f AND :t GROUP BY ym"),
        span);
    const auto payroll = by_month(
        ctx,
        QStringLiteral("SELECT printf('%04d/%02d', year, month) AS ym, COALESCE(SUM(gross), 0) AS gross,"
                       " COALESCE(SUM(net), 0) AS net, COUNT(*) AS n FROM payroll"
                       " WHERE (year * 100 + month) BETWEEN :a AND :b GROUP BY year, month"),
        {{QStringLiteral("a"), y1 * 100 + m1}, {QStringLiteral("b"), y2 * 100 + m2}});
    const auto debts = month_by_month(day_sums(ctx, QStringLiteral("debts"), DEBITS, span));
    const auto receipts = month_by_month(day_sums(ctx, QStringLiteral("debt_payments"), RECEIPTS, span));
    // The balance before the span, then month by month: the ledger's open total
    // as of each month's last day.
    qint64 outstanding =
        scalar_sum(ctx, QStringLiteral("SELECT COALESCE(SUM(debit), 0) FROM debts WHERE date < :f"), before)
        - scalar_sum(ctx, QStringLiteral("SELECT COALESCE(SUM(amount), 0) FROM debt_payments WHERE date < :f"), before);

    const QVariantMap no_sheets = app::services::daily::sum_sheets({});
    QList<QVariantMap> series;
    series.reserve(months.size());
    // Walks the calendar months, not the keys of the maps, so a month without rows still gets its
    // record, with zero sums and the balance carried over.
    for (const jalali::YearMonth& ym : months) {
        const QString key = month_key(ym.year, ym.month);
        Raw raw;
        raw.sheets = sheets.value(key, no_sheets);
        raw.bills = bills.value(key);
        raw.other_income = whole(incomes.value(key), QStringLiteral("amount"));
        raw.expenses = whole(costs.value(key), QStringLiteral("amount"));
        raw.expenses_all = whole(costs.value(key), QStringLiteral("amount_all"));
        raw.payroll = whole(payroll.value(key), QStringLiteral("gross"));
        raw.payroll_net = whole(payroll.value(key), QStringLiteral("net"));
        raw.payroll_count = whole(payroll.value(key), QStringLiteral("n"));
        raw.new_debts = whole(debts.value(key), QStringLiteral("amount"));
        raw.receipts = whole(receipts.value(key), QStringLiteral("amount"));
        // Carried from month to month, so the months must be visited oldest first and without
        // gaps. From an opening 500, new debts of 200 and payments of 300 leave 400, which is
        // where the next month starts.
        outstanding += raw.new_debts - raw.receipts;
        raw.outstanding = outstanding;
        // Reads the sheets and bills set above, and must run before build_record, which takes the
        // split from `raw`.
        raw.commission = month_commission(settings, raw.sheets, raw.bills);
        QVariantMap record = build_record(settings, ym.year, ym.month, ym.year, ym.month, raw);
        record.insert(QStringLiteral("year"), ym.year);
        record.insert(QStringLiteral("month"), ym.month);
        record.insert(QStringLiteral("month_label"), jalali::year_month_label(ym.year, ym.month));
        series.append(record);
    }
    return series;
}

std::optional<double> growth(double cur, double prev)
{
    if (prev == 0)
        return std::nullopt;
    // Dividing by the absolute value keeps the sign on the side of the change: from −200 to 100
    // gives 300 × 100 / 200 = 150, a rise, where dividing by −200 would show a fall.
    return (cur - prev) * 100.0 / std::fabs(prev);
}

QVariant growth(const QVariant& cur, const QVariant& prev)
{
    // A missing earlier figure gives null, not growth from zero. A null `cur` is read as 0, so
    // against a positive `prev` it gives −100.
    if (prev.isNull())
        return {};
    const std::optional<double> g = growth(cur.toDouble(), prev.toDouble());
    return g ? QVariant(*g) : QVariant();
}

}  // namespace app::services::finance
