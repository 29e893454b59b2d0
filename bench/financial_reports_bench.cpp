// The monthly and periodic financial reports on the big company file, each
// beside the same aggregate statements stepped once each through the raw
// SQLite C API in the same run: the period sums of the span grouped by month
// and of the span before it, the expenses by category, the partners, and the
// drivers' balances as the ledger stood on the report's day.
//
// The clock stands on the file's last bill day. Targets: the periodic report
// over 36 months < 2 s, the monthly report < 500 ms.
#include "app/core/clock.h"
#include "app/core/jalali.h"
#include "app/reports/catalog/catalog.h"
#include "big_company.h"

namespace catalog = app::reports::catalog;
namespace jalali = app::core::jalali;
using namespace big_company;

namespace {

// The file as the program opens it: one generated before the current schema
// gains the indexes it lacks here, once, as on its first opening by the program.
void open_as_the_program_does()
{
    static const bool opened = [] {
        context().db.initialize();
        return true;
    }();
    (void)opened;
}

QString last_bill_day() { return context().db.scalar(QStringLiteral("SELECT MAX(date) FROM bills")).toString(); }

jalali::YearMonth month_of(const QString& day) { return {day.left(4).toInt(), day.mid(5, 2).toInt()}; }

// The sums of one span grouped by month, as the period figures read them.
double span_reference(const jalali::Period& span)
{
    const QVariantMap p {{QStringLiteral("f"), span.first}, {QStringLiteral("t"), span.last}};
    const QVariantMap ym {{QStringLiteral("f"), span.first.left(4).toInt() * 100 + span.first.mid(5, 2).toInt()},
                          {QStringLiteral("t"), span.last.left(4).toInt() * 100 + span.last.mid(5, 2).toInt()}};
    double ref = 0;
    for (const char* sql :
         {"SELECT substr(date,1,7), COUNT(*), SUM(commission_total), SUM(card_total), SUM(cash_total), SUM(card_to_card),"
          " SUM(discount), SUM(extra_received), SUM(prev_debts_received), SUM(new_debts_total)"
          " FROM daily_sheets WHERE date BETWEEN :f AND :t GROUP BY 1",
          "SELECT substr(date,1,7), COUNT(*), SUM(freight_amount), SUM(commission_amount), SUM(company_share),"
          " SUM(terminal_share), SUM(insurance_amount), SUM(fixed_fees), SUM(weight) FROM bills"
          " WHERE date BETWEEN :f AND :t GROUP BY 1",
          "SELECT substr(date,1,7), SUM(amount) FROM other_incomes WHERE date BETWEEN :f AND :t GROUP BY 1",
          "SELECT substr(e.date,1,7), c.in_profit, SUM(e.amount) FROM expenses e"
          " JOIN expense_categories c ON c.id = e.category_id WHERE e.date BETWEEN :f AND :t GROUP BY 1, 2",
          "SELECT substr(date,1,7), SUM(debit) FROM debts WHERE date BETWEEN :f AND :t GROUP BY 1",
          "SELECT substr(date,1,7), SUM(amount) FROM debt_payments WHERE date BETWEEN :f AND :t GROUP BY 1",
          "SELECT SUM(debit) FROM debts WHERE date <= :t", "SELECT SUM(amount) FROM debt_payments WHERE date <= :t"})
        ref += raw_ms(QLatin1String(sql), p);
    ref += raw_ms(QStringLiteral("SELECT year * 100 + month, COUNT(*), SUM(gross), SUM(net) FROM payroll"
                                 " WHERE year * 100 + month BETWEEN :f AND :t GROUP BY 1"),
                  ym);
    return ref;
}

// What the reports read besides the period sums: the expenses by category,
// the partners, and (when `as_of` is given) every driver's open balance: the
// stored ledger for today, the ledger as on a past day otherwise.
double rest_reference(const jalali::Period& span, const QString& as_of)
{
    const QVariantMap p {{QStringLiteral("f"), span.first}, {QStringLiteral("t"), span.last}};
    double ref = raw_ms(QStringLiteral("SELECT c.id, c.parent_id, COUNT(*), SUM(e.amount) FROM expenses e"
                                       " JOIN expense_categories c ON c.id = e.category_id"
                                       " WHERE e.date BETWEEN :f AND :t GROUP BY 1"),
                        p);
    ref += raw_ms(QStringLiteral("SELECT id, full_name, share_percent FROM partners WHERE is_active = 1"
                                 " ORDER BY share_percent DESC, full_name"));
    if (as_of.isEmpty())
        return ref;
    if (as_of >= jalali::today())
        ref += raw_ms(QStringLiteral("SELECT driver_id, COUNT(*), SUM(debit - credit) AS remaining FROM debts"
                                     " WHERE status <> 'settled' GROUP BY driver_id ORDER BY remaining DESC"));
    else
        ref += raw_ms(QStringLiteral("SELECT d.driver_id, COUNT(*), SUM(d.debit - COALESCE(p.paid, 0)) AS remaining"
                                     " FROM debts d LEFT JOIN (SELECT debt_id, SUM(amount) AS paid FROM debt_payments"
                                     " WHERE date <= :a GROUP BY debt_id) p ON p.debt_id = d.id"
                                     " WHERE d.date <= :a AND d.debit - COALESCE(p.paid, 0) > 0"
                                     " GROUP BY d.driver_id ORDER BY remaining DESC"),
                      {{QStringLiteral("a"), as_of}});
    return ref;
}

// 36 months ending `months_back` months before the file's last month.
void periodic_case(benchmark::State& state, int months_back)
{
    if (!have_file(state))
        return;
    open_as_the_program_does();
    const QString last_day = last_bill_day();
    app::core::clock::FixedClock clock(QDateTime(jalali::to_gregorian(last_day), QTime(10, 0)));
    const jalali::YearMonth now = month_of(last_day);
    const jalali::YearMonth last = jalali::shift_month(now.year, now.month, -months_back);
    const jalali::YearMonth first = jalali::shift_month(last.year, last.month, -35);
    const jalali::YearMonth before_first = jalali::shift_month(first.year, first.month, -36);
    const jalali::YearMonth before_last = jalali::shift_month(first.year, first.month, -1);
    const jalali::Period span = jalali::period_range(first.year, first.month, last.year, last.month);
    const jalali::Period before = jalali::period_range(before_first.year, before_first.month, before_last.year,
                                                       before_last.month);
    const double ref =
        span_reference(span) + span_reference(before) + rest_reference(span, std::min(span.last, jalali::today()));
    measure(state, ref, [&] {
        return qint64(catalog::periodic(context(), first.year, first.month, last.year, last.month).sheets.value(0).rows.size());
    });
    within_ms(state, 2000);
}

// The span ends with the file's last month: the balances of today.
void BM_periodic_36_months(benchmark::State& state) { periodic_case(state, 0); }
// The span ended a year ago: the ledger as it stood on its last day.
void BM_periodic_36_months_past(benchmark::State& state) { periodic_case(state, 12); }

void BM_monthly(benchmark::State& state)
{
    if (!have_file(state))
        return;
    open_as_the_program_does();
    const QString last_day = last_bill_day();
    app::core::clock::FixedClock clock(QDateTime(jalali::to_gregorian(last_day), QTime(10, 0)));
    const jalali::YearMonth month = month_of(last_day);
    const jalali::YearMonth prev = jalali::shift_month(month.year, month.month, -1);
    const jalali::Period span = jalali::month_range(month.year, month.month);
    // The month, the month before and the two of them grouped for the analysis.
    double ref = span_reference(span) + span_reference(jalali::month_range(prev.year, prev.month))
                 + span_reference(jalali::period_range(prev.year, prev.month, month.year, month.month))
                 + rest_reference(span, {});
    ref += raw_ms(QStringLiteral("SELECT * FROM daily_sheets WHERE date BETWEEN :f AND :t ORDER BY date"),
                  {{QStringLiteral("f"), span.first}, {QStringLiteral("t"), span.last}});
    measure(state, ref,
            [&] { return qint64(catalog::monthly(context(), month.year, month.month).sheets.value(0).rows.size()); });
    within_ms(state, 500);
}

}  // namespace

BENCHMARK(BM_periodic_36_months)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_periodic_36_months_past)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_monthly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

BENCHMARK_MAIN();
