// The period figures on the big company file: the dashboard record beside the
// same aggregate statements stepped once each through the raw SQLite C API,
// and a 36-month series beside 36 one-month summaries in the same run.
#include "app/core/clock.h"
#include "app/core/jalali.h"
#include "app/services/debts/debts.h"
#include "app/services/finance/finance.h"
#include "big_company.h"

namespace finance = app::services::finance;
namespace jalali = app::core::jalali;
using namespace big_company;

namespace {

// The dashboard's aggregate statements, each run once through the raw C API,
// for the month of today's clock.
double dashboard_reference()
{
    const jalali::YearMonth now = jalali::current_year_month();
    const jalali::YearMonth first = jalali::shift_month(now.year, now.month, -5);
    const jalali::Period span = jalali::period_range(first.year, first.month, now.year, now.month);
    const jalali::Period month = jalali::month_range(now.year, now.month);
    const QVariantMap p {{QStringLiteral("f"), span.first}, {QStringLiteral("t"), span.last}};
    const QVariantMap m {{QStringLiteral("f"), month.first}, {QStringLiteral("t"), month.last}};
    const QString today = jalali::today();
    app::services::debts::ListFilter due;
    due.status = QStringLiteral("due_today");
    due.as_of = today;
    app::services::debts::ListFilter late = due;
    late.status = QStringLiteral("overdue");
    const auto [due_sql, due_params] = app::services::debts::_list_query(due, today);
    const auto [late_sql, late_params] = app::services::debts::_list_query(late, today);
    double ref = 0;
    for (const char* sql :
         {"SELECT substr(date,1,7), COUNT(*), SUM(commission_total), SUM(card_total), SUM(cash_total), SUM(discount)"
          " FROM daily_sheets WHERE date BETWEEN :f AND :t GROUP BY 1",
          "SELECT substr(date,1,7), COUNT(*), SUM(freight_amount), SUM(commission_amount), SUM(company_share),"
          " SUM(weight) FROM bills WHERE date BETWEEN :f AND :t GROUP BY 1",
          "SELECT substr(date,1,7), SUM(amount) FROM other_incomes WHERE date BETWEEN :f AND :t GROUP BY 1",
          "SELECT substr(date,1,7), SUM(amount) FROM expenses WHERE date BETWEEN :f AND :t GROUP BY 1",
          "SELECT substr(date,1,7), SUM(debit) FROM debts WHERE date BETWEEN :f AND :t GROUP BY 1",
          "SELECT substr(date,1,7), SUM(amount) FROM debt_payments WHERE date BETWEEN :f AND :t GROUP BY 1",
          "SELECT SUM(debit) FROM debts WHERE date < :f", "SELECT SUM(amount) FROM debt_payments WHERE date < :f"})
        ref += raw_ms(QLatin1String(sql), p);
    ref += raw_ms(QStringLiteral("SELECT c.id, SUM(e.amount) FROM expenses e JOIN expense_categories c ON c.id = e.category_id"
                                 " WHERE e.date BETWEEN :f AND :t GROUP BY 1"),
                  m);
    ref += raw_ms(due_sql, due_params) + raw_ms(late_sql, late_params);
    ref += raw_ms(QStringLiteral("SELECT d.driver_id, SUM(d.debit - d.credit) FROM debts d WHERE d.status <> 'settled'"
                                 " GROUP BY 1 ORDER BY 2 DESC LIMIT 6"));
    ref += raw_ms(QStringLiteral("SELECT COUNT(*) FROM drivers WHERE is_active = 1"));
    return ref;
}

// The time measured before the sums were read from covering indexes, grouped
// by day, and the largest debtors were found without a balance per driver.
void BM_dashboard(benchmark::State& state)
{
    if (!have_file(state))
        return;
    measure(state, dashboard_reference(),
            [] { return qint64(finance::dashboard(context()).value(QStringLiteral("series")).toList().size()); });
    before(state, 4078, 0.76);
    within_ms(state, 300);
}

// The same with today's clock on the file's last day: six months full of
// bills, receipts and debts.
void BM_dashboard_last_month(benchmark::State& state)
{
    if (!have_file(state))
        return;
    const QString last = context().db.scalar(QStringLiteral("SELECT MAX(date) FROM bills")).toString();
    app::core::clock::FixedClock clock(QDateTime(jalali::to_gregorian(last), QTime(10, 0)));
    measure(state, dashboard_reference(),
            [] { return qint64(finance::dashboard(context()).value(QStringLiteral("series")).toList().size()); });
    within_ms(state, 300);
}

void BM_monthly_series_36(benchmark::State& state)
{
    if (!have_file(state))
        return;
    const jalali::YearMonth last = last_month();
    const jalali::YearMonth first = jalali::shift_month(last.year, last.month, -35);
    // The reference: the same 36 months as 36 one-month summaries.
    QElapsedTimer timer;
    timer.start();
    for (const jalali::YearMonth& ym : jalali::months_between(first.year, first.month, last.year, last.month))
        finance::summary(context(), ym.year, ym.month);
    const double ref = double(timer.nsecsElapsed()) / 1e6;
    measure(state, ref, [&] {
        return qint64(finance::monthly_series(context(), first.year, first.month, last.year, last.month).size());
    });
    before(state, 1486, 0);
    within_ms(state, 500);
}

}  // namespace

BENCHMARK(BM_dashboard)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_dashboard_last_month)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_monthly_series_36)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

BENCHMARK_MAIN();
