// The debtors ledger on the big company file: the debt list (everything
// unsettled, and the drivers with after-receipt freight pending), the statement
// of the driver with most rows, aging and per-driver balances, each beside the
// same SQL stepped through the raw SQLite C API.
#include "app/services/debts/debts.h"
#include "big_company.h"

namespace debts = app::services::debts;
using namespace big_company;

namespace {

const QString REFERENCE_DAY = QStringLiteral("1403/06/01");

// The debtors page's read: the ledger columns its list shows and acts on.
void list_case(benchmark::State& state, const debts::ListFilter& f)
{
    if (!have_file(state))
        return;
    const auto [sql, params] = debts::_list_query(f, f.as_of, debts::LIST_COLUMNS());
    const double ref = raw_ms(sql, params);
    measure(state, ref, [&] {
        return qint64(debts::list_debts(context(), f, {QStringLiteral("_sel")}, debts::LIST_COLUMNS()).size());
    });
}

void BM_list_debts(benchmark::State& state)
{
    debts::ListFilter f;
    f.as_of = REFERENCE_DAY;
    list_case(state, f);
    // Before: every column of the debt (391 ms beside its raw statement's 306 ms).
    before(state, 391, 1.28);
    within_ratio(state, 1.3, "raw SQL");
}

void BM_list_debts_has_ar(benchmark::State& state)
{
    debts::ListFilter f;
    f.as_of = REFERENCE_DAY;
    f.has_ar = true;
    list_case(state, f);
    within_ratio(state, 1.3, "raw SQL");
}

void BM_driver_statement(benchmark::State& state)
{
    if (!have_file(state))
        return;
    const qint64 driver = context()
                              .db
                              .scalar(QStringLiteral("SELECT driver_id FROM debts GROUP BY driver_id"
                                                     " ORDER BY COUNT(*) DESC LIMIT 1"))
                              .toLongLong();
    const double ref = raw_ms(
        QStringLiteral(
            "SELECT date, id AS ref, 'debt' AS kind, destination, description, debit, 0 AS credit, due_date, id AS seq"
            " FROM debts WHERE driver_id = :driver AND date >= :from AND date <= :to"
            " UNION ALL"
            " SELECT p.date, p.debt_id, 'payment', d.destination, p.notes, 0, p.amount, NULL, p.id"
            " FROM debt_payments p JOIN debts d ON d.id = p.debt_id"
            " WHERE d.driver_id = :driver AND p.date >= :from AND p.date <= :to"
            " ORDER BY date, kind DESC, ref, seq"),
        {{QStringLiteral("driver"), driver},
         {QStringLiteral("from"), QStringLiteral("0000/00/00")},
         {QStringLiteral("to"), QStringLiteral("9999/99/99")}});
    measure(state, ref, [&] {
        return qint64(debts::driver_statement(context(), driver).value(QStringLiteral("items")).toList().size());
    });
    // The raw statement takes a fraction of a millisecond: the time is the target.
    within_ms(state, 50);
}

// Aging and balances were read from the unsettled list; the reference stays that
// list's query (they are summed by SQL now, so they run under it; aging's
// target is its time, 150 ms, the balances' their floor, below). The large
// company file must carry the indexes of the current schema: make it again
// with make_big_company, or open it once with the program, after a schema change.
double unsettled_ref()
{
    debts::ListFilter f;
    f.as_of = REFERENCE_DAY;
    const auto [sql, params] = debts::_list_query(f, f.as_of);
    return raw_ms(sql, params);
}

// The due day counted as overdue on the reference day, as the services group by it.
const QString OVERDUE_DUE = QStringLiteral(
    "CASE WHEN COALESCE(d.status, '') <> 'settled' AND COALESCE(d.due_date, '') <> ''"
    " AND d.due_date < :as_of_day THEN d.due_date END");

// Beside the list reference, the service's own grouped statement for the day
// stepped raw (`sql_ref_ms`, `sql_ratio`): what is left above it is the C++ side.
void own_sql_ref(benchmark::State& state, const std::pair<QString, QVariantMap>& query)
{
    const double ref = raw_ms(query.first, query.second);
    const double ref_cpu = take_raw_cpu_ms();
    state.counters["sql_ref_ms"] = ref;
    state.counters["sql_ratio"] = state.counters["ms"] / ref;
    state.counters["sql_cpu_ratio"] = state.counters["cpu_ms"] / ref_cpu;
}

// As on a past day (the ledger rebuilt from the receipts after it).
void BM_aging(benchmark::State& state)
{
    if (!have_file(state))
        return;
    measure(state, unsettled_ref(), [&] { return qint64(debts::aging(context(), REFERENCE_DAY).size()); });
    before(state, 1753, 5.1);
    within_ms(state, 150);
    own_sql_ref(state, debts::_aging_query(context(), REFERENCE_DAY));
}

// The per-driver balances' floor: their own grouped statement stepped raw
// (`floor_ms`, `x_floor`; every column read): the debts grouped from the
// unsettled debts' driver index (on a past day beside the receipts after it),
// only the groups joined to their driver files, no sort. No statement gives the
// same sums and order with less work.
void floor_counters(benchmark::State& state, const std::pair<QString, QVariantMap>& query)
{
    const double floor = raw_ms(query.first, query.second);
    state.counters["floor_cpu_ms"] = take_raw_cpu_ms();
    state.counters["floor_ms"] = floor;
    state.counters["x_floor"] = state.counters["ms"] / floor;
}

void BM_by_driver(benchmark::State& state)
{
    if (!have_file(state))
        return;
    measure(state, unsettled_ref(), [&] { return qint64(debts::by_driver(context(), REFERENCE_DAY).size()); });
    before(state, 960, 3.4);
    // On a past day the statement alone takes longer than the 150 ms once asked
    // of the balances, so they are held to it. The call adds only what its answer
    // is made of: every text made UTF-16, the sort on the remaining, and a plain
    // row per driver with its plate text: 1.3 times the floor at most.
    floor_counters(state, debts::_by_driver_query(context(), REFERENCE_DAY));
    verdict(state, state.counters["x_floor"], 1.3, "x floor");
}

// The same two on today's ledger (no past day to rebuild from the receipts),
// beside their own grouped statements stepped raw.
void BM_aging_today(benchmark::State& state)
{
    if (!have_file(state))
        return;
    const QString today = app::core::jalali::today();
    measure(state, unsettled_ref(), [&] { return qint64(debts::aging(context()).size()); });
    within_ms(state, 150);
    const double ref = raw_ms(QStringLiteral("SELECT ") + OVERDUE_DUE
                                  + QStringLiteral(" AS due, COUNT(*) AS n, SUM(d.debit - d.credit) AS amount"
                                                   " FROM debts d JOIN drivers r ON r.id = d.driver_id"
                                                   " WHERE d.status <> 'settled' GROUP BY 1"),
                              {{QStringLiteral("as_of_day"), today}});
    take_raw_cpu_ms();
    state.counters["sql_ref_ms"] = ref;
    state.counters["sql_ratio"] = state.counters["ms"] / ref;
}

void BM_by_driver_today(benchmark::State& state)
{
    if (!have_file(state))
        return;
    measure(state, unsettled_ref(), [&] { return qint64(debts::by_driver(context()).size()); });
    // Today's read runs under the target: the target stays the time. The floor
    // counters are today's read of the unsettled debts alone (the balances
    // are folded from it; the driver files are a second read beside it).
    within_ms(state, 150);
    floor_counters(state, debts::_by_driver_query(context()));
}

}  // namespace

BENCHMARK(BM_aging_today)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_by_driver_today)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_list_debts)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_list_debts_has_ar)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_driver_statement)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_aging)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_by_driver)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
