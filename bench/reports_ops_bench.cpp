// The operational reports on the big company file, each beside a raw SQLite
// reference stepped through the C API: the bills report of the last year
// against the raw bill listing, the customers, routes and drivers analyses
// against their raw grouped statements, and the after-receipt payout list of
// up to 5,000 rows against the raw after-receipt listing.
//
// The file comes from VELCURIN_BIG_COMPANY (default "big_company.db" in the
// working folder). Counters: `ms` per call, `ref_ms` the raw reference (median
// of five runs), `ratio` the two divided, `rows` the size of the answer.
// Targets: the bills report and its listing <= 1.5x; analyses < 300 ms;
// payout list < 1 s. The bills report reads a listing of only the columns it
// prints; `shaped_ref_ms` is that statement raw and `shaped_cpu_ratio` the
// report's processor time over it.
#include "app/reports/catalog/catalog.h"
#include "app/services/after_receipt/after_receipt.h"
#include "app/services/bills/bills.h"
#include "big_company.h"

namespace catalog = app::reports::catalog;
namespace ar = app::services::after_receipt;
using namespace big_company;

namespace {

// The last twelve months of bills: from the same day a year before the newest bill.
std::pair<QString, QString> last_year()
{
    const QString to = context().db.scalar(QStringLiteral("SELECT MAX(date) FROM bills")).toString();
    const QString from = QString::number(to.left(4).toInt() - 1) + to.mid(4);
    return {from, to};
}

void BM_bills_report_year(benchmark::State& state)
{
    if (!have_file(state))
        return;
    const QString from = last_year().first;
    const QString to = last_year().second;
    app::services::bills::ListFilter f;
    f.date_from = from;
    f.date_to = to;
    const auto [sql, params] = app::services::bills::_list_query(f);
    const double ref = raw_ms(sql, params);
    measure(state, ref, [&] { return qint64(catalog::bills_report(context(), from, to).sheets.value(1).rows.size()); });
    before(state, 1714, 2.28);
    within_ratio(state, 1.5, "raw listing");
    // The report reads a listing of its own columns: that statement raw, beside it.
    const auto [shaped_sql, shaped_params] = app::services::bills::_report_query(f);
    const double shaped_ref = raw_ms(shaped_sql, shaped_params);
    const double shaped_cpu = take_raw_cpu_ms();
    state.counters["shaped_ref_ms"] = shaped_ref;
    state.counters["shaped_cpu_ratio"] = shaped_cpu > 0 ? state.counters["cpu_ms"] / shaped_cpu : 0;
}

// The listing the report reads, alone: what the report adds is the rest of its time.
void BM_bills_listing_year(benchmark::State& state)
{
    if (!have_file(state))
        return;
    app::services::bills::ListFilter f;
    f.date_from = last_year().first;
    f.date_to = last_year().second;
    const auto [sql, params] = app::services::bills::_list_query(f);
    const double ref = raw_ms(sql, params);
    measure(state, ref, [&] { return qint64(app::services::bills::list_bills(context(), f).size()); });
    within_ratio(state, 1.5, "raw SQL");
}

template <class Build, class Query>
void analysis(benchmark::State& state, Build build, Query query)
{
    if (!have_file(state))
        return;
    const QString from = last_year().first;
    const QString to = last_year().second;
    const auto [sql, params] = query(from, to);
    const double ref = raw_ms(sql, params);
    measure(state, ref, [&] { return qint64(build(context(), from, to, QVariantMap()).items.size()); });
    within_ms(state, 300);
}

void BM_customers_analysis_year(benchmark::State& state)
{
    analysis(state, catalog::customers_analysis,
             [](const QString& f, const QString& t) { return catalog::_customers_query(f, t, {}); });
}

void BM_routes_analysis_year(benchmark::State& state)
{
    analysis(state, catalog::routes_analysis,
             [](const QString& f, const QString& t) { return catalog::_routes_query(f, t, {}); });
}

void BM_drivers_performance_year(benchmark::State& state)
{
    analysis(state, catalog::drivers_performance,
             [](const QString& f, const QString& t) { return catalog::_drivers_query(f, t, {}, true); });
}

// Up to 5,000 after-receipt rows, paid and pending, as the payment page lists them.
void BM_payout_list(benchmark::State& state)
{
    if (!have_file(state))
        return;
    ar::ListFilter all;
    all.status = QStringLiteral("all");
    QList<QVariantMap> rows = ar::list_items(context(), all);
    if (rows.size() > 5000)
        rows = rows.mid(0, 5000);
    qint64 paid = 0;
    for (const QVariantMap& row : rows)
        paid += row.value(QStringLiteral("ar_status")).toString() == QLatin1String("paid") ? 1 : 0;
    const auto [sql, params] = ar::_list_query(all);
    const double ref = raw_ms(sql, params);
    measure(state, ref, [&] { return qint64(catalog::after_receipt_list(context(), rows).sheets.value(0).rows.size()); });
    state.counters["paid"] = double(paid);
    within_ms(state, 1000);
}

}  // namespace

BENCHMARK(BM_bills_report_year)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_bills_listing_year)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_customers_analysis_year)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_routes_analysis_year)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_drivers_performance_year)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_payout_list)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_MAIN();
