// The after-receipt list and its issue detection on the big company file
// (about 3,000 pending after-receipt bills on 1,000 plates), each beside a
// raw SQLite reference stepped through the C API.
//
// The file comes from VELCURIN_BIG_COMPANY (default "big_company.db" in the
// working folder), as written by the large-company generator. Counters: `ms`
// per call, `ref_ms` the raw reference (median of five runs), `ratio` the two
// divided, `rows` the size of the answer. Targets: both under 1 s.
#include "app/core/jalali.h"
#include "app/services/after_receipt.h"
#include "big_company.h"

namespace ar = app::services::after_receipt;
using namespace big_company;

namespace {

// The list's own statement, raw: what the rows cost before basis, plan and display keys.
void BM_list_items_pending(benchmark::State& state)
{
    if (!have_file(state))
        return;
    const auto [sql, params] = ar::_list_query({});
    const double ref = raw_ms(sql, params);
    measure(state, ref, [&] { return qint64(ar::list_items(context()).size()); });
}

// Reference: the open debts dated after the pay date of every plate with pending
// freight, summed per plate in one statement (the heaviest of the checks' reads).
void BM_detect_issues_pending(benchmark::State& state)
{
    if (!have_file(state))
        return;
    const QList<QVariantMap> rows = ar::list_items(context());
    const QString pay_date = app::core::jalali::today();
    const double ref = raw_ms(
        QStringLiteral("SELECT d.plate_key, COUNT(x.id), COALESCE(SUM(x.debit - x.credit), 0)"
                       " FROM (SELECT DISTINCT d0.plate_key FROM bills b JOIN drivers d0 ON d0.id = b.driver_id"
                       "       WHERE b.is_after_receipt = 1 AND b.ar_status = 'pending') d"
                       " JOIN drivers h ON h.plate_key = d.plate_key"
                       " LEFT JOIN debts x ON x.driver_id = h.id AND x.status <> 'settled' AND x.date > :dt"
                       " GROUP BY d.plate_key"),
        {{QStringLiteral("dt"), pay_date}});
    measure(state, ref, [&] { return qint64(ar::detect_issues(context(), rows, pay_date).size()); });
}

}  // namespace

BENCHMARK(BM_list_items_pending)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_detect_issues_pending)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();
