// The debtors report with every open debt on the big company file, today and
// on a past day (the ledger as on that day), beside the raw listing of the
// same debts stepped through the SQLite C API.
#include "app/reports/catalog/catalog.h"
#include "app/services/debts/debts.h"
#include "big_company.h"

namespace catalog = app::reports::catalog;
namespace debts = app::services::debts;
using namespace big_company;

namespace {

void debtors_case(benchmark::State& state, const QString& as_of)
{
    if (!have_file(state))
        return;
    debts::ListFilter f;
    f.as_of = as_of;
    f.as_on_day = true;
    const auto [sql, params] = debts::_list_query(f, as_of);
    const double ref = raw_ms(sql, params);
    measure(state, ref, [&] {
        const auto r = catalog::debtors(context(), as_of, true);
        return qint64(r.sheets.value(1).rows.size());
    });
    before_and_target(state, 0, 0, 2000);
}

void BM_debtors_report_today(benchmark::State& state) { debtors_case(state, {}); }
void BM_debtors_report_past_day(benchmark::State& state) { debtors_case(state, QStringLiteral("1403/06/01")); }

}  // namespace

BENCHMARK(BM_debtors_report_today)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_debtors_report_past_day)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
