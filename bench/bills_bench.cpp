// Bill lists, totals, destinations and the day's summary on the big company file,
// each beside the same SQL stepped through the raw SQLite C API.
//
// The file comes from VELCURIN_BIG_COMPANY (default "big_company.db" in the
// working folder), as written by the large-company generator. Counters: `ref_ms`
// is the raw query's time (median of five runs), `ratio` the service's time per
// call over it, `rows` the size of the answer. Targets: at most 1.5 times the
// reference; the day's summary, a fraction of a millisecond, under 50 ms.
#include "app/services/bills/bills.h"
#include "big_company.h"

namespace bills = app::services::bills;
using namespace big_company;

namespace {

QString last_month()
{
    return context().db.scalar(QStringLiteral("SELECT substr(MAX(date), 1, 7) FROM bills")).toString();
}

bills::ListFilter month_filter()
{
    bills::ListFilter f;
    f.date_from = last_month() + QStringLiteral("/01");
    f.date_to = last_month() + QStringLiteral("/31");
    return f;
}

void BM_list_bills_month(benchmark::State& state)
{
    if (!have_file(state))
        return;
    const bills::ListFilter f = month_filter();
    const auto [sql, params] = bills::_list_query(f);
    const double ref = raw_ms(sql, params);
    measure(state, ref, [&] { return qint64(bills::list_bills(context(), f).size()); });
    before(state, 119, 2.9);
    within_ratio(state, 1.5, "raw SQL");
}

void BM_list_bills_search_513(benchmark::State& state)
{
    if (!have_file(state))
        return;
    bills::ListFilter f;
    f.q = QStringLiteral("513");
    const auto [sql, params] = bills::_list_query(f);
    const double ref = raw_ms(sql, params);
    measure(state, ref, [&] { return qint64(bills::list_bills(context(), f).size()); });
    within_ratio(state, 1.5, "raw SQL");
}

// Totals of a month's list rows, against SQLite summing the same month.
void BM_totals_month(benchmark::State& state)
{
    if (!have_file(state))
        return;
    const bills::ListFilter f = month_filter();
    const auto rows = bills::list_bills(context(), f);
    const double ref = raw_ms(
        QStringLiteral("SELECT SUM(freight_amount), SUM(commission_amount), SUM(company_share), SUM(terminal_share),"
                       " SUM(insurance_amount), SUM(fixed_fees), COUNT(*), SUM(is_debtor), SUM(is_after_receipt),"
                       " SUM(weight) FROM bills WHERE date >= :a AND date <= :b"),
        {{QStringLiteral("a"), f.date_from}, {QStringLiteral("b"), f.date_to}});
    measure(state, ref, [&] { return bills::totals(rows).count; });
    within_ratio(state, 1.5, "SQLite sum");
}

void BM_destinations(benchmark::State& state)
{
    if (!have_file(state))
        return;
    const double ref = raw_ms(QStringLiteral(
        "SELECT destination, SUM(uses) AS uses FROM ("
        " SELECT destination, COUNT(*) AS uses FROM bills WHERE destination <> '' GROUP BY destination"
        " UNION ALL"
        " SELECT destination, COUNT(*) FROM debts WHERE destination <> '' GROUP BY destination)"
        " GROUP BY destination ORDER BY uses DESC LIMIT 300"));
    measure(state, ref, [&] { return qint64(bills::destinations(context()).size()); });
    within_ratio(state, 1.5, "raw SQL");
}

void BM_day_summary(benchmark::State& state)
{
    if (!have_file(state))
        return;
    const QString day = context().db.scalar(QStringLiteral("SELECT MAX(date) FROM bills")).toString();
    const double ref = raw_ms(
        QStringLiteral("SELECT COUNT(*), COALESCE(SUM(freight_amount), 0), COALESCE(SUM(commission_amount), 0),"
                       " COALESCE(SUM(CASE WHEN is_debtor = 1 THEN 1 ELSE 0 END), 0),"
                       " COALESCE(SUM(CASE WHEN is_debtor = 1 THEN commission_amount ELSE 0 END), 0),"
                       " COALESCE(SUM(CASE WHEN is_after_receipt = 1 THEN 1 ELSE 0 END), 0),"
                       " COALESCE(SUM(CASE WHEN is_after_receipt = 1 THEN freight_amount ELSE 0 END), 0)"
                       " FROM bills WHERE date = :d"),
        {{QStringLiteral("d"), day}});
    measure(state, ref,
            [&] { return bills::day_summary(context(), day).value(QStringLiteral("count")).toLongLong(); });
    // A fraction of a millisecond beside as little: the time is the target.
    within_ms(state, 50);
}

}  // namespace

BENCHMARK(BM_list_bills_month)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_list_bills_search_513)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_totals_month)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_destinations)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_day_summary)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
